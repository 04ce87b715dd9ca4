// A text field of the window that closes because the user gave the keyboard to another program leaves the
// keyboard with that program: the user's next key (Space to stop the host's transport) must reach it. Only a
// field closed while the keyboard is still inside the window gives the keyboard back to its widget, so that
// Tab and the widget's own keys go on from there.

#include "editor/RealKeysFixture.h"
#include "support/juce/AnotherProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brevaro
{
namespace
{

constexpr unsigned long returnKey = 0xff0d;

class KeyboardToAnotherProgramTest : public test::RealKeysFixture
{
protected:
    /** The window's own X window. */
    unsigned long window() { return test::nativeWindowOf (*editor); }

    /** Waits until every event the X server sent the window so far, and every message those posted, has been
        handled. */
    void settle()
    {
        ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
        test::pumpMessages();
    }
};

TEST_F (KeyboardToAnotherProgramTest, AFieldClosedByAnotherProgramTakingTheKeyboardLeavesItThere)
{
    // Beside the window, as a host's own window or any other program's would be.
    test::AnotherProgram otherProgram (1100, 100, 120, 120);
    ASSERT_TRUE (otherProgram.isAvailable()) << "no second X client could be made";

    auto& mixSlider = access().globalKnob (6)->slider;
    auto& divider = *access().divider (0);

    // Each click lands 12 px from the last, so that two quick clicks on one widget never make a double-click.
    int clicks = 0;
    const auto clickNear = [&] (juce::Component& widget)
    { input.click (widget.getScreenBounds().getCentre().translated ((clicks++ % 2) != 0 ? 6 : -6, 0)); };

    struct Field
    {
        const char* what;
        std::function<void()> open;
        std::function<bool()> isOpen;
        std::function<juce::Component*()>
            owner; ///< where the keyboard goes back to when it stays in the window
    };
    const Field fields[] = {
        { "MIX's value box", [&] { clickNear (*test::valueBoxOf (mixSlider)); },
          [&] { return test::valueBoxOf (mixSlider)->getCurrentTextEditor() != nullptr; },
          [&] { return static_cast<juce::Component*> (test::valueBoxOf (mixSlider)); } },
        { "the first crossover divider's entry",
          [&]
          {
              clickNear (divider);
              ASSERT_TRUE (test::dispatchUntil ([&] { return divider.hasKeyboardFocus (false); }));
              input.typeKey (returnKey);
          },
          [&] { return divider.getValueLabel().isBeingEdited(); },
          [&] { return static_cast<juce::Component*> (&divider); } },
    };

    for (const auto& field : fields)
    {
        for (const bool toAnotherProgram : { true, false })
        {
            SCOPED_TRACE (std::string (field.what)
                          + (toAnotherProgram ? ", closed by another program taking the keyboard"
                                              : ", closed by Return"));
            field.open();
            ASSERT_TRUE (test::dispatchUntil (field.isOpen)) << "the field opened";
            ASSERT_TRUE (test::xserver::hasFocusIn (window())) << "the window took the keyboard to open it";

            if (toAnotherProgram)
                ASSERT_TRUE (otherProgram.takeKeyboard());
            else
                input.typeKey (returnKey);

            ASSERT_TRUE (test::dispatchUntil ([&] { return !field.isOpen(); })) << "the field closed";
            settle();
            // The window's own connection asks the server too: whatever it asked of the server before has
            // been carried out by the time the answer comes.
            const bool windowHoldsKeyboard = editor->getPeer()->isFocused();

            if (toAnotherProgram)
            {
                EXPECT_TRUE (otherProgram.hasKeyboard()) << "the window took the keyboard back";
                EXPECT_FALSE (windowHoldsKeyboard);
                EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
            }
            else
            {
                EXPECT_FALSE (otherProgram.hasKeyboard());
                EXPECT_TRUE (windowHoldsKeyboard);
                EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field.owner())
                    << "the keyboard stays on the widget whose field closed";
            }
        }
    }
}

} // namespace
} // namespace brevaro
