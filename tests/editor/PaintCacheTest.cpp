// The kept drawing: what it shows against drawing directly, when it draws again, and that a repaint of a
// small area touches only that area.

#include "editor/PaintCache.h"

#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

// A drawing with antialiased edges, text-like detail and a gradient, over an opaque fill.
void drawPicture (juce::Graphics& g, juce::Colour fill)
{
    // Covers every pixel of the clip before anything else is drawn, so a caller may honestly pass
    // `opaque` as true to the cache.
    g.fillAll (fill);
    g.setColour (juce::Colours::white);
    // The half-unit origin puts the one-unit stroke on whole pixels at scale 1 (x from 3 to 4 on
    // the left), while the corners, and most edges at fractional scales, are antialiased.
    g.drawRoundedRectangle (3.5f, 4.5f, 90.0f, 50.0f, 6.0f, 1.0f);
    g.setGradientFill (
        juce::ColourGradient (juce::Colours::red, 10.0f, 10.0f, juce::Colours::blue, 80.0f, 40.0f, false));
    g.fillEllipse (20.0f, 12.0f, 40.0f, 30.0f);
    g.setColour (juce::Colours::yellow);
    g.fillRect (70, 20, 1, 25);
}

// Renders 100 x 60 drawing units into a transparent image, e.g. 125 x 75 pixels at scale 1.25.
// Whatever `paint` leaves untouched stays transparent, and an empty `clip` means no clipping.
juce::Image render (float scale, const std::function<void (juce::Graphics&)>& paint,
                    juce::Rectangle<int> clip = {})
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (100 * scale), juce::roundToInt (60 * scale),
                       true);
    juce::Graphics g (image);
    // Set before the clip, so that `clip` is read in drawing units and not in pixels.
    g.addTransform (juce::AffineTransform::scale (scale));
    if (!clip.isEmpty())
        g.reduceClipRegion (clip);
    paint (g);
    return image;
}

TEST (PaintCache, ShowsWhatDrawingDirectlyShowsAtEveryScale)
{
    for (float scale : { 1.0f, 0.7f, 1.25f, 1.5f, 2.0f })
        for (bool opaque : { true, false })
        {
            // A new cache for each combination, so no picture kept from another scale or opacity
            // can be shown here.
            PaintCache cache;
            const auto direct
                = render (scale, [] (juce::Graphics& g) { drawPicture (g, juce::Colours::darkgrey); });
            const auto kept = render (scale,
                                      [&] (juce::Graphics& g)
                                      {
                                          cache.paint (g, juce::Rectangle<int> (0, 0, 100, 60), { 1 }, opaque,
                                                       [] (juce::Graphics& c)
                                                       { drawPicture (c, juce::Colours::darkgrey); });
                                      });
            EXPECT_LE (test::imageDistance (direct, kept), 1)
                << "scale " << scale << (opaque ? " opaque" : "");
        }
}

TEST (PaintCache, DrawsAgainOnlyWhenTheKeyTheAreaOrTheScaleChanged)
{
    PaintCache cache;
    int draws = 0;
    // `fill` never reaches the cache, only the callback does: a caller has to change the key
    // whenever the colour changes, or the old picture stays.
    const auto paint = [&] (float scale, juce::Rectangle<int> area, PaintCache::Key key, juce::Colour fill)
    {
        return render (scale,
                       [&] (juce::Graphics& g)
                       {
                           cache.paint (g, area, key, true,
                                        [&] (juce::Graphics& c)
                                        {
                                            // Counts runs of the drawing callback, not calls of
                                            // `paint`.
                                            ++draws;
                                            drawPicture (c, fill);
                                        });
                       });
    };

    paint (1.0f, juce::Rectangle<int> (0, 0, 100, 60), { 7, 1 }, juce::Colours::darkgrey);
    for (int i = 0; i < 5; ++i)
        paint (1.0f, juce::Rectangle<int> (0, 0, 100, 60), { 7, 1 }, juce::Colours::darkgrey);
    EXPECT_EQ (draws, 1);

    // A new key shows the new drawing at once, not the kept one.
    const auto green = paint (1.0f, juce::Rectangle<int> (0, 0, 100, 60), { 7, 2 }, juce::Colours::darkgreen);
    EXPECT_EQ (draws, 2);
    // This pixel lies below and left of the outline, whose stroke ends at y 55 and starts at x 3,
    // so it shows the bare fill.
    EXPECT_EQ (green.getPixelAt (1, 58), juce::Colours::darkgreen);

    // Same key and area as before: only the scale can cause this draw.
    paint (2.0f, juce::Rectangle<int> (0, 0, 100, 60), { 7, 2 }, juce::Colours::darkgreen);
    EXPECT_EQ (draws, 3);
    // Now only the width differs, 90 instead of 100.
    paint (2.0f, { 0, 0, 90, 60 }, { 7, 2 }, juce::Colours::darkgreen);
    EXPECT_EQ (draws, 4);
    EXPECT_EQ (cache.getRenderCount(), 4);

    cache.clear();
    // Repeats the previous call exactly, so the extra draw can come only from `clear`.
    paint (2.0f, { 0, 0, 90, 60 }, { 7, 2 }, juce::Colours::darkgreen);
    EXPECT_EQ (draws, 5);

    // Floats are kept exactly: a value that moved at all draws again.
    EXPECT_NE (PaintCache::keyOf (0.5f), PaintCache::keyOf (std::nextafter (0.5f, 1.0f)));
}

TEST (PaintCache, ARepaintOfASmallAreaTouchesOnlyThatArea)
{
    PaintCache cache;
    const auto draw = [] (juce::Graphics& c) { drawPicture (c, juce::Colours::darkgrey); };
    const auto full = render (1.0f,
                              [&] (juce::Graphics& g)
                              { cache.paint (g, juce::Rectangle<int> (0, 0, 100, 60), {}, true, draw); });

    // Spans x 66 to 74 and y 18 to 47, around the whole yellow bar at x 70, so the copied part
    // holds detail and not just plain fill.
    const juce::Rectangle<int> small (66, 18, 9, 30);
    const auto part = render (
        1.0f,
        [&] (juce::Graphics& g) { cache.paint (g, juce::Rectangle<int> (0, 0, 100, 60), {}, true, draw); },
        small);
    // The clipped paint was served from the picture kept by the first one.
    EXPECT_EQ (cache.getRenderCount(), 1);
    // Exact equality inside the clip; outside it the image must still be transparent, as `render`
    // created it.
    for (int y = 0; y < part.getHeight(); ++y)
        for (int x = 0; x < part.getWidth(); ++x)
            ASSERT_EQ (part.getPixelAt (x, y),
                       small.contains (x, y) ? full.getPixelAt (x, y) : juce::Colour())
                << x << ", " << y;
}

TEST (PaintCache, AComponentOffAWholePixelIsCopiedSharpToTheNearestOne)
{
    // A child of a zoomed canvas can start half-way into a pixel: its one-pixel line stays one pixel wide
    // instead of being smeared over two by resampling.
    PaintCache cache;
    juce::Image image (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (image);
        // Only x is off the grid: the line at 50 lands on 60.5, so resampling would light columns
        // 60 and 61 at about half strength.
        g.addTransform (juce::AffineTransform::translation (10.5f, 5.0f));
        cache.paint (g, juce::Rectangle<int> (0, 0, 100, 60), {}, true,
                     [] (juce::Graphics& c)
                     {
                         c.fillAll (juce::Colours::black);
                         c.setColour (juce::Colours::white);
                         c.fillRect (50, 0, 1, 60);
                     });
    }
    int litColumns = 0;
    // The low threshold counts a half-lit column too, so a smeared line gives 2. Row 30 crosses
    // the picture, which spans y 5 to 65.
    for (int x = 0; x < image.getWidth(); ++x)
        litColumns += image.getPixelAt (x, 30).getBrightness() > 0.05f ? 1 : 0;
    EXPECT_EQ (litColumns, 1);
    EXPECT_EQ (image.getPixelAt (61, 30), juce::Colours::white); // 10.5 rounds to 11, plus 50
}

} // namespace
} // namespace brevaro
