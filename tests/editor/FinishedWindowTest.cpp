// The whole window as a user meets it: on the (virtual) display while the processor plays with every motion
// on, driven by the X server's own mouse so that every event takes the path a real one takes.

#include "EditorTestSupport.h"
#include "processor/ProcessorTestHelpers.h"

#include "support/juce/EveryMotion.h"
#include "support/juce/FakeUserInput.h"
#include "support/juce/RealTimePlayer.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

using test::FakeUserInput;
using test::plainValue;
using test::pumpMessages;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Plays noise bursts and a sidechain pulse through the processor from its own thread, in real time. */
std::unique_ptr<test::RealTimePlayer> playBurstsAndPulses (BrevaroProcessor& processor)
{
    processor.getBus (true, 1)->enable (true);
    return std::make_unique<test::RealTimePlayer> (
        processor, sampleRate, blockSize,
        [random = juce::Random (11)] (juce::AudioBuffer<float>& buffer, int block) mutable
        {
            const float level = (block % 40) < 8 ? 0.3f : 0.0f;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i,
                                      ch < 2 ? level * (random.nextFloat() - 0.5f)
                                             : ((block % 10) < 2 ? 0.5f : 0.0f));
        });
}

juce::CallOutBox* findAboutBox (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            return box;
    return nullptr;
}

class FinishedWindowTest : public test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (const auto* why = test::whyNoFakeUserInput (input))
            GTEST_SKIP() << why;

        test::switchEveryMotionOn (processor.apvts);
        player = playBurstsAndPulses (processor);
        openEditor();
        showOnDesktop();
        editor->setTopLeftPosition (0, 0);
        settle (300);
    }

    void TearDown() override
    {
        closeEditor();
        pumpMessages();
        player.reset();
    }

    /** Lets the window's timers run for a while. */
    void settle (int milliseconds)
    {
        test::dispatchUntil ([] { return false; }, milliseconds);
    }

    /** A point of the design canvas on the screen at the window's present zoom. */
    juce::Point<int> onScreen (juce::Point<float> design)
    {
        const float zoom = static_cast<float> (editor->getWidth()) / PlateEditor::designWidth;
        return editor->getScreenPosition() + (design * zoom).roundToInt();
    }

    static juce::Point<int> centreOf (juce::Component& component)
    {
        return component.getScreenBounds().getCentre();
    }

    /** Right-clicks at a design point and picks a menu item (through a submenu when one is given). */
    bool pickFromMenu (const juce::String& item, const juce::String& submenu = {})
    {
        input.click (onScreen ({ 500.0f, 476.0f }), 3);
        if (submenu.isNotEmpty())
        {
            juce::Component* parent = nullptr;
            if (!test::dispatchUntil ([&] { return (parent = test::findMenuItem (submenu)) != nullptr; }))
                return false;
            input.click (centreOf (*parent));
        }

        return test::clickMenuItem (input, item);
    }

    FakeUserInput input;
    std::unique_ptr<test::RealTimePlayer> player;
};

TEST_F (FinishedWindowTest, AScriptedSessionLandsEveryChangeInTheState)
{
    auto* decayKnob = access().globalKnob (0);
    auto* mixKnob = access().globalKnob (6);
    ASSERT_NE (decayKnob, nullptr);
    ASSERT_NE (mixKnob, nullptr);
    const float decayBefore = plainValue (processor, "decay");
    const float mixBefore = plainValue (processor, "mix");

    // A knob, dragged upwards.
    const auto decayCentre = centreOf (decayKnob->slider);
    input.drag (decayCentre, decayCentre - juce::Point<int> (0, 60));
    EXPECT_TRUE (test::dispatchUntil ([&] { return plainValue (processor, "decay") > decayBefore; }));

    // The focused plate's driver, dragged across the plate view while the plate moves.
    auto& plateView = access().plateView();
    const float driverXBefore = plainValue (processor, "band1DriverX");
    const float driverYBefore = plainValue (processor, "band1DriverY");
    const auto driver
        = plateView.localPointToGlobal (plateView.handlePosition (PlateView::Handle::driver)).roundToInt();
    input.drag (driver, driver + juce::Point<int> (-40, -30));
    EXPECT_TRUE (test::dispatchUntil (
        [&]
        {
            return plainValue (processor, "band1DriverX") < driverXBefore
                && plainValue (processor, "band1DriverY") < driverYBefore;
        }));

    // The first crossover's divider, dragged to the right; then three plates instead of four.
    auto* divider = access().divider (0);
    auto* plateCount = access().plateCountSelector();
    ASSERT_NE (divider, nullptr);
    ASSERT_NE (plateCount, nullptr);
    const float crossoverBefore = plainValue (processor, "xover1");
    const auto dividerCentre = centreOf (*divider);
    input.drag (dividerCentre, dividerCentre + juce::Point<int> (30, 0));
    EXPECT_TRUE (test::dispatchUntil ([&] { return plainValue (processor, "xover1") > crossoverBefore; }));

    input.click (centreOf (plateCount->getButton (2)));
    EXPECT_TRUE (test::dispatchUntil ([&] { return plateCount->getSelectedIndex() == 2; }));

    // The about box, opened with the help button and closed by a click beside it.
    input.click (centreOf (access().helpButton()));
    ASSERT_TRUE (test::dispatchUntil ([&] { return findAboutBox (*editor) != nullptr; }));
    settle (200);
    input.click (onScreen ({ 200.0f, 700.0f }));
    EXPECT_TRUE (test::dispatchUntil ([&] { return findAboutBox (*editor) == nullptr; }));

    // The skin and the zoom, from the right-click menu.
    const auto& skin = kovo_ui::themes()[4];
    ASSERT_TRUE (pickFromMenu (skin.displayName, "Skin")) << "no skin item " << skin.displayName;
    EXPECT_TRUE (test::dispatchUntil ([&] { return access().lookAndFeel().getTheme().id == skin.id; }));

    ASSERT_TRUE (pickFromMenu ("150%"));
    EXPECT_TRUE (test::dispatchUntil ([&] { return editor->getWidth() == 1500; }));

    // A menu opened and closed without a choice changes nothing.
    input.click (onScreen ({ 500.0f, 476.0f }), 3);
    ASSERT_TRUE (test::dispatchUntil ([] { return test::findMenuItem ("150%") != nullptr; }));
    input.click (onScreen ({ 900.0f, 760.0f }));
    EXPECT_TRUE (test::dispatchUntil ([] { return test::findMenuItem ("150%") == nullptr; }));
    EXPECT_EQ (editor->getWidth(), 1500);

    // The window closes in the middle of a drag; the rest of the drag reaches no one.
    const auto mixCentre = centreOf (mixKnob->slider);
    input.moveTo (mixCentre);
    input.press();
    for (int step = 1; step <= 4; ++step)
        input.moveTo (mixCentre - juce::Point<int> (0, 12 * step));
    EXPECT_TRUE (test::dispatchUntil ([&] { return plainValue (processor, "mix") > mixBefore; }));
    const float mixDuringDrag = plainValue (processor, "mix");
    closeEditor();
    input.moveTo (mixCentre - juce::Point<int> (0, 90));
    input.release();
    pumpMessages();
    EXPECT_EQ (plainValue (processor, "mix"), mixDuringDrag);

    // That release reached no window of the framework, which still counts the button as held: the next window
    // this process shows would take its first press for part of the old drag.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();

    // What a host saves now holds every change, and another instance restores it.
    const float decayAfter = plainValue (processor, "decay");
    const float driverXAfter = plainValue (processor, "band1DriverX");
    const float driverYAfter = plainValue (processor, "band1DriverY");
    const float crossoverAfter = plainValue (processor, "xover1");
    const float platesAfter = plainValue (processor, "plates");
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    player.reset();

    BrevaroProcessor restored { &createPlateEditor };
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (plainValue (restored, "decay"), decayAfter);
    EXPECT_FLOAT_EQ (plainValue (restored, "mix"), mixDuringDrag);
    EXPECT_FLOAT_EQ (plainValue (restored, "band1DriverX"), driverXAfter);
    EXPECT_FLOAT_EQ (plainValue (restored, "band1DriverY"), driverYAfter);
    EXPECT_FLOAT_EQ (plainValue (restored, "xover1"), crossoverAfter);
    EXPECT_FLOAT_EQ (plainValue (restored, "plates"), platesAfter);
    EXPECT_EQ (restored.apvts.state.getProperty ("theme").toString(), skin.id);
    EXPECT_DOUBLE_EQ (static_cast<double> (restored.apvts.state.getProperty ("editorZoom")), 1.5);
}

TEST_F (FinishedWindowTest, ScreenshotsOfEverySkinAtThreeZooms)
{
    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);

        for (double zoom : { 0.7, 1.0, 2.0 })
        {
            editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
            settle (150);
            test::snapshot (*editor, "finished-window-" + theme.id + "-zoom" + juce::String (zoom, 1));
        }
    }
}

} // namespace
} // namespace brevaro
