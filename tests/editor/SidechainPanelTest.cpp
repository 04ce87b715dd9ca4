#include "EditorTestSupport.h"
#include "processor/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevaro
{
namespace
{

using Panel = PlateEditor::SidechainPanel;

using test::setParameter;

class SidechainPanelTest : public ::testing::Test
{
protected:
    void routeSidechain (bool routed) { ASSERT_TRUE (processor.getBus (true, 1)->enable (routed)); }

    BrevaroProcessor processor;
};

struct UsableCase
{
    bool routed;
    bool switchedOn;
    bool usable;
};

TEST_F (SidechainPanelTest, KnobsAreUsableOnlyWithARoutedSidechainSwitchedOn)
{
    const UsableCase cases[] = {
        { false, false, false }, { false, true, false }, { true, false, false },
        { true, true, true },    { false, true, false }, // routing taken away again
    };

    Panel panel (processor);

    for (const auto& c : cases)
    {
        routeSidechain (c.routed);
        setParameter (processor, "sc_on", c.switchedOn ? 1.0f : 0.0f);
        panel.refreshControls();

        for (auto& knob : panel.knobs)
        {
            EXPECT_EQ (knob.isEnabled(), c.usable) << "routed " << c.routed << ", on " << c.switchedOn;
            EXPECT_FLOAT_EQ (knob.getAlpha(), c.usable ? 1.0f : 0.4f);
        }

        // The switches themselves never depend on the routing.
        EXPECT_TRUE (panel.sidechainButton.isEnabled());
        EXPECT_TRUE (panel.midiButton.isEnabled());
        EXPECT_EQ (panel.sidechainButton.getToggleState(), c.switchedOn);
    }
}

TEST_F (SidechainPanelTest, DisabledKnobsStillFollowTheirParameters)
{
    Panel panel (processor);
    ASSERT_FALSE (panel.knobs[0].isEnabled());

    setParameter (processor, "sc_whoop", 0.75f);
    EXPECT_NEAR (panel.knobs[0].slider.getValue(), 0.75, 1.0e-6);
}

TEST_F (SidechainPanelTest, TheSwitchesWriteTheirParameters)
{
    Panel panel (processor);
    panel.midiButton.triggerClick();
    test::dispatchUntil ([this] { return processor.apvts.getRawParameterValue ("midi_on")->load() >= 0.5f; });
    EXPECT_GE (processor.apvts.getRawParameterValue ("midi_on")->load(), 0.5f);
}

struct PumpCase
{
    float whoop;
    float slosh;
    float shownWhoop;
    float shownSlosh;
};

TEST_F (SidechainPanelTest, PumpBarsShowTheTelemetryClampedToTheirLength)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PumpCase cases[] = {
        { 0.25f, 0.5f, 0.25f, 0.5f },
        { 1.7f, -0.3f, 1.0f, 0.0f },
        { nan, std::numeric_limits<float>::infinity(), 0.0f, 0.0f },
    };

    Panel panel (processor);

    for (const auto& c : cases)
    {
        processor.sidechainWhoop = c.whoop;
        processor.sidechainSlosh = c.slosh;
        panel.refreshControls();
        EXPECT_EQ (panel.feedback.whoop, c.shownWhoop) << c.whoop;
        EXPECT_EQ (panel.feedback.slosh, c.shownSlosh) << c.slosh;
    }

    // A full WHOOP bar reaches the end of its track (x 164 to 308 of the strip); an empty WATER bar shows
    // only its track.
    processor.sidechainWhoop = 1.7f;
    processor.sidechainSlosh = -1.0f;
    panel.refreshControls();

    kovo_ui::KovoLookAndFeel lookAndFeel (kovo_ui::fallbackTheme());
    panel.setLookAndFeel (&lookAndFeel);
    panel.setSize (976, 150);
    const auto strip = panel.feedback.createComponentSnapshot (panel.feedback.getLocalBounds(), true, 1.0f);
    const auto& theme = kovo_ui::fallbackTheme();
    EXPECT_LE (test::colourDistance (strip.getPixelAt (305, 14), theme.accent), 8);
    EXPECT_LE (test::colourDistance (strip.getPixelAt (168, 14), theme.accent), 8);
    EXPECT_LE (test::colourDistance (strip.getPixelAt (525, 14), theme.outline), 8);
    EXPECT_LE (test::colourDistance (strip.getPixelAt (388, 14), theme.outline), 8);
    panel.setLookAndFeel (nullptr);
}

//======================================================================================================================
class SidechainPanelOnScreenTest : public SidechainPanelTest
{
protected:
    /** Across the whole window, below everything else, so painted first in every pass: notes whether the pass
        covers the whole window. The window system repaints all of it when the X server shows the window, and
        when the framework re-makes the window's back buffer after an idle spell; nobody in the window asked for
        those, and on a loaded machine they come whenever the X server lets them. */
    struct PassWatcher : juce::Component
    {
        PassWatcher() { setInterceptsMouseClicks (false, false); }

        void paint (juce::Graphics& g) override { wholeWindow = g.getClipBounds().contains (getLocalBounds()); }

        bool wholeWindow = false;
    };

    /** Counts every paint of its area, and apart those of passes that were asked for (less than the whole
        window). */
    struct AskedPaintProbe : test::PaintProbe
    {
        explicit AskedPaintProbe (const PassWatcher& watcherToAsk)
            : watcher (watcherToAsk)
        {
        }

        void paint (juce::Graphics& g) override
        {
            PaintProbe::paint (g);
            if (!watcher.wholeWindow)
                ++askedPaints;
        }

        const PassWatcher& watcher;
        int askedPaints = 0;
    };

    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "no X display (ctest runs this under xvfb-run)";

        screen.place (watcher, { 0, 0, 1000, 170 });
        screen.place (panel, { 12, 10, 976, 150 });
        // Over the heading, which only a repaint of the whole panel reaches, and over the WHOOP bar.
        screen.place (headingProbe, { 12, 10, 150, 20 });
        screen.place (whoopProbe,
                      { panel.getX() + 12 + Panel::Feedback::barArea (0).getX(),
                        panel.getY() + 116 + Panel::Feedback::barArea (0).getY(), 20, 8 });
        // Below the panel, where nothing the panel asks for is painted.
        screen.place (sentinelProbe, { 0, 162, 10, 8 });
        screen.show (1000, 170);
        settle();
    }

    /** Lets the window paint all it was asked for so far: a repaint of the sentinel, asked for after everything
        else, is painted in the same pass as the rest. */
    void paintWhatWasAsked()
    {
        const int sentinelPaints = sentinelProbe.paints;
        sentinelProbe.repaint();
        ASSERT_TRUE (test::dispatchUntil ([&] { return sentinelProbe.paints > sentinelPaints; }));
    }

    /** Lets pending repaints happen, then starts counting afresh. */
    void settle()
    {
        paintWhatWasAsked();
        for (auto* probe : { &headingProbe, &whoopProbe })
            probe->paints = probe->askedPaints = 0;
    }

    Panel panel { processor };
    PassWatcher watcher;
    AskedPaintProbe headingProbe { watcher };
    AskedPaintProbe whoopProbe { watcher };
    test::PaintProbe sentinelProbe;
    test::DesktopWindow screen;
};

TEST_F (SidechainPanelOnScreenTest, RefreshingRepaintsOnlyWhatChanged)
{
    // Nothing changed: nothing is painted.
    for (int tick = 0; tick < 5; ++tick)
        panel.refreshControls();
    settle();
    panel.refreshControls();
    paintWhatWasAsked();
    EXPECT_EQ (headingProbe.askedPaints, 0);
    EXPECT_EQ (whoopProbe.askedPaints, 0);

    // The sidechain moves the whoop bar: the bar is painted (in a pass of its own, or in one of the whole
    // window), the rest of the panel is not.
    processor.sidechainWhoop = 0.6f;
    panel.refreshControls();
    paintWhatWasAsked();
    EXPECT_GE (whoopProbe.paints, 1);
    EXPECT_EQ (headingProbe.askedPaints, 0);
}

} // namespace
} // namespace brevaro
