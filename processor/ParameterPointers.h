#pragma once

#include "processor/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace brevaro
{

/** The parameter state's per-parameter atomic values, resolved once by ID, so that the audio thread
    reads each parameter without looking it up: one atomic load per parameter and block.
    Build it where the parameter state is built (it must not outlive that state); reading is free of
    locks and allocation. */
class ParameterPointers
{
public:
    /** Resolves every parameter of the list in the state; a parameter the state lacks reads as 0. */
    explicit ParameterPointers (const juce::AudioProcessorValueTreeState& state);

    /** The plain value of the parameter at a list index, or its default when the value is NaN or
        infinite. */
    float value (int index) const noexcept
    {
        const auto i = static_cast<std::size_t> (index);
        if (values[i] == nullptr)
            return 0.0f;

        const float v = values[i]->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : defaults[i];
    }

    /** A parameter's default in plain units: its default normalised value, limited to 0..1, through its
        range and snapped to the range's interval. */
    static float defaultPlainValue (const juce::RangedAudioParameter& parameter) noexcept;

private:
    std::array<const std::atomic<float>*, numParameters> values {};
    std::array<float, numParameters> defaults {};
};

} // namespace brevaro
