#pragma once

#include <juce_core/juce_core.h>

namespace brevaro
{

/** Hands a web or mail address to the desktop's handler program ("xdg-open"), which it starts directly
    with the address as its one argument: no shell ever reads the address, so nothing in it can run as a
    command. Only "https://" and "mailto:" addresses without blanks or control characters are opened, and the
    handler is detached, so the call returns at once; it inherits none of the caller's descriptors but the
   three standard ones, which lead to /dev/null. Returns whether the handler program started. */
bool openAddress (const juce::String& address);

/** Whether openAddress would hand this address on. */
bool isOpenableAddress (const juce::String& address);

} // namespace brevaro
