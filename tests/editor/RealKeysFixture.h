#pragma once

// The window on the (virtual) desktop at its corner, with the keyboard resting on its canvas, driven by the X
// server's own keys: for tests that walk the window with Tab.

#include "editor/EditorTestSupport.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"

namespace brevaro::test
{

class RealKeysFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (const auto* why = whyNoFakeUserInput (input))
            GTEST_SKIP() << why;
        openEditor();
        showOnDesktop();
        editor->setTopLeftPosition (0, 0);
        dispatchUntil ([this] { return access().canvas().hasKeyboardFocus (false); });
    }

    /** Presses Tab (with Shift: backwards) and returns the widget the keyboard moved to, or null when it
     * stayed. */
    juce::Component* tab (bool backwards = false)
    {
        juce::Component::SafePointer<juce::Component> from (juce::Component::getCurrentlyFocusedComponent());
        input.typeKey (tabKey, backwards);
        const bool moved = dispatchUntil (
            [&]
            {
                auto* now = juce::Component::getCurrentlyFocusedComponent();
                return now != nullptr && (from == nullptr || now != from.getComponent());
            });
        return moved ? juce::Component::getCurrentlyFocusedComponent() : nullptr;
    }

    static constexpr unsigned long tabKey = 0xff09;
    static constexpr unsigned long returnKey = 0xff0d;

    FakeUserInput input;
};

} // namespace brevaro::test
