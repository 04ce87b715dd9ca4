#pragma once

#include <string>
#include <vector>

namespace brevaro::test
{

/** A connection of the test's own to the X server, to learn what the server has done and to hand the program
    under test an event that arrives after everything the server sent it before. Kept apart from the framework's
    headers, which the X headers' macros would clash with. */
namespace xserver
{
    /** Whether the server shows the window (mapped, with its parents): it has then sent the window's owner the
        map notification and the exposure of its area. False without a display. */
    bool isViewable (unsigned long window);

    /** Sends the window's owner a pointer motion to (x, y) in the window, as if the pointer had moved there,
        without moving the pointer. It reaches the program after every event the server sent it before. False
        without a display. */
    bool sendMotion (unsigned long window, int x, int y);

    /** The windows the server shows at (x, y) of the window, from the window itself down through each viewable
        child holding the point to the deepest; empty without a display. Windows other clients made inside ours
        (a plug-in's) count. */
    std::vector<unsigned long> windowsAt (unsigned long window, int x, int y);

    /** Whether the server gives the keyboard to the window or one inside it: from then on the keys typed reach
        that window's owner. */
    bool hasFocusIn (unsigned long window);

    /** Whether the server holds the window at this size. */
    bool hasSize (unsigned long window, int width, int height);

    /** A rectangle in the root window's pixels. */
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    /** Where the server shows the window on the screen (its top left in the root window's coordinates) and its
        size; empty without a display or window. */
    Area areaOnScreen (unsigned long window);

    /** The screen of the server's default root window; empty without a display. */
    Area screenArea();

    /** The colours the server shows in the area (x, y, width, height) of the window, row by row, as 0xRRGGBB:
        what is on the screen, whatever the window's owner last painted there. Empty without a display, or
        when the area is not wholly inside the window and on the screen. */
    std::vector<unsigned> pixels (unsigned long window, int x, int y, int width, int height);

    /** The first viewable window with this title (its _NET_WM_NAME, else WM_NAME) anywhere in the server's
        tree, so also inside a window manager's frame; 0 when there is none. */
    unsigned long findWindow (const std::string& title);

    /** Whether a window manager runs: it names its check window on the root, as the desktop standard asks. */
    bool windowManagerRuns();

    /** Gives the window the keyboard, as a window manager or a host does when the user picks it. */
    bool giveFocus (unsigned long window);
} // namespace xserver

} // namespace brevaro::test
