#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace brevaro
{

/** The area coverage of outlines on a grid of pixels as the framework's edge tables give it, at their 1/256
    pixel resolution and with non-zero winding: each line is cut into the same scanline steps, and each row's
    crossings are summed the same way. An edge table keeps a row of the same width for every pixel row, grown
    and copied whole whenever one row fills up; this keeps one flat list of crossings, sorted into rows when
    painted, and keeps its buffers from outline to outline. An outline that runs along a few rows, crossing
    them hundreds of times, then costs no more than its crossings. */
class ScanlineCoverage
{
public:
    /** Prepares for a grid of `width` x `height` pixels and forgets any lines. */
    void setSize (int width, int height)
    {
        heightLimit = 256 * std::max (0, height);
        rightLimit = 256 * std::max (1, width);
        rowCounts.assign (static_cast<size_t> (std::max (0, height)) + 1u, 0);
        crossings.clear();
    }

    /** Adds a line, in pixels. Parts above, below or beside the grid are clamped to its edges, where they
        cancel out. A line is cut into the framework's scanline steps, each at least `minimumStep` 256ths of
        a row: a shallow line then gives fewer crossings, each holding its coverage at the middle of its
        step, so a pixel's level may be off by up to about that share of a whole pixel. */
    void addLine (float x1, float y1, float x2, float y2, int minimumStep = 1)
    {
        int top = juce::roundToInt (y1 * 256.0f);
        int bottom = juce::roundToInt (y2 * 256.0f);
        if (top == bottom)
            return;

        const int startY = top;
        int direction = -1;
        if (top > bottom)
        {
            std::swap (top, bottom);
            direction = 1;
        }
        top = std::max (top, 0);
        bottom = std::min (bottom, heightLimit);
        if (top >= bottom)
            return;

        const double startX = 256.0f * x1;
        const double slope = (x2 - x1) / (y2 - y1);
        const double steepness = std::abs (slope);
        const int stepSize = std::max (
            minimumStep,
            steepness >= 255.0 ? 1 : stepSizes[static_cast<size_t> (1 + static_cast<int> (steepness))]);

        do
        {
            const int step = std::min ({ stepSize, bottom - top, 256 - (top & 255) });
            const int x = juce::roundToInt (startX + slope * ((top + (step >> 1)) - startY));
            crossings.push_back ({ top >> 8, std::clamp (x, 0, rightLimit - 1), direction * step });
            top += step;
        } while (top < bottom);
    }

    /** Adds a path's outline mapped to pixels by `toPixels`, flattened as the framework's edge tables flatten
        it, its lines cut as addLine cuts them. */
    void addPath (const juce::Path& path, const juce::AffineTransform& toPixels, int minimumStep = 1)
    {
        juce::PathFlatteningIterator line (path, toPixels);
        while (line.next())
            addLine (line.x1, line.y1, line.x2, line.y2, minimumStep);
    }

    /** Paints each row the lines cover: `paint` gets setRow (y, first pixel, last pixel), then pixel (x,
        coverage 1..254) and pixelFull (x) for partly and wholly covered pixels, and run (x, width, coverage
        1..255) for runs covered evenly. */
    template <typename Paint> void paint (Paint& paint)
    {
        if (crossings.empty())
            return;

        int firstRow = crossings.front().row, lastRow = firstRow;
        for (const auto& c : crossings)
        {
            firstRow = std::min (firstRow, c.row);
            lastRow = std::max (lastRow, c.row);
        }

        // Sorted into rows by counting.
        std::fill (rowCounts.begin() + firstRow, rowCounts.begin() + lastRow + 2, 0);
        for (const auto& c : crossings)
            ++rowCounts[static_cast<size_t> (c.row + 1)];
        for (int row = firstRow + 1; row <= lastRow + 1; ++row)
            rowCounts[static_cast<size_t> (row)] += rowCounts[static_cast<size_t> (row - 1)];
        points.resize (crossings.size());
        for (const auto& c : crossings)
            points[static_cast<size_t> (rowCounts[static_cast<size_t> (c.row)]++)] = { c.x, c.winding };

        // The counts now hold each row's end.
        int begin = 0;
        for (int row = firstRow; row <= lastRow; ++row)
        {
            const int end = rowCounts[static_cast<size_t> (row)];
            paintRow (paint, row, points.data() + begin, end - begin);
            begin = end;
        }
    }

private:
    /** 256 / n for n up to 256: the scanline step of a line n - 1 pixels across per pixel down, without a
        division per line. */
    static constexpr auto stepSizes = []
    {
        std::array<std::uint16_t, 257> sizes {};
        for (int n = 1; n <= 256; ++n)
            sizes[static_cast<size_t> (n)] = static_cast<std::uint16_t> (256 / n);
        return sizes;
    }();

    struct Crossing
    {
        int row, x, winding;
    };

    struct EdgePoint
    {
        int x, level;
    };

    template <typename Paint> static void paintRow (Paint& paint, int row, EdgePoint* items, int count)
    {
        if (count < 2)
            return;

        // Most rows hold a handful of points; the shallow top and bottom rows of a large spot hold dozens.
        if (count > 16)
        {
            std::sort (items, items + count,
                       [] (const EdgePoint& a, const EdgePoint& b) { return a.x < b.x; });
        }
        else
        {
            for (int i = 1; i < count; ++i)
            {
                const auto item = items[i];
                int j = i;
                for (; j > 0 && items[j - 1].x > item.x; --j)
                    items[j] = items[j - 1];
                items[j] = item;
            }
        }

        // Windings summed into levels; points at the same place merged.
        int merged = 0, winding = 0;
        for (int i = 0; i < count;)
        {
            const int x = items[i].x;
            for (; i < count && items[i].x == x; ++i)
                winding += items[i].level;
            items[merged++] = { x, std::min (std::abs (winding), 255) };
        }
        if (merged < 2)
            return;

        paint.setRow (row, items[0].x >> 8, items[merged - 1].x >> 8);
        int x = items[0].x;
        int accumulated = 0;

        for (int i = 0; i + 1 < merged; ++i)
        {
            const int level = items[i].level;
            const int endX = items[i + 1].x;
            const int endPixel = endX >> 8;

            if (endPixel == (x >> 8))
            {
                accumulated += (endX - x) * level;
            }
            else
            {
                accumulated += (0x100 - (x & 0xff)) * level;
                accumulated >>= 8;
                int pixelX = x >> 8;

                if (accumulated > 0)
                {
                    if (accumulated >= 255)
                        paint.pixelFull (pixelX);
                    else
                        paint.pixel (pixelX, accumulated);
                }

                if (level > 0 && endPixel > ++pixelX)
                    paint.run (pixelX, endPixel - pixelX, level);

                accumulated = (endX & 0xff) * level;
            }
            x = endX;
        }

        accumulated >>= 8;
        if (accumulated > 0)
        {
            if (accumulated >= 255)
                paint.pixelFull (x >> 8);
            else
                paint.pixel (x >> 8, accumulated);
        }
    }

    int heightLimit = 0, rightLimit = 256;
    std::vector<Crossing> crossings;
    std::vector<EdgePoint> points;
    std::vector<int> rowCounts;
};

/** Hands a ScanlineCoverage's rows to one of the framework's edge-table fillers. */
template <typename Filler> struct EdgeTableFillerPaint
{
    Filler& filler;

    void setRow (int y, int, int) { filler.setEdgeTableYPos (y); }
    void pixel (int x, int coverage) { filler.handleEdgeTablePixel (x, coverage); }
    void pixelFull (int x) { filler.handleEdgeTablePixelFull (x); }
    void run (int x, int width, int coverage)
    {
        if (coverage >= 255)
            filler.handleEdgeTableLineFull (x, width);
        else
            filler.handleEdgeTableLine (x, width, coverage);
    }
};

} // namespace brevaro
