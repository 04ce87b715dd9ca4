#include "editor/PlateDrawing.h"

#include "editor/PremultipliedOver.h"

#include "engine/PlateMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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

/** Paints the texture's shapes, given in plate units, into a premultiplied ARGB image where a unit is
    `scale` pixels and the plate's corner lies at `origin` (in pixels). A spot's colour fades to nothing
    at its rim, so it is painted on the pixels whose centres it holds, each with the colour the framework's
    radial gradient gives that centre. A grain dot is under a unit across: each pixel takes the part of it
    that the dot covers, measured along eight lines a pixel.

    A transparent source leaves a pixel exactly as it was, which lets both shapes pass over pixels they do
    not paint: a spot stops where its gradient has faded to nothing, and both shapes are laid four pixels at
    a time even where a group reaches past their last pixel (never past the plate's). */
class TextureCanvas
{
public:
    TextureCanvas (const juce::Image::BitmapData& target, juce::Rectangle<int> area,
                   juce::Point<float> origin, float scale)
        : pixels (target)
        , bounds (area.getIntersection ({ target.width, target.height }))
        , pixelsPerUnit (scale)
        , originX (origin.x)
        , originY (origin.y)
        , unitsPerPixel (1.0 / static_cast<double> (scale))
        , columnCentre (static_cast<double> ((0.5f - origin.x) / scale))
        , rowCentre ((0.5f - origin.y) / scale)
        , columnSquares (static_cast<size_t> (target.width), 0.0)
        , columnSquaresSingle (static_cast<size_t> (target.width), 0.0f)
        , dotColumns (static_cast<size_t> (target.width) + 1, 0.0f)
    {
        lookup.reserve (maxLookupEntries);
#if defined(__SSE2__)
        lookupChannels.reserve (maxLookupEntries);
#endif
    }

    /** The circle of `radius` around (cx, cy), plate units, filled with a radial gradient: `centre` at the
        middle, `middle` at 0.4 of the radius, `rim` at the edge. */
    void fillSpot (float cx, float cy, float radius, juce::Colour centre, juce::Colour middle,
                   juce::Colour rim)
    {
        // The gradient is looked up in a table of about three entries per pixel of its radius, as the
        // renderer's is, and its distances are measured from the pixels' centres.
        const float rimX = cx + radius;
        const float from = toPixelX (cx) - 0.5f, to = toPixelX (rimX) - 0.5f;
        const int entries = std::clamp (3 * static_cast<int> (std::abs (from - to)), 1, maxLookupEntries);
        buildLookup (entries, premultiplied (centre), premultiplied (middle), premultiplied (rim));

        const float span = cx - rimX;
        spot.last = entries - 1;
        spot.centreY = cy;
        spot.maxDistance = static_cast<double> (span * span);
        spot.scale = static_cast<double> (spot.last) / std::sqrt (spot.maxDistance);

        // A faint spot's entries reach nothing well before its rim. Only the pixels nearer than the first
        // of the transparent entries that close the table are painted: the circle through a quarter of an
        // entry beyond the last position that rounds to a visible entry holds them all, far beyond what
        // rounding in the bounds below can move.
        int visible = entries;
        while (visible > 0 && lookup[static_cast<size_t> (visible - 1)] == 0)
            --visible;
        if (visible == 0)
            return;
        const bool fadesBeforeRim = visible <= spot.last;
        const float reach
            = fadesBeforeRim ? std::min (radius, static_cast<float> ((visible - 0.25) / spot.scale)) : radius;

        // The pixels whose centres lie in the painted circle's bounds.
        const int firstColumn
            = std::max (bounds.getX(), static_cast<int> (std::ceil (toPixelX (cx - reach) - 0.5f)));
        const int lastColumn
            = std::min (bounds.getRight() - 1, static_cast<int> (std::floor (toPixelX (cx + reach) - 0.5f)));
        const int firstRow
            = std::max (bounds.getY(), static_cast<int> (std::ceil (toPixelY (cy - reach) - 0.5f)));
        const int lastRow
            = std::min (bounds.getBottom() - 1, static_cast<int> (std::floor (toPixelY (cy + reach) - 0.5f)));
        if (firstColumn > lastColumn || firstRow > lastRow)
            return;

        // Beyond the painted circle every pixel reads a transparent entry, so a group of four may reach
        // up to three columns past it.
        const int reachableColumn
            = fadesBeforeRim ? std::min (bounds.getRight() - 1, lastColumn + 3) : lastColumn;

        // Squared horizontal distances of the pixel centres from the middle, the same in every row.
        const double offset = columnCentre - static_cast<double> (cx);
        for (int px = firstColumn; px <= reachableColumn; ++px)
        {
            const double dx = unitsPerPixel * static_cast<double> (px) + offset;
            columnSquares[static_cast<size_t> (px)] = dx * dx;
            columnSquaresSingle[static_cast<size_t> (px)] = static_cast<float> (dx * dx);
        }

        for (int y = firstRow; y <= lastRow; ++y)
        {
            const float dy = rowUnits (y) - cy;
            const float rowReach = reach * reach - dy * dy;
            if (!(rowReach > 0.0f))
                continue;
            const float half = std::sqrt (rowReach);
            const int left
                = std::max (firstColumn, static_cast<int> (std::ceil (toPixelX (cx - half) - 0.5f)));
            const int right
                = std::min (lastColumn, static_cast<int> (std::floor (toPixelX (cx + half) - 0.5f)));
            if (left <= right)
                spot.paintRow (y, left, right, reachableColumn);
        }
    }

    /** The ellipse whose bounds are (x, y, w, h), plate units, filled with `colour`. */
    void fillDot (float x, float y, float w, float h, juce::Colour colour)
    {
        const float left = toPixelX (x), right = toPixelX (x + w);
        const float top = toPixelY (y), bottom = toPixelY (y + h);
        const float a = 0.5f * (right - left), b = 0.5f * (bottom - top);
        if (!(a > 0.0f && b > 0.0f))
            return;
        const float cx = left + a, cy = top + b;
        const int firstColumn = std::max (bounds.getX(), static_cast<int> (std::floor (left)));
        const int lastColumn = std::min (bounds.getRight() - 1, static_cast<int> (std::ceil (right)) - 1);
        const int firstRow = std::max (bounds.getY(), static_cast<int> (std::floor (top)));
        const int lastRow = std::min (bounds.getBottom() - 1, static_cast<int> (std::ceil (bottom)) - 1);
        if (firstColumn > lastColumn || firstRow > lastRow)
            return;

        const auto source = premultiplied (colour);
#if defined(__SSE2__)
        if (bounds.getWidth() >= 4)
        {
            fillDotFourColumns (cx, cy, a, b, firstColumn, lastColumn, firstRow, lastRow, source);
            return;
        }
#endif
        auto* covered = dotColumns.data() + firstColumn;
        const int columns = lastColumn - firstColumn + 1;

        for (int py = firstRow; py <= lastRow; ++py)
        {
            std::fill (covered, covered + columns, 0.0f);
            for (int j = 0; j < linesPerPixel; ++j)
            {
                const float t
                    = (static_cast<float> (py) + (static_cast<float> (j) + 0.5f) / linesPerPixel - cy) / b;
                if (!(t * t < 1.0f))
                    continue;
                const float half = a * std::sqrt (1.0f - t * t);
                const float from = std::max (cx - half, static_cast<float> (firstColumn));
                const float to = std::min (cx + half, static_cast<float> (lastColumn + 1));
                for (int px = static_cast<int> (from); px < to; ++px)
                    covered[px - firstColumn] += std::min (to, static_cast<float> (px + 1))
                        - std::max (from, static_cast<float> (px));
            }

            auto* line = reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (py));
            for (int i = 0; i < columns; ++i)
            {
                const int coverage = juce::roundToInt (covered[i] * (255.0f / linesPerPixel));
                auto& pixel = line[firstColumn + i];
                if (coverage >= 255)
                    pixel = over (pixel, source);
                else if (coverage > 0)
                    pixel = overPartly (pixel, source, static_cast<std::uint32_t> (coverage));
            }
        }
    }

private:
    static constexpr int maxLookupEntries = 512;
    static constexpr int linesPerPixel = 8;

#if defined(__SSE2__)
    /** fillDot's arithmetic with a row's eight lines side by side and four columns at a time; the same
        operations in the same order, so the same pixels. A column outside a line's extent takes nothing
        from it, which the lines' own loops leave out. Needs the plate to be four pixels wide. */
    void fillDotFourColumns (float cx, float cy, float a, float b, int firstColumn, int lastColumn,
                             int firstRow, int lastRow, std::uint32_t source) noexcept
    {
        const auto zero = _mm_setzero_ps();
        const auto one = _mm_set1_ps (1.0f);
        const auto noLine = _mm_set1_ps (-std::numeric_limits<float>::infinity());
        const auto centreX = _mm_set1_ps (cx), centreY = _mm_set1_ps (cy);
        const auto halfWidth = _mm_set1_ps (a), halfHeight = _mm_set1_ps (b);
        const auto firstEdge = _mm_set1_ps (static_cast<float> (firstColumn));
        const auto lastEdge = _mm_set1_ps (static_cast<float> (lastColumn + 1));
        const auto upperLines = _mm_setr_ps (0.5f / linesPerPixel, 1.5f / linesPerPixel, 2.5f / linesPerPixel,
                                             3.5f / linesPerPixel);
        const auto lowerLines = _mm_setr_ps (4.5f / linesPerPixel, 5.5f / linesPerPixel, 6.5f / linesPerPixel,
                                             7.5f / linesPerPixel);
        const auto levels = _mm_set1_ps (255.0f / linesPerPixel);
        const auto fullLevel = _mm_set1_epi32 (255);
        const auto colour
            = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (static_cast<int> (source)), _mm_setzero_si128());
        const auto twoColours = _mm_unpacklo_epi64 (colour, colour);
        const int lastStart = bounds.getRight() - 4;

        // A line's extent across the row, [from, to), clamped like fillDot's; a line the dot misses gets an
        // empty one.
        const auto extent = [&] (__m128 rowTop, __m128 lines, __m128& from, __m128& to)
        {
            const auto t = _mm_div_ps (_mm_sub_ps (_mm_add_ps (rowTop, lines), centreY), halfHeight);
            const auto tt = _mm_mul_ps (t, t);
            const auto inside = _mm_cmplt_ps (tt, one);
            auto half = _mm_mul_ps (halfWidth, _mm_sqrt_ps (_mm_sub_ps (one, tt)));
            half = _mm_or_ps (_mm_and_ps (inside, half), _mm_andnot_ps (inside, noLine));
            from = _mm_max_ps (_mm_sub_ps (centreX, half), firstEdge);
            to = _mm_min_ps (_mm_add_ps (centreX, half), lastEdge);
        };

        for (int py = firstRow; py <= lastRow; ++py)
        {
            const auto rowTop = _mm_set1_ps (static_cast<float> (py));
            __m128 upperFrom, upperTo, lowerFrom, lowerTo;
            extent (rowTop, upperLines, upperFrom, upperTo);
            extent (rowTop, lowerLines, lowerFrom, lowerTo);
            auto* line = reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (py));

            for (int start = firstColumn; start <= lastColumn; start += 4)
            {
                // A group that would pass the plate's last pixel is moved back; the columns it then shares
                // with the group before are left out.
                const int base = std::min (start, lastStart);
                const auto columns = _mm_add_epi32 (_mm_set1_epi32 (base), _mm_setr_epi32 (0, 1, 2, 3));
                const auto pixelLeft = _mm_cvtepi32_ps (columns);
                const auto pixelRight = _mm_add_ps (pixelLeft, one);

                auto covered = zero;
                const auto addLine = [&] (__m128 lineFrom, __m128 lineTo)
                {
                    const auto part
                        = _mm_sub_ps (_mm_min_ps (lineTo, pixelRight), _mm_max_ps (lineFrom, pixelLeft));
                    covered = _mm_add_ps (covered, _mm_max_ps (part, zero));
                };
                // The four lines of each half in turn, the sums taken in the pixel-by-pixel order.
                const auto addFourLines = [&] (__m128 from, __m128 to)
                {
                    addLine (_mm_shuffle_ps (from, from, 0x00), _mm_shuffle_ps (to, to, 0x00));
                    addLine (_mm_shuffle_ps (from, from, 0x55), _mm_shuffle_ps (to, to, 0x55));
                    addLine (_mm_shuffle_ps (from, from, 0xaa), _mm_shuffle_ps (to, to, 0xaa));
                    addLine (_mm_shuffle_ps (from, from, 0xff), _mm_shuffle_ps (to, to, 0xff));
                };
                addFourLines (upperFrom, upperTo);
                addFourLines (lowerFrom, lowerTo);

                // Rounded to the nearest level, ties to even, as roundToInt does; full coverage lays the
                // colour itself, which a weight of 256 out of 256 gives.
                auto coverage = _mm_cvtps_epi32 (_mm_mul_ps (covered, levels));
                coverage = _mm_andnot_si128 (_mm_cmplt_epi32 (columns, _mm_set1_epi32 (start)), coverage);
                coverage = _mm_sub_epi32 (coverage, _mm_cmpeq_epi32 (coverage, fullLevel));
                const auto weights = _mm_packs_epi32 (coverage, coverage);
                const auto pairs = _mm_unpacklo_epi16 (weights, weights);
                const auto weigh = [&] (__m128i weight)
                { return _mm_srli_epi16 (_mm_mullo_epi16 (twoColours, weight), 8); };
                const auto laid = _mm_packus_epi16 (weigh (_mm_unpacklo_epi32 (pairs, pairs)),
                                                    weigh (_mm_unpackhi_epi32 (pairs, pairs)));

                auto* four = reinterpret_cast<__m128i*> (line + base);
                _mm_storeu_si128 (four, overFour (_mm_loadu_si128 (four), laid));
            }
        }
    }
#endif

    struct SpotPaint
    {
        TextureCanvas& canvas;
        int last = 0;
        float centreY = 0.0f;
        double maxDistance = 0.0, scale = 0.0, rowSquare = 0.0;

        /** Lays the spot over the pixels from `first` to `lastPixel` of row `y`; groups of four may run on
            up to column `reachable`. */
        void paintRow (int y, int first, int lastPixel, int reachable) noexcept
        {
            auto* line = reinterpret_cast<std::uint32_t*> (canvas.pixels.getLinePointer (y));
            const double dy = static_cast<double> (canvas.rowUnits (y)) - static_cast<double> (centreY);
            rowSquare = dy * dy;
            const auto* table = canvas.lookup.data();

            int px = first;
#if defined(__SSE2__)
            // Positions four pixels at a time in single precision, which is off by far less than 1/1000 of
            // an entry; where that could round differently, the pixel is looked up exactly.
            const auto* squares = canvas.columnSquaresSingle.data();
            const auto rowSquares = _mm_set1_ps (static_cast<float> (rowSquare));
            const auto factor = _mm_set1_ps (static_cast<float> (scale));
            const auto lastEntry = _mm_set1_ps (static_cast<float> (last));
            const auto nearlyHalf = _mm_set1_ps (0.499f), sign = _mm_set1_ps (-0.0f);

            for (; px <= lastPixel && px + 3 <= reachable; px += 4)
            {
                const auto distance = _mm_add_ps (_mm_loadu_ps (squares + px), rowSquares);
                // Beyond the rim the position passes the last entry, which is where the exact lookup ends
                // too.
                const auto position = _mm_min_ps (_mm_mul_ps (_mm_sqrt_ps (distance), factor), lastEntry);
                const auto rounded = _mm_cvtps_epi32 (position);
                const auto offBy = _mm_andnot_ps (sign, _mm_sub_ps (position, _mm_cvtepi32_ps (rounded)));
                alignas (16) std::int32_t entry[4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (entry), rounded);
                if (const int unsure = _mm_movemask_ps (_mm_cmpgt_ps (offBy, nearlyHalf)); unsure != 0)
                    for (int lane = 0; lane < 4; ++lane)
                        if ((unsure >> lane) & 1)
                            entry[lane] = exactIndex (px + lane);

                // overFour's arithmetic, with each entry's channels and their weight already spread out.
                const auto* wide = canvas.lookupChannels.data();
                const auto first01 = wide[entry[0]].channels, second01 = wide[entry[1]].channels;
                const auto first23 = wide[entry[2]].channels, second23 = wide[entry[3]].channels;
                auto* four = reinterpret_cast<__m128i*> (line + px);
                const auto under = _mm_loadu_si128 (four);
                const auto blend = [] (__m128i destination, __m128i one, __m128i other)
                {
                    const auto keep = _mm_unpackhi_epi64 (one, other);
                    return _mm_add_epi16 (_mm_unpacklo_epi64 (one, other),
                                          _mm_srli_epi16 (_mm_mullo_epi16 (destination, keep), 8));
                };
                const auto zero = _mm_setzero_si128();
                _mm_storeu_si128 (
                    four,
                    _mm_packus_epi16 (blend (_mm_unpacklo_epi8 (under, zero), first01, second01),
                                      blend (_mm_unpackhi_epi8 (under, zero), first23, second23)));
            }
#endif
            for (; px <= lastPixel; ++px)
                line[px] = over (line[px], table[exactIndex (px)]);
        }

        /** The table position the framework's radial gradient gives the pixel's centre. */
        int exactIndex (int px) const noexcept
        {
            const double distance = canvas.columnSquares[static_cast<size_t> (px)] + rowSquare;
            if (distance >= maxDistance)
                return last;
            return std::min (last, juce::roundToInt (std::sqrt (distance) * scale));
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
#if defined(__SSE2__)
        // Each entry as four 16-bit channels, then four times the weight a pixel under it keeps, 256 less
        // its alpha.
        lookupChannels.clear();
        const auto zero = _mm_setzero_si128();
        for (const auto word : lookup)
        {
            const auto channels = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (static_cast<int> (word)), zero);
            const auto keep = _mm_set1_epi16 (static_cast<short> (0x100u - (word >> 24)));
            lookupChannels.push_back ({ _mm_unpacklo_epi64 (channels, keep) });
        }
#endif
    }

    float toPixelX (float x) const noexcept
    {
        return pixelsPerUnit * x + originX;
    }
    float toPixelY (float y) const noexcept
    {
        return pixelsPerUnit * y + originY;
    }

    /** Where the centre of pixel row `y` lies, in plate units. */
    float rowUnits (int y) const noexcept
    {
        return static_cast<float> (unitsPerPixel) * static_cast<float> (y) + rowCentre;
    }

    const juce::Image::BitmapData& pixels;
    const juce::Rectangle<int> bounds; // the plate's pixels in the image
    const float pixelsPerUnit, originX, originY;
    const double unitsPerPixel, columnCentre;
    const float rowCentre;
    std::vector<std::uint32_t> lookup;
#if defined(__SSE2__)
    /** An entry's channels and weight spread out for blending; wrapped, as a vector of the bare vector type
        would drop its alignment. */
    struct SpreadEntry
    {
        __m128i channels;
    };
    std::vector<SpreadEntry> lookupChannels;
#endif
    std::vector<double> columnSquares;
    std::vector<float> columnSquaresSingle;
    std::vector<float> dotColumns;
    SpotPaint spot { *this };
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
    paintPlateTexture (image, {}, 2.0f, width, height, seed, material);
    return image;
}

void paintPlateTexture (juce::Image& target, juce::Point<float> origin, float scale, float width,
                        float height, int seed, int material)
{
    if (!(width > 0.0f && height > 0.0f) || !std::isfinite (width) || !std::isfinite (height)
        || !(scale > 0.0f) || !std::isfinite (scale) || !target.isValid()
        || target.getFormat() != juce::Image::ARGB)
        return;

    const auto& metal = plateMaterial (material);
    const float grain = metal.grain;
    const auto grainColour = colourOf (metal.grainColour);
    const float side = std::min (width, height);
    TextureRandom random (seed);

    const juce::Image::BitmapData pixels (target, juce::Image::BitmapData::readWrite);
    const auto plate = juce::Rectangle<float> (origin.x, origin.y, scale * width, scale * height);
    TextureCanvas canvas (pixels, plate.getSmallestIntegerContainer(), origin, scale);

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
