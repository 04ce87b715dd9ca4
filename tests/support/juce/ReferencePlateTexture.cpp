/*
 * Draws a plate's texture, soft gradient spots with fine grain dots over them, as a repeatable
 * function of size, seed and material. One generator of shapes feeds two renderers: the first
 * fills a new image through the framework's graphics context at two pixels per plate unit, the
 * second blends premultiplied words straight into a caller's image at a given origin and scale.
 * Both receive the same shapes in the same order, which matters because later shapes are blended
 * over earlier ones. Changing how many random numbers are drawn, or their order, moves all the
 * shapes that follow in both.
 */
#include "support/juce/ReferencePlateTexture.h"

#include "engine/PlateMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace brevaro::test
{
namespace
{

// A 48-bit linear congruential generator, kept here so that a seed gives the same sequence
// wherever the texture is drawn.
class TextureRandom
{
public:
    explicit TextureRandom (int seed) noexcept
    {
        // The sum is taken unsigned so that it wraps instead of overflowing, then sign-extended to
        // 64 bits. Seed 1 starts at 1347182659; from seed 101062 on the sum passes the signed
        // 32-bit range and the start turns negative, which sets the upper bits that the first step
        // also uses.
        const auto start
            = static_cast<std::int32_t> (static_cast<std::uint32_t> (seed) * 7919u + 1347174740u);
        state = static_cast<std::uint64_t> (static_cast<std::int64_t> (start));
    }

    float next() noexcept
    {
        state = (state * 0x5DEECE66Dull + 11u) & ((std::uint64_t { 1 } << 48) - 1u);
        // The upper 32 of the 48 state bits give the result; the low 16 are dropped.
        const auto bits = static_cast<std::uint32_t> (state >> 16);
        // The largest 32-bit values round up to 2^32 as floats and would give exactly 1, so the
        // cap keeps the result below 1.
        return std::min (0.9999999f, static_cast<float> (bits) * 0x1p-32f);
    }

private:
    std::uint64_t state = 0;
};

juce::Colour colourOf (const std::array<float, 3>& rgb)
{
    return juce::Colour::fromFloatRGBA (rgb[0], rgb[1], rgb[2], 1.0f);
}

/** The texture's shapes in the order they are laid, in the plate's units: `spot (cx, cy, radius, inner,
    middle, outer)` for each soft spot, then `dot (x, y, width, height, colour)` for each grain dot. */
template <typename Spot, typename Dot>
void forEachTextureShape (float width, float height, int seed, int material, Spot&& spot, Dot&& dot)
{
    const auto& metal = plateMaterial (material);
    const float grain = metal.grain;
    const auto grainColour = colourOf (metal.grainColour);
    const float side = std::min (width, height);
    TextureRandom random (seed);

    // The draws are separate statements because the evaluation order of function arguments is
    // unspecified; folding them into the call could swap x, y and size.
    for (int i = 0; i < 100; ++i)
    {
        const float fx = random.next();
        const float fy = random.next();
        const float k = random.next();
        const float nearestEdge = std::min ({ fx, 1.0f - fx, fy, 1.0f - fy });
        // 1 on the plate's border, falling to 0 at 18% of the way in. With fx 0.09 and fy 0.5 it
        // is 0.5, so alpha below becomes grain * (0.025 + 0.28 * 0.25) = 0.095 * grain.
        const float edge = std::max (0.0f, 1.0f - nearestEdge / 0.18f);
        // Between 3.5% and 17.5% of the shorter side, so spots stay round on a long plate.
        const float radius = (0.035f + 0.14f * k) * side;
        // A faint base, a stronger part near the edges, and a part that grows from 55% of the
        // height down to the bottom edge.
        const float alpha
            = grain * (0.025f + 0.28f * edge * edge + 0.06f * std::max (0.0f, (fy - 0.55f) / 0.45f));
        spot (fx * width, fy * height, radius, grainColour.withAlpha (alpha),
              grainColour.withAlpha (0.65f * alpha), grainColour.withAlpha (0.0f));
    }

    const auto dotColour = grainColour.darker (0.25f);
    // Capped while still a float, so a huge plate cannot overflow the conversion to int. A plate
    // of 200 by 100 gets 1100 dots, one of 20 by 20 is raised from 22 to 80.
    const float area = std::min (width * height * 0.055f, 4500.0f);
    const int dots = std::clamp (static_cast<int> (area), 80, 4500);
    for (int i = 0; i < dots; ++i)
    {
        // The position is the dot's top left corner, so a dot near the right or bottom edge can
        // reach past the plate and relies on the renderer's clipping.
        const float dx = random.next() * width;
        const float dy = random.next() * height;
        const float size = 0.3f + 0.65f * random.next();
        const float alpha = grain * (0.08f + 0.18f * random.next());
        dot (dx, dy, size, 0.65f * size, dotColour.withAlpha (alpha));
    }
}

} // namespace

juce::Image referencePlateTexture (float width, float height, int seed, int material)
{
    // The negated comparison also catches NaN, and infinite sizes are refused before they are
    // converted to int. The result is then a null image.
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite (width) || !std::isfinite (height))
        return {};

    const int imageWidth = std::max (1, static_cast<int> (std::ceil (2.0f * width)));
    const int imageHeight = std::max (1, static_cast<int> (std::ceil (2.0f * height)));
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    forEachTextureShape (
        width, height, seed, material,
        [&] (float cx, float cy, float radius, juce::Colour inner, juce::Colour middle, juce::Colour outer)
        {
            // The second point lies on the rim, which makes the radial gradient end exactly where
            // the ellipse does.
            juce::ColourGradient gradient (inner, { cx, cy }, outer, { cx + radius, cy }, true);
            gradient.addColour (0.4, middle);
            g.setGradientFill (gradient);
            g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        },
        [&] (float x, float y, float w, float h, juce::Colour colour)
        {
            g.setColour (colour);
            g.fillEllipse (x, y, w, h);
        });

    return image;
}

} // namespace brevaro::test

namespace brevaro::test
{
namespace
{

// Selects two of a word's four bytes, leaving eight spare bits above each, so that one
// multiplication or addition handles two components without one spilling into the other.
constexpr std::uint32_t evenBytes = 0x00ff00ffu;

// Limits both components to 255 after an addition. A sum of 0x123 has its ninth bit set, so 0x100
// - 1 = 0xff is or-ed in and the byte becomes 0xff; without that bit, 0x100 is or-ed in and masked
// away.
std::uint32_t clampComponents (std::uint32_t x) noexcept
{
    return (x | (0x01000100u - ((x >> 8) & evenBytes))) & evenBytes;
}

// The framework software renderer's blend of a premultiplied ARGB word over another.
std::uint32_t over (std::uint32_t destination, std::uint32_t source) noexcept
{
    auto rb = source & evenBytes;
    auto ag = (source >> 8) & evenBytes;
    // Counts from 256 rather than 255, so a source of alpha 0 leaves the destination exactly as it
    // was, while alpha 255 leaves a factor of 1 that shifts down to nothing.
    const auto keep = 0x100u - (ag >> 16);
    rb += (((destination & evenBytes) * keep) >> 8) & evenBytes;
    ag += ((((destination >> 8) & evenBytes) * keep) >> 8) & evenBytes;
    return clampComponents (rb) | (clampComponents (ag) << 8);
}

// Weakens the source to coverage / 256, alpha included, before blending it, so it stays
// premultiplied.
std::uint32_t overPartly (std::uint32_t destination, std::uint32_t source, std::uint32_t coverage) noexcept
{
    const auto rb = ((coverage * (source & evenBytes)) >> 8) & evenBytes;
    const auto ag = ((coverage * ((source >> 8) & evenBytes)) >> 8) & evenBytes;
    return over (destination, rb | (ag << 8));
}

// Moves from one colour towards another by amount / 256. A falling component wraps below zero, and
// the addition and mask bring it back: from 200 to 0 at amount 128 gives 100.
std::uint32_t between (std::uint32_t from, std::uint32_t to, std::uint32_t amount) noexcept
{
    auto rb = from & evenBytes;
    rb = (rb + ((((to & evenBytes) - rb) * amount) >> 8)) & evenBytes;
    auto ag = (from >> 8) & evenBytes;
    ag = (ag + (((((to >> 8) & evenBytes) - ag) * amount) >> 8)) & evenBytes;
    return (ag << 8) | rb;
}

// The blends add the source without multiplying it by its alpha, so colours must pass through here
// first.
std::uint32_t premultiplied (juce::Colour colour) noexcept
{
    return colour.getPixelARGB().getNativeARGB();
}

// Maps plate units to pixels and blends shapes into the bitmap. It only refers to the bitmap data,
// which must outlive it.
struct PixelCanvas
{
    const juce::Image::BitmapData& pixels;
    // The pixels that may be written. Both fill methods limit their loops to it, and it must lie
    // inside the image.
    juce::Rectangle<int> bounds;
    float pixelsPerUnit, originX, originY;

    float toPixelX (float x) const noexcept { return pixelsPerUnit * x + originX; }
    float toPixelY (float y) const noexcept { return pixelsPerUnit * y + originY; }

    // Does no range check and treats a pixel as one 32-bit word, so the image has to be ARGB.
    std::uint32_t& pixel (int x, int y) const noexcept
    {
        return reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (y))[x];
    }

    // Fills the pixels whose centres lie in the circle, without softening its edge; each takes the
    // table colour for its distance from the centre.
    void fillSpot (float cx, float cy, float radius, juce::Colour centre, juce::Colour middle,
                   juce::Colour rim)
    {
        // The gradient's table: about three entries per pixel of its radius, centre to 0.4 to rim.
        const float rimX = cx + radius;
        const float from = toPixelX (cx) - 0.5f, to = toPixelX (rimX) - 0.5f;
        const int entries = std::clamp (3 * static_cast<int> (std::abs (from - to)), 1, 512);
        std::vector<std::uint32_t> table;
        auto start = premultiplied (centre);
        for (const auto& [position, end] :
             { std::pair { 0.4, premultiplied (middle) }, std::pair { 1.0, premultiplied (rim) } })
        {
            // With 60 entries the first stretch gets 24 and the second 35, and the resize below
            // adds the rim colour as the last one. With a single entry both counts are 0, so the
            // division is not reached and the table holds just the rim colour.
            const int count = juce::roundToInt (position * (entries - 1)) - static_cast<int> (table.size());
            for (int i = 0; i < count; ++i)
                table.push_back (between (start, end, static_cast<std::uint32_t> ((i << 8) / count)));
            start = end;
        }
        table.resize (static_cast<size_t> (entries), start);

        const int last = entries - 1;
        const float span = cx - rimX;
        const double maxDistance = static_cast<double> (span * span);
        // Turns a distance in plate units into a table index, reaching the last entry at the rim.
        const double scale = static_cast<double> (last) / std::sqrt (maxDistance);
        const double unitsPerPixel = 1.0 / static_cast<double> (pixelsPerUnit);
        const double columnCentre = static_cast<double> ((0.5f - originX) / pixelsPerUnit);
        const float rowCentre = (0.5f - originY) / pixelsPerUnit;

        // The first column whose centre, at half a pixel, is not left of the edge: an edge at 3.2
        // gives column 3, one at 3.6 gives column 4. The last column mirrors this and is
        // inclusive.
        const int firstColumn
            = std::max (bounds.getX(), static_cast<int> (std::ceil (toPixelX (cx - radius) - 0.5f)));
        const int lastColumn
            = std::min (bounds.getRight() - 1, static_cast<int> (std::floor (toPixelX (rimX) - 0.5f)));
        const int firstRow
            = std::max (bounds.getY(), static_cast<int> (std::ceil (toPixelY (cy - radius) - 0.5f)));
        const int lastRow = std::min (bounds.getBottom() - 1,
                                      static_cast<int> (std::floor (toPixelY (cy + radius) - 0.5f)));

        for (int y = firstRow; y <= lastRow; ++y)
        {
            const float rowUnits = static_cast<float> (unitsPerPixel) * static_cast<float> (y) + rowCentre;
            const float dy = rowUnits - cy;
            const float reach = radius * radius - dy * dy;
            // Rows that miss the circle are skipped before a square root of a negative number
            // could be taken.
            if (!(reach > 0.0f))
                continue;
            const float half = std::sqrt (reach);
            const int left
                = std::max (firstColumn, static_cast<int> (std::ceil (toPixelX (cx - half) - 0.5f)));
            const int right
                = std::min (lastColumn, static_cast<int> (std::floor (toPixelX (cx + half) - 0.5f)));
            const double rowDy = static_cast<double> (rowUnits) - static_cast<double> (cy);
            for (int px = left; px <= right; ++px)
            {
                const double dx
                    = unitsPerPixel * static_cast<double> (px) + (columnCentre - static_cast<double> (cx));
                const double distance = dx * dx + rowDy * rowDy;
                // The squared distance is compared first, so points at or past the rim need no
                // root, and the inner minimum keeps rounding within the table.
                const int index = distance >= maxDistance
                    ? last
                    : std::min (last, juce::roundToInt (std::sqrt (distance) * scale));
                pixel (px, y) = over (pixel (px, y), table[static_cast<size_t> (index)]);
            }
        }
    }

    // Blends an ellipse, given by its bounding box, with softened edges: coverage is sampled on
    // eight lines down a pixel but measured exactly along each line.
    void fillDot (float x, float y, float w, float h, juce::Colour colour)
    {
        const float left = toPixelX (x), right = toPixelX (x + w);
        const float top = toPixelY (y), bottom = toPixelY (y + h);
        const float a = 0.5f * (right - left), b = 0.5f * (bottom - top);
        // A dot whose size vanishes in rounding is dropped here, since b is a divisor below.
        if (!(a > 0.0f && b > 0.0f))
            return;
        const float cx = left + a, cy = top + b;
        // Unlike the spots, this takes in pixels the box merely touches: a box from 2.3 to 4.0
        // covers columns 2 and 3.
        const int firstColumn = std::max (bounds.getX(), static_cast<int> (std::floor (left)));
        const int lastColumn = std::min (bounds.getRight() - 1, static_cast<int> (std::ceil (right)) - 1);
        const int firstRow = std::max (bounds.getY(), static_cast<int> (std::floor (top)));
        const int lastRow = std::min (bounds.getBottom() - 1, static_cast<int> (std::ceil (bottom)) - 1);
        const auto source = premultiplied (colour);
        constexpr int linesPerPixel = 8;

        for (int py = firstRow; py <= lastRow; ++py)
            for (int px = firstColumn; px <= lastColumn; ++px)
            {
                // The pixel's share of each of its eight lines through the ellipse, summed line by line.
                float covered = 0.0f;
                for (int j = 0; j < linesPerPixel; ++j)
                {
                    // The line's height relative to the centre, in half-heights: within -1 to 1 it
                    // crosses the ellipse. The lines sit at 1/16, 3/16 and so on to 15/16 of the
                    // pixel.
                    const float t
                        = (static_cast<float> (py) + (static_cast<float> (j) + 0.5f) / linesPerPixel - cy)
                        / b;
                    if (!(t * t < 1.0f))
                        continue;
                    const float half = a * std::sqrt (1.0f - t * t);
                    const float from = std::max (cx - half, static_cast<float> (firstColumn));
                    const float to = std::min (cx + half, static_cast<float> (lastColumn + 1));
                    // Without this test, a pixel beside the chord would add a negative length to
                    // the sum.
                    if (px >= static_cast<int> (from) && static_cast<float> (px) < to)
                        covered += std::min (to, static_cast<float> (px + 1))
                            - std::max (from, static_cast<float> (px));
                }
                // The sum runs from 0 to 8 and is mapped to 0 to 255, so 2 becomes 64. Full
                // coverage takes the plain blend, because weighting by 255 / 256 would dim the
                // dot.
                const int coverage = juce::roundToInt (covered * (255.0f / linesPerPixel));
                if (coverage >= 255)
                    pixel (px, py) = over (pixel (px, py), source);
                else if (coverage > 0)
                    pixel (px, py)
                        = overPartly (pixel (px, py), source, static_cast<std::uint32_t> (coverage));
            }
    }
};

} // namespace

// Blends the texture over what the target already holds, with the plate's top left corner at
// origin and scale pixels per unit; neither needs to be whole.
void paintPlateTexturePixelByPixel (juce::Image& target, juce::Point<float> origin, float scale, float width,
                                    float height, int seed, int material)
{
    // Unusable sizes, scales or images leave the target untouched.
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite (width) || !std::isfinite (height)
        || !(scale > 0.0f) || !std::isfinite (scale) || !target.isValid()
        || target.getFormat() != juce::Image::ARGB)
        return;

    // Opened for reading as well as writing, since blending needs the old pixel.
    const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
    const auto plate = juce::Rectangle<float> (origin.x, origin.y, scale * width, scale * height);
    // The plate's rectangle is rounded outwards and cut to the image, so shapes reaching past the
    // plate end there and writes stay in the bitmap. An origin of 10.5 with 40 pixels of width
    // spans columns 10 to 50.
    PixelCanvas canvas { pixels,
                         plate.getSmallestIntegerContainer().getIntersection (
                             { target.getWidth(), target.getHeight() }),
                         scale, origin.x, origin.y };

    forEachTextureShape (
        width, height, seed, material,
        [&] (float cx, float cy, float radius, juce::Colour inner, juce::Colour middle, juce::Colour outer)
        { canvas.fillSpot (cx, cy, radius, inner, middle, outer); },
        [&] (float x, float y, float w, float h, juce::Colour colour)
        { canvas.fillDot (x, y, w, h, colour); });
}

} // namespace brevaro::test
