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
// Short beside a key stroke, so that a key or click taken into the queue acts before a user could tell.
constexpr int tickMs = 10;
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
        // Reads what the socket holds without blocking: the loop handles those too when it is called.
        waiting = x.xPending (display) > 0;
    }

    // The framework's own handler for the connection: it handles every event that waits, in order.
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));
#endif
}

} // namespace brevaro
