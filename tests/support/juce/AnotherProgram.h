#pragma once

namespace brevaro::test
{

/** Another program on the X display: a client with a connection of its own and one small window, which takes
    the keyboard as a window manager gives it to the window of another program the user clicks
    (XSetInputFocus). Kept apart from the framework's headers, which the X headers' macros would clash with;
    a machine without the X library or a display only finds it unavailable. */
class AnotherProgram
{
public:
    /** Connects to the display and makes its window (not yet shown) at (x, y) of the screen. */
    AnotherProgram (int x, int y, int width, int height);
    ~AnotherProgram();

    AnotherProgram (const AnotherProgram&) = delete;
    AnotherProgram& operator= (const AnotherProgram&) = delete;

    bool isAvailable() const noexcept { return window != 0; }

    /** Shows its window and gives it the keyboard; returns once the server has done both (false when it
        could not, or without a display). */
    bool takeKeyboard();

    /** Whether the server gives the keyboard to its window. */
    bool hasKeyboard() const;

    /** Its window. */
    unsigned long getWindow() const noexcept { return window; }

private:
    struct Functions;
    Functions* x = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
};

} // namespace brevaro::test
