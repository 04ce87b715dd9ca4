#pragma once

#include "support/juce/XServerOrder.h"
#include "support/plain/WaitUntil.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace juce
{
// The framework's own step of its message loop on Linux. Tests dispatch pending messages with it, since
// modal loops are switched off and asynchronous menus and dialogs answer through posted messages.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace brevaro::test
{

/** Whether an X display is there to put windows on (ctest runs the GUI suites under xvfb-run). */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Dispatches messages until the queue stays empty for a moment (callbacks post further messages). */
inline void pumpMessages()
{
    for (int idleRounds = 0, rounds = 0; idleRounds < 5 && rounds < 2000; ++rounds)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
        {
            idleRounds = 0;
        }
        else
        {
            ++idleRounds;
            juce::Thread::sleep (2);
        }
    }
}

/** Dispatches messages one batch at a time until the condition holds, or gives up after the timeout (by
    default the hang guard: no pace the machine must keep). Stops at once when it holds, so that nothing else
    (a menu's focus check, say) runs before the caller acts. */
template <typename Condition>
bool dispatchUntil (Condition condition, int timeoutMs = static_cast<int> (hangGuard.count()))
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** The framework installs its X error handler only inside a JUCEApplication; in a test program Xlib's default
    handler ends the process at the first error, and a bare X server without a window manager lacks atoms
    (WM_STATE) that the framework asks about whenever a window moves. Call before putting a window on the
    desktop: errors are then ignored, as the framework's own handler does. */
inline void ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    // The framework loaded the library already (it needs a display to get here); this finds that copy.
    if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        if (auto* setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });

        dlclose (library);
    }
}

/** The X window of a component on the desktop, or 0. */
inline unsigned long nativeWindowOf (juce::Component& window)
{
    auto* peer = window.getPeer();
    return peer != nullptr ? static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()))
                           : 0;
}

/** Dispatches messages until the X server shows the window of a component on the desktop: from then on the
    pointer's motions and clicks over it reach it. */
inline bool waitUntilViewable (juce::Component& window)
{
    ignoreXErrors();
    const auto handle = nativeWindowOf (window);
    return handle != 0 && dispatchUntil ([handle] { return xserver::isViewable (handle); });
}

/** Waits until the X server shows the window of a component on the desktop and the framework has handled every
    event the server sent it until then: the map, the exposure of the whole window that makes it paint all of it,
    and whatever input came before. Two pointer motions, sent through the server once it shows the window, reach
    the framework after all of those; the second one's arrival in the window is what is waited for. Messages those
    events posted may still be queued. Call it neither during a drag nor while a modal component (a menu) takes
    the mouse. */
inline bool waitForTheWindowSystem (juce::Component& window)
{
    const auto handle = nativeWindowOf (window);
    if (!waitUntilViewable (window))
        return false;

    struct MotionWatcher : juce::MouseListener
    {
        explicit MotionWatcher (juce::Component& w)
            : window (w)
        {
        }

        void mouseEnter (const juce::MouseEvent& e) override { note (e); }
        void mouseMove (const juce::MouseEvent& e) override { note (e); }
        void note (const juce::MouseEvent& e) { last = e.getEventRelativeTo (&window).getPosition(); }

        juce::Component& window;
        juce::Point<int> last { -1, -1 };
    } watcher { window };

    // The framework reports a motion only where the pointer was not already: of two different points, the
    // second is always news.
    const juce::Point<int> first { 1, 1 }, second { 2, 1 };
    window.addMouseListener (&watcher, true);
    const bool seen = xserver::sendMotion (handle, first.x, first.y) && xserver::sendMotion (handle, second.x, second.y)
        && dispatchUntil ([&] { return watcher.last == second; });
    window.removeMouseListener (&watcher);
    return seen;
}

/** The physical pixels of the screen that the area of a component (in its own coordinates) covers, in the
    coordinates of its top-level window. */
inline juce::Rectangle<int> physicalAreaInWindow (juce::Component& component, juce::Rectangle<int> area)
{
    auto& window = *component.getTopLevelComponent();
    const auto* peer = window.getPeer();
    const auto scale = static_cast<float> ((peer != nullptr ? peer->getPlatformScaleFactor() : 1.0)
                                           * window.getDesktopScaleFactor());
    return window.getLocalArea (&component, area.toFloat())
        .transformedBy (juce::AffineTransform::scale (scale))
        .getSmallestIntegerContainer();
}

/** What the X server shows of the area of a component (in its own coordinates), at the screen's physical
    pixels: what the window last painted there and nothing fresher. Invalid when the area is not wholly on the
    screen. */
inline juce::Image screenImage (juce::Component& component, juce::Rectangle<int> area)
{
    const auto physical = physicalAreaInWindow (component, area);
    const auto colours = xserver::pixels (nativeWindowOf (*component.getTopLevelComponent()), physical.getX(),
                                          physical.getY(), physical.getWidth(), physical.getHeight());
    if (colours.empty())
        return {};

    juce::Image image (juce::Image::RGB, physical.getWidth(), physical.getHeight(), false);
    for (int y = 0; y < physical.getHeight(); ++y)
        for (int x = 0; x < physical.getWidth(); ++x)
            image.setPixelAt (
                x, y,
                juce::Colour (0xff000000u | colours[static_cast<size_t> (y * physical.getWidth() + x)]));
    return image;
}

/** Dispatches messages until the X server shows everything a window on the desktop asked to repaint before
    the call. The framework paints what was asked in batches, each sent to the server before the next is
    painted: a mark laid on a corner of the window that is on the screen, and changed once the server shows
    it, is seen in its second colour only after the batch that held every earlier request has reached the
    screen. The mark goes again before returning (its removal is painted later). */
inline bool waitUntilTheScreenShowsWhatWasPainted (juce::Component& window)
{
    struct Mark : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    } mark;
    mark.setOpaque (true);
    mark.setInterceptsMouseClicks (false, false);
    mark.setWantsKeyboardFocus (false);

    // A corner that is on the screen even where the window reaches past its top left.
    const auto onScreen = window.getScreenBounds().getTopLeft();
    mark.setBounds (std::max (0, -onScreen.x), std::max (0, -onScreen.y), 2, 2);

    const auto shows = [&] (juce::Colour colour)
    {
        mark.colour = colour;
        mark.repaint();
        return dispatchUntil (
            [&]
            {
                const auto seen = screenImage (mark, mark.getLocalBounds());
                return seen.isValid() && seen.getPixelAt (0, 0).getARGB() == colour.getARGB();
            });
    };

    window.addAndMakeVisible (mark);
    const bool shown = shows (juce::Colour (0xffff00ff)) && shows (juce::Colour (0xff00ff00));
    window.removeChildComponent (&mark);
    return shown;
}

} // namespace brevaro::test
