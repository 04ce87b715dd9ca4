#include "editor/PlateMetal.h"

#include "editor/PaintCache.h"
#include "editor/PlateDrawing.h"
#include "editor/PremultipliedOver.h"
#include "editor/ScanlineCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace brevaro
{
namespace
{

namespace Fillers = juce::RenderingHelpers::EdgeTableFillers;
using LinearPixels = juce::RenderingHelpers::GradientPixelIterators::Linear;

/** The renderer's own mapping of a gradient onto pixels: half a pixel's shift, and the points moved rather
    than the table transformed where the mapping is a plain shift. */
juce::AffineTransform gradientTransform (juce::ColourGradient& gradient, juce::AffineTransform toPixels)
{
    auto t = toPixels.translated (-0.5f, -0.5f);
    if (t.isOnlyTranslation())
    {
        gradient.point1.applyTransform (t);
        gradient.point2.applyTransform (t);
        t = {};
    }
    return t;
}

/** A linear gradient's colour at each pixel, looked up as the renderer looks it up. */
class LinearColours
{
public:
    LinearColours (juce::ColourGradient gradient, juce::AffineTransform toPixels)
    {
        const auto t = gradientTransform (gradient, toPixels);
        const int entries = gradient.createLookupTable (t, table);
        pixels.emplace (gradient, t, table.get(), entries - 1);
    }

    void setY (int y) noexcept { pixels->setY (y); }
    juce::PixelARGB at (int x) const noexcept { return pixels->getPixel (x); }
    bool isVertical() const noexcept { return pixels->vertical; }

private:
    juce::HeapBlock<juce::PixelARGB> table;
    std::optional<LinearPixels> pixels;
};

#if defined(__SSE2__)
inline __m128i gatherFour (const LinearColours& colours, int x) noexcept
{
    return _mm_set_epi32 (static_cast<int> (colours.at (x + 3).getNativeARGB()),
                          static_cast<int> (colours.at (x + 2).getNativeARGB()),
                          static_cast<int> (colours.at (x + 1).getNativeARGB()),
                          static_cast<int> (colours.at (x).getNativeARGB()));
}

/** Four bytes from `bytes`, the first in the lowest. */
inline int readFour (const std::uint8_t* bytes) noexcept
{
    std::int32_t four = 0;
    std::memcpy (&four, bytes, sizeof (four));
    return four;
}
#endif

/** Fills an edge table with a linear gradient through the renderer's own filler. */
template <typename PixelType, typename Iterate>
void fillLinear (const juce::Image::BitmapData& pixels, juce::ColourGradient gradient,
                 juce::AffineTransform toPixels, Iterate&& iterate)
{
    const auto t = gradientTransform (gradient, toPixels);
    juce::HeapBlock<juce::PixelARGB> lookup;
    const int entries = gradient.createLookupTable (t, lookup);
    Fillers::Gradient<PixelType, LinearPixels> filler (pixels, gradient, t, lookup, entries);
    iterate (filler);
}

} // namespace

/** A coverage kept as runs of one level, row by row, to be laid again, moved by whole pixels, at each frame.
 */
class PlateMetal::Coverage
{
public:
    void build (ScanlineCoverage& coverage)
    {
        runs.clear();
        coverage.paint (*this);
    }

    // As ScanlineCoverage paints.
    void setRow (int y, int, int) { row = y; }
    void pixel (int x, int level) { runs.push_back ({ row, x, 1, level }); }
    void pixelFull (int x) { runs.push_back ({ row, x, 1, 255 }); }
    void run (int x, int count, int level) { runs.push_back ({ row, x, count, std::min (level, 255) }); }

    /** Hands the coverage, moved by (dx, dy) pixels and cut to `area`, to one of the framework's edge-table
        fillers, row by row. */
    template <typename Filler>
    void iterateMoved (Filler& filler, int dx, int dy, juce::Rectangle<int> area) const
    {
        int filledRow = area.getY() - 1;
        for (const auto& r : runs)
        {
            const int y = r.row + dy;
            const int from = std::max (r.x + dx, area.getX());
            const int to = std::min (r.x + dx + r.count, area.getRight());
            if (y < area.getY() || y >= area.getBottom() || to <= from)
                continue;
            if (y != filledRow)
            {
                filler.setEdgeTableYPos (y);
                filledRow = y;
            }
            if (r.level >= 255)
                filler.handleEdgeTableLineFull (from, to - from);
            else
                filler.handleEdgeTableLine (from, to - from, r.level);
        }
    }

private:
    struct Run
    {
        int row, x, count, level;
    };
    std::vector<Run> runs;
    int row = 0;
};

namespace
{

/** The face with the highlight over it, both under the outline's coverage (kept beforehand for the layers
    laid under the face and those clipped to the outline). */
struct FaceFill
{
    const juce::Image::BitmapData& pixels;
    LinearColours& face;
    LinearColours& highlight;
    juce::PixelARGB* line = nullptr;

    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        face.setY (y);
        highlight.setY (y);
    }

    void handleEdgeTablePixel (int x, int level) const noexcept
    {
        line[x].blend (face.at (x), static_cast<juce::uint32> (level));
        line[x].blend (highlight.at (x), static_cast<juce::uint32> (level));
    }

    void handleEdgeTablePixelFull (int x) const noexcept
    {
        line[x].blend (face.at (x));
        line[x].blend (highlight.at (x));
    }

    void handleEdgeTableLine (int x, int count, int level) const noexcept
    {
        if (level >= 255)
        {
            handleEdgeTableLineFull (x, count);
            return;
        }
        for (int end = x + count; x < end; ++x)
            handleEdgeTablePixel (x, level);
    }

    void handleEdgeTableLineFull (int x, int count) const noexcept
    {
        const int end = x + count;
#if defined(__SSE2__)
        // The face is opaque and, running top to bottom, one colour along the row.
        if (face.isVertical())
        {
            const auto faceColour = _mm_set1_epi32 (static_cast<int> (face.at (x).getNativeARGB()));
            for (; x + 4 <= end; x += 4)
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (line + x),
                                  overFour (faceColour, gatherFour (highlight, x)));
        }
#endif
        for (; x < end; ++x)
        {
            line[x].blend (face.at (x));
            line[x].blend (highlight.at (x));
        }
    }
};

/** Hands a filler only the pixels the face leaves showing: the face is opaque and drawn last, so whatever
   lies under a pixel it covers whole is never seen. `hidden (y)` gives the columns of row y that surely lie
   under the face, skipped without looking at the coverage. */
template <typename Filler, typename Hidden> struct ShownPixels
{
    Filler& filler;
    const Hidden& hidden;
    const std::uint8_t* faceCover;
    int width;
    const std::uint8_t* coverLine = nullptr;
    juce::Range<int> skip;

    void setEdgeTableYPos (int y)
    {
        filler.setEdgeTableYPos (y);
        coverLine = faceCover + static_cast<size_t> (y) * static_cast<size_t> (width);
        skip = hidden (y);
    }
    void handleEdgeTablePixel (int x, int level)
    {
        if (coverLine[x] != 255)
            filler.handleEdgeTablePixel (x, level);
    }
    void handleEdgeTablePixelFull (int x)
    {
        if (coverLine[x] != 255)
            filler.handleEdgeTablePixelFull (x);
    }
    void handleEdgeTableLine (int x, int count, int level)
    {
        forShown (x, x + count,
                  [&] (int from, int to) { filler.handleEdgeTableLine (from, to - from, level); });
    }
    void handleEdgeTableLineFull (int x, int count)
    {
        forShown (x, x + count, [&] (int from, int to) { filler.handleEdgeTableLineFull (from, to - from); });
    }

private:
    template <typename Draw> void forShown (int from, int to, Draw&& draw) const
    {
        const auto shownRuns = [&] (int x, int end)
        {
            while (x < end)
            {
                while (x < end && coverLine[x] == 255)
                    ++x;
                int runEnd = x;
                while (runEnd < end && coverLine[runEnd] != 255)
                    ++runEnd;
                if (runEnd > x)
                    draw (x, runEnd);
                x = runEnd;
            }
        };
        if (skip.isEmpty())
        {
            shownRuns (from, to);
            return;
        }
        shownRuns (from, std::min (to, skip.getStart()));
        shownRuns (std::max (from, skip.getEnd()), to);
    }
};

/** Keeps a coverage's levels, row by row. */
struct CoverageLevels
{
    std::uint8_t* levels;
    int width;
    std::uint8_t* line = nullptr;

    void setRow (int y, int, int) { line = levels + static_cast<size_t> (y) * static_cast<size_t> (width); }
    void pixel (int x, int coverage) { line[x] = static_cast<std::uint8_t> (coverage); }
    void pixelFull (int x) { line[x] = 255; }
    void run (int x, int count, int coverage)
    {
        std::memset (line + x, std::min (coverage, 255), static_cast<size_t> (count));
    }
};

template <typename PixelType>
inline void store (std::uint8_t* line, int x, int stride, const juce::PixelARGB& p) noexcept
{
    reinterpret_cast<PixelType*> (line + x * stride)->set (p);
}

} // namespace

PlateMetal::PlateMetal()
    : rimLine (std::make_unique<Coverage>())
    , lines (std::make_unique<ScanlineCoverage>())
    , strokes (std::make_unique<ScanlineCoverage>())
{
}

PlateMetal::~PlateMetal() = default;

void PlateMetal::build (const Drawing& drawing, juce::Rectangle<float> area, float newScale)
{
    origin = area.getPosition();
    scale = newScale;
    width = std::max (1, static_cast<int> (std::ceil (area.getWidth() * scale)));
    height = std::max (1, static_cast<int> (std::ceil (area.getHeight() * scale)));
    surface = drawing.surface;
    rimFill = drawing.rimFill;

    prepareToDrawAgain (under, juce::Image::ARGB, width, height, false);
    cover.assign (static_cast<size_t> (width) * static_cast<size_t> (height), 0);
    fillUnder (drawing);
    drawBrushedLines (drawing);

    strokes->setSize (width, height);
    strokes->addPath (drawing.rimLineStroke, toPixels());
    rimLine->build (*strokes);
}

void PlateMetal::fillUnder (const Drawing& drawing)
{
    const juce::Image::BitmapData pixels (under, juce::Image::BitmapData::readWrite);
    const auto metalPixels = toPixels();

    // The face is opaque: where it surely covers every pixel, nothing under it is drawn. The outline lies
    // within twice its inset of the plate's edge (the ripple swings either way), and its corners within
    // their radius of the corner; two rectangles a pixel inside those reach lie wholly under the face.
    const auto r = drawing.plate;
    const float inset = drawing.inset;
    const float corner = plateCornerRadius (r.reduced (inset));
    std::array<juce::Rectangle<int>, 2> underFace;
    {
        size_t i = 0;
        for (const auto& inside : { r.reduced (inset + corner + 1.0f, 2.0f * inset + 1.0f),
                                    r.reduced (2.0f * inset + 1.0f, inset + corner + 1.0f) })
        {
            const auto p = inside.transformedBy (metalPixels);
            const int left = std::max (0, static_cast<int> (std::ceil (p.getX())) + 1);
            const int top = std::max (0, static_cast<int> (std::ceil (p.getY())) + 1);
            const int right = std::min (width, static_cast<int> (std::floor (p.getRight())) - 1);
            const int bottom = std::min (height, static_cast<int> (std::floor (p.getBottom())) - 1);
            underFace[i++] = right > left && bottom > top
                ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom)
                : juce::Rectangle<int>();
        }
    }
    // The columns of row y under the face: the widest of the rectangles that hold the row.
    const auto hidden = [&] (int y)
    {
        juce::Range<int> columns;
        for (const auto& area : underFace)
            if (y >= area.getY() && y < area.getBottom() && area.getWidth() > columns.getLength())
                columns = { area.getX(), area.getRight() };
        return columns;
    };

    const auto surfacePixel = drawing.surface.getPixelARGB();
    for (int y = 0; y < height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        const auto skip = hidden (y);
        std::fill (line, line + (skip.isEmpty() ? width : skip.getStart()), surfacePixel);
        if (!skip.isEmpty())
            std::fill (line + skip.getEnd(), line + width, surfacePixel);
    }

    // The face's coverage first: the shadow and the rim are then drawn only where the face leaves them
    // showing. Under the top edge and inside every edge most of their pixels lie under the face.
    lines->setSize (width, height);
    lines->addPath (drawing.outline, metalPixels);
    {
        CoverageLevels levels { cover.data(), width };
        lines->paint (levels);
    }

    {
        // Each stroke lays 5 of 255, so its coverage is taken in steps of a quarter row: along the rippled
        // edges that is a fraction of the crossings, and no pixel's shade moves by half a step of colour.
        constexpr int shadowStep = 64;
        Fillers::SolidColour<juce::PixelARGB, false> shadow (pixels, drawing.shadowColour.getPixelARGB());
        ShownPixels<decltype (shadow), decltype (hidden)> shown { shadow, hidden,  cover.data(),
                                                                  width,  nullptr, {} };
        EdgeTableFillerPaint<decltype (shown)> paint { shown };
        for (auto t = drawing.shadowStrokes.size(); t > 0; --t)
        {
            strokes->setSize (width, height);
            strokes->addPath (drawing.shadowStrokes[t - 1], metalPixels, shadowStep);
            strokes->paint (paint);
        }
    }

    strokes->setSize (width, height);
    strokes->addPath (drawing.outline,
                      juce::AffineTransform::translation (0.0f, 4.0f).followedBy (metalPixels));
    fillLinear<juce::PixelARGB> (pixels, drawing.rimFill, metalPixels,
                                 [&] (auto& filler)
                                 {
                                     ShownPixels<std::decay_t<decltype (filler)>, decltype (hidden)> shown {
                                         filler, hidden, cover.data(), width, nullptr, {}
                                     };
                                     EdgeTableFillerPaint<decltype (shown)> paint { shown };
                                     strokes->paint (paint);
                                 });

    LinearColours face (drawing.plateFill, metalPixels);
    LinearColours highlight (drawing.highlightFill, metalPixels);
    FaceFill fill { pixels, face, highlight };
    EdgeTableFillerPaint<FaceFill> paint { fill };
    lines->paint (paint);
}

void PlateMetal::drawBrushedLines (const Drawing& drawing)
{
    // Each line is a cubic from the plate's top to its bottom, its inner points a third and two thirds of the
    // way down and bent sideways by +-bend, stroked 0.45 units wide. Its height along the curve is the same
    // for every line, so the curve's parameter is found once per pixel row.
    const auto r = drawing.plate;
    if (!(r.getHeight() > 0.0f))
        return;
    const float top = (r.getY() - origin.y) * scale;
    const float bottom = (r.getBottom() - origin.y) * scale;
    rowBends.assign (static_cast<size_t> (height), 0.0f);
    rowShares.assign (static_cast<size_t> (height), 0.0f);

    for (int y = 0; y < height; ++y)
    {
        const float from = std::max (static_cast<float> (y), top);
        const float to = std::min (static_cast<float> (y + 1), bottom);
        if (!(to > from))
            continue;

        const float down = ((0.5f * (from + to)) / scale + origin.y - r.getY()) / r.getHeight();
        float t = std::clamp (down, 0.0f, 1.0f);
        for (int i = 0; i < 4; ++i)
        {
            const float u = 1.0f - t;
            const float along = 0.99f * t * u * u + 2.01f * t * t * u + t * t * t;
            const float slope
                = 0.99f * (u * u - 2.0f * t * u) + 2.01f * (2.0f * t * u - t * t) + 3.0f * t * t;
            if (slope > 0.0f)
                t = std::clamp (t - (along - down) / slope, 0.0f, 1.0f);
        }
        rowBends[static_cast<size_t> (y)] = 3.0f * t * (1.0f - t) * (1.0f - 2.0f * t);
        rowShares[static_cast<size_t> (y)] = to - from;
    }

    // Where each line stands and how far it bends, in pixels.
    lineBases.clear();
    lineBends.clear();
    for (float x = r.getX() + 2.0f; x < r.getX() + r.getWidth(); x += 1.7f)
    {
        lineBases.push_back ((x - origin.x) * scale);
        lineBends.push_back (drawing.brushBend * std::sin (0.13f * x) * scale);
    }

    // In 1/256 pixel from here on: a line under a pixel wide covers one or two pixels of a row, and its
    // coverage is the part of each it spans.
    const juce::Image::BitmapData pixels (under, juce::Image::BitmapData::readWrite);
    const int halfWidth = juce::roundToInt (0.225f * scale * 256.0f);
    const int rightLimit = 256 * width;
    const auto lineCount = lineBases.size();
    lineCentres.resize (lineCount);

    // The lines' colour at each level of coverage, weakened once as the renderer weakens it per pixel.
    std::array<juce::PixelARGB, 256> weakened;
    const auto colour = drawing.brushColour.getPixelARGB();
    for (juce::uint32 level = 0; level < 256; ++level)
    {
        const auto even = ((colour.getEvenBytes() * level) >> 8) & 0x00ff00ffu;
        const auto odd = ((colour.getOddBytes() * level) >> 8) & 0x00ff00ffu;
        weakened[level]
            = juce::PixelARGB (static_cast<juce::uint8> (odd >> 16), static_cast<juce::uint8> (even >> 16),
                               static_cast<juce::uint8> (odd), static_cast<juce::uint8> (even));
    }

    // A row's lines are gathered as levels of coverage first and laid over the row in one pass: the lines
    // stand apart, and where two reach into one pixel their levels add up.
    lineLevels.assign (static_cast<size_t> (width) + 4, 0);
    auto* levels = lineLevels.data();
    const auto argb = colour.getNativeARGB();

    for (int y = 0; y < height; ++y)
    {
        const float share = rowShares[static_cast<size_t> (y)];
        if (share <= 0.0f)
            continue;

        const float bendHere = rowBends[static_cast<size_t> (y)];
        for (size_t i = 0; i < lineCount; ++i)
            lineCentres[i] = static_cast<int> ((lineBases[i] + lineBends[i] * bendHere) * 256.0f);

        // Coverage 0..256 of a pixel's width, scaled to a level 0..255 for the row's share.
        const int rowLevel = juce::roundToInt (share * 255.0f);
        int first = width, last = -1;
        const auto add = [&] (int px, int span)
        {
            const int level = (span * rowLevel + 128) >> 8;
            levels[px] = static_cast<juce::uint8> (std::min (255, levels[px] + level));
        };

        for (size_t i = 0; i < lineCount; ++i)
        {
            const int centre = lineCentres[i];
            const int left = std::max (centre - halfWidth, 0);
            const int right = std::min (centre + halfWidth, rightLimit);
            if (right <= left)
                continue;

            int px = left >> 8;
            const int lastPixel = (right - 1) >> 8;
            first = std::min (first, px);
            last = std::max (last, lastPixel);
            if (px == lastPixel)
            {
                add (px, right - left);
                continue;
            }
            add (px, 256 - (left & 255));
            for (++px; px < lastPixel; ++px)
                add (px, 256);
            add (lastPixel, right - (lastPixel << 8));
        }
        if (last < first)
            continue;

        // Each level clipped by the outline's coverage of the pixel.
        auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));
        const auto* coverLine = cover.data() + static_cast<size_t> (y) * static_cast<size_t> (width);
        int px = first;
#if defined(__SSE2__)
        const auto zero = _mm_setzero_si128();
        const auto one = _mm_set1_epi16 (1);
        const auto channels = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (static_cast<int> (argb)), zero);
        const auto twoPixels = _mm_unpacklo_epi64 (channels, channels);
        for (; px + 4 <= last + 1; px += 4)
        {
            const auto level = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (readFour (levels + px)), zero);
            const auto covered = _mm_add_epi16 (
                _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (readFour (coverLine + px)), zero), one);
            const auto clipped = _mm_srli_epi16 (_mm_mullo_epi16 (level, covered), 8);
            const auto pairs = _mm_unpacklo_epi16 (clipped, clipped);
            const auto low
                = _mm_srli_epi16 (_mm_mullo_epi16 (twoPixels, _mm_unpacklo_epi32 (pairs, pairs)), 8);
            const auto high
                = _mm_srli_epi16 (_mm_mullo_epi16 (twoPixels, _mm_unpackhi_epi32 (pairs, pairs)), 8);
            auto* four = reinterpret_cast<__m128i*> (line + px);
            _mm_storeu_si128 (four, overFour (_mm_loadu_si128 (four), _mm_packus_epi16 (low, high)));
        }
#endif
        for (; px <= last; ++px)
        {
            const int clipped = (levels[px] * (coverLine[px] + 1)) >> 8;
            if (clipped > 0)
                reinterpret_cast<juce::PixelARGB*> (line)[px].blend (weakened[static_cast<size_t> (clipped)]);
        }
        std::fill (levels + first, levels + last + 1, juce::uint8 { 0 });
    }
}

void PlateMetal::compose (juce::Image& target, juce::Point<float> targetOrigin,
                          const juce::ColourGradient& sheen, const juce::Image& texture)
{
    const juce::Image::BitmapData out (target, juce::Image::BitmapData::readWrite);
    const auto surfacePixel = surface.getPixelARGB();
    const bool rgb = out.pixelFormat == juce::Image::RGB;

    if (under.isNull())
    {
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                rgb ? store<juce::PixelRGB> (out.getLinePointer (y), x, out.pixelStride, surfacePixel)
                    : store<juce::PixelARGB> (out.getLinePointer (y), x, out.pixelStride, surfacePixel);
        return;
    }

    // The target's pixel (x, y) is the metal's (x + dx, y + dy).
    const int dx = juce::roundToInt ((targetOrigin.x - origin.x) * scale);
    const int dy = juce::roundToInt ((targetOrigin.y - origin.y) * scale);
    LinearColours band (sheen, toPixels());

    const juce::Image::BitmapData base (under, juce::Image::BitmapData::readOnly);
    std::optional<juce::Image::BitmapData> grain;
    if (texture.isValid() && texture.getFormat() == juce::Image::ARGB)
        grain.emplace (texture, juce::Image::BitmapData::readOnly);
    const int grainWidth = grain ? std::min (grain->width, width) : 0;
    const int grainHeight = grain ? std::min (grain->height, height) : 0;

    for (int y = 0; y < out.height; ++y)
    {
        auto* destination = out.getLinePointer (y);
        const int my = y + dy;
        const int from = std::clamp (-dx, 0, out.width), to = std::clamp (width - dx, from, out.width);
        const bool inside = my >= 0 && my < height;

        const auto fillSurface = [&] (int begin, int end)
        {
            for (int x = begin; x < end; ++x)
                rgb ? store<juce::PixelRGB> (destination, x, out.pixelStride, surfacePixel)
                    : store<juce::PixelARGB> (destination, x, out.pixelStride, surfacePixel);
        };

        if (!inside)
        {
            fillSurface (0, out.width);
            continue;
        }
        fillSurface (0, from);
        fillSurface (to, out.width);

        band.setY (my);
        const auto* metal = reinterpret_cast<const juce::PixelARGB*> (base.getLinePointer (my));
        const auto* coverLine = cover.data() + static_cast<size_t> (my) * static_cast<size_t> (width);
        const auto* grainLine = my < grainHeight
            ? reinterpret_cast<const juce::PixelARGB*> (grain->getLinePointer (my))
            : nullptr;

#if defined(__SSE2__)
        // Four pixels at a time where the outline covers them whole and the texture reaches them.
        const int fastEnd = grainLine != nullptr ? std::min (to, grainWidth - dx) : from;
        alignas (16) juce::uint32 four[4];
#endif
        for (int x = from; x < to;)
        {
#if defined(__SSE2__)
            if (x + 4 <= fastEnd && juce::ByteOrder::littleEndianInt (coverLine + x + dx) == 0xffffffffu)
            {
                const int mx = x + dx;
                auto p = overFour (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (metal + mx)),
                                   gatherFour (band, mx));
                p = overFour (p, _mm_loadu_si128 (reinterpret_cast<const __m128i*> (grainLine + mx)));
                if (rgb)
                {
                    _mm_store_si128 (reinterpret_cast<__m128i*> (four), p);
                    for (int i = 0; i < 4; ++i)
                        store<juce::PixelRGB> (destination, x + i, out.pixelStride,
                                               reinterpret_cast<const juce::PixelARGB*> (four)[i]);
                }
                else
                {
                    _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + x * out.pixelStride), p);
                }
                x += 4;
                continue;
            }
#endif
            const int mx = x + dx;
            auto p = metal[mx];
            const auto level = static_cast<juce::uint32> (coverLine[mx]);
            if (level == 255)
            {
                p.blend (band.at (mx));
                if (grainLine != nullptr && mx < grainWidth)
                    p.blend (grainLine[mx]);
            }
            else if (level > 0)
            {
                p.blend (band.at (mx), level);
                if (grainLine != nullptr && mx < grainWidth)
                    p.blend (grainLine[mx], level);
            }
            rgb ? store<juce::PixelRGB> (destination, x, out.pixelStride, p)
                : store<juce::PixelARGB> (destination, x, out.pixelStride, p);
            ++x;
        }
    }

    // The rim line over it all.
    const auto toTarget
        = juce::AffineTransform::translation (-targetOrigin.x, -targetOrigin.y).scaled (scale);
    const auto drawRimLine = [&] (auto& filler) {
        rimLine->iterateMoved (filler, -dx, -dy, { out.width, out.height });
    };
    if (rgb)
        fillLinear<juce::PixelRGB> (out, rimFill, toTarget, drawRimLine);
    else
        fillLinear<juce::PixelARGB> (out, rimFill, toTarget, drawRimLine);
}

} // namespace brevaro
