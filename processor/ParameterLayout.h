#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace brevaro
{

/** The display-name prefix of each band: "Low", "Lo-Mid", "Hi-Mid", "High". */
inline constexpr std::array<const char*, 4> bandNamePrefixes { "Low", "Lo-Mid", "Hi-Mid", "High" };

/** A linear range in plain units on the 0.001 grid. */
juce::NormalisableRange<float> linearRange (float start, float end);

/** A range on the 0.001 grid skewed so that centre sits at normalised 0.5, the middle of a control's
    travel and of a host's automation lane. centre must lie strictly between start and end. */
juce::NormalisableRange<float> centredRange (float start, float end, float centre);

/** The 99 parameters in the processor's parameter order, ready for the parameter state.
    Allocates; called once, when the processor is built. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace brevaro
