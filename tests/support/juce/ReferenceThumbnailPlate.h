#pragma once

#include "editor/PaintCache.h"
#include "editor/PlateDrawing.h"
#include "engine/PlateMaterial.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace brevaro::test
{

/** A card's plate up to its rim (under the handles), drawn layer by layer through juce::Graphics as the card
    has always drawn it: the outline filled with the face, the clip reduced to the outline, the sheen, the
    ripple lines stroked and the texture inside it, then the rim stroked. It is the yardstick for the card's
    own drawing. Header-only: only the editor suite links the plate's drawing. */
inline void paintReferenceThumbnailPlate (juce::Graphics& g, juce::Rectangle<float> plate, int band,
                                          int material, float stiffness, juce::Colour background, bool active)
{
    const int metal = std::clamp (material, 0, 5);
    const float s = std::clamp (stiffness, 0.0f, 1.0f);
    const float sheen = plateMaterial (metal).sheen;
    const auto top = plate.getTopLeft();
    const auto bottom = plate.getBottomLeft();

    const auto plateFill = plateFillGradient (metal, s, top, bottom);
    const auto rimFill = rimGradient (metal, top, bottom);
    const float halfWidth = (0.22f + 0.95f * sheen) * plate.getWidth();
    const float cx = plate.getCentreX();
    auto sheenFill
        = sheenBandStops (metal, s, { cx - halfWidth, plate.getY() }, { cx + halfWidth, plate.getBottom() });
    sheenFill.setColour (0, background.brighter (0.45f).withAlpha (0.0f));

    const float inset = 0.02f * std::min (plate.getWidth(), plate.getHeight());
    const auto inner = plate.reduced (inset);
    const auto outline = buildPlateOutline (inner, stiffness, inset, 24.0f, 8);

    juce::Path rippleLines;
    const float x0 = inner.getX() + 3.0f;
    const float x1 = inner.getRight() - 3.0f;
    if (x1 > x0)
        for (float y = inner.getY() + 4.0f; y < inner.getBottom() - 3.0f; y += 5.0f)
        {
            rippleLines.startNewSubPath (x0, y);
            for (float x = x0 + 4.0f; x < x1; x += 4.0f)
                rippleLines.lineTo (
                    x,
                    y
                        + 2.0f * (1.0f - s)
                            * std::sin (5.0f * juce::MathConstants<float>::pi * (x - x0) / (x1 - x0)));
            rippleLines.lineTo (x1, y);
        }

    g.setGradientFill (plateFill);
    g.fillPath (outline);
    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (outline);
        g.setGradientFill (sheenFill);
        g.fillRect (plate);
        g.setColour (juce::Colours::white.withAlpha (0.025f + 0.025f * sheen));
        g.strokePath (rippleLines,
                      juce::PathStrokeType (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        PaintCache texture;
        texture.paintPixels (g, plate, {}, false,
                             [&] (juce::Image& image, juce::Point<float> origin)
                             {
                                 paintPlateTexture (image, (plate.getPosition() - origin) * scale, scale,
                                                    plate.getWidth(), plate.getHeight(), band, metal);
                                 if (!active)
                                     image.multiplyAllAlphas (0.35f);
                             });
    }
    g.setGradientFill (rimFill);
    g.strokePath (outline, juce::PathStrokeType (0.8f));
}

} // namespace brevaro::test
