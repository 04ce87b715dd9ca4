#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevaro
{

/** The closed outline of a plate filling `area`: a rounded rectangle whose straight edges ripple by up to
    `rippleDepth` the less stiff the plate is (stiffness 1 or more gives straight edges). Each edge is cut
   into segments of about `segmentLength`, each traced with `pointsPerSegment` points. */
juce::Path buildPlateOutline (juce::Rectangle<float> area, float stiffness, float rippleDepth,
                              float segmentLength, int pointsPerSegment);

/** The radius of the corners of the outline buildPlateOutline traces in `area`. */
float plateCornerRadius (juce::Rectangle<float> area);

/** The metal's spots and grain for a plate of `width` x `height` units, as a transparent image at twice that
    resolution, to be drawn stretched over the plate. The pattern depends only on the four arguments, so a
   band keeps its look; the material index is clamped to the metal table. A null image when either side is not
    positive. Costly (up to 4,600 shapes): callers cache the result. */
juce::Image renderPlateTexture (float width, float height, int seed, int material);

/** Paints the same texture straight onto `target` (ARGB) at `scale` pixels a unit, the plate's corner at
    `origin` in the target's pixels: the picture of renderPlateTexture's image stretched over the plate,
    without the image in between and its resampling. Only the pixels the plate reaches into are painted,
    and nothing for a size or scale that is not positive. */
void paintPlateTexture (juce::Image& target, juce::Point<float> origin, float scale, float width,
                        float height, int seed, int material);

/** The face colour of a metal (index clamped to the metal table), opaque. */
juce::Colour plateBaseColour (int material);

/** The vertical face gradient of a plate, from `top` to `bottom`; its middle brightens with stiffness. */
juce::ColourGradient plateFillGradient (int material, float stiffness, juce::Point<float> top,
                                        juce::Point<float> bottom);

/** The plate's rim, light at `top` and dark at `bottom`. */
juce::ColourGradient rimGradient (int material, juce::Point<float> top, juce::Point<float> bottom);

/** The sweeping sheen band: white, transparent at both ends and brightest in the middle; the peak follows the
    metal's highlight and finish and grows a little with stiffness. The caller moves its two points. */
juce::ColourGradient sheenBandStops (int material, float stiffness, juce::Point<float> from,
                                     juce::Point<float> to);

/** Draws one line of text emboldened in the font's own face. The embedded faces carry a single weight, and
    asking the framework for bold would swap the face for the system's default one, so the glyph outlines are
    filled and then widened by a hairline stroke of the same colour. */
void drawBoldText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                   juce::Rectangle<int> area, juce::Justification justification);

/** Draws a handle's letter emboldened like drawBoldText, with the glyph itself (not the face's line box)
    centred in `box`: faces differ in where their capitals sit within a line, and a letter placed by the line
    box can touch its handle's edge and merge with it. */
void drawHandleLetter (juce::Graphics& g, const juce::Font& font, const juce::String& letter,
                       juce::Rectangle<float> box);

} // namespace brevaro
