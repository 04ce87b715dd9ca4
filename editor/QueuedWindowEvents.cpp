// The framework declares its X11 connection and the X library's entry points only where this is set before
// its headers, as its own modules do.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/QueuedWindowEvents.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace brevaro
{

namespace
{
// About a frame of the screen, so that a key or click taken into the queue acts before a user could tell,
// and seldom enough that a window at rest pays next to nothing for it.
constexpr int tickMs = 20;
} // namespace

QueuedWindowEvents::QueuedWindowEvents()
{
#if JUCE_LINUX || JUCE_BSD
    startTimer (tickMs);
#endif
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
}

void QueuedWindowEvents::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    bool waiting = false;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what Xlib has already read in: whatever still sits in the socket wakes the loop by itself. This
        // neither writes to nor reads from the connection, so an open window at rest pays next to nothing for
        // it.
        waiting = x.xEventsQueued (display, QueuedAlready) > 0;
    }

    // The framework's own handler for the connection: it handles every event that waits, in order.
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));
#endif
}

} // namespace brevaro
