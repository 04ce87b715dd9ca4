/*
 * Queries the X server directly for window state, geometry, focus and screen pixels, and sends it
 * motion events and focus requests. Each public function fetches the one shared connection, opened
 * on first use, and gives its empty answer when the display is null. Window ids travel as plain
 * unsigned long, so callers need no X headers. The searches through other clients' windows rest on
 * readProperty and findIn and run under an IgnoredErrors, which must exist before their first
 * request.
 */
#include "support/juce/XServerOrder.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

namespace brevaro::test::xserver
{
namespace
{
    // Looked up at run time, as the framework does, so that the test programs link no X library.
    struct Connection
    {
        // Leaves display null unless the library, every function and the server are all available,
        // so a non-null display is the one check callers need before using any of the pointers
        // below.
        Connection()
        {
            library = dlopen ("libX11.so.6", RTLD_LAZY);
            if (library == nullptr)
                return;

            // decltype takes only the function's type from the header and never refers to the
            // symbol itself, which is what keeps the linker out of it.
            auto* open = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (library, "XOpenDisplay"));
            getAttributes = reinterpret_cast<decltype (&XGetWindowAttributes)> (dlsym (library, "XGetWindowAttributes"));
            sendEvent = reinterpret_cast<decltype (&XSendEvent)> (dlsym (library, "XSendEvent"));
            sync = reinterpret_cast<decltype (&XSync)> (dlsym (library, "XSync"));
            translate = reinterpret_cast<decltype (&XTranslateCoordinates)> (dlsym (library, "XTranslateCoordinates"));
            getFocus = reinterpret_cast<decltype (&XGetInputFocus)> (dlsym (library, "XGetInputFocus"));
            queryTree = reinterpret_cast<decltype (&XQueryTree)> (dlsym (library, "XQueryTree"));
            release = reinterpret_cast<decltype (&XFree)> (dlsym (library, "XFree"));
            internAtom = reinterpret_cast<decltype (&XInternAtom)> (dlsym (library, "XInternAtom"));
            getProperty
                = reinterpret_cast<decltype (&XGetWindowProperty)> (dlsym (library, "XGetWindowProperty"));
            getImage = reinterpret_cast<decltype (&XGetImage)> (dlsym (library, "XGetImage"));
            setFocus = reinterpret_cast<decltype (&XSetInputFocus)> (dlsym (library, "XSetInputFocus"));
            setErrorHandler
                = reinterpret_cast<decltype (&XSetErrorHandler)> (dlsym (library, "XSetErrorHandler"));

            // The display is opened last, after every pointer is known to be there. The null name
            // makes Xlib take the server from the DISPLAY environment variable.
            if (open != nullptr && getAttributes != nullptr && sendEvent != nullptr && sync != nullptr
                && translate != nullptr && getFocus != nullptr && queryTree != nullptr && release != nullptr
                && internAtom != nullptr && getProperty != nullptr && getImage != nullptr
                && setFocus != nullptr && setErrorHandler != nullptr)
                display = open (nullptr);
        }

        // Left open for the rest of the run: the framework keeps the library loaded, and closing a display
        // from a static destructor races the framework's own shutdown.
        void* library = nullptr;
        Display* display = nullptr;
        decltype (&XGetWindowAttributes) getAttributes = nullptr;
        decltype (&XSendEvent) sendEvent = nullptr;
        decltype (&XSync) sync = nullptr;
        decltype (&XTranslateCoordinates) translate = nullptr;
        decltype (&XGetInputFocus) getFocus = nullptr;
        decltype (&XQueryTree) queryTree = nullptr;
        decltype (&XFree) release = nullptr;
        decltype (&XInternAtom) internAtom = nullptr;
        decltype (&XGetWindowProperty) getProperty = nullptr;
        decltype (&XGetImage) getImage = nullptr;
        decltype (&XSetInputFocus) setFocus = nullptr;
        decltype (&XSetErrorHandler) setErrorHandler = nullptr;
    };

    // Opened by the first caller and kept from then on. A failed attempt is kept as well: later
    // calls see the same null display and do not try again, so DISPLAY must be set before the
    // first call.
    Connection& connection()
    {
        static Connection instance;
        return instance;
    }

    // A window's property: a text (format 8) as it stands, else its first item; empty when it has none.
    struct Property
    {
        std::string text;
        // Stays 0 for a text property, an empty one or a failed read; callers take 0 as "no
        // window".
        unsigned long item = 0;
    };

    // Accepts whatever type the property has and lets its format decide which member is filled. A
    // property that is missing, or whose window has gone, leaves both members at their defaults.
    Property readProperty (Connection& c, Window window, const char* name)
    {
        Property property;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut
        // there. The first False creates the atom if the server lacks it; the second keeps the
        // property on the window.
        if (c.getProperty (c.display, window, c.internAtom (c.display, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &remaining, &data)
                == Success
            && data != nullptr)
        {
            // Xlib hands format 32 items back as an array of longs, even where a long has 64 bits,
            // so the item is read as unsigned long and not as a 32-bit integer.
            if (format == 8)
                property.text.assign (reinterpret_cast<const char*> (data), count);
            else if (format == 32 && count > 0)
                property.item = reinterpret_cast<const unsigned long*> (data)[0];
            // The buffer belongs to Xlib and is released even when neither format matched.
            c.release (data);
        }
        return property;
    }

    // Windows of other clients come and go while the test looks at them (a program makes and drops helper
    // windows as it starts): asking about one that has just gone is an error, which Xlib's default handler
    // turns into the end of the test program. Such a window is simply not there.
    struct IgnoredErrors
    {
        // Xlib has one error handler for the whole process, so errors on the framework's
        // connection are swallowed too while this lives. Keep its scope short.
        explicit IgnoredErrors (Connection& connection)
            : c (connection)
            , previous (c.setErrorHandler ([] (Display*, XErrorEvent*) { return 0; }))
        {
        }

        // Errors arrive later than the requests that caused them. The sync waits until the server
        // has answered everything sent so far, so that late errors still meet the silent handler
        // and not the restored one.
        ~IgnoredErrors()
        {
            c.sync (c.display, False);
            c.setErrorHandler (previous);
        }

        IgnoredErrors (const IgnoredErrors&) = delete;
        IgnoredErrors& operator= (const IgnoredErrors&) = delete;

        // Must be declared before previous, whose initialiser already calls through it.
        Connection& c;
        XErrorHandler previous;
    };

    // Depth first through the children of parent, which is not compared itself. A window with the
    // right title that is not viewable is no match, but its children are still searched.
    Window findIn (Connection& c, Window parent, const std::string& title)
    {
        Window root = None, parentOut = None;
        Window* children = nullptr;
        unsigned count = 0;
        // A zero status means the window could not be queried, for instance because it has just
        // gone; its branch then holds no match.
        if (c.queryTree (c.display, parent, &root, &parentOut, &children, &count) == 0)
            return None;

        Window found = None;
        for (unsigned i = 0; i < count && found == None; ++i)
        {
            auto name = readProperty (c, children[i], "_NET_WM_NAME").text;
            if (name.empty())
                name = readProperty (c, children[i], "WM_NAME").text;
            // The attributes cost a round trip to the server, so they are asked for only once the
            // title matches.
            XWindowAttributes attributes {};
            if (name == title && c.getAttributes (c.display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable)
                found = children[i];
            else
                found = findIn (c, children[i], title);
        }
        if (children != nullptr)
            c.release (children);
        return found;
    }
} // namespace

// A window that is mapped itself but has an unmapped ancestor is reported by X as IsUnviewable and
// gives false here.
bool isViewable (unsigned long window)
{
    auto& x = connection();
    if (x.display == nullptr)
        return false;

    XWindowAttributes attributes {};
    return x.getAttributes (x.display, static_cast<Window> (window), &attributes) != 0
        && attributes.map_state == IsViewable;
}

// True means that Xlib could encode and send the event, not that the owner has handled it.
bool sendMotion (unsigned long window, int x, int y)
{
    auto& c = connection();
    if (c.display == nullptr)
        return false;

    // Zeroing the event leaves its modifier and button state empty, so the motion reads as a plain
    // move and not as a drag.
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
    // Flushes the request and waits for the server to process it, so the event is on its way to
    // the owner before this returns.
    c.sync (c.display, False);
    return sent;
}

// The chain starts with the window itself without testing that the point lies in it.
std::vector<unsigned long> windowsAt (unsigned long window, int x, int y)
{
    auto& c = connection();
    if (c.display == nullptr)
        return {};

    // Each step finds the viewable child holding the point, in the coordinates of the window above it.
    std::vector<unsigned long> chain { window };
    for (auto current = static_cast<Window> (window);;)
    {
        Window child = None, below = None;
        int childX = 0, childY = 0;
        // The first call, from the window to itself, only finds the child under the point; the
        // second converts the point into that child. With a borderless child at (10, 20), the
        // point (15, 30) becomes (5, 10) for the next step. No child, or a failed call, ends the
        // descent with the chain so far.
        if (c.translate (c.display, current, current, x, y, &childX, &childY, &child) == 0 || child == None
            || c.translate (c.display, current, child, x, y, &childX, &childY, &below) == 0)
            return chain;
        current = child;
        chain.push_back (current);
        x = childX;
        y = childY;
    }
}

// Starts at the focused window and climbs from parent to parent until it meets the given window.
// The root's parent is None, so a focus elsewhere ends the loop with false.
bool hasFocusIn (unsigned long window)
{
    auto& c = connection();
    if (c.display == nullptr)
        return false;

    Window focus = None;
    int revertTo = 0;
    c.getFocus (c.display, &focus, &revertTo);

    // None and PointerRoot are not windows: the walk up from them ends at once.
    for (auto current = focus; current != None && current != PointerRoot;)
    {
        if (current == static_cast<Window> (window))
            return true;

        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (c.queryTree (c.display, current, &root, &parent, &children, &count) == 0)
            return false;
        // XQueryTree allocates the list of children even though only the parent is wanted here.
        if (children != nullptr)
            c.release (children);
        current = parent;
    }

    return false;
}

// X reports width and height without the window's border.
bool hasSize (unsigned long window, int width, int height)
{
    auto& x = connection();
    if (x.display == nullptr)
        return false;

    XWindowAttributes attributes {};
    return x.getAttributes (x.display, static_cast<Window> (window), &attributes) != 0 && attributes.width == width
        && attributes.height == height;
}

Area areaOnScreen (unsigned long window)
{
    auto& c = connection();
    XWindowAttributes attributes {};
    if (c.display == nullptr || c.getAttributes (c.display, static_cast<Window> (window), &attributes) == 0)
        return {};

    Window child = None;
    int x = 0, y = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame. Translating the window's own origin to the root gives the place on the screen
    // whatever lies between.
    if (c.translate (c.display, static_cast<Window> (window), attributes.root, 0, 0, &x, &y, &child) == 0)
        return {};

    return { x, y, attributes.width, attributes.height };
}

// Asks the server for the root window's present size; the root's origin is the origin of the
// coordinates, hence the zeros.
Area screenArea()
{
    auto& c = connection();
    XWindowAttributes attributes {};
    if (c.display == nullptr || c.getAttributes (c.display, DefaultRootWindow (c.display), &attributes) == 0)
        return {};

    return { 0, 0, attributes.width, attributes.height };
}

std::vector<unsigned> pixels (unsigned long window, int x, int y, int width, int height)
{
    auto& c = connection();
    if (c.display == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return {};

    // The server refuses (and Xlib's default handler would end the program) an area outside the window or off
    // the screen.
    XWindowAttributes attributes {};
    Window child = None;
    int rootX = 0, rootY = 0;
    // The attributes must come first, as the later conditions use their size, root and screen. In
    // a window 100 pixels wide, x = 90 with width 10 passes and width 11 does not.
    if (c.getAttributes (c.display, static_cast<Window> (window), &attributes) == 0
        || attributes.map_state != IsViewable || x + width > attributes.width
        || y + height > attributes.height
        || c.translate (c.display, static_cast<Window> (window), attributes.root, x, y, &rootX, &rootY,
                        &child)
            == 0
        || rootX < 0 || rootY < 0 || rootX + width > WidthOfScreen (attributes.screen)
        || rootY + height > HeightOfScreen (attributes.screen))
        return {};

    auto* image = c.getImage (c.display, static_cast<Window> (window), x, y, static_cast<unsigned> (width),
                              static_cast<unsigned> (height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    // Shifts a colour's bits down and scales them to 0..255 with rounding. With the 5-bit mask
    // 0xF800 a value of 16 becomes (16 * 255 + 15) / 31 = 132; an 8-bit channel comes out
    // unchanged.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        // Without this, an empty mask would keep the shift loop from ending and leave a zero
        // divisor.
        if (mask == 0)
            return 0ul;
        int shift = 0;
        while (((mask >> shift) & 1ul) == 0)
            ++shift;
        const auto value = (pixel & mask) >> shift, largest = mask >> shift;
        return (value * 255ul + largest / 2) / largest;
    };

    std::vector<unsigned> result;
    result.reserve (static_cast<size_t> (width * height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            // The image carries its own access functions, so reading and destroying it needs no
            // further lookup in the library.
            const auto pixel = image->f.get_pixel (image, column, row);
            result.push_back (static_cast<unsigned> ((channel (pixel, image->red_mask) << 16)
                                                     | (channel (pixel, image->green_mask) << 8)
                                                     | channel (pixel, image->blue_mask)));
        }
    // Frees the pixel data together with the image structure.
    image->f.destroy_image (image);
    return result;
}

unsigned long findWindow (const std::string& title)
{
    auto& c = connection();
    if (c.display == nullptr)
        return 0;

    // In place before the tree walk starts, and removed only after the result has been worked out.
    const IgnoredErrors ignored (c);
    return findIn (c, DefaultRootWindow (c.display), title);
}

bool windowManagerRuns()
{
    auto& c = connection();
    if (c.display == nullptr)
        return false;

    // The check window names itself too, so that the root's property left behind by a manager that has ended
    // does not count.
    const IgnoredErrors ignored (c);
    const auto check = readProperty (c, DefaultRootWindow (c.display), "_NET_SUPPORTING_WM_CHECK").item;
    // If the named window has gone, its read fails quietly and gives item 0, which cannot equal
    // the non-zero check.
    return check != 0
        && readProperty (c, static_cast<Window> (check), "_NET_SUPPORTING_WM_CHECK").item == check;
}

// True says only that the request was made. X refuses the focus to a window that is not viewable,
// and that error is swallowed; hasFocusIn tells whether the focus arrived.
bool giveFocus (unsigned long window)
{
    auto& c = connection();
    if (c.display == nullptr)
        return false;

    const IgnoredErrors ignored (c);
    // This request has no reply, so a refusal shows up only at the sync in the destructor of
    // ignored, which also means the server has dealt with it when the caller continues.
    c.setFocus (c.display, static_cast<Window> (window), RevertToParent, CurrentTime);
    return true;
}

} // namespace brevaro::test::xserver
