#pragma once

#include "engine/EngineSettings.h"
#include "processor/ParameterPointers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace brevaro
{

/** The current plain values of the 99 parameters as the engine's settings: mute and solo folded into
    the band levels, plate sizes and air in engine units, choices as integers, crossovers spaced.
    A NaN or infinite value reads as its parameter's default. Looks every parameter up by ID; free of
    locks and allocation, but the pointer overload is cheaper on the audio thread. */
EngineSettings readParameters (const juce::AudioProcessorValueTreeState& state);

/** The three crossovers exactly as readParameters gives them to the engine (a NaN or infinite value read
    as its default, then spaced), for whatever must show or act on what the engine plays. */
std::array<float, 3> readCrossovers (const juce::AudioProcessorValueTreeState& state);

/** The three crossovers as readParameters reads them before it spaces them: a NaN or infinite value read
    as its default, the others as stored. */
std::array<float, 3> readUnspacedCrossovers (const juce::AudioProcessorValueTreeState& state);

/** The same record from values resolved in advance: one atomic load per parameter. For the audio
    thread; free of locks and allocation. */
EngineSettings readParameters (const ParameterPointers& parameters) noexcept;

} // namespace brevaro
