#pragma once

#include "processor/BrevaroProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace brevaro::test
{

/** The main-bus and sidechain channel sets of one layout under test. */
struct LayoutCase
{
    juce::AudioChannelSet input;
    juce::AudioChannelSet output;
    juce::AudioChannelSet sidechain; ///< disabled() for no sidechain
};

inline juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.inputBuses.add (c.sidechain);
    layout.outputBuses.add (c.output);
    return layout;
}

/** Short text for a channel set in test names and messages. */
inline juce::String describe (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "off";
    if (set == juce::AudioChannelSet::mono())
        return "mono";
    if (set == juce::AudioChannelSet::stereo())
        return "stereo";
    return set.getDescription();
}

/** Sets a parameter to a plain value the way a host does; an unknown ID fails the test. */
inline void setParameter (BrevaroProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "no parameter " << id;
        return;
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** A parameter's plain value as the engine reads it; NaN, and a failure of the test, for an unknown ID. */
inline float plainValue (BrevaroProcessor& processor, juce::StringRef id)
{
    auto* value = processor.apvts.getRawParameterValue (id);
    if (value == nullptr)
    {
        ADD_FAILURE() << "no parameter " << juce::String (id);
        return std::nanf ("");
    }
    return value->load();
}

/** The state the processor saves for a host. */
inline juce::MemoryBlock saveState (BrevaroProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A processor with the given layout, prepared at a sample rate. */
inline std::unique_ptr<BrevaroProcessor>
makePreparedProcessor (const LayoutCase& layout, double sampleRate = 48000.0, int blockSize = 512)
{
    auto processor = std::make_unique<BrevaroProcessor>();
    if (!processor->setBusesLayout (makeLayout (layout)))
        return nullptr;
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Channels the processor expects in its process buffer for its present layout. */
inline int bufferChannels (const BrevaroProcessor& processor)
{
    return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
}

/** Fills a channel with a deterministic noise of the given peak. */
inline void fillNoise (float* samples, int numSamples, float amplitude, juce::uint32 seed)
{
    juce::Random random ((juce::int64)seed);
    for (int i = 0; i < numSamples; ++i)
        samples[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
}

/** Two channels of deterministic noise of the given peak: seed for the left one, seed + 1 for the right. */
inline juce::AudioBuffer<float> stereoNoise (int numSamples, float amplitude, juce::uint32 seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    fillNoise (buffer.getWritePointer (0), numSamples, amplitude, seed);
    fillNoise (buffer.getWritePointer (1), numSamples, amplitude, seed + 1);
    return buffer;
}

/** True when every sample of the buffer is finite. */
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

inline const LayoutCase monoToMono { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(),
                                     juce::AudioChannelSet::disabled() };
inline const LayoutCase stereoToStereo { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(),
                                         juce::AudioChannelSet::disabled() };
inline const LayoutCase monoToStereo { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(),
                                       juce::AudioChannelSet::disabled() };

} // namespace brevaro::test
