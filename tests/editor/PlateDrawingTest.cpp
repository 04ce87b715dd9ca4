#include "editor/PlateDrawing.h"

#include "editor/EditorTestSupport.h"

#include "engine/PlateMaterial.h"
#include "support/juce/ReferencePlateTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace brevaro
{
namespace
{

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getFormat() != b.getFormat())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y),
                         static_cast<size_t> (a.getWidth() * da.pixelStride))
            != 0)
            return false;
    return true;
}

int opaquePixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
    {
        EXPECT_TRUE (it.elementType == juce::Path::Iterator::startNewSubPath
                     || it.elementType == juce::Path::Iterator::lineTo
                     || it.elementType == juce::Path::Iterator::closePath);
        if (it.elementType != juce::Path::Iterator::closePath)
            points.emplace_back (it.x1, it.y1);
    }
    return points;
}

/** Distance of a point from the boundary of a rounded rectangle. */
float distanceFromRoundedRectangle (juce::Point<float> p, juce::Rectangle<float> area, float radius)
{
    const auto inner = area.reduced (radius);
    const float dx = std::max ({ inner.getX() - p.x, 0.0f, p.x - inner.getRight() });
    const float dy = std::max ({ inner.getY() - p.y, 0.0f, p.y - inner.getBottom() });
    return std::abs (std::hypot (dx, dy) - radius);
}

TEST (PlateTexture, SameInputsGiveTheSameImageAndAnotherBandAnotherPattern)
{
    const auto first = renderPlateTexture (180.5f, 90.25f, 2, 3);
    const auto again = renderPlateTexture (180.5f, 90.25f, 2, 3);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 361);
    EXPECT_EQ (first.getHeight(), 181);
    EXPECT_EQ (first.getFormat(), juce::Image::ARGB);
    EXPECT_TRUE (samePixels (first, again));

    for (int otherBand : { 0, 1, 3 })
        EXPECT_FALSE (samePixels (first, renderPlateTexture (180.5f, 90.25f, otherBand, 3))) << otherBand;

    // Another metal changes colour and strength of the same pattern.
    EXPECT_FALSE (samePixels (first, renderPlateTexture (180.5f, 90.25f, 2, 4)));
}

struct TextureDifference
{
    int worst = 0;     // largest difference of one channel of one pixel, in levels of 255
    int pixelsOff = 0; // pixels with any difference
};

TextureDifference differenceBetween (const juce::Image& a, const juce::Image& b)
{
    TextureDifference result;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* pa = da.getPixelPointer (x, y);
            const auto* pb = db.getPixelPointer (x, y);
            int worst = 0;
            for (int channel = 0; channel < 4; ++channel)
                worst = std::max (worst,
                                  std::abs (static_cast<int> (pa[channel]) - static_cast<int> (pb[channel])));
            result.worst = std::max (result.worst, worst);
            result.pixelsOff += worst > 0 ? 1 : 0;
        }
    return result;
}

/** Reference | direct, each on the metal's face as the editor shows it, | their difference amplified 32 times
    on black, for a person to compare. */
void writeComparison (const juce::Image& reference, const juce::Image& direct, int material,
                      const juce::String& name)
{
    const int w = reference.getWidth(), h = reference.getHeight();
    juce::Image sheet (juce::Image::RGB, 3 * w + 20, h, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::black);
        g.setColour (plateBaseColour (material));
        g.fillRect (0, 0, w, h);
        g.fillRect (w + 10, 0, w, h);
        g.drawImageAt (reference, 0, 0);
        g.drawImageAt (direct, w + 10, 0);
        g.drawImageAt (test::amplifiedDifference (reference, direct, 32), 2 * w + 20, 0);
    }
    test::writePng (sheet, name);
}

// The texture is drawn pixel by pixel instead of shape by shape through juce::Graphics; the picture must stay
// the one the Graphics drawing gives, in every size the editor uses, for every band and metal, including
// sizes where spots and grain hang over the image's edges or dwarf it. A grain dot covers each pixel by the
// part of the ellipse in it, where the renderer fills a polygon a little inside the ellipse, and a spot's
// faint rim pixels are not weakened by their coverage: a few levels at most, far under what a dot adds.
TEST (PlateTexture, DirectDrawingGivesThePictureOfTheGraphicsDrawing)
{
    struct Size
    {
        float width, height;
    };
    const std::array sizes {
        Size { 0.5f, 0.5f },     Size { 0.2f, 0.3f },     Size { 10.0f, 3.0f },      Size { 151.0f, 50.0f },
        Size { 332.0f, 166.0f }, Size { 532.0f, 177.0f }, Size { 311.37f, 155.68f }, Size { 600.0f, 2.0f },
        Size { 1.5f, 400.0f },   Size { 800.0f, 200.0f },
    };
    // No channel of any pixel may move by more than this many levels of 255.
    constexpr int bound = 5;

    int worstOfAll = 0;
    for (const auto& size : sizes)
        for (int seed = 0; seed < 4; ++seed)
            for (int material : { -1, 0, 1, 2, 3, 4, 5, 9 })
            {
                const auto reference = test::referencePlateTexture (size.width, size.height, seed, material);
                const auto direct = renderPlateTexture (size.width, size.height, seed, material);
                SCOPED_TRACE (testing::Message() << size.width << " x " << size.height << ", band " << seed
                                                 << ", metal " << material);
                ASSERT_TRUE (direct.isValid());
                ASSERT_EQ (direct.getFormat(), juce::Image::ARGB);
                ASSERT_EQ (direct.getWidth(), reference.getWidth());
                ASSERT_EQ (direct.getHeight(), reference.getHeight());

                const auto difference = differenceBetween (reference, direct);
                EXPECT_LE (difference.worst, bound) << difference.pixelsOff << " pixels differ";
                worstOfAll = std::max (worstOfAll, difference.worst);

                if (seed == 1 && material == 3 && (size.width == 332.0f || size.width == 151.0f))
                    writeComparison (reference, direct, material,
                                     "plate-texture-" + juce::String (static_cast<int> (size.width))
                                         + "-brass");
            }
    RecordProperty ("worstChannelDifference", worstOfAll);
}

/** A target already holding something under the plate, as a view's metal does: every pixel different, so that
    a pixel blended twice, blended where it should not be or left out shows. */
juce::Image patternedTarget (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto alpha = static_cast<juce::uint8> (128 + (x * 7 + y * 13) % 128);
            image.setPixelAt (x, y,
                              juce::Colour (static_cast<juce::uint8> ((x * 5) % 256),
                                            static_cast<juce::uint8> ((y * 3) % 256),
                                            static_cast<juce::uint8> ((x + y) % 256), alpha));
        }
    return image;
}

// Painting the texture straight onto a target must give exactly the pixels of the plain one-pixel-at-a-time
// painting, wherever the plate lies and at whatever scale the view and the cards paint it: plates wider and
// narrower than the target, hanging over each of its edges, at fractional origins and scales, and plates
// only a few pixels across. The comparison with the Graphics drawing allows a few levels; this one allows
// none, so a spot's faint pixels left out or a pixel blended twice cannot hide in it.
TEST (PlateTexture, PaintingOntoATargetGivesExactlyThePixelByPixelPainting)
{
    struct Case
    {
        int targetWidth, targetHeight;
        float originX, originY, scale, width, height;
    };
    const std::array cases {
        Case { 332, 166, 0.0f, 0.0f, 1.0f, 332.0f, 166.0f },
        Case { 700, 420, 3.4f, 7.6f, 2.0f, 332.0f, 166.0f },
        Case { 400, 150, 1.25f, 0.5f, 0.7f, 532.0f, 177.0f },
        Case { 300, 200, 10.37f, 5.81f, 1.25f, 151.0f, 50.0f },
        Case { 160, 90, -47.3f, -21.6f, 2.5f, 151.0f, 50.0f },
        Case { 200, 100, 60.5f, 30.25f, 2.0f, 180.5f, 90.25f },
        Case { 3, 500, 0.3f, 0.0f, 1.0f, 2.6f, 480.0f },
        Case { 9, 7, 0.5f, 0.75f, 2.5f, 3.0f, 2.0f },
        Case { 5, 5, 1.0f, 1.0f, 1.25f, 0.5f, 0.5f },
        Case { 640, 12, -3.0f, 0.4f, 1.0f, 800.0f, 9.0f },
        Case { 260, 140, 2.0f, 3.0f, 4.0f, 60.0f, 30.0f },
        Case { 100, 60, 0.25f, 0.5f, 8.0f, 12.3f, 7.1f },
    };

    for (const auto& c : cases)
        for (int seed = 0; seed < 4; ++seed)
            for (int material : { 0, 1, 2, 3, 4, 5 })
            {
                SCOPED_TRACE (testing::Message()
                              << c.width << " x " << c.height << " at (" << c.originX << ", " << c.originY
                              << ") scale " << c.scale << " on " << c.targetWidth << " x " << c.targetHeight
                              << ", band " << seed << ", metal " << material);
                auto expected = patternedTarget (c.targetWidth, c.targetHeight);
                auto painted = expected.createCopy();
                test::paintPlateTexturePixelByPixel (expected, { c.originX, c.originY }, c.scale, c.width,
                                                     c.height, seed, material);
                paintPlateTexture (painted, { c.originX, c.originY }, c.scale, c.width, c.height, seed,
                                   material);

                const auto difference = differenceBetween (expected, painted);
                EXPECT_EQ (difference.pixelsOff, 0) << "worst channel off by " << difference.worst;
                if (difference.pixelsOff != 0 && seed == 0)
                    test::writePng (test::amplifiedDifference (expected, painted, 64),
                                    "plate-texture-pixel-by-pixel-" + juce::String (&c - cases.data()) + "-"
                                        + juce::String (material));
            }
}

TEST (PlateTexture, EmptyOrUndefinedSizeGivesNoImage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, float>> sizes { { 0.0f, 10.0f },  { 10.0f, 0.0f }, { -5.0f, 10.0f },
                                                       { 10.0f, -1.0f }, { nan, 10.0f },  { 10.0f, inf } };
    for (auto [width, height] : sizes)
        EXPECT_FALSE (renderPlateTexture (width, height, 0, 0).isValid()) << width << " x " << height;
}

TEST (PlateTexture, TinyPlateStillGetsAnImageWithItsGrain)
{
    const auto image = renderPlateTexture (0.2f, 0.3f, 1, 5);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1);
    EXPECT_EQ (image.getHeight(), 1);

    // Below 80 / 0.055 square units the grain count stays at 80, so even a small plate shows its grain.
    EXPECT_GT (opaquePixels (renderPlateTexture (20.0f, 20.0f, 1, 5)), 0);
}

TEST (PlateTexture, MaterialOutsideTheTableReadsTheNearestMetal)
{
    EXPECT_TRUE (
        samePixels (renderPlateTexture (60.0f, 40.0f, 1, -1), renderPlateTexture (60.0f, 40.0f, 1, 0)));
    EXPECT_TRUE (
        samePixels (renderPlateTexture (60.0f, 40.0f, 1, 9), renderPlateTexture (60.0f, 40.0f, 1, 5)));
    EXPECT_EQ (plateBaseColour (-3), plateBaseColour (0));
    EXPECT_EQ (plateBaseColour (42), plateBaseColour (5));
}

TEST (PlateOutline, StiffPlateIsARoundedRectangleOfLineSegments)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 200.0f, 100.0f);
    const auto path = buildPlateOutline (area, 1.0f, 4.0f, 50.0f, 12);
    const auto points = pointsOf (path);

    // Top and bottom: 4 segments of 12 points; sides: 2 of 12; four corners of 10; the start point.
    EXPECT_EQ (points.size(), 1u + 2u * (48u + 24u) + 4u * 10u);
    EXPECT_EQ (points.front(), juce::Point<float> (22.0f, 20.0f));
    EXPECT_EQ (points.back(), points.front());
    EXPECT_TRUE (path.isUsingNonZeroWinding());

    const auto bounds = path.getBounds();
    EXPECT_NEAR (bounds.getX(), 10.0f, 1e-4f);
    EXPECT_NEAR (bounds.getY(), 20.0f, 1e-4f);
    EXPECT_NEAR (bounds.getRight(), 210.0f, 1e-4f);
    EXPECT_NEAR (bounds.getBottom(), 120.0f, 1e-4f);

    for (const auto& p : points)
        EXPECT_LT (distanceFromRoundedRectangle (p, area, 12.0f), 1e-3f) << p.toString();

    // Stiffer than stiff changes nothing.
    EXPECT_EQ (pointsOf (buildPlateOutline (area, 1.7f, 4.0f, 50.0f, 12)), points);
}

TEST (PlateOutline, SoftPlateRipplesByTheFullDepthAndCalmsAtTheCorners)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 200.0f, 100.0f);
    const auto points = pointsOf (buildPlateOutline (area, 0.0f, 4.0f, 50.0f, 12));
    ASSERT_FALSE (points.empty());

    // The ripple reaches its full depth outwards on every edge.
    const auto bounds = buildPlateOutline (area, 0.0f, 4.0f, 50.0f, 12).getBounds();
    EXPECT_NEAR (bounds.getX(), 6.0f, 1e-3f);
    EXPECT_NEAR (bounds.getY(), 16.0f, 1e-3f);
    EXPECT_NEAR (bounds.getRight(), 214.0f, 1e-3f);
    EXPECT_NEAR (bounds.getBottom(), 124.0f, 1e-3f);

    // The corners keep their radius, and the edges join them exactly.
    int cornerPoints = 0;
    for (const auto& p : points)
    {
        const bool inCornerColumn = p.x <= area.getX() + 12.0f || p.x >= area.getRight() - 12.0f;
        const bool inCornerRow = p.y <= area.getY() + 12.0f || p.y >= area.getBottom() - 12.0f;
        if (inCornerColumn && inCornerRow)
        {
            EXPECT_LT (distanceFromRoundedRectangle (p, area, 12.0f), 1e-3f) << p.toString();
            ++cornerPoints;
        }
    }
    EXPECT_GE (cornerPoints, 40);

    // Below 0 is as soft as 0.
    EXPECT_EQ (pointsOf (buildPlateOutline (area, -2.0f, 4.0f, 50.0f, 12)), points);
}

TEST (PlateOutline, NarrowAreaKeepsAMinimumRadiusAndEightPointsPerEdge)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 4.0f, 40.0f);
    const auto points = pointsOf (buildPlateOutline (area, 1.0f, 2.0f, 50.0f, 1));

    // One segment per edge, raised to eight points each, plus the corners and the start.
    EXPECT_EQ (points.size(), 1u + 4u * 8u + 4u * 10u);
    // The corner radius stays at 3 units although 12 % of the width is far less.
    EXPECT_EQ (points.front(), juce::Point<float> (3.0f, 0.0f));
    for (const auto& p : points)
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
}

TEST (PlateFinish, GradientsFollowTheMetalAndTheStiffness)
{
    const juce::Point<float> top (0.0f, 10.0f), bottom (0.0f, 110.0f);
    const auto base = plateBaseColour (3);
    EXPECT_EQ (base, juce::Colour::fromFloatRGBA (0.78f, 0.64f, 0.34f, 1.0f));

    const auto soft = plateFillGradient (3, 0.0f, top, bottom);
    const auto stiff = plateFillGradient (3, 1.0f, top, bottom);
    ASSERT_EQ (soft.getNumColours(), 5);
    EXPECT_EQ (soft.getColour (0), base.brighter (0.08f));
    EXPECT_EQ (soft.getColour (4), base.darker (0.28f));
    EXPECT_DOUBLE_EQ (soft.getColourPosition (2), 0.48);
    // Only the middle highlight depends on the stiffness; out-of-range stiffness clamps.
    EXPECT_EQ (soft.getColour (2), base.brighter (0.03f));
    EXPECT_EQ (stiff.getColour (2), base.brighter (0.055f));
    EXPECT_EQ (plateFillGradient (3, 5.0f, top, bottom), stiff);

    const auto rim = rimGradient (3, top, bottom);
    ASSERT_EQ (rim.getNumColours(), 2);
    EXPECT_EQ (rim.getColour (0), base.brighter (0.16f));
    EXPECT_EQ (rim.getColour (1), base.darker (0.72f));

    const auto sheen = sheenBandStops (0, 1.0f, top, bottom);
    ASSERT_EQ (sheen.getNumColours(), 7);
    const float peak = 0.095f * 0.42f * (1.0f - 0.35f * 0.58f);
    EXPECT_EQ (sheen.getColour (3), juce::Colours::white.withAlpha (peak));
    EXPECT_EQ (sheen.getColour (0).getAlpha(), 0);
    EXPECT_EQ (sheen.getColour (6).getAlpha(), 0);
    EXPECT_EQ (sheen.getColour (1), sheen.getColour (5));
}

} // namespace
} // namespace brevaro
