#pragma once

#include <initializer_list>
#include <juce_graphics/juce_graphics.h>

namespace brevaro
{

/** The colour to draw on `background`: `preferred` when its contrast reaches `minimumRatio`, else the first
    candidate that does, else whichever of them all contrasts most (earlier colours win ties). Keeps text and
    marks readable in every skin without a colour per skin. */
juce::Colour pickContrastingColour (juce::Colour background,
                                    double minimumRatio,
                                    juce::Colour preferred,
                                    std::initializer_list<juce::Colour> candidates);

/** Near-black or white, whichever stands out more on `metal` (near-black on a tie): the ink for text on plates. */
juce::Colour inkForMetal (juce::Colour metal);

} // namespace brevaro
