// Where the keyboard goes in the real window, driven by the X server's own mouse and keys: when the widget
// that held it goes away (hidden, disabled or destroyed) or the window is given the keyboard without a click,
// a key press changes nothing, and above all loads no program.

#include "editor/EditorTestSupport.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace brevaro
{
namespace
{

// X keysyms.
constexpr unsigned long rightKey = 0xff53, leftKey = 0xff51, upKey = 0xff52, downKey = 0xff54;
constexpr unsigned long tabKey = 0xff09, shiftKey = 0xffe1, returnKey = 0xff0d, spaceKey = 0x20;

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

    /** A fresh window on the same settings, for the next case of a table; false when the test was skipped. */
    bool reopen()
    {
        TearDown();
        SetUp();
        return !IsSkipped();
    }

    /** Chooses the plate count with the "PLATES" buttons, as a user does. */
    void choosePlates (int count)
    {
        auto& button = access().plateCountSelector()->getButton (count - 1);
        input.click (button.getScreenBounds().getCentre());
        ASSERT_TRUE (test::dispatchUntil ([this, count] { return access().activePlateCount() == count; }));
    }

    /** The widgets Tab (or Shift-Tab) hands the keyboard to, one key at a time, from where it is until it
        reaches `last` (or gives up after 60 keys). */
    std::vector<juce::Component*> walk (bool backwards, juce::Component& last)
    {
        std::vector<juce::Component*> visited;
        for (int i = 0; i < 60; ++i)
        {
            auto* before = juce::Component::getCurrentlyFocusedComponent();
            if (backwards)
                input.typeKeyHolding (shiftKey, tabKey);
            else
                input.typeKey (tabKey);
            test::dispatchUntil (
                [before] { return juce::Component::getCurrentlyFocusedComponent() != before; }, 2000);

            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            visited.push_back (focused);
            if (focused == &last || focused == nullptr)
                break;
        }
        return visited;
    }

    /** The parameters of a card's own controls: its metal, mute and solo. */
    std::map<juce::String, float> cardParameters (int band)
    {
        std::map<juce::String, float> values;
        for (const char* suffix : { "Material", "Mute", "Solo" })
        {
            const auto id = "band" + juce::String (band + 1) + suffix;
            values[id] = processor.apvts.getRawParameterValue (id)->load();
        }
        return values;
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
        if (!reopen())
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

TEST_F (KeyboardFocusTest, TabAndShiftTabPassTheControlsOfSwitchedOffCardsByUntilTheyComeBackOn)
{
    const auto insideCard = [this] (juce::Component* c, int band)
    { return c != nullptr && access().thumbnail (band)->isParentOf (c); };

    struct Case
    {
        int plates;
        std::vector<int> reachableCards, unreachableCards;
    };

    // With two plates, then back to four.
    const Case cases[] = { { 2, { 0, 1 }, { 2, 3 } }, { 4, { 0, 1, 2, 3 }, {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.plates) + " plates");
        choosePlates (c.plates);
        if (HasFatalFailure())
            return;

        // From the window's canvas forward to the first divider, below the cards; then back to the "PLATES"
        // buttons above them.
        access().canvas().grabKeyboardFocus();
        auto& firstDivider = *access().divider (0);
        auto& lastPlatesButton = access().plateCountSelector()->getButton (3);
        auto visited = walk (false, firstDivider);
        ASSERT_EQ (visited.back(), &firstDivider) << "Tab reaches the divider below the cards";
        const auto back = walk (true, lastPlatesButton);
        ASSERT_EQ (back.back(), &lastPlatesButton) << "Shift-Tab reaches the buttons above the cards";
        visited.insert (visited.end(), back.begin(), back.end());

        for (const int band : c.unreachableCards)
            for (auto* focused : visited)
                EXPECT_FALSE (focused == access().thumbnail (band) || insideCard (focused, band))
                    << "card " << band << " is off, yet the keyboard went to "
                    << (focused->getTitle().isNotEmpty() ? focused->getTitle() : focused->getName());

        for (const int band : c.reachableCards)
        {
            auto& card = *access().thumbnail (band);
            for (juce::Component* control : { static_cast<juce::Component*> (&card),
                                              static_cast<juce::Component*> (&card.getMaterialBox()),
                                              static_cast<juce::Component*> (&card.getMuteButton()),
                                              static_cast<juce::Component*> (&card.getSoloButton()) })
                EXPECT_EQ (std::count (visited.begin(), visited.end(), control), 2)
                    << "card " << band << ": " << control->getTitle() << " once each way";
        }
    }
}

TEST_F (KeyboardFocusTest, KeysOnTheControlsOfACardSwitchedOffUnderThemChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<juce::Component&(PlateThumbnail&)> control;
        std::vector<unsigned long> keys;
    };

    const Case cases[] = {
        { "the metal box",
          [] (PlateThumbnail& card) -> juce::Component& { return card.getMaterialBox(); },
          { downKey, downKey, upKey, returnKey, spaceKey } },
        { "S",
          [] (PlateThumbnail& card) -> juce::Component& { return card.getSoloButton(); },
          { returnKey, spaceKey, downKey } },
        { "M",
          [] (PlateThumbnail& card) -> juce::Component& { return card.getMuteButton(); },
          { spaceKey, returnKey, upKey } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (!reopen())
            return;

        // The keyboard on the HIGH card's control with four plates; then two plates chosen with the mouse.
        choosePlates (4);
        if (HasFatalFailure())
            return;
        auto& card = *access().thumbnail (3);
        auto& control = c.control (card);
        control.grabKeyboardFocus();
        ASSERT_TRUE (test::dispatchUntil ([&control] { return control.hasKeyboardFocus (false); }));
        choosePlates (2);
        if (HasFatalFailure())
            return;

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_FALSE (focused != nullptr && card.isParentOf (focused)) << "the keyboard left the card";
        EXPECT_EQ (focused, &access().canvas()) << "and rests where keys change nothing";

        const auto before = parameterValues();
        const auto cardBefore = cardParameters (3);
        for (const auto key : c.keys)
            input.typeKey (key);
        test::pumpMessages();

        EXPECT_EQ (cardParameters (3), cardBefore);
        EXPECT_EQ (parameterValues(), before);
    }
}

TEST_F (KeyboardFocusTest, AMetalListOpenFromTheKeyboardClosesWhenTheHostSwitchesItsCardOff)
{
    auto& box = access().thumbnail (3)->getMaterialBox();
    box.grabKeyboardFocus();
    ASSERT_TRUE (test::dispatchUntil ([&box] { return box.hasKeyboardFocus (false); }));
    input.typeKey (returnKey);
    ASSERT_TRUE (test::dispatchUntil ([&box] { return box.isPopupActive(); })) << "Return opens the list";

    setPlain ("plates", 1.0f); // two plates, as the host's automation sets them
    ASSERT_TRUE (test::dispatchUntil ([this] { return access().activePlateCount() == 2; }));
    EXPECT_FALSE (box.isPopupActive());

    const auto before = cardParameters (3);
    for (const auto key : { downKey, downKey, returnKey })
        input.typeKey (key);
    test::pumpMessages();
    EXPECT_EQ (cardParameters (3), before);
}

} // namespace
} // namespace brevaro
