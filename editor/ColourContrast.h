#pragma once

#include "kovo_ui/BarColours.h"

#include <initializer_list>
#include <juce_graphics/juce_graphics.h>
#include <optional>

namespace brevaro
{

/** The colour to draw on `background`: `preferred` when its contrast reaches `minimumRatio`, else the first
    candidate that does, else whichever of them all contrasts most (earlier colours win ties). Keeps text and
    marks readable in every skin without a colour per skin. */
juce::Colour pickContrastingColour (juce::Colour background, double minimumRatio, juce::Colour preferred,
                                    std::initializer_list<juce::Colour> candidates);

/** `preferred` where its contrast against `background` reaches `minimumRatio`, else the nearest of its darker
   and brighter shades that does (by pickContrastingColour, the shades tried from the nearest out), falling
   back on black or white. For state indicators: a skin keeps its own colour wherever that colour can be told
   from what it sits on. */
juce::Colour nearestContrastingShade (juce::Colour background, double minimumRatio, juce::Colour preferred);

// Bars and knobs choose their colours alike; the kit, which draws the knobs, holds the choice.
using kovo_ui::BarColours;
using kovo_ui::barColours;

/** Like nearestContrastingShade, but the shade must stand `minimumRatio` apart from every one of `grounds`;
    empty when none of the shades does. For a mark that lies across two colours at once. */
std::optional<juce::Colour> nearestShadeApartFromAll (std::initializer_list<juce::Colour> grounds,
                                                      double minimumRatio, juce::Colour preferred);

/** The contrast to ask of the colour of small text and thin marks (letters, a ring, a tick). At zoom 1 their
    anti-aliased strokes are a pixel or so wide and few pixels show the colour they are drawn in, which costs
    them about a third of the ratio; asked for the 4.5:1 of text, their strokes still show 3:1. */
inline constexpr double fineMarkContrast = 4.5;

/** The contrast to ask of small text drawn in a face of one thin weight, which keeps less of its colour's
    contrast than an emboldened letter does: the 7:1 asked of small text at the enhanced level. */
inline constexpr double thinTextContrast = 7.0;

/** The contrast to ask of a text button's "on" fill against its "off" fill: the framework draws both a little
    desaturated, which costs up to a tenth of the ratio; asked with this margin they still show 3:1. */
inline constexpr double buttonFillContrast = 3.3;

/** Near-black or white, whichever stands out more on `metal` (near-black on a tie): the ink for text on
 * plates. */
juce::Colour inkForMetal (juce::Colour metal);

} // namespace brevaro
