#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace brevaro
{

class ScanlineCoverage;

/** The plate's metal as pixels at the scale it is shown at. What lies under the sweeping sheen (the surface,
    the drop shadow, the rim, the face with its highlight and the brushed lines) is kept; each frame then
    lays the sheen, the texture and the rim line over it in one pass. A host automating the plate's size or
    stiffness changes nearly every pixel of it thirty times a second: drawn layer by layer through
    juce::Graphics that took a dozen passes over the plate, with an outline clip built for each.

    Coverage is the framework's edge tables' own (taken from a flat list of crossings, see ScanlineCoverage)
    and colours come from its gradient tables and pixel arithmetic, so the picture is the one the layers
    gave, but for the rounding of the order they are composed in. Two faint layers are covered more
    coarsely: the brushed lines, a few hundred hairlines each narrower than a pixel, by the area of the line
    in each pixel rather than through an outline per line, and the drop shadow's strokes, 5 of 255 each, in
    steps of a quarter row. */
class PlateMetal
{
public:
    /** What the metal is drawn from, in the view's units. */
    struct Drawing
    {
        juce::Rectangle<float> plate;
        /** How far inside the plate's edge the outline is traced; its ripple swings as far either way. */
        float inset;
        const juce::Path& outline;
        /** The drop shadow's strokes, narrowest first; each is filled with `shadowColour`. */
        const std::array<juce::Path, 6>& shadowStrokes;
        const juce::Path& rimLineStroke;
        juce::ColourGradient rimFill, plateFill, highlightFill;
        juce::Colour surface, shadowColour, brushColour;
        /** How far the brushed lines bend; the lines stand 1.7 units apart from 2 units inside the plate. */
        float brushBend;
    };

    PlateMetal();
    ~PlateMetal();

    /** Makes the pixels under the sheen for `area` (view units, its corner on the scale's pixel grid) at
        `scale` physical pixels a unit. Allocates only when the area grows. */
    void build (const Drawing& drawing, juce::Rectangle<float> area, float scale);

    /** Writes the metal with the sheen band `sheen` (view units) and `texture` (stretched onto the built
        area's pixel grid) into `target`, whose first pixel lies at `targetOrigin` (view units) on the same
        grid. Pixels outside what was built show the surface. */
    void compose (juce::Image& target, juce::Point<float> targetOrigin, const juce::ColourGradient& sheen,
                  const juce::Image& texture);

private:
    void fillUnder (const Drawing& drawing);
    void drawBrushedLines (const Drawing& drawing);
    /** The view's units to the built pixels. */
    juce::AffineTransform toPixels() const noexcept
    {
        return juce::AffineTransform::translation (-origin.x, -origin.y).scaled (scale);
    }

    juce::Image under;               // premultiplied ARGB, opaque everywhere
    std::vector<std::uint8_t> cover; // the outline's coverage of each pixel, 0..255
    class Coverage;
    std::unique_ptr<Coverage> rimLine;
    std::unique_ptr<ScanlineCoverage> lines, strokes;
    juce::ColourGradient rimFill;
    juce::Colour surface;
    juce::Point<float> origin;
    float scale = 0.0f;
    int width = 0, height = 0;
    std::vector<float> rowBends;  // per pixel row: how far the lines' bend reaches there, times the bend
    std::vector<float> rowShares; // per pixel row: how much of it the lines span
    std::vector<float> lineBases, lineBends; // per brushed line: where it stands and how far it bends, pixels
    std::vector<int> lineCentres;         // per brushed line: where it crosses the row in hand, 1/256 pixel
    std::vector<std::uint8_t> lineLevels; // per pixel of the row in hand: the lines' coverage, 0..255
};

} // namespace brevaro
