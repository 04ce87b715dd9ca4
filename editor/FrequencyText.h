#pragma once

#include <juce_core/juce_core.h>

namespace brevaro
{

/** Reads a typed frequency such as "1.5k", " 2 kHz " or "250hz": blanks anywhere are ignored, an optional
    "khz", "k" or "hz" suffix in any letter case gives the unit, and the rest must be one positive, finite
    number (a sign, a decimal point, an exponent and the hexadecimal form are accepted). Stores the frequency
    in Hz and returns true; returns false and leaves `hz` alone otherwise. The decimal separator is always
    the point, whatever the process locale: hosts run in the user's locale. */
bool parseFrequency (const juce::String& text, float& hz);

/** Reads a value typed into a knob whose parameter is in `unit` ("s", "ms", "Hz", "x", or "" for a bare
    amount), as the dividers read frequencies: blanks anywhere are ignored, letter case too, and the rest must
   be one finite number (a sign, a decimal point, an exponent and the hexadecimal form are accepted),
   optionally followed by a unit the knob can take. That is its own unit, or one whose meaning is plain:
   milliseconds in a seconds knob and seconds in a milliseconds knob, kilohertz ("khz" or "k") in a hertz
   knob. Stores the value in the knob's unit and returns true; returns false and leaves `value` alone for
   anything else: no number, a unit of another kind ("%", hertz in a seconds knob, any unit in a bare knob),
   or a decimal comma, which the window never writes and which elsewhere separates thousands. The same in
   every locale. */
bool parseKnobValue (const juce::String& text, const juce::String& unit, double& value);

/** The short display text of a frequency: "250 Hz", "25.2 Hz", "1.59 kHz", "15.9 kHz". Three significant
    places at most, trailing zeros dropped, the same in every locale. */
juce::String formatFrequency (float hz);

/** A number as short as the frequency texts write it: "250", "25.2", "0.35", "-0.88", "2". No decimals from
    100 up, one from 10 up, two below; trailing zeros dropped; never "-0"; the same in every locale. */
juce::String formatShortNumber (float value);

} // namespace brevaro
