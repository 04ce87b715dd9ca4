// The plate view keeps much of its picture as pixels between paints, so that a host moving a parameter
// redraws only what moved. What it shows must stay the picture drawn from scratch, step by step, from the
// plate's outline, finish and texture: after every change a host can make, in every skin, at both zooms.

#include "editor/PlateView.h"

#include "editor/PlateEditor.h"

#include "editor/EditorTestSupport.h"
#include "editor/PlateDrawing.h"
#include "editor/ThemeFont.h"
#include "engine/PlateMaterial.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "processor/BrevaroProcessor.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace brevaro
{
namespace
{

/** What the view is drawn from, in plain parameter units. */
struct PlateState
{
    int material = 0;
    float stiffness = 1.0f, size = 0.5f, shape = 2.0f, decay = 3.0f, bandDecay = 1.0f;
};

/** The plate, without its handles, drawn from scratch as a view that has not animated yet shows it: its sheen
    in the middle and still. */
void paintPlateFromScratch (juce::Graphics& g, const juce::Component& view, juce::Rectangle<float> r,
                            const PlateState& state, int band)
{
    const auto& theme = kovo_ui::themeFor (view);
    const auto& metal = plateMaterial (state.material);
    const float s = std::clamp (state.stiffness, 0.0f, 1.0f);

    g.setColour (theme.surface);
    g.fillRect (view.getLocalBounds());

    const float inset = 0.016f * std::min (r.getWidth(), r.getHeight());
    const auto outline = buildPlateOutline (
        { r.getX() + inset, r.getY() + inset, r.getWidth() - 2.0f * inset, r.getHeight() - 2.0f * inset },
        state.stiffness, inset, 50.0f, 12);
    const auto rimFill = rimGradient (state.material, r.getTopLeft(), { r.getX(), r.getBottom() + 4.0f });

    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (5)));
    for (int t = 6; t >= 1; --t)
        g.strokePath (outline,
                      juce::PathStrokeType (2.0f * static_cast<float> (t), juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt),
                      juce::AffineTransform::translation (1.0f, 5.0f));
    g.setGradientFill (rimFill);
    g.fillPath (outline, juce::AffineTransform::translation (0.0f, 4.0f));
    g.setGradientFill (
        plateFillGradient (state.material, state.stiffness, r.getTopLeft(), { r.getX(), r.getBottom() }));
    g.fillPath (outline);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (outline);
        g.setGradientFill (juce::ColourGradient (
            theme.background.brighter (0.45f).withAlpha (0.12f * metal.highlight), r.getTopLeft(),
            theme.background.withAlpha (0.0f), r.getBottomRight(), false));
        g.fillRect (r);

        juce::Path brushLines;
        for (float x = r.getX() + 2.0f; x < r.getX() + r.getWidth(); x += 1.7f)
        {
            const float a = 2.5f * (1.0f - s) * std::sin (0.13f * x);
            brushLines.startNewSubPath (x, r.getY());
            brushLines.cubicTo (x + a, r.getY() + 0.33f * r.getHeight(), x - a,
                                r.getY() + 0.67f * r.getHeight(), x, r.getY() + r.getHeight());
        }
        g.setColour (juce::Colours::white.withAlpha (0.025f + 0.025f * metal.sheen));
        g.strokePath (brushLines, juce::PathStrokeType (0.45f));

        const float centre = r.getX() + 0.5f * r.getWidth();
        const float halfWidth = r.getWidth() * (0.22f + 0.95f * metal.sheen + 0.1f * (1.0f - s));
        g.setGradientFill (sheenBandStops (state.material, state.stiffness, { centre - halfWidth, r.getY() },
                                           { centre + halfWidth, r.getY() + 0.25f * r.getHeight() }));
        g.fillRect (r);

        g.setOpacity (1.0f);
        g.drawImage (renderPlateTexture (r.getWidth(), r.getHeight(), band, state.material), r,
                     juce::RectanglePlacement::stretchToFit);
    }

    g.setGradientFill (rimFill);
    g.strokePath (outline, juce::PathStrokeType (1.2f));

    const float product = std::max (state.decay * state.bandDecay * metal.decayScale, 0.0f);
    const float glow = std::clamp (std::log (1.0f + product) / std::log (1.0f + 86.4f), 0.0f, 1.0f);
    g.setColour (theme.accent.withAlpha (0.03f + 0.2f * glow));
    g.strokePath (outline, juce::PathStrokeType (1.5f + 2.0f * glow));

    g.setColour (juce::Colour (0xC715181Du));
    drawBoldText (g, themeFont (view, 9.0f), "LOW", r.toNearestInt().reduced (9, 6),
                  juce::Justification::topRight);
}

class PlatePictureTest : public ::testing::Test
{
protected:
    PlatePictureTest() { view.setSize (556, 224); }
    ~PlatePictureTest() override { view.setLookAndFeel (nullptr); }

    void set (const char* id, float plainValue)
    {
        auto& p = *processor.apvts.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    void apply (const PlateState& state)
    {
        set ("band1Material", static_cast<float> (state.material));
        set ("band1Stiffness", state.stiffness);
        set ("band1Size", state.size);
        set ("band1Shape", state.shape);
        set ("decay", state.decay);
        set ("band1Decay", state.bandDecay);
    }

    juce::Image paintedBy (float zoom, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt (556.0f * zoom),
                           juce::roundToInt (224.0f * zoom), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        paint (g);
        return image;
    }

    /** The largest difference in any colour channel between the two pictures (away from the handles, if
        asked), and how many pixels differ by more than `tolerance` there. */
    std::pair<int, int> compare (const juce::Image& a, const juce::Image& b, float zoom, int tolerance,
                                 bool awayFromHandles)
    {
        std::vector<juce::Point<float>> handles;
        for (auto handle : { PlateView::Handle::driver, PlateView::Handle::leftPickup,
                             PlateView::Handle::rightPickup, PlateView::Handle::waterPool })
            handles.push_back (view.handlePosition (handle) * zoom);

        int largest = 0, beyond = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const juce::Point<float> p (static_cast<float> (x), static_cast<float> (y));
                if (awayFromHandles
                    && std::any_of (handles.begin(), handles.end(),
                                    [&] (auto h) { return p.getDistanceFrom (h) < 14.0f * zoom; }))
                    continue;
                const int d = test::channelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y));
                largest = std::max (largest, d);
                beyond += d > tolerance ? 1 : 0;
            }
        return { largest, beyond };
    }

    BrevaroProcessor processor;
    PlateView view { processor.apvts };
};

TEST_F (PlatePictureTest, WhatTheViewShowsAfterEachHostChangeIsThePlateDrawnFromScratch)
{
    // One after the other on the same view, as a host's automation and a user's picks reach it: each state
    // differs from the one before in what the view keeps between paints.
    const PlateState states[] {
        {},
        { 0, 1.0f, 0.5f, 2.0f, 0.4f, 1.0f },   // global decay: the glow alone
        { 0, 1.0f, 0.5f, 2.0f, 0.4f, 3.7f },   // the plate's own decay
        { 0, 0.35f, 0.5f, 2.0f, 0.4f, 3.7f },  // stiffness: outline, finish and brushed lines
        { 0, 0.35f, 0.83f, 2.0f, 0.4f, 3.7f }, // size
        { 0, 0.35f, 0.83f, 2.7f, 0.4f, 3.7f }, // shape
        { 3, 0.35f, 0.83f, 2.7f, 12.0f, 4.0f },
        { 5, 0.0f, 0.2f, 1.3f, 6.0f, 0.25f },
        { 2, 0.71f, 1.0f, 3.0f, 1.0f, 2.0f },
    };

    // Layers composed at 8 bits and strokes kept as outlines part from a drawing made in one pass by a few
    // steps of colour where edges are anti-aliased (up to 9 in the darkest skins), and the grain, painted
    // straight onto the pixels rather than resampled from an image of its own, by as much at a dot's centre
    // (up to 8 in the grainiest metal); nowhere else.
    constexpr int tolerance = 10;

    for (const auto& theme : kovo_ui::themes())
    {
        kovo_ui::KovoLookAndFeel lookAndFeel (theme);
        view.setLookAndFeel (&lookAndFeel);

        for (float zoom : { 1.0f, 2.0f })
            for (size_t i = 0; i < std::size (states); ++i)
            {
                apply (states[i]);
                const auto name = "plate-picture-" + theme.id + "-" + juce::String (zoom, 0) + "-"
                    + juce::String (static_cast<int> (i));
                const auto shown
                    = paintedBy (zoom, [&] (juce::Graphics& g) { view.paintEntireComponent (g, true); });

                // A view that has kept nothing yet shows exactly the same.
                PlateView fresh { processor.apvts };
                fresh.setLookAndFeel (&lookAndFeel);
                fresh.setSize (view.getWidth(), view.getHeight());
                const auto freshlyShown
                    = paintedBy (zoom, [&] (juce::Graphics& g) { fresh.paintEntireComponent (g, true); });
                fresh.setLookAndFeel (nullptr);
                const auto [kept, keptBeyond] = compare (shown, freshlyShown, zoom, 0, false);
                EXPECT_EQ (keptBeyond, 0) << name << ": largest difference " << kept;

                const auto drawn
                    = paintedBy (zoom,
                                 [&] (juce::Graphics& g)
                                 { paintPlateFromScratch (g, view, view.plateBounds(), states[i], 0); });
                const auto [largest, beyond] = compare (shown, drawn, zoom, tolerance, true);
                EXPECT_EQ (beyond, 0) << name << ": largest difference " << largest;

                if (beyond > 0 || keptBeyond > 0 || (i == 6 && theme.id == kovo_ui::themes().front().id))
                {
                    test::writePng (shown, name + "-shown");
                    test::writePng (drawn, name + "-drawn");
                    test::writePng (test::amplifiedDifference (shown, drawn, 20), name + "-difference");
                }
            }

        view.setLookAndFeel (nullptr);
    }
}

// In the window on the screen: a host moving a handle, the water, the orbit, a decay or a level redraws only
// what that changes. What the X server then shows of the plate and of its card is what it shows
// once the whole window is painted again, at every zoom that keeps the plate on the screen.
class PlateViewOnScreenTest : public test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (const auto* why = test::whyNoFakeUserInput (input))
            GTEST_SKIP() << why;
        // The pointer off the window at every zoom, where no tooltip opens over the plate.
        input.moveTo ({ 1275, 1019 });
        openEditor();
        showOnDesktop();
        editor->setTopLeftPosition (0, 0);
    }

    test::FakeUserInput input;

    void set (const char* id, float plainValue)
    {
        auto& p = *processor.apvts.getParameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    /** How many pixels of the plate's area and of the plate's card the screen shows otherwise once the whole
        window is painted again, by more than the few steps of colour in which a painting clipped to a part
        may differ from a whole one where an edge is anti-aliased. */
    int pixelsShownDifferently (const juce::String& name)
    {
        auto& view = access().plateView();
        auto& card = *access().thumbnail (0);
        // Still, so that both show the same moment of the sheen.
        view.stopTimer();
        const auto plateArea
            = view.plateBounds().expanded (14.0f).getSmallestIntegerContainer().getIntersection (
                view.getLocalBounds());
        // Of the card, what a host's change draws apart from text: the plate with its handles, and the
        // meters' bars. Text is left out: the renderer places a glyph it has drawn before a fraction of a
        // pixel from where it drew it first, so two whole paints may differ there by more than anti-aliasing.
        const auto cardPlate
            = card.plateBounds (card.plateArea()).expanded (6.0f).getSmallestIntegerContainer();
        const juce::Rectangle<int> meterBars (34, 77, card.getWidth() - 142, 20);
        const auto screen = [&]
        {
            return std::vector { test::screenImage (view, plateArea), test::screenImage (card, cardPlate),
                                 test::screenImage (card, meterBars) };
        };

        if (!test::waitUntilTheScreenShowsWhatWasPainted (*editor))
            return -1;
        const auto shown = screen();
        editor->repaint();
        if (!test::waitUntilTheScreenShowsWhatWasPainted (*editor))
            return -1;
        const auto repainted = screen();

        int differing = 0;
        for (size_t i = 0; i < shown.size(); ++i)
        {
            const auto& before = shown[i];
            const auto& after = repainted[i];
            if (!before.isValid() || !after.isValid())
                return -2;
            constexpr int tolerance = 12;
            for (int y = 0; y < before.getHeight(); ++y)
                for (int x = 0; x < before.getWidth(); ++x)
                {
                    differing += test::channelDifference (before.getPixelAt (x, y), after.getPixelAt (x, y))
                            > tolerance
                        ? 1
                        : 0;
                }
        }
        if (differing > 0)
            for (size_t i = 0; i < shown.size(); ++i)
            {
                test::writePng (shown[i], name + "-" + juce::String (static_cast<int> (i)) + "-shown");
                test::writePng (repainted[i],
                                name + "-" + juce::String (static_cast<int> (i)) + "-repainted");
            }
        return differing;
    }
};

TEST_F (PlateViewOnScreenTest, WhatTheScreenShowsAfterEachHostChangeIsTheWholeWindowPaintedAgain)
{
    const std::pair<const char*, float> changes[] {
        { "band1DriverX", 0.2f }, { "band1DriverY", 0.3f },   { "band1PickLY", 0.8f },
        { "band1PickRX", 0.4f },  { "band1Water", 0.9f },     { "band1WaterX", 0.85f },
        { "band1WaterY", 0.2f },  { "band1WaterX", 0.3f },    { "band1Orbit", 0.8f },
        { "band1PickLX", 0.6f },  { "band1Orbit", 0.3f },     { "band1Orbit", 0.0f },
        { "band1Water", 0.0f },   { "decay", 0.3f },          { "band1Decay", 3.5f },
        { "decay", 11.0f },       { "band1Stiffness", 0.2f }, { "band1Size", 0.9f },
        { "band1DriverX", 0.9f }, { "band1Level", 1.8f },     { "band1Level", 0.0f },
        { "band1Shape", 1.2f },
    };

    // 0.7 puts the view on fractions of a pixel; 1.25 is the largest that keeps it wholly on this screen.
    for (size_t zoomStep : { size_t { 2 }, size_t { 0 }, size_t { 3 } })
    {
        access().handleZoomMenuResult (PlateEditor::zoomItemBase + static_cast<int> (zoomStep));
        const auto zoom = juce::String (PlateEditor::zoomSteps[zoomStep], 2);
        ASSERT_EQ (pixelsShownDifferently ("plate-on-screen-" + zoom + "-opened"), 0) << "zoom " << zoom;

        for (const auto& [id, value] : changes)
        {
            set (id, value);
            EXPECT_EQ (pixelsShownDifferently ("plate-on-screen-" + zoom + "-" + id), 0)
                << "zoom " << zoom << ", " << id << " = " << value;
        }
        for (const auto& [id, value] : changes)
            processor.apvts.getParameter (id)->setValueNotifyingHost (
                processor.apvts.getParameter (id)->getDefaultValue());
    }
}

} // namespace
} // namespace brevaro
