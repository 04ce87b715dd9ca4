// Tooltips in the window, driven by the X server's pointer: they show over the window, and nothing keeps
// polling the pointer once it has left.

#include "editor/EditorTestSupport.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

class EditorTooltipTest : public test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (const auto* why = test::whyNoFakeUserInput (input))
            GTEST_SKIP() << why;

        input.moveTo (outside);
        openEditor();
        showOnDesktop();
        editor->setTopLeftPosition (0, 0);
        ASSERT_TRUE (test::waitUntilViewable (*editor));
    }

    bool tipShowing() const
    {
        auto* window = PlateEditorTestAccess (*editor).tooltipWindow();
        return window != nullptr && window->isVisible();
    }

    // The own display is 1280 x 1024 and the window 1000 x 782 at its corner.
    const juce::Point<int> outside { 1200, 1000 };
    test::FakeUserInput input;
};

TEST_F (EditorTooltipTest, TipsShowWhileThePointerRestsOverTheWindowAndStopPollingWhenItLeaves)
{
    EXPECT_EQ (access().tooltipWindow(), nullptr) << "nobody points at the window yet";

    // Over the analyser, whose tip is found under the mouse although it takes no clicks.
    auto* analyser = &access().sidechainPanel()->analyzer;
    input.moveTo (analyser->getScreenBounds().getCentre() + juce::Point<int> (-3, 0));
    input.moveTo (analyser->getScreenBounds().getCentre());
    ASSERT_TRUE (test::dispatchUntil ([this] { return tipShowing(); }));
    EXPECT_EQ (access().tooltipWindow()->getTipFor (*analyser), analyser->getTooltip());

    // Moving on to another child keeps the tooltip window.
    auto& help = access().helpButton();
    input.moveTo (help.getScreenBounds().getCentre());
    ASSERT_TRUE (test::dispatchUntil (
        [&] { return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == &help; }));
    EXPECT_NE (access().tooltipWindow(), nullptr);

    input.moveTo (outside);
    EXPECT_TRUE (test::dispatchUntil ([this] { return access().tooltipWindow() == nullptr; }));

    // And it comes back with the pointer.
    input.moveTo (help.getScreenBounds().getCentre() + juce::Point<int> (2, 0));
    input.moveTo (help.getScreenBounds().getCentre());
    EXPECT_TRUE (test::dispatchUntil ([this] { return tipShowing(); }));
}

} // namespace
} // namespace brevaro
