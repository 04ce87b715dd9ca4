#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevaro
{

/** Keeps the window system's events from waiting unseen while a window of the plug-in is open. On X11 the
    framework's loop reads its connection to the server only when the connection's socket has bytes to read,
    but every request that waits for the server's reply (where the keyboard is, where the pointer is, whether
    a paint has reached the screen, as the framework's timers ask) reads the events that came before the reply
    into Xlib's own queue, where no socket announces them. A key or a click taken in that way waited for the
    next event from the server, which in a window at rest may not come for seconds or at all. Each tick this
    lets the loop handle whatever such a request left in the queue. Message thread only; on other systems it
    does nothing. */
class QueuedWindowEvents : private juce::Timer
{
public:
    /** Starts looking; the loop is told of waiting events from the first tick on. */
    QueuedWindowEvents();

    ~QueuedWindowEvents() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedWindowEvents)
};

} // namespace brevaro
