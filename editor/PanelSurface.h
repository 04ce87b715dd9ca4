#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevaro
{

/** The rounded surface every panel of the window sits on: filled, with a one-pixel outline inside its edge.
 */
void drawPanelSurface (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill,
                       juce::Colour outline, float cornerSize);

} // namespace brevaro
