// Where the keyboard goes in the real window, driven by the X server's own mouse and keys: when the widget
// that held it goes away (hidden, disabled or destroyed) or the window is given the keyboard without a click,
// a key press changes nothing, and above all loads no program.

#include "editor/EditorTestSupport.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace brevaro
{
namespace
{

// X keysyms.
constexpr unsigned long rightKey = 0xff53, leftKey = 0xff51, upKey = 0xff52, downKey = 0xff54;

class KeyboardFocusTest : public test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (const auto* why = test::whyNoFakeUserInput (input))
            GTEST_SKIP() << why;

        // What a user had set by hand: nothing a key press may take away.
        setPlain ("mix", 0.8f);
        setPlain ("band1Size", 0.9f);
        processor.programSelected = false;

        openEditor();
        showOnDesktop();
        editor->setTopLeftPosition (0, 0);
        ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
    }

    void setPlain (const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    std::map<juce::String, float> parameterValues()
    {
        std::map<juce::String, float> values;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                values[ranged->getParameterID()] = ranged->getValue();
        return values;
    }

    // A point of the design canvas on the screen (the window sits at the desktop's corner).
    juce::Point<int> onScreen (juce::Point<int> design)
    {
        return access().designAreaInWindow ({ design.x, design.y, 1, 1 }).getPosition()
            + editor->getScreenPosition();
    }

    void pressArrows()
    {
        for (const auto key : { rightKey, rightKey, leftKey, upKey, downKey, downKey })
            input.typeKey (key);
        // The keys have been handled once a motion the X server sent after them has arrived.
        ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
        test::pumpMessages();
    }

    test::FakeUserInput input;
};

TEST_F (KeyboardFocusTest, KeysAfterTheFocusedWidgetGoesAwayChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<void()> takeTheFocusAway;
    };

    const Case cases[] = {
        { "the window given the keyboard without a click", [] {} },
        { "a clicked divider hidden by choosing fewer plates",
          [this]
          {
              // The third divider sits at (706, 173, 72, 22); the PLATES buttons at (254, 54, 139, 20).
              input.click (onScreen ({ 742, 184 }));
              ASSERT_TRUE (test::dispatchUntil (
                  [this] { return PlateEditorTestAccess (*editor).divider (2)->hasKeyboardFocus (true); }));
              auto& two = PlateEditorTestAccess (*editor).plateCountSelector()->getButton (1);
              input.click (two.getScreenBounds().getCentre());
              ASSERT_TRUE (test::dispatchUntil (
                  [this] { return !PlateEditorTestAccess (*editor).divider (2)->isVisible(); }));
          } },
        { "a clicked divider disabled",
          [this]
          {
              input.click (onScreen ({ 258, 184 }));
              auto* divider = PlateEditorTestAccess (*editor).divider (0);
              ASSERT_TRUE (test::dispatchUntil ([divider] { return divider->hasKeyboardFocus (true); }));
              divider->setEnabled (false);
          } },
        { "a focused knob's value being typed, destroyed by focusing another plate",
          [this]
          {
              auto* box = test::valueBoxOf (PlateEditorTestAccess (*editor).focusedKnob (0)->slider);
              ASSERT_NE (box, nullptr);
              input.click (box->getScreenBounds().getCentre());
              ASSERT_TRUE (test::dispatchUntil ([box] { return box->getCurrentTextEditor() != nullptr; }))
                  << "a click opens the value for typing";
              input.click (PlateEditorTestAccess (*editor).thumbnail (1)->getScreenBounds().getCentre());
              ASSERT_TRUE (test::dispatchUntil ([this] { return PlateEditorTestAccess (*editor).focusedBand() == 1; }));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh window on the same settings for each case.
        TearDown();
        SetUp();
        if (IsSkipped())
            return;

        c.takeTheFocusAway();
        if (HasFatalFailure())
            return;

        const auto before = parameterValues();
        const bool selectedBefore = processor.programSelected.load();
        const int programBefore = processor.getCurrentProgram();

        pressArrows();

        EXPECT_EQ (processor.programSelected.load(), selectedBefore) << "no program was loaded";
        EXPECT_EQ (processor.getCurrentProgram(), programBefore);
        EXPECT_EQ (parameterValues(), before);
        EXPECT_NEAR (processor.apvts.getRawParameterValue ("mix")->load(), 0.8f, 1.0e-4f);
        EXPECT_NEAR (processor.apvts.getRawParameterValue ("band1Size")->load(), 0.9f, 1.0e-4f);

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (focused == nullptr || dynamic_cast<juce::ComboBox*> (focused) == nullptr)
            << "the preset list took the keyboard";
    }
}

TEST_F (KeyboardFocusTest, ThePresetListTheUserTabbedToStillStepsThroughThePrograms)
{
    // Tab moves through the widgets from the top of the window; the preset list is the first of them.
    auto* list = test::presetList (*access().presetBar());
    ASSERT_NE (list, nullptr);

    constexpr unsigned long tabKey = 0xff09;
    for (int i = 0; i < 4 && !list->hasKeyboardFocus (false); ++i)
    {
        input.typeKey (tabKey);
        ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
    }
    ASSERT_TRUE (list->hasKeyboardFocus (false));

    input.typeKey (downKey);
    EXPECT_TRUE (test::dispatchUntil ([this] { return processor.programSelected.load(); }))
        << "the user's own choice of the list loads programs";
}

} // namespace
} // namespace brevaro
