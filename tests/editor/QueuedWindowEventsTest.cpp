// A key or click that the X server has sent the window acts on it, however often the framework asks the
// server something meanwhile. The framework's loop learns of the server's events from its socket, but a
// request that waits for a reply (where the keyboard is, where the pointer is) reads the events that came
// before the reply into Xlib's queue, where no socket announces them: the input waited there until something
// more came from the server, and in a window at rest a Tab went nowhere and a right click opened no menu, for
// seconds or for good.

#include "editor/RealKeysFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace brevaro
{
namespace
{

class QueuedWindowEventsTest : public test::RealKeysFixture
{
protected:
    /** The open menu windows on the desktop. */
    static int menusShown()
    {
        int shown = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
                ++shown;
        return shown;
    }
};

struct Input
{
    const char* what;
    /** What the user does, through the X server. */
    std::function<void (test::FakeUserInput&, juce::Component& window)> send;
    /** A request on the framework's own connection to the server, which waits for the reply. */
    std::function<void (juce::Component& window)> askTheServer;
    /** Whether the window has acted on the input. */
    std::function<bool()> actedOn;
};

TEST_F (QueuedWindowEventsTest, InputTheServerSentActsHoweverOftenTheFrameworkAsksTheServerMeanwhile)
{
    const Input inputs[] = {
        { "Tab, with the framework asking where the keyboard is",
          [] (test::FakeUserInput& keys, juce::Component&) { keys.typeKey (tabKey); },
          [] (juce::Component& window) { (void)window.getPeer()->isFocused(); },
          [this]
          {
              auto* now = juce::Component::getCurrentlyFocusedComponent();
              return now != nullptr && now != &access().canvas();
          } },
        // Below the SIDECHAIN panel, where nothing lies on the canvas: the zoom and skin menu.
        { "a right click, with the framework asking where the pointer is",
          [] (test::FakeUserInput& mouse, juce::Component& window)
          { mouse.click (window.localPointToGlobal (juce::Point<int> (500, 764)), 3); },
          [] (juce::Component&) { (void)juce::Desktop::getMousePosition(); },
          [] { return menusShown() > 0; } },
    };

    for (const auto& userInput : inputs)
    {
        SCOPED_TRACE (userInput.what);
        ASSERT_TRUE (test::waitForTheWindowSystem (*editor));
        test::pumpMessages();
        ASSERT_TRUE (access().canvas().hasKeyboardFocus (false));
        ASSERT_EQ (menusShown(), 0);

        // Once the server has taken the input it has sent its events to the window, ahead of the reply to any
        // request the framework makes after that; each request then reads them in with its reply, and with
        // them whatever else the server sent since, such as a paint's completion.
        input.letProgramHandleIt = false;
        userInput.send (input, *editor);
        input.letProgramHandleIt = true;

        EXPECT_TRUE (test::dispatchUntil (
            [&]
            {
                userInput.askTheServer (*editor);
                return userInput.actedOn();
            }))
            << "the window acted on the input";

        juce::PopupMenu::dismissAllActiveMenus();
        test::pumpMessages();
        access().canvas().grabKeyboardFocus();
    }
}

} // namespace
} // namespace brevaro
