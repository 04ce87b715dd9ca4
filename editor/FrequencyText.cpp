#include "editor/FrequencyText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace brevaro
{
namespace
{

/** The whole of [first, last) as one float, with the forms the C library's conversion accepts but read in
    the "C" locale: an optional sign, then a decimal number or a "0x" hexadecimal one. */
bool readWholeFloat (const char* first, const char* last, float& value)
{
    bool negative = false;

    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = *first == '-';
        ++first;
    }

    // A second sign is no number (from_chars would take a '-' here).
    if (first == last || *first == '+' || *first == '-')
        return false;

    auto format = std::chars_format::general;

    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
    {
        format = std::chars_format::hex;
        first += 2;

        if (*first == '+' || *first == '-')
            return false;
    }

    float parsed = 0.0f;
    const auto [end, error] = std::from_chars (first, last, parsed, format);

    if (error != std::errc() || end != last)
        return false;

    value = negative ? -parsed : parsed;
    return true;
}

} // namespace

bool parseFrequency (const juce::String& text, float& hz)
{
    // A frequency is what a hertz knob reads, but only above zero, and within what a float holds.
    double value = 0.0;
    if (!parseKnobValue (text, "Hz", value) || !(value > 0.0))
        return false;

    const auto product = static_cast<float> (value);
    if (!std::isfinite (product))
        return false;

    hz = product;
    return true;
}

bool parseKnobValue (const juce::String& text, const juce::String& unit, double& value)
{
    auto cleaned = text.trim().toLowerCase().removeCharacters (" \t");

    // A unit the knob can take comes off the end, giving the factor to the knob's own unit; any other is left
    // on and fails the number. Longer first, so that "ms" is not read as "s" nor "khz" as "hz".
    double factor = 1.0;
    const auto take = [&cleaned, &factor] (const char* suffix, double suffixFactor)
    {
        if (!cleaned.endsWith (suffix))
            return false;
        cleaned = cleaned.dropLastCharacters (static_cast<int> (std::strlen (suffix)));
        factor = suffixFactor;
        return true;
    };

    const auto knobUnit = unit.toLowerCase();
    if (knobUnit == "s")
        take ("ms", 0.001) || take ("s", 1.0);
    else if (knobUnit == "ms")
        take ("ms", 1.0) || take ("s", 1000.0);
    else if (knobUnit == "hz")
        take ("khz", 1000.0) || take ("hz", 1.0) || take ("k", 1000.0);
    else if (knobUnit == "x")
        take ("x", 1.0);

    const std::string utf8 = cleaned.toStdString();
    float number = 0.0f;

    if (utf8.empty() || !readWholeFloat (utf8.data(), utf8.data() + utf8.size(), number)
        || !std::isfinite (number))
        return false;

    const double result = static_cast<double> (number) * factor;
    if (!std::isfinite (result))
        return false;

    value = result;
    return true;
}

juce::String formatFrequency (float hz)
{
    const bool kilo = hz >= 1000.0f;
    return formatShortNumber (kilo ? hz / 1000.0f : hz) + (kilo ? " kHz" : " Hz");
}

juce::String formatShortNumber (float value)
{
    const float size = std::abs (value);
    const int decimals = size >= 100.0f ? 0 : (size >= 10.0f ? 1 : 2);

    char buffer[64] {};
    const auto [end, error]
        = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value, std::chars_format::fixed, decimals);
    juce::String text (buffer, static_cast<size_t> (error == std::errc() ? end - buffer : 0));

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A value a hair below zero rounds to a signed zero.
    return text == "-0" ? juce::String ("0") : text;
}

} // namespace brevaro
