// The flat-list coverage against the framework's own edge tables: the same coverage, pixel for pixel, for the
// outlines the plate is drawn from, at the scales it is shown at.

#include "editor/ScanlineCoverage.h"

#include "editor/PlateDrawing.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

/** Writes each pixel's coverage into a plane, as the rows arrive. */
struct CoveragePlane
{
    int width = 0;
    // One level per pixel, row after row. Whoever builds the plane sizes it to width * height and
    // fills it with 0, so a pixel that is never reported counts as uncovered.
    std::vector<int> levels;
    // Start of the current row inside levels: null until setRow runs, so a row must be set before
    // its pixels. It points into this plane's own vector, so a copied plane must set a row again
    // before it is written to.
    int* row = nullptr;

    // Called the way ScanlineCoverage paints.
    void setRow (int y, int, int) { row = levels.data() + y * width; }
    // Assigns rather than adds, so a pixel reported twice keeps its last level. Neither x nor the
    // row is checked: the caller must stay within the plane.
    void pixel (int x, int coverage) { row[x] = coverage; }
    void pixelFull (int x) { row[x] = 255; }
    // Covers x up to but not including x + count: x 3 with count 4 writes pixels 3 to 6.
    void run (int x, int count, int coverage) { std::fill (row + x, row + x + count, coverage); }

    // Called the way juce::EdgeTable iterates.
    void setEdgeTableYPos (int y) { setRow (y, 0, 0); }
    // The edge table's calls forward to the functions above, so both planes are filled by the same
    // code and can differ only in what was reported.
    void handleEdgeTablePixel (int x, int coverage) { pixel (x, coverage); }
    void handleEdgeTablePixelFull (int x) { pixelFull (x); }
    void handleEdgeTableLine (int x, int count, int coverage) { run (x, count, coverage); }
    void handleEdgeTableLineFull (int x, int count) { run (x, count, 255); }
};

TEST (ScanlineCoverageTest, GivesTheFrameworksCoverageOfThePlatesOutlinesAndStrokes)
{
    // Fractional corners put edges between pixels: at scale 1 the plate's left side lands at 10.3
    // - 2.5 = 7.8, which calls for partial levels.
    const juce::Rectangle<float> plate { 10.3f, 8.6f, 251.0f, 96.0f };
    const juce::Rectangle<int> grid { 0, 0, 300, 130 };

    for (float stiffness : { 0.0f, 0.4f, 1.0f })
    {
        const auto outline = buildPlateOutline (plate, stiffness, 3.0f, 50.0f, 12);
        juce::Path shadow, rimLine, wide;
        // Reaches 6 units to either side of the outline, moved 1 right and 5 down before toPixels
        // is applied.
        juce::PathStrokeType (12.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (shadow, outline, juce::AffineTransform::translation (1.0f, 5.0f));
        juce::PathStrokeType (1.2f).createStrokedPath (rimLine, outline);
        wide.addEllipse (-40.0f, 20.0f, 400.0f, 60.0f); // reaches past every side of the grid

        // Pointers avoid copying the paths, and their addresses pick the name in the failure
        // message.
        for (const juce::Path* path :
             std::initializer_list<const juce::Path*> { &outline, &shadow, &rimLine, &wide })
            for (float scale : { 0.7f, 1.0f, 1.25f, 2.0f })
            {
                // Moves first, then scales: x 10.3 at scale 2 becomes (10.3 - 2.5) * 2 = 15.6.
                const auto toPixels = juce::AffineTransform::translation (-2.5f, -1.0f).scaled (scale);
                const int width = juce::roundToInt (static_cast<float> (grid.getWidth()) * scale);
                const int height = juce::roundToInt (static_cast<float> (grid.getHeight()) * scale);

                CoveragePlane expected { width, std::vector<int> (static_cast<size_t> (width * height), 0) };
                // The clip is the plane's own size from the origin, which keeps the unchecked
                // writes inside it.
                juce::EdgeTable table ({ width, height }, *path, toPixels);
                table.iterate (expected);

                CoveragePlane found { width, std::vector<int> (static_cast<size_t> (width * height), 0) };
                // A new object each round, so no earlier path adds to this one. Its size must
                // match the plane, as with the clip above.
                ScanlineCoverage coverage;
                coverage.setSize (width, height);
                coverage.addPath (*path, toPixels);
                coverage.paint (found);

                // Counted first and checked once, so a mismatch gives one message per case instead
                // of one per pixel.
                int differing = 0;
                for (size_t i = 0; i < expected.levels.size(); ++i)
                    differing += expected.levels[i] != found.levels[i] ? 1 : 0;
                // No tolerance: a single pixel off by 1 of 255 fails.
                EXPECT_EQ (differing, 0) << "stiffness " << stiffness << ", scale " << scale << ", path "
                                         << (path == &outline       ? "outline"
                                                 : path == &shadow  ? "shadow"
                                                 : path == &rimLine ? "rim line"
                                                                    : "wide ellipse");
            }
    }
}

// A faint layer (each of the drop shadow's strokes lays 5 of 255) may take coarser steps: far fewer crossings
// along a rippled edge, and no pixel's level off by more than half a step's share of a whole pixel.
TEST (ScanlineCoverageTest, CoarserStepsMoveNoPixelsLevelByMoreThanHalfAStep)
{
    const juce::Rectangle<float> plate { 10.3f, 8.6f, 251.0f, 96.0f };
    const juce::Rectangle<int> grid { 0, 0, 300, 130 };

    for (const int minimumStep : { 32, 64 })
        for (float stiffness : { 0.0f, 0.4f, 1.0f })
        {
            const auto outline = buildPlateOutline (plate, stiffness, 3.0f, 50.0f, 12);
            for (float width : { 2.0f, 12.0f })
            {
                juce::Path stroke;
                juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                    .createStrokedPath (stroke, outline, juce::AffineTransform::translation (1.0f, 5.0f));
                for (float scale : { 0.7f, 1.0f, 1.25f, 2.0f })
                {
                    const auto toPixels = juce::AffineTransform::translation (-2.5f, -1.0f).scaled (scale);
                    const int w = juce::roundToInt (static_cast<float> (grid.getWidth()) * scale);
                    const int h = juce::roundToInt (static_cast<float> (grid.getHeight()) * scale);
                    // Paints the same stroke at the same scale into a fresh plane, so the step is
                    // the only thing that differs between two calls.
                    const auto coverageAt = [&] (int step)
                    {
                        CoveragePlane plane { w, std::vector<int> (static_cast<size_t> (w * h), 0) };
                        ScanlineCoverage coverage;
                        coverage.setSize (w, h);
                        coverage.addPath (stroke, toPixels, step);
                        coverage.paint (plane);
                        return plane.levels;
                    };
                    // The reference here is the class's own result at step 1, not the framework's
                    // edge table.
                    const auto exact = coverageAt (1);
                    const auto coarse = coverageAt (minimumStep);

                    int worst = 0;
                    for (size_t i = 0; i < exact.size(); ++i)
                        worst = std::max (worst, std::abs (exact[i] - coarse[i]));
                    // Allows 16 levels for step 32 and 32 for step 64. With step 32, 200 against
                    // 185 passes and 200 against 183 fails, even if it is the only such pixel.
                    EXPECT_LE (worst, minimumStep / 2)
                        << "step " << minimumStep << ", stiffness " << stiffness << ", stroke " << width
                        << ", scale " << scale;
                }
            }
        }
}

} // namespace
} // namespace brevaro
