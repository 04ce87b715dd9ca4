#pragma once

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

} // namespace brevaro::test
