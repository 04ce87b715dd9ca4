/*
 * Resolves each listed parameter by ID at construction, storing its atomic value pointer and plain
 * default for value() to read later.
 */
#include "processor/ParameterPointers.h"

namespace brevaro
{

ParameterPointers::ParameterPointers (const juce::AudioProcessorValueTreeState& state)
{
    for (int index = 0; index < numParameters; ++index)
    {
        const auto i = static_cast<std::size_t> (index);
        values[i] = state.getRawParameterValue (parameterId (index));

        if (const auto* parameter = state.getParameter (parameterId (index)))
            defaults[i] = defaultPlainValue (*parameter);
    }
}

float ParameterPointers::defaultPlainValue (const juce::RangedAudioParameter& parameter) noexcept
{
    // The limit comes first because convertFrom0to1 expects a normalised input.
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue()));
}

} // namespace brevaro
