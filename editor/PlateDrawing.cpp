#include "editor/PlateDrawing.h"

#include "engine/PlateMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brevaro
{
namespace
{

constexpr float twoPi = 6.2831855f;
constexpr float halfPi = 1.5707964f;

struct EdgeTrace
{
    juce::Point<float> start, end, normal;
    int segments;
};

/** Adds an edge's points after its start: a straight line with a sine ripple of `segments` periods whose
    envelope calms the quarter next to each corner. The last point is exactly the edge's end. */
void addEdge (juce::Path& path, const EdgeTrace& edge, float amplitude, int pointsPerSegment)
{
    const int count = std::max (8, edge.segments * pointsPerSegment);
    const auto delta = edge.end - edge.start;

    for (int i = 1; i < count; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (count);
        const float q = std::clamp (4.0f * std::min (t, 1.0f - t), 0.0f, 1.0f);
        const float envelope = q * q * (3.0f - 2.0f * q);
        const float offset = amplitude * envelope * std::sin (twoPi * static_cast<float> (edge.segments) * t);
        path.lineTo (edge.start + delta * t + edge.normal * offset);
    }

    path.lineTo (edge.end);
}

/** Adds a quarter circle of ten points after the corner's start; the last point is exactly `landing`. */
void addCorner (juce::Path& path, juce::Point<float> centre, float radius, float startAngle,
                juce::Point<float> landing)
{
    constexpr int steps = 10;

    for (int i = 1; i < steps; ++i)
    {
        const float angle = startAngle + static_cast<float> (i) * halfPi / static_cast<float> (steps);
        path.lineTo (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
    }

    path.lineTo (landing);
}

int segmentCount (float edgeLength, float radius, float segmentLength)
{
    return std::max (1, juce::roundToInt (std::max (edgeLength - 2.0f * radius, 1.0f) / segmentLength));
}

/** The texture's random source: a 48-bit linear congruential generator, so that a seed gives the same
    pattern on every machine and in every build. */
class TextureRandom
{
public:
    explicit TextureRandom (int seed) noexcept
    {
        // Wraps like the 32-bit integer arithmetic the seed is defined in, then widens with the sign.
        const auto start
            = static_cast<std::int32_t> (static_cast<std::uint32_t> (seed) * 7919u + 1347174740u);
        state = static_cast<std::uint64_t> (static_cast<std::int64_t> (start));
    }

    float next() noexcept
    {
        state = (state * 0x5DEECE66Dull + 11u) & ((std::uint64_t { 1 } << 48) - 1u);
        const auto bits = static_cast<std::uint32_t> (state >> 16);
        return std::min (0.9999999f, static_cast<float> (bits) * 0x1p-32f);
    }

private:
    std::uint64_t state = 0;
};

juce::Colour colourOf (const std::array<float, 3>& rgb)
{
    return juce::Colour::fromFloatRGBA (rgb[0], rgb[1], rgb[2], 1.0f);
}

} // namespace

juce::Path buildPlateOutline (juce::Rectangle<float> area, float stiffness, float rippleDepth,
                              float segmentLength, int pointsPerSegment)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float r = std::max (3.0f, 0.12f * std::min (w, h));
    const float amplitude = (1.0f - std::clamp (stiffness, 0.0f, 1.0f)) * rippleDepth;
    const int horizontal = segmentCount (w, r, segmentLength);
    const int vertical = segmentCount (h, r, segmentLength);

    const juce::Point<float> topStart (x + r, y), topEnd (x + w - r, y);
    const juce::Point<float> rightStart (x + w, y + r), rightEnd (x + w, y + h - r);
    const juce::Point<float> bottomStart (x + w - r, y + h), bottomEnd (x + r, y + h);
    const juce::Point<float> leftStart (x, y + h - r), leftEnd (x, y + r);

    juce::Path path;
    path.startNewSubPath (topStart);
    addEdge (path, { topStart, topEnd, { 0.0f, -1.0f }, horizontal }, amplitude, pointsPerSegment);
    addCorner (path, { x + w - r, y + r }, r, -halfPi, rightStart);
    addEdge (path, { rightStart, rightEnd, { 1.0f, 0.0f }, vertical }, amplitude, pointsPerSegment);
    addCorner (path, { x + w - r, y + h - r }, r, 0.0f, bottomStart);
    addEdge (path, { bottomStart, bottomEnd, { 0.0f, 1.0f }, horizontal }, amplitude, pointsPerSegment);
    addCorner (path, { x + r, y + h - r }, r, halfPi, leftStart);
    addEdge (path, { leftStart, leftEnd, { -1.0f, 0.0f }, vertical }, amplitude, pointsPerSegment);
    addCorner (path, { x + r, y + r }, r, 2.0f * halfPi, topStart);
    path.closeSubPath();
    return path;
}

juce::Image renderPlateTexture (float width, float height, int seed, int material)
{
    // Also refuses NaN and infinite sizes, which no image could hold.
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite (width) || !std::isfinite (height))
        return {};

    const int imageWidth = std::max (1, static_cast<int> (std::ceil (2.0f * width)));
    const int imageHeight = std::max (1, static_cast<int> (std::ceil (2.0f * height)));
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    const auto& metal = plateMaterial (material);
    const float grain = metal.grain;
    const auto grainColour = colourOf (metal.grainColour);
    const float side = std::min (width, height);
    TextureRandom random (seed);

    // Soft spots, strongest near the edges and in the lower part, where a real plate tarnishes.
    for (int spot = 0; spot < 100; ++spot)
    {
        const float fx = random.next();
        const float fy = random.next();
        const float k = random.next();
        const float nearestEdge = std::min ({ fx, 1.0f - fx, fy, 1.0f - fy });
        const float edge = std::max (0.0f, 1.0f - nearestEdge / 0.18f);
        const float radius = (0.035f + 0.14f * k) * side;
        const float alpha
            = grain * (0.025f + 0.28f * edge * edge + 0.06f * std::max (0.0f, (fy - 0.55f) / 0.45f));
        const float cx = fx * width, cy = fy * height;

        juce::ColourGradient gradient (grainColour.withAlpha (alpha), { cx, cy },
                                       grainColour.withAlpha (0.0f), { cx + radius, cy }, true);
        gradient.addColour (0.4, grainColour.withAlpha (0.65f * alpha));
        g.setGradientFill (gradient);
        g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    }

    const auto dotColour = grainColour.darker (0.25f);
    const float area = std::min (width * height * 0.055f, 4500.0f);
    const int dots = std::clamp (static_cast<int> (area), 80, 4500);

    for (int dot = 0; dot < dots; ++dot)
    {
        const float dx = random.next() * width;
        const float dy = random.next() * height;
        const float size = 0.3f + 0.65f * random.next();
        const float alpha = grain * (0.08f + 0.18f * random.next());
        g.setColour (dotColour.withAlpha (alpha));
        g.fillEllipse (dx, dy, size, 0.65f * size);
    }

    return image;
}

juce::Colour plateBaseColour (int material)
{
    return colourOf (plateMaterial (material).baseColour);
}

juce::ColourGradient plateFillGradient (int material, float stiffness, juce::Point<float> top,
                                        juce::Point<float> bottom)
{
    const auto base = plateBaseColour (material);
    const float s = std::clamp (stiffness, 0.0f, 1.0f);
    juce::ColourGradient gradient (base.brighter (0.08f), top, base.darker (0.28f), bottom, false);
    gradient.addColour (0.24, base.darker (0.04f));
    gradient.addColour (0.48, base.brighter (0.03f + 0.025f * s));
    gradient.addColour (0.65, base.darker (0.13f));
    return gradient;
}

juce::ColourGradient rimGradient (int material, juce::Point<float> top, juce::Point<float> bottom)
{
    const auto base = plateBaseColour (material);
    return { base.brighter (0.16f), top, base.darker (0.72f), bottom, false };
}

juce::ColourGradient sheenBandStops (int material, float stiffness, juce::Point<float> from,
                                     juce::Point<float> to)
{
    const auto& metal = plateMaterial (material);
    const float s = std::clamp (stiffness, 0.0f, 1.0f);
    const float peak = (0.07f + 0.025f * s) * metal.highlight * (1.0f - 0.35f * metal.sheen);
    const juce::Colour white (0xFFFFFFFFu);

    juce::ColourGradient gradient (white.withAlpha (0.0f), from, white.withAlpha (0.0f), to, false);
    gradient.addColour (0.2, white.withAlpha (0.4f * peak));
    gradient.addColour (0.4, white.withAlpha (0.9f * peak));
    gradient.addColour (0.5, white.withAlpha (peak));
    gradient.addColour (0.6, white.withAlpha (0.9f * peak));
    gradient.addColour (0.8, white.withAlpha (0.4f * peak));
    return gradient;
}

namespace
{
juce::Path textOutlines (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                         juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, static_cast<float> (area.getX()), static_cast<float> (area.getY()),
                          static_cast<float> (area.getWidth()), static_cast<float> (area.getHeight()),
                          justification, 1, 1.0f);
    juce::Path outlines;
    glyphs.createPath (outlines);
    return outlines;
}

void fillEmboldened (juce::Graphics& g, const juce::Path& outlines, const juce::Font& font)
{
    g.fillPath (outlines);
    g.strokePath (outlines, juce::PathStrokeType (0.045f * font.getHeight()));
}
} // namespace

void drawBoldText (juce::Graphics& g, const juce::Font& font, const juce::String& text,
                   juce::Rectangle<int> area, juce::Justification justification)
{
    fillEmboldened (g, textOutlines (font, text, area, justification), font);
}

void drawHandleLetter (juce::Graphics& g, const juce::Font& font, const juce::String& letter,
                       juce::Rectangle<float> box)
{
    auto outlines = textOutlines (font, letter, box.toNearestInt(), juce::Justification::centred);
    if (outlines.isEmpty())
        return;
    // Moved by whole pixels, so that the glyph's edges fall on the pixel grid as they did in its line box.
    const auto offset = box.getCentre() - outlines.getBounds().getCentre();
    outlines.applyTransform (
        juce::AffineTransform::translation (std::round (offset.x), std::round (offset.y)));
    fillEmboldened (g, outlines, font);
}

} // namespace brevaro
