/*
 * Fills a rounded rectangle, then strokes its outline over the fill.
 */
#include "PanelSurface.h"

#include <algorithm>

namespace brevaro
{

void drawPanelSurface (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill,
                       juce::Colour outline, float cornerSize)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (outline);
    // A stroke straddles its path, so insetting by half its width keeps it within the area.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 1.0f),
                            std::max (0.0f, area.getHeight() - 1.0f), cornerSize, 1.0f);
}

} // namespace brevaro
