#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brevaro::test
{

/** The smallest audio processor that can host a parameter state: no buses, no sound, no editor, no
    state. Tests build one around a parameter layout to reach the parameter state and the processor's
    parameter list without the product's processor. Build it on the message thread (the parameter
    state starts a timer). */
class TestAudioProcessor : public juce::AudioProcessor
{
public:
    /** Hands the layout to a parameter state whose value tree has the given type. */
    explicit TestAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                 const juce::Identifier& stateType = "Test")
        : state (*this, nullptr, stateType, std::move (layout))
    {
    }

    /** The parameter state built from the layout. */
    juce::AudioProcessorValueTreeState state;

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestAudioProcessor)
};

} // namespace brevaro::test
