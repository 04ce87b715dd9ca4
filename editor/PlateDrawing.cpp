#include "editor/PlateDrawing.h"

#include "editor/PremultipliedOver.h"
#include "editor/ScanlineCoverage.h"

#include "engine/PlateMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The texture is composited with the framework software renderer's own integer arithmetic on premultiplied
// ARGB words (blue in the lowest byte), so that it looks exactly as it did when it was drawn through
// juce::Graphics, only without that machinery's cost per shape.
constexpr std::uint32_t evenBytes = 0x00ff00ffu;

inline std::uint32_t clampComponents (std::uint32_t x) noexcept
{
    return (x | (0x01000100u - ((x >> 8) & evenBytes))) & evenBytes;
}

/** `source` over `destination`. */
inline std::uint32_t over (std::uint32_t destination, std::uint32_t source) noexcept
{
    auto rb = source & evenBytes;
    auto ag = (source >> 8) & evenBytes;
    const auto keep = 0x100u - (ag >> 16);
    rb += (((destination & evenBytes) * keep) >> 8) & evenBytes;
    ag += ((((destination >> 8) & evenBytes) * keep) >> 8) & evenBytes;
    return clampComponents (rb) | (clampComponents (ag) << 8);
}

/** `source` over `destination` on a pixel the shape covers by `coverage` / 255. */
inline std::uint32_t overPartly (std::uint32_t destination, std::uint32_t source,
                                 std::uint32_t coverage) noexcept
{
    const auto rb = ((coverage * (source & evenBytes)) >> 8) & evenBytes;
    const auto ag = ((coverage * ((source >> 8) & evenBytes)) >> 8) & evenBytes;
    return over (destination, rb | (ag << 8));
}

/** A colour weakened for a run of pixels that a shape covers by `coverage` / 255. */
inline std::uint32_t weakened (std::uint32_t source, std::uint32_t coverage) noexcept
{
    const auto factor = coverage + 1u;
    return ((factor * ((source >> 8) & evenBytes)) & 0xff00ff00u)
        | (((factor * (source & evenBytes)) >> 8) & evenBytes);
}

/** The colour `amount` / 256 of the way from `from` to `to`. */
inline std::uint32_t between (std::uint32_t from, std::uint32_t to, std::uint32_t amount) noexcept
{
    auto rb = from & evenBytes;
    rb = (rb + ((((to & evenBytes) - rb) * amount) >> 8)) & evenBytes;
    auto ag = (from >> 8) & evenBytes;
    ag = (ag + (((((to >> 8) & evenBytes) - ag) * amount) >> 8)) & evenBytes;
    return (ag << 8) | rb;
}

inline std::uint32_t premultiplied (juce::Colour colour) noexcept
{
    return colour.getPixelARGB().getNativeARGB();
}

/** Paints ellipses into a premultiplied ARGB image drawn at twice the plate's scale, with the area coverage
    the framework's edge tables give at their 1/256-pixel resolution: outlines are the same four cubic arcs,
    flattened the same way, and each pixel's coverage is gathered along the same scanline steps. Only the
    rows a shape touches are visited, and the working buffers are kept from shape to shape. */
class TextureCanvas
{
public:
    explicit TextureCanvas (const juce::Image::BitmapData& target)
        : pixels (target)
        , columnSquares (static_cast<size_t> (target.width), 0.0)
        , columnSquaresSingle (static_cast<size_t> (target.width), 0.0f)
        , rowIndices (static_cast<size_t> (target.width), 0)
    {
        lookup.reserve (maxLookupEntries);
        coverage.setSize (target.width, target.height);
    }

    /** The circle of `radius` around (cx, cy), plate units, filled with a radial gradient: `centre` at the
        middle, `middle` at 0.4 of the radius, `rim` at the edge. */
    void fillSpot (float cx, float cy, float radius, juce::Colour centre, juce::Colour middle,
                   juce::Colour rim)
    {
        // The gradient is looked up in a table of about three entries per pixel of its radius, as the
        // renderer's is, and its distances are measured from the pixels' centres.
        const float rimX = cx + radius;
        const float from = 2.0f * cx - 0.5f, to = 2.0f * rimX - 0.5f;
        const int entries = std::clamp (3 * static_cast<int> (std::abs (from - to)), 1, maxLookupEntries);
        buildLookup (entries, premultiplied (centre), premultiplied (middle), premultiplied (rim));

        const float span = cx - rimX;
        spot.last = entries - 1;
        spot.centreY = cy;
        spot.maxDistance = static_cast<double> (span * span);
        spot.scale = static_cast<double> (spot.last) / std::sqrt (spot.maxDistance);

        traceEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        if (coverage.isEmpty())
            return;

        // Squared horizontal distances of the pixel centres from the middle, the same in every row.
        const auto [firstColumn, lastColumn] = coverage.columnRange();
        const double offset = static_cast<double> (0.25f) - static_cast<double> (cx);
        for (int px = firstColumn >> 8; px <= lastColumn >> 8; ++px)
        {
            const double dx = 0.5 * static_cast<double> (px) + offset;
            columnSquares[static_cast<size_t> (px)] = dx * dx;
            columnSquaresSingle[static_cast<size_t> (px)] = static_cast<float> (dx * dx);
        }
        paintCoverage (spot);
    }

    /** The ellipse whose bounds are (x, y, w, h), plate units, filled with `colour`. */
    void fillDot (float x, float y, float w, float h, juce::Colour colour)
    {
        dot.colour = premultiplied (colour);
        traceEllipse (x, y, w, h);
        paintCoverage (dot);
    }

private:
    static constexpr int maxLookupEntries = 512;
    static constexpr float flatness = 0.6f;

    struct SpotPaint
    {
        TextureCanvas& canvas;
        int last = 0;
        float centreY = 0.0f;
        double maxDistance = 0.0, scale = 0.0, rowSquare = 0.0;
        std::uint32_t* line = nullptr;
        const int* index = nullptr;

        /** Looks up the table position of every pixel from `first` to `last` of row `y`. */
        void setRow (int y, int first, int lastPixel) noexcept
        {
            line = reinterpret_cast<std::uint32_t*> (canvas.pixels.getLinePointer (y));
            const double dy
                = static_cast<double> (0.5f * static_cast<float> (y) + 0.25f) - static_cast<double> (centreY);
            rowSquare = dy * dy;

            auto* positions = canvas.rowIndices.data();
            index = positions;
            int px = first;
#if defined(__SSE2__)
            // Four pixels at a time in single precision, which is off by far less than 1/1000 of an entry;
            // where that could round differently, the pixel is looked up exactly.
            const auto* squares = canvas.columnSquaresSingle.data();
            const auto rowSquares = _mm_set1_ps (static_cast<float> (rowSquare));
            const auto factor = _mm_set1_ps (static_cast<float> (scale));
            const auto lastEntry = _mm_set1_ps (static_cast<float> (last));
            const auto nearlyHalf = _mm_set1_ps (0.499f), sign = _mm_set1_ps (-0.0f);

            for (; px + 4 <= lastPixel + 1; px += 4)
            {
                const auto distance = _mm_add_ps (_mm_loadu_ps (squares + px), rowSquares);
                // Beyond the rim the position passes the last entry, which is where the exact lookup ends
                // too.
                const auto position = _mm_min_ps (_mm_mul_ps (_mm_sqrt_ps (distance), factor), lastEntry);
                const auto rounded = _mm_cvtps_epi32 (position);
                const auto offBy = _mm_andnot_ps (sign, _mm_sub_ps (position, _mm_cvtepi32_ps (rounded)));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (positions + px), rounded);
                if (const int unsure = _mm_movemask_ps (_mm_cmpgt_ps (offBy, nearlyHalf)); unsure != 0)
                    for (int lane = 0; lane < 4; ++lane)
                        if ((unsure >> lane) & 1)
                            positions[px + lane] = exactIndex (px + lane);
            }
#endif
            for (; px <= lastPixel; ++px)
                positions[px] = exactIndex (px);
        }

        /** The table position the framework's radial gradient gives the pixel's centre. */
        int exactIndex (int px) const noexcept
        {
            const double distance = canvas.columnSquares[static_cast<size_t> (px)] + rowSquare;
            if (distance >= maxDistance)
                return last;
            return std::min (last, juce::roundToInt (std::sqrt (distance) * scale));
        }

        std::uint32_t colourAt (int px) const noexcept
        {
            return canvas.lookup[static_cast<size_t> (index[px])];
        }

        void pixel (int x, int coverage) noexcept
        {
            line[x] = overPartly (line[x], colourAt (x), static_cast<std::uint32_t> (coverage));
        }

        void pixelFull (int x) noexcept
        {
            line[x] = over (line[x], colourAt (x));
        }

        void run (int x, int width, int coverage) noexcept
        {
            if (coverage < 0xff)
            {
                for (int i = x; i < x + width; ++i)
                    line[i] = overPartly (line[i], colourAt (i), static_cast<std::uint32_t> (coverage));
                return;
            }
            int i = x;
            const int end = x + width;
#if defined(__SSE2__)
            // Four pixels at a time.
            const auto* table = canvas.lookup.data();
            for (; i + 4 <= end; i += 4)
            {
                const auto source = _mm_set_epi32 (
                    static_cast<int> (table[index[i + 3]]), static_cast<int> (table[index[i + 2]]),
                    static_cast<int> (table[index[i + 1]]), static_cast<int> (table[index[i]]));
                auto* four = reinterpret_cast<__m128i*> (line + i);
                _mm_storeu_si128 (four, overFour (_mm_loadu_si128 (four), source));
            }
#endif
            for (; i < end; ++i)
                line[i] = over (line[i], colourAt (i));
        }
    };

    struct DotPaint
    {
        TextureCanvas& canvas;
        std::uint32_t colour = 0;
        std::uint32_t* line = nullptr;

        void setRow (int y, int, int) noexcept
        {
            line = reinterpret_cast<std::uint32_t*> (canvas.pixels.getLinePointer (y));
        }

        void pixel (int x, int coverage) noexcept
        {
            line[x] = overPartly (line[x], colour, static_cast<std::uint32_t> (coverage));
        }

        void pixelFull (int x) noexcept { line[x] = over (line[x], colour); }

        void run (int x, int width, int coverage) noexcept
        {
            const auto weak = weakened (colour, static_cast<std::uint32_t> (coverage));
            if ((weak >> 24) >= 0xffu)
                std::fill (line + x, line + x + width, weak);
            else
                for (int i = x; i < x + width; ++i)
                    line[i] = over (line[i], weak);
        }
    };

    void buildLookup (int entries, std::uint32_t centre, std::uint32_t middle, std::uint32_t rim)
    {
        lookup.clear();
        auto from = centre;
        for (const auto& [position, to] : { std::pair { 0.4, middle }, std::pair { 1.0, rim } })
        {
            const int count = juce::roundToInt (position * (entries - 1)) - static_cast<int> (lookup.size());
            for (int i = 0; i < count; ++i)
                lookup.push_back (between (from, to, static_cast<std::uint32_t> ((i << 8) / count)));
            from = to;
        }
        lookup.resize (static_cast<size_t> (entries), from);
    }

    /** The outline of the ellipse in (x, y, w, h), plate units, as four cubic arcs flattened into lines in
        image pixels. */
    void traceEllipse (float x, float y, float w, float h)
    {
        coverage.clear();
        const float hw = w * 0.5f, hw55 = hw * 0.55f;
        const float hh = h * 0.5f, hh55 = hh * 0.55f;
        const float cx = x + hw, cy = y + hh;

        penX = 2.0f * cx;
        penY = 2.0f * (cy - hh);
        const float startX = penX, startY = penY;
        cubicTo (cx + hw55, cy - hh, cx + hw, cy - hh55, cx + hw, cy);
        cubicTo (cx + hw, cy + hh55, cx + hw55, cy + hh, cx, cy + hh);
        cubicTo (cx - hw55, cy + hh, cx - hw, cy + hh55, cx - hw, cy);
        cubicTo (cx - hw, cy - hh55, cx - hw55, cy - hh, cx, cy - hh);
        if (penX != startX || penY != startY)
            lineTo (startX, startY);
    }

    void cubicTo (float x2, float y2, float x3, float y3, float x4, float y4)
    {
        flatten (2.0f * x2, 2.0f * y2, 2.0f * x3, 2.0f * y3, 2.0f * x4, 2.0f * y4);
    }

    /** Splits a cubic arc from the pen until its control points lie within the flatness of it. */
    void flatten (float x2, float y2, float x3, float y3, float x4, float y4)
    {
        const float x1 = penX, y1 = penY;
        const float m1x = (x1 + x2) * 0.5f, m1y = (y1 + y2) * 0.5f;
        const float m2x = (x3 + x2) * 0.5f, m2y = (y3 + y2) * 0.5f;
        const float m3x = (x3 + x4) * 0.5f, m3y = (y3 + y4) * 0.5f;
        const float m4x = (m1x + m2x) * 0.5f, m4y = (m1y + m2y) * 0.5f;
        const float m5x = (m3x + m2x) * 0.5f, m5y = (m3y + m2y) * 0.5f;

        const float e1x = m4x - x2, e1y = m4y - y2;
        const float e2x = m5x - x3, e2y = m5y - y3;
        const float toleranceSquared = flatness * flatness;
        const bool outside
            = e1x * e1x + e1y * e1y > toleranceSquared || e2x * e2x + e2y * e2y > toleranceSquared;
        // Float precision ends the splitting of huge or degenerate arcs.
        const bool divisible = (m4x != m1x && m4x != m2x) || (m4y != m1y && m4y != m2y)
            || (m5x != m3x && m5x != m2x) || (m5y != m3y && m5y != m2y);

        if (outside && divisible)
        {
            flatten (m1x, m1y, m4x, m4y, (m4x + m5x) * 0.5f, (m4y + m5y) * 0.5f);
            flatten (m5x, m5y, m3x, m3y, x4, y4);
            return;
        }

        lineTo (m4x, m4y);
        lineTo (m5x, m5y);
        lineTo (x4, y4);
    }

    /** Adds a line from the pen to (x2, y2), image pixels. */
    void lineTo (float x2, float y2)
    {
        coverage.addLine (penX, penY, x2, y2);
        penX = x2;
        penY = y2;
    }

    template <typename Paint> void paintCoverage (Paint& paint)
    {
        coverage.paint (paint);
    }

    const juce::Image::BitmapData& pixels;
    float penX = 0.0f, penY = 0.0f;
    ScanlineCoverage coverage;
    std::vector<std::uint32_t> lookup;
    std::vector<double> columnSquares;
    std::vector<float> columnSquaresSingle;
    std::vector<int> rowIndices;
    SpotPaint spot { *this };
    DotPaint dot { *this };
};

} // namespace

float plateCornerRadius (juce::Rectangle<float> area)
{
    return std::max (3.0f, 0.12f * std::min (area.getWidth(), area.getHeight()));
}

juce::Path buildPlateOutline (juce::Rectangle<float> area, float stiffness, float rippleDepth,
                              float segmentLength, int pointsPerSegment)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float r = plateCornerRadius (area);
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

    const auto& metal = plateMaterial (material);
    const float grain = metal.grain;
    const auto grainColour = colourOf (metal.grainColour);
    const float side = std::min (width, height);
    TextureRandom random (seed);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    TextureCanvas canvas (pixels);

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

        canvas.fillSpot (cx, cy, radius, grainColour.withAlpha (alpha), grainColour.withAlpha (0.65f * alpha),
                         grainColour.withAlpha (0.0f));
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
        canvas.fillDot (dx, dy, size, 0.65f * size, dotColour.withAlpha (alpha));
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
