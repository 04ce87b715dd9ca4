/*
 * Opens a connection of its own to the X display, creates one window on it and moves the keyboard
 * focus there on request. The constructor stops at the first step that fails, leaving `display`
 * null or `window` 0, and the other methods check these before they call X. All library calls go
 * through the table behind `x`, so the table has to outlive the connection.
 */
#include "support/juce/AnotherProgram.h"

#include "support/plain/WaitUntil.h"

#include <X11/Xlib.h>

#include <dlfcn.h>

namespace brevaro::test
{

// Looked up at run time, as the framework does, so that the test programs link no X library.
struct AnotherProgram::Functions
{
    Functions()
    {
        library = dlopen ("libX11.so.6", RTLD_LAZY);
        if (library == nullptr)
            return;

        // decltype takes only the type from the X header and does not refer to the function
        // itself, so nothing has to be linked. dlsym gives null for a name it cannot find.
        open = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (library, "XOpenDisplay"));
        close = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (library, "XCloseDisplay"));
        createWindow
            = reinterpret_cast<decltype (&XCreateSimpleWindow)> (dlsym (library, "XCreateSimpleWindow"));
        destroyWindow = reinterpret_cast<decltype (&XDestroyWindow)> (dlsym (library, "XDestroyWindow"));
        mapWindow = reinterpret_cast<decltype (&XMapRaised)> (dlsym (library, "XMapRaised"));
        getAttributes
            = reinterpret_cast<decltype (&XGetWindowAttributes)> (dlsym (library, "XGetWindowAttributes"));
        setFocus = reinterpret_cast<decltype (&XSetInputFocus)> (dlsym (library, "XSetInputFocus"));
        getFocus = reinterpret_cast<decltype (&XGetInputFocus)> (dlsym (library, "XGetInputFocus"));
        sync = reinterpret_cast<decltype (&XSync)> (dlsym (library, "XSync"));
    }

    // Unloading may leave the function pointers dangling, so no X call may follow.
    ~Functions()
    {
        if (library != nullptr)
            dlclose (library);
    }

    // All or nothing: once this is true, the methods call any entry without testing it.
    bool complete() const
    {
        return open != nullptr && close != nullptr && createWindow != nullptr && destroyWindow != nullptr
            && mapWindow != nullptr && getAttributes != nullptr && setFocus != nullptr && getFocus != nullptr
            && sync != nullptr;
    }

    void* library = nullptr;
    decltype (&XOpenDisplay) open = nullptr;
    decltype (&XCloseDisplay) close = nullptr;
    decltype (&XCreateSimpleWindow) createWindow = nullptr;
    decltype (&XDestroyWindow) destroyWindow = nullptr;
    decltype (&XMapRaised) mapWindow = nullptr;
    decltype (&XGetWindowAttributes) getAttributes = nullptr;
    decltype (&XSetInputFocus) setFocus = nullptr;
    decltype (&XGetInputFocus) getFocus = nullptr;
    decltype (&XSync) sync = nullptr;
};

// The position is named left and top here, as a parameter called x would hide the member `x`.
AnotherProgram::AnotherProgram (int left, int top, int width, int height)
    : x (new Functions())
{
    if (!x->complete())
        return;

    // A null name selects the display given by the DISPLAY environment variable.
    auto* connection = x->open (nullptr);
    if (connection == nullptr)
        return;

    display = connection;
    // These are macros that read the connection's own data, so they need no entry in the table.
    const auto root = DefaultRootWindow (connection);
    const auto screen = DefaultScreen (connection);
    window = x->createWindow (connection, root, left, top, static_cast<unsigned> (width),
                              static_cast<unsigned> (height), 0, BlackPixel (connection, screen),
                              WhitePixel (connection, screen));
    // Requests are buffered; this sends them and waits until the server has handled them.
    x->sync (connection, False);
}

AnotherProgram::~AnotherProgram()
{
    if (auto* connection = static_cast<Display*> (display))
    {
        if (window != 0)
            x->destroyWindow (connection, static_cast<Window> (window));
        x->close (connection);
    }

    // Comes last, because closing the connection above still runs code from the library.
    delete x;
}

bool AnotherProgram::takeKeyboard()
{
    auto* connection = static_cast<Display*> (display);
    if (connection == nullptr || window == 0)
        return false;

    // A window takes the keyboard only once it is shown; a window manager may take its time to show it.
    x->mapWindow (connection, static_cast<Window> (window));
    x->sync (connection, False);
    // Setting the focus to a window that is not viewable is an X error, and the default error
    // handler ends the process. So the focus is requested only after the server reports the window
    // as viewable.
    const bool shown = waitUntil (
        [&]
        {
            XWindowAttributes attributes {};
            return x->getAttributes (connection, static_cast<Window> (window), &attributes) != 0
                && attributes.map_state == IsViewable;
        });
    if (!shown)
        return false;

    x->setFocus (connection, static_cast<Window> (window), RevertToParent, CurrentTime);
    x->sync (connection, False);
    // Asks the server instead of assuming success, since the focus may have gone elsewhere.
    return hasKeyboard();
}

bool AnotherProgram::hasKeyboard() const
{
    auto* connection = static_cast<Display*> (display);
    if (connection == nullptr || window == 0)
        return false;

    // The answer may also be None or PointerRoot instead of a window; neither equals this window.
    Window focus = None;
    int revertTo = 0;
    x->getFocus (connection, &focus, &revertTo);
    return focus == static_cast<Window> (window);
}

} // namespace brevaro::test
