// A small X11 client for the standalone program's smoke test, so that it needs no desktop tools:
//   X11Window hold                     creates the window-manager atoms a desktop would have (a bare X server
//                                      lacks them, and programs look them up only once, when they start) and
//                                      stays connected until killed, since a server resets (forgetting them)
//                                      when its last client leaves
//   X11Window wait <title> <seconds>   waits until a viewable top-level window with that title exists
//   X11Window close <title>            asks that window to close, as a window manager's close button does
//                                      (a WM_DELETE_WINDOW client message)
// Exit status 0 on success, 1 when no such window appeared, 2 on bad arguments or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string textProperty (Display* display, Window window, const char* name)
{
    const Atom property = XInternAtom (display, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType, &type, &format,
                            &count, &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            text.assign (reinterpret_cast<const char*> (data), count);
        XFree (data);
    }
    return text;
}

// The EWMH title first, then the classic WM_NAME, whatever text encoding each is stored in.
std::string windowTitle (Display* display, Window window)
{
    auto title = textProperty (display, window, "_NET_WM_NAME");
    return title.empty() ? textProperty (display, window, "WM_NAME") : title;
}

bool isViewable (Display* display, Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable;
}

// Windows come and go while the tree is walked (a program creates and destroys helper windows as it starts):
// asking about one that has just gone is a BadWindow error, which Xlib's default handler turns into an exit.
// Such a window is simply not the one looked for.
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}

// Depth-first through the tree: JUCE's top-level window is a child of the root without a window manager.
Window findWindow (Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree (display, parent, &root, &parentOut, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        if (windowTitle (display, children[i]) == title && isViewable (display, children[i]))
            found = children[i];
        else
            found = findWindow (display, children[i], title);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || (std::strcmp (argv[1], "hold") != 0 && argc < 3))
    {
        std::fprintf (stderr, "usage: %s hold | wait <title> <seconds> | close <title>\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    const std::string title = argc > 2 ? argv[2] : "";

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow (display);
    XSetErrorHandler (ignoreError);

    int status = 2;
    if (command == "hold")
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
            XInternAtom (display, name, False);
        XSync (display, False);
        std::printf ("ready\n");
        std::fflush (stdout);
        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }
    else if (command == "wait" && argc >= 4)
    {
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::duration<double> (std::atof (argv[3]));
        status = 1;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (findWindow (display, root, title) != 0)
            {
                status = 0;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    }
    else if (command == "close")
    {
        status = 1;
        if (const Window window = findWindow (display, root, title))
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent (display, window, False, NoEventMask, &event);
            XFlush (display);
            status = 0;
        }
    }

    XCloseDisplay (display);
    return status;
}
