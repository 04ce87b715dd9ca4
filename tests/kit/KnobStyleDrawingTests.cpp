#include "kovo_ui/BarColours.h"
#include "kovo_ui/KovoLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kovo_ui::KovoLookAndFeel;
using kovo_ui::Theme;

// The framework's default rotary range, which the editor's knobs keep.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

// Knobs are drawn in a 100 x 100 area, magnified so that a stroke a few pixels wide can be sampled at its
// middle without landing on an anti-aliased edge.
constexpr int knobSize = 100;
constexpr float magnification = 4.0f;

Theme withKnobStyle (Theme theme, int style)
{
    theme.knobStyle = style;
    return theme;
}

juce::Image renderKnob (const Theme& theme, float position, float start = startAngle, float end = endAngle,
                        float scale = magnification, juce::Rectangle<int> area = { 0, 0, knobSize, knobSize },
                        int imageSize = knobSize)
{
    KovoLookAndFeel lnf (theme);
    juce::Slider slider;
    const int pixels = juce::roundToInt (static_cast<float> (imageSize) * scale);
    juce::Image image (juce::Image::ARGB, pixels, pixels, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    lnf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position, start,
                          end, slider);
    return image;
}

/** The pixel at a rotary angle and a distance (in knob pixels) from the centre of a default knob. */
juce::Colour pixelAt (const juce::Image& image, float distance, float angle)
{
    const float centre = 50.0f; // 2 + 96 / 2
    const auto x = (centre + distance * std::sin (angle)) * magnification;
    const auto y = (centre - distance * std::cos (angle)) * magnification;
    return image.getPixelAt (static_cast<int> (x), static_cast<int> (y));
}

constexpr float radius = 0.36f * 96.0f;

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int difference
                = std::max ({ std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                              std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) });
            count += difference > tolerance ? 1 : 0;
        }
    }
    return count;
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Which of the 22 segments of a segment knob are lit, read at the middle of each segment. */
juce::String litSegments (const juce::Image& image, const Theme& theme)
{
    juce::String lit;
    const float step = (endAngle - startAngle) / 22.0f;
    for (int i = 0; i < 22; ++i)
    {
        const auto p = pixelAt (image, radius + 2.0f, startAngle + (static_cast<float> (i) + 0.5f) * step);
        // Lit: the accent, or the shade of it that reads on the panel, opaque. Unlit: the track at alpha 0.7,
        // or opaque toned toward the panel where the lit colour could not stand out from it.
        const auto colours = kovo_ui::barColours (
            theme.surface, theme.surface.overlaidWith (theme.knobTrack.withAlpha (0.7f)), theme.accent);
        const bool isLit = p.getAlpha() > 240 && near (p, colours.fill);
        const bool isUnlit = (std::abs (p.getAlpha() - 178) < 8 && near (p, theme.knobTrack))
            || (p.getAlpha() > 240 && near (p, colours.track));
        lit << (isLit ? "#" : (isUnlit ? "." : "?"));
    }
    return lit;
}

/** Which of the 9 ticks of a brass knob are lit, read a little past the tick's inner end. */
juce::String litTicks (const juce::Image& image, const Theme& theme)
{
    // Lit: the brightened accent, or the shade of it that reads on the panel, opaque. Unlit: black at alpha
    // 0.5, or opaque toned toward the panel where the lit colour could not stand out from it.
    const auto colours = kovo_ui::barColours (
        theme.surface, theme.surface.overlaidWith (juce::Colour (0x80000000u)), theme.accent.brighter (0.4f));
    juce::String lit;
    for (int i = 0; i < 9; ++i)
    {
        const auto p = pixelAt (image, 1.11f * radius + 2.0f,
                                startAngle + (static_cast<float> (i) / 8.0f) * (endAngle - startAngle));
        const bool isLit = p.getAlpha() > 150 && near (p, colours.fill, 40);
        const bool isUnlit = (std::abs (p.getAlpha() - 128) < 10 && near (p, juce::Colour (0xFF000000u)))
            || (p.getAlpha() > 150 && near (p, colours.track, 40));
        lit << (isLit ? "#" : (isUnlit ? "." : "?"));
    }
    return lit;
}

TEST (KnobStyles, SegmentRingLightsSegmentsUpToTheValue)
{
    struct Case
    {
        float position;
        const char* lit;
    };
    const Case cases[] {
        { 0.0f, "......................" },
        { 0.5f, "###########..........." },
        { 1.0f, "######################" },
        // Just short of the middle of the first segment, and just past it.
        { 0.5f / 22.0f - 0.001f, "......................" },
        { 0.5f / 22.0f + 0.001f, "#....................." },
    };

    for (const auto& theme : kovo_ui::themes())
    {
        const auto segmentTheme = withKnobStyle (theme, 2);
        for (const auto& c : cases)
            EXPECT_EQ (litSegments (renderKnob (segmentTheme, c.position), segmentTheme), c.lit)
                << theme.id << " at " << c.position;
    }
}

TEST (KnobStyles, BrassTickScaleLightsTheFirstTickAtTheMinimum)
{
    struct Case
    {
        float position;
        const char* lit;
    };
    const Case cases[] {
        { 0.0f, "#........" },   { 0.5f, "#####...." },   { 1.0f, "#########" },
        { 0.124f, "#........" }, { 0.126f, "##......." },
    };

    for (const auto& theme : kovo_ui::themes())
    {
        const auto brassTheme = withKnobStyle (theme, 3);
        for (const auto& c : cases)
            EXPECT_EQ (litTicks (renderKnob (brassTheme, c.position), brassTheme), c.lit)
                << theme.id << " at " << c.position;
    }
}

TEST (KnobStyles, ValueArcIsEmptyAtTheMinimumAndGrowsWithTheValue)
{
    // The ring the value arc is drawn in (with a pixel to spare each side), clear of the pointer and the
    // body.
    struct Ring
    {
        float inner, outer;
    };
    const Ring rings[] { { 0.88f * radius - 1.0f, 1.02f * radius + 1.0f }, { radius + 0.9f, radius + 5.1f } };

    const auto inRing = [] (const Ring& ring, int x, int y)
    {
        const float d = juce::Point<float> (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f)
                            .getDistanceFrom ({ 50.0f * magnification, 50.0f * magnification })
            / magnification;
        return d >= ring.inner && d <= ring.outer;
    };

    for (const int style : { 0, 1 })
    {
        const auto& ring = rings[style];
        for (const auto& theme : kovo_ui::themes())
        {
            const auto styled = withKnobStyle (theme, style);
            const auto valueColour
                = kovo_ui::barColours (theme.surface, style == 0 ? theme.knobTrack : theme.surface,
                                       theme.accent)
                      .fill;
            const auto atMinimum = renderKnob (styled, 0.0f);

            // At the minimum no pixel of the ring shows the value's colour.
            int valuePixels = 0;
            for (int y = 0; y < atMinimum.getHeight(); ++y)
                for (int x = 0; x < atMinimum.getWidth(); ++x)
                    if (const auto p = atMinimum.getPixelAt (x, y);
                        inRing (ring, x, y) && p.getAlpha() > 128 && near (p, valueColour))
                        ++valuePixels;
            EXPECT_EQ (valuePixels, 0) << theme.id << " style " << style;

            // What the value draws beyond the minimum grows with it.
            int previous = 0;
            for (const float position : { 0.25f, 0.5f, 1.0f })
            {
                const auto image = renderKnob (styled, position);
                int arc = 0;
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        if (inRing (ring, x, y) && image.getPixelAt (x, y) != atMinimum.getPixelAt (x, y))
                            ++arc;
                EXPECT_GT (arc, previous) << theme.id << " style " << style << " at " << position;
                previous = arc;
            }
        }
    }
}

TEST (KnobStyles, ArcKnobLightsItsTrackEndOnlyAtTheMaximum)
{
    const auto& theme = kovo_ui::findTheme ("kovoModern");
    const auto atMinimum = renderKnob (theme, 0.0f);
    const auto atMaximum = renderKnob (theme, 1.0f);

    // Just inside the end of the track: unlit track at the minimum, accent at the maximum.
    const float nearEnd = endAngle - 0.05f;
    EXPECT_TRUE (near (pixelAt (atMinimum, 0.95f * radius, nearEnd), theme.knobTrack));
    EXPECT_TRUE (near (pixelAt (atMaximum, 0.95f * radius, nearEnd), theme.accent));
    // The pointer lies along the value.
    EXPECT_TRUE (near (pixelAt (atMinimum, 0.68f * radius * 0.7f, startAngle), theme.knobThumb));
    EXPECT_TRUE (near (pixelAt (atMaximum, 0.68f * radius * 0.7f, endAngle), theme.knobThumb));
}

TEST (KnobStyles, CreamDialIgnoresTheEndAngle)
{
    // Both calls put the value at the same angle, over rotary ranges of different lengths.
    const float span = endAngle - startAngle;
    for (int style = 0; style < 4; ++style)
    {
        const auto theme = withKnobStyle (kovo_ui::findTheme ("driftwood77"), style);
        const auto shortRange = renderKnob (theme, 0.5f, startAngle, endAngle);
        const auto longRange = renderKnob (theme, 0.25f, startAngle, startAngle + 2.0f * span);
        if (style == 1)
            EXPECT_EQ (differingPixels (shortRange, longRange), 0);
        else
            EXPECT_GT (differingPixels (shortRange, longRange), 0) << "style " << style;
    }
}

TEST (KnobStyles, UnknownStylesDrawNothing)
{
    for (const int style : { 4, -1, 100 })
        for (const float position : { 0.0f, 0.5f, 1.0f })
            EXPECT_TRUE (isBlank (renderKnob (withKnobStyle (kovo_ui::fallbackTheme(), style), position)))
                << "style " << style;

    for (int style = 0; style < 4; ++style)
        EXPECT_FALSE (isBlank (renderKnob (withKnobStyle (kovo_ui::fallbackTheme(), style), 0.5f)));
}

TEST (KnobStyles, TinyAndEmptyAreasDrawWithoutFailing)
{
    const juce::Rectangle<int> areas[] { { 0, 0, 0, 0 },   { 5, 5, 3, 3 },     { 0, 0, 4, 4 },
                                         { 0, 0, 3, 100 }, { 10, 10, -5, -5 }, { 0, 0, 1, 1 } };
    for (int style = 0; style < 4; ++style)
        for (const auto& area : areas)
            for (const float position : { 0.0f, 0.5f, 1.0f })
                renderKnob (withKnobStyle (kovo_ui::fallbackTheme(), style), position, startAngle, endAngle,
                            1.0f, area, 16);
    SUCCEED();
}

TEST (KnobStyles, EveryStyleDrawsAroundTheSameCentre)
{
    for (int style = 0; style < 4; ++style)
    {
        const auto theme = withKnobStyle (kovo_ui::findTheme ("kovoSteel"), style);

        // Moving the slider area moves the drawing by the same amount and changes nothing else (but a few
        // edge pixels, which rounding in the arcs' path points can tip either way).
        const auto atOrigin
            = renderKnob (theme, 0.3f, startAngle, endAngle, 1.0f, { 0, 0, knobSize, knobSize }, 140);
        const auto moved
            = renderKnob (theme, 0.3f, startAngle, endAngle, 1.0f, { 30, 20, knobSize, knobSize }, 140);
        auto shifted = juce::Image (juce::Image::ARGB, 140, 140, true);
        {
            juce::Graphics g (shifted);
            g.drawImageAt (atOrigin, 30, 20);
        }
        EXPECT_LE (differingPixels (moved, shifted, 2), 8) << "style " << style;

        // The rotary range is symmetric about the vertical, so the ink is centred on the knob's centre line
        // x = 50, give or take the shadows cast to the right; it stays inside the knob's area.
        int left = 140, top = 140, right = -1, bottom = -1;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 140; ++x)
                if (atOrigin.getPixelAt (x, y).getAlpha() > 0)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        EXPECT_NEAR ((left + right) / 2.0, 50.0, 2.5) << "style " << style;
        EXPECT_GE (left, 0) << "style " << style;
        EXPECT_GE (top, 0) << "style " << style;
        EXPECT_LT (right, knobSize) << "style " << style;
        EXPECT_LT (bottom, knobSize) << "style " << style;
    }
}

juce::File artifactFolder (const juce::String& name)
{
    auto folder = juce::File (BREVARO_TEST_ARTIFACTS).getChildFile (name);
    folder.createDirectory();
    return folder;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Pictures to look at, not to compare: each knob style on every theme's surface, the panel knobs sit on and
// their value colours are chosen against, at the minimum, the middle and the maximum, and every theme's
// toggle buttons in their states.
TEST (KnobStyles, SavesPicturesOfEveryThemeAndStyle)
{
    const auto knobs = artifactFolder ("knobs");
    const auto toggles = artifactFolder ("toggles");

    for (const auto& theme : kovo_ui::themes())
    {
        for (int style = 0; style < 4; ++style)
        {
            const float scale = 2.0f;
            juce::Image sheet (juce::Image::ARGB, 3 * knobSize * 2, knobSize * 2, true);
            juce::Graphics g (sheet);
            g.fillAll (theme.surface);
            int column = 0;
            for (const float position : { 0.0f, 0.5f, 1.0f })
                g.drawImageAt (
                    renderKnob (withKnobStyle (theme, style), position, startAngle, endAngle, scale),
                    column++ * knobSize * 2, 0);
            writePng (sheet, knobs.getChildFile (theme.id + "-style" + juce::String (style) + ".png"));
        }

        KovoLookAndFeel lnf (theme);
        juce::Image sheet (juce::Image::ARGB, 2 * 130 * 2, 2 * 30 * 2, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (theme.background);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            juce::ToggleButton button ("LINK PLATES");
            button.setSize (120, 22);
            int cell = 0;
            for (const bool on : { false, true })
                for (const bool hovered : { false, true })
                {
                    juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (5 + 130 * (cell % 2), 4 + 30 * (cell / 2));
                    button.setToggleState (on, juce::dontSendNotification);
                    lnf.drawToggleButton (g, button, hovered, false);
                    ++cell;
                }
        }
        writePng (sheet, toggles.getChildFile (theme.id + ".png"));
    }
}

} // namespace
