// The plate's metal composed into pictures whose first pixel lies elsewhere on the pixel grid than the
// metal's own: what each shows is the same metal moved by whole pixels, and the surface beyond it.

#include "editor/PlateMetal.h"

#include "editor/EditorTestSupport.h"
#include "editor/PlateDrawing.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

// Checks that composing a plate's prepared metal from any whole-pixel offset gives the same pixels
// as composing all of it. The set-up draws the outline, strokes and texture, then has the metal
// built for one area and scale. The test composes the full area as a reference and compares
// shifted, smaller and larger pictures with it, pixel by pixel. Positions are in plate units; the
// scale, which is the test's parameter, turns them into pixels.
class PlateMetalTest : public ::testing::TestWithParam<float>
{
protected:
    void SetUp() override
    {
        outline = buildPlateOutline (plate.reduced (2.0f), 0.3f, 2.0f, 50.0f, 12);
        // Stroke widths run from 2 to 12 in steps of 2, stored narrowest first, and are moved
        // right by 1 and down by 5 to lie as a shadow.
        for (size_t t = 1; t <= shadowStrokes.size(); ++t)
            juce::PathStrokeType (2.0f * static_cast<float> (t), juce::PathStrokeType::mitered,
                                  juce::PathStrokeType::butt)
                .createStrokedPath (shadowStrokes[t - 1], outline,
                                    juce::AffineTransform::translation (1.0f, 5.0f));
        juce::PathStrokeType (1.2f).createStrokedPath (rimLineStroke, outline);

        const auto scale = GetParam();
        texture = juce::Image (juce::Image::ARGB, juce::roundToInt (area.getWidth() * scale),
                               juce::roundToInt (area.getHeight() * scale), true);
        juce::Graphics g (texture);
        // Puts the area's corner at pixel (0, 0) and then scales: at scale 2 the plate's corner
        // (20, 15) lands on pixel (16, 16). The texture thus shares the pixel grid of the metal
        // built for the same area.
        g.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (scale));
        g.drawImage (renderPlateTexture (plate.getWidth(), plate.getHeight(), 1, 2), plate,
                     juce::RectanglePlacement::stretchToFit);

        metal.build (
            { plate, 2.0f, outline, shadowStrokes, rimLineStroke,
              rimGradient (2, plate.getTopLeft(), plate.getBottomLeft()),
              plateFillGradient (2, 0.3f, plate.getTopLeft(), plate.getBottomLeft()),
              juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), plate.getTopLeft(),
                                    juce::Colours::white.withAlpha (0.0f), plate.getBottomRight(), false),
              surface, juce::Colours::black.withAlpha (static_cast<juce::uint8> (5)),
              juce::Colours::white.withAlpha (0.04f), 1.75f },
            area, scale);
    }

    juce::Image composed (juce::Point<float> origin, int width, int height)
    {
        // Starts out black, which differs from the surface colour, so a pixel that compose left
        // out would show up in the comparison.
        juce::Image image (juce::Image::RGB, width, height, true);
        // Fixed in plate units, not relative to the picture, so the sheen has to stay on the same
        // spot of the metal whatever the origin.
        const juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.0f), { 60.0f, 20.0f },
                                          juce::Colours::white.withAlpha (0.3f), { 120.0f, 50.0f }, false);
        metal.compose (image, origin, sheen, texture);
        return image;
    }

    // Leaves 8 units around the plate at the left and top and 12 at the right and bottom, towards
    // which the shadow is shifted.
    const juce::Rectangle<float> area { 12.0f, 7.0f, 180.0f, 90.0f };
    const juce::Rectangle<float> plate { 20.0f, 15.0f, 160.0f, 70.0f };
    const juce::Colour surface { 0xFF2A3038u };
    juce::Path outline, rimLineStroke;
    std::array<juce::Path, 6> shadowStrokes;
    juce::Image texture;
    PlateMetal metal;
};

TEST_P (PlateMetalTest, APictureStartingElsewhereOnTheGridShowsTheSameMetalMovedByWholePixels)
{
    const float scale = GetParam();
    const int width = juce::roundToInt (area.getWidth() * scale);
    const int height = juce::roundToInt (area.getHeight() * scale);
    const auto whole = composed (area.getPosition(), width, height);

    // The metal shows its plate, not only the surface.
    int metalPixels = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            metalPixels += whole.getPixelAt (x, y) != surface ? 1 : 0;
    // Guards the comparison below, which pictures showing nothing but surface would pass as well.
    EXPECT_GT (metalPixels, width * height / 2);

    // Pictures cut inside the metal, and reaching beyond it on every side.
    for (const auto [dx, dy, w, h] :
         { std::array { 9, 4, width - 20, height - 9 }, std::array { -6, -3, width + 14, height + 9 },
           std::array { 0, 0, width / 2, height / 3 } })
    {
        // Offsets are in pixels and the origin in plate units, hence the division: 9 and 4 pixels
        // at scale 2 move the origin from (12, 7) to (16.5, 9).
        const auto picture
            = composed (area.getPosition()
                            + juce::Point<float> (static_cast<float> (dx), static_cast<float> (dy)) / scale,
                        w, h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                // Pixel x of the picture is pixel x + dx of the reference. With dx at -6 the first
                // six columns lie left of the metal and must show the plain surface.
                const int mx = x + dx, my = y + dy;
                const bool onMetal = mx >= 0 && my >= 0 && mx < width && my < height;
                const auto expected = onMetal ? whole.getPixelAt (mx, my) : surface;
                // No tolerance: a move by whole pixels needs no resampling, so the smallest
                // difference counts as wrong.
                wrong += test::channelDifference (picture.getPixelAt (x, y), expected) > 0 ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0) << "moved by " << dx << ", " << dy << " at scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, PlateMetalTest, ::testing::Values (1.0f, 2.0f));

} // namespace
} // namespace brevaro
