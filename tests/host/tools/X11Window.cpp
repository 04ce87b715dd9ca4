// A small X11 client for the standalone program's smoke test, so that it needs no desktop tools:
//   X11Window hold                     creates the window-manager atoms a desktop would have (a bare X server
//                                      lacks them, and programs look them up only once, when they start) and
//                                      stays connected until killed, since a server resets (forgetting them)
//                                      when its last client leaves
//   X11Window wait <title> <seconds>   waits until a viewable top-level window with that title exists
//   X11Window close <title>            asks that window to close, as a window manager's close button does
//                                      (a WM_DELETE_WINDOW client message)
//   X11Window session <title>          plays a short user session on that window through the server's XTEST
//                                      extension (a right-click menu dismissed with Escape, two drags), then
//                                      asks it to close while a third drag still holds the button down
// Exit status 0 on success, 1 when no such window appeared, 2 on bad arguments or no display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>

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
void askToClose (Display* display, Window window)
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
}

// The XTEST calls, looked up at run time so that the tool links only Xlib.
struct FakeInput
{
    using Motion = int (*) (Display*, int, int, int, unsigned long);
    using Button = int (*) (Display*, unsigned, Bool, unsigned long);
    using Key = int (*) (Display*, unsigned, Bool, unsigned long);

    explicit FakeInput (Display* d)
        : display (d)
        , library (dlopen ("libXtst.so.6", RTLD_LAZY))
    {
        if (library != nullptr)
        {
            motion = reinterpret_cast<Motion> (dlsym (library, "XTestFakeMotionEvent"));
            button = reinterpret_cast<Button> (dlsym (library, "XTestFakeButtonEvent"));
            key = reinterpret_cast<Key> (dlsym (library, "XTestFakeKeyEvent"));
        }
    }

    bool available() const { return motion != nullptr && button != nullptr && key != nullptr; }

    void pause (int milliseconds)
    {
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
    }

    void moveTo (int x, int y)
    {
        motion (display, -1, x, y, CurrentTime);
        pause (30);
    }

    void press (unsigned number)
    {
        button (display, number, True, CurrentTime);
        pause (30);
    }

    void release (unsigned number)
    {
        button (display, number, False, CurrentTime);
        pause (30);
    }

    void drag (int x, int y, int dx, int dy)
    {
        moveTo (x, y);
        press (1);
        for (int i = 1; i <= 10; ++i)
            moveTo (x + dx * i / 10, y + dy * i / 10);
        release (1);
    }

    void typeKey (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        key (display, code, True, CurrentTime);
        key (display, code, False, CurrentTime);
        pause (100);
    }

    Display* display;
    void* library;
    Motion motion = nullptr;
    Button button = nullptr;
    Key key = nullptr;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || (std::strcmp (argv[1], "hold") != 0 && argc < 3))
    {
        std::fprintf (stderr, "usage: %s hold | wait <title> <seconds> | close <title> | session <title>\n",
                      argv[0]);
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
            askToClose (display, window);
            status = 0;
        }
    }

    else if (command == "session")
    {
        status = 1;
        FakeInput input (display);
        const Window window = findWindow (display, root, title);
        XWindowAttributes attributes {};
        int x = 0, y = 0;
        Window child = 0;
        if (!input.available())
        {
            std::fprintf (stderr, "no XTEST client library\n");
            status = 2;
        }
        else if (window != 0 && XGetWindowAttributes (display, window, &attributes)
                 && XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child))
        {
            // Points as fractions of the window, so that they land on the window's content whatever its
            // frame.
            const auto at = [&] (double fx, double fy, int& px, int& py)
            {
                px = x + static_cast<int> (fx * attributes.width);
                py = y + static_cast<int> (fy * attributes.height);
            };
            int px = 0, py = 0;
            at (0.5, 0.6, px, py);
            input.moveTo (px, py);
            input.press (3);
            input.release (3);
            input.pause (500);
            input.typeKey (XK_Escape);
            at (0.3, 0.45, px, py);
            input.drag (px, py, 60, 40);
            at (0.1, 0.72, px, py);
            input.drag (px, py, 0, -50);

            at (0.7, 0.72, px, py);
            input.moveTo (px, py);
            input.press (1);
            for (int i = 1; i <= 3; ++i)
                input.moveTo (px, py - 12 * i);
            askToClose (display, window);
            input.pause (1000);
            input.moveTo (px, py - 80);
            input.release (1);
            XSync (display, False);
            status = 0;
        }
    }

    XCloseDisplay (display);
    return status;
}
