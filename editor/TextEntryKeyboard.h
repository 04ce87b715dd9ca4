#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevaro
{

/** Called as a text entry inside `owner` closes: gives the keyboard back to `owner`, so that Tab and the
    owner's own keys go on from there, but only while the keyboard is still inside the owner's window and held
    by nobody or by the owner itself. An entry that closed because the user gave the keyboard to another
    program, or to another widget of the window, leaves it where the user put it. */
void keepKeyboardAfterTextEntry (juce::Component& owner);

} // namespace brevaro
