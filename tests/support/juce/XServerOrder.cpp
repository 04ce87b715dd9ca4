#include "support/juce/XServerOrder.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

namespace brevaro::test::xserver
{
namespace
{
    // Looked up at run time, as the framework does, so that the test programs link no X library.
    struct Connection
    {
        Connection()
        {
            library = dlopen ("libX11.so.6", RTLD_LAZY);
            if (library == nullptr)
                return;

            auto* open = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (library, "XOpenDisplay"));
            getAttributes = reinterpret_cast<decltype (&XGetWindowAttributes)> (dlsym (library, "XGetWindowAttributes"));
            sendEvent = reinterpret_cast<decltype (&XSendEvent)> (dlsym (library, "XSendEvent"));
            sync = reinterpret_cast<decltype (&XSync)> (dlsym (library, "XSync"));

            if (open != nullptr && getAttributes != nullptr && sendEvent != nullptr && sync != nullptr)
                display = open (nullptr);
        }

        // Left open for the rest of the run: the framework keeps the library loaded, and closing a display
        // from a static destructor races the framework's own shutdown.
        void* library = nullptr;
        Display* display = nullptr;
        decltype (&XGetWindowAttributes) getAttributes = nullptr;
        decltype (&XSendEvent) sendEvent = nullptr;
        decltype (&XSync) sync = nullptr;
    };

    Connection& connection()
    {
        static Connection instance;
        return instance;
    }
} // namespace

bool isViewable (unsigned long window)
{
    auto& x = connection();
    if (x.display == nullptr)
        return false;

    XWindowAttributes attributes {};
    return x.getAttributes (x.display, static_cast<Window> (window), &attributes) != 0
        && attributes.map_state == IsViewable;
}

bool sendMotion (unsigned long window, int x, int y)
{
    auto& c = connection();
    if (c.display == nullptr)
        return false;

    XEvent event {};
    event.xmotion.type = MotionNotify;
    event.xmotion.display = c.display;
    event.xmotion.window = static_cast<Window> (window);
    event.xmotion.root = DefaultRootWindow (c.display);
    event.xmotion.x = x;
    event.xmotion.y = y;
    event.xmotion.x_root = x;
    event.xmotion.y_root = y;
    event.xmotion.same_screen = True;

    // An empty event mask sends the event to the client that made the window.
    const bool sent = c.sendEvent (c.display, static_cast<Window> (window), False, NoEventMask, &event) != 0;
    c.sync (c.display, False);
    return sent;
}

} // namespace brevaro::test::xserver
