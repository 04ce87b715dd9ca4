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

    FakeUserInput input;
};

} // namespace brevaro::test
