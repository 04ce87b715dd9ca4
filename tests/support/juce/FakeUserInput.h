#pragma once

#include "support/juce/DesktopTestSupport.h"

#include <dlfcn.h>

#include <memory>

namespace brevaro::test
{

/** A user's mouse and keyboard on the X display, through the server's XTEST extension: the events reach every
    X client exactly as real ones do (the editor under test, or a plug-in's window inside a host), with the
    server's own pointer grabs and focus. Libraries are looked up at run time, so a machine without libXtst
    only skips the tests that need it (isAvailable()). Screen coordinates in physical pixels. */
class FakeUserInput
{
public:
    FakeUserInput()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        xtst = dlopen ("libXtst.so.6", RTLD_LAZY);
        if (x11 == nullptr || xtst == nullptr)
            return;

        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
        sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode> (dlsym (x11, "XKeysymToKeycode"));
        keycodeToKeysym = reinterpret_cast<KeycodeToKeysym> (dlsym (x11, "XKeycodeToKeysym"));
        motion = reinterpret_cast<FakeMotion> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<FakeButton> (dlsym (xtst, "XTestFakeButtonEvent"));
        key = reinterpret_cast<FakeKey> (dlsym (xtst, "XTestFakeKeyEvent"));

        if (openDisplay && closeDisplay && sync && keysymToKeycode && keycodeToKeysym && motion && button
            && key)
            display = openDisplay (nullptr);
    }

    ~FakeUserInput()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }

    FakeUserInput (const FakeUserInput&) = delete;
    FakeUserInput& operator= (const FakeUserInput&) = delete;

    bool isAvailable() const noexcept { return display != nullptr; }

    /** Whether each call lets the program in this process handle what it sent (dispatching its messages until
        they run out) before returning. When false, a call returns as soon as the server has taken the input
        and sent its events on, unhandled. */
    bool letProgramHandleIt = true;

    /** Moves the pointer and lets the program under test handle it. */
    void moveTo (juce::Point<int> screen)
    {
        motion (display, -1, screen.x, screen.y, 0);
        flush();
    }

    /** Presses (button 1 left, 3 right) where the pointer is. */
    void press (int buttonNumber = 1)
    {
        button (display, static_cast<unsigned> (buttonNumber), 1, 0);
        flush();
    }

    void release (int buttonNumber = 1)
    {
        button (display, static_cast<unsigned> (buttonNumber), 0, 0);
        flush();
    }

    /** Press and release sent together, as a user clicks: a program whose loop is busy would otherwise see
        the button held long enough to count as a drag. */
    void click (juce::Point<int> screen, int buttonNumber = 1)
    {
        moveTo (screen);
        button (display, static_cast<unsigned> (buttonNumber), 1, 0);
        button (display, static_cast<unsigned> (buttonNumber), 0, 0);
        flush();
    }

    /** A press at `from`, a drag in `steps` moves, a release at `to`. */
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 12)
    {
        moveTo (from);
        press();
        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * i / steps);
        release();
    }

    /** Presses and releases the key of an X keysym (0xff1b Escape, 0xff0d Return, 0xff54 Down), with the
        left Shift key held around it when `withShift` is set (Shift and Tab: the server's ISO_Left_Tab). */
    void typeKey (unsigned long keysym, bool withShift = false)
    {
        constexpr unsigned long shiftKeysym = 0xffe1;
        const unsigned shift = keysymToKeycode (display, shiftKeysym);
        const unsigned code = keysymToKeycode (display, keysym);
        if (withShift)
            key (display, shift, 1, 0);
        key (display, code, 1, 0);
        key (display, code, 0, 0);
        if (withShift)
            key (display, shift, 0, 0);
        flush();
    }

    /** Types a text of printable ASCII characters on the keyboard, key by key, with Shift held for those the
        keyboard map puts on a shifted key ("%", capitals). */
    void typeText (const juce::String& text)
    {
        for (const auto character : text)
        {
            jassert (character >= 0x20 && character < 0x7f);
            // The keysyms of printable ASCII characters are their codes.
            const auto keysym = static_cast<unsigned long> (character);
            const auto code = keysymToKeycode (display, keysym);
            typeKey (keysym, keycodeToKeysym (display, code, 0) != keysym);
        }
    }

    /** The same with the key of `heldKeysym` (0xffe1 left Shift) held down around it. */
    void typeKeyHolding (unsigned long heldKeysym, unsigned long keysym)
    {
        const unsigned held = keysymToKeycode (display, heldKeysym);
        const unsigned code = keysymToKeycode (display, keysym);
        key (display, held, 1, 0);
        key (display, code, 1, 0);
        key (display, code, 0, 0);
        key (display, held, 0, 0);
        flush();
    }

private:
    void flush()
    {
        sync (display, 0);
        if (letProgramHandleIt)
            pumpMessages();
    }

    using Display = void;
    using OpenDisplay = Display* (*)(const char*);
    using CloseDisplay = int (*) (Display*);
    using Sync = int (*) (Display*, int);
    using KeysymToKeycode = unsigned char (*) (Display*, unsigned long);
    using KeycodeToKeysym = unsigned long (*) (Display*, unsigned char, int);
    using FakeMotion = int (*) (Display*, int, int, int, unsigned long);
    using FakeButton = int (*) (Display*, unsigned, int, unsigned long);
    using FakeKey = int (*) (Display*, unsigned, int, unsigned long);

    void* x11 = nullptr;
    void* xtst = nullptr;
    Display* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Sync sync = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    KeycodeToKeysym keycodeToKeysym = nullptr;
    FakeMotion motion = nullptr;
    FakeButton button = nullptr;
    FakeKey key = nullptr;
};

/** Why a test driving the X server's pointer and keyboard cannot run here, or nullptr when it can. */
inline const char* whyNoFakeUserInput (const FakeUserInput& input)
{
    if (!hasDisplay())
        return "no X display (ctest runs this under xvfb-run)";
    if (!input.isAvailable())
        return "the X server's XTEST extension or libXtst is missing";
    return nullptr;
}

} // namespace brevaro::test
