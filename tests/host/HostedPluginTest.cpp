// The built Brevaro.vst3, loaded through JUCE's own VST3 hosting as a host application loads it: what the
// module declares, its parameters and buses, and its sound through the VST3 interfaces.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// These three short names keep the layout tables below readable. A disabled set has no channels,
// so a bus that carries it adds nothing to the channel totals.
juce::AudioChannelSet off()
{
    return juce::AudioChannelSet::disabled();
}
juce::AudioChannelSet mono()
{
    return juce::AudioChannelSet::mono();
}
juce::AudioChannelSet stereo()
{
    return juce::AudioChannelSet::stereo();
}

// Gives the trace messages a short name for each layout. Sets outside the three the tables mostly
// use, such as 5.1, fall through to JUCE's own description.
juce::String describe (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "off";
    if (set == mono())
        return "mono";
    if (set == stereo())
        return "stereo";
    return set.getDescription();
}

// The arguments follow the order of the case tables, input, output, sidechain, while the buses
// follow the plug-in's order: main input as input bus 0, sidechain as input bus 1. A sidechain
// that is off is still added as a disabled bus, because JUCE refuses a layout whose bus count
// differs from the processor's.
juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet input, juce::AudioChannelSet output,
                                          juce::AudioChannelSet sidechain)
{
    juce::AudioProcessor::BusesLayout result;
    result.inputBuses.add (input);
    result.inputBuses.add (sidechain);
    result.outputBuses.add (output);
    return result;
}

// Maps nextFloat's range of 0 up to 1 onto -amplitude up to amplitude: at amplitude 0.5 a draw of
// 0.75 becomes 0.25. Every channel is filled, the sidechain's included, and the generator is taken
// by reference so that successive blocks continue one sequence instead of repeating it.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// Measures only the first channels of the buffer, which may hold more for the sidechain; channels
// must not exceed the buffer's own count. The sum is kept in double precision, and the divisor is
// at least 1, so an empty buffer gives 0 instead of a division by zero.
double rms (const juce::AudioBuffer<float>& buffer, int channels)
{
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double)buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return std::sqrt (sum / std::max (1, channels * buffer.getNumSamples()));
}

class HostedPluginTest : public brevaro::test::HostedModuleTest
{
};

//======================================================================================================================
TEST_F (HostedPluginTest, ModuleDescribesTheProduct)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Brevaro");
    EXPECT_EQ (d.descriptiveName, "Brevaro");
    EXPECT_EQ (d.manufacturerName, "Kovo Audio");
    EXPECT_EQ (d.version, "1.0.2");
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    // Two is the stereo main input alone: the sidechain bus starts disabled and adds no channels.
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (pluginBundle.getFileName(), "Brevaro.vst3");
}

TEST_F (HostedPluginTest, InstanceExposesTheNinetyNineParametersAndTheWrappersOwn)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Brevaro");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_NEAR (instance->getTailLengthSeconds(), 109.02, 0.005);

    // The plug-in's parameters come first, in its own order.
    const auto& parameters = instance->getParameters();
    // Checked before the indexing below, which reaches 98: JUCE's array returns a null pointer for
    // an index out of range, and using that would end the whole test program.
    ASSERT_GE (parameters.size(), 99);
    EXPECT_EQ (parameters[0]->getName (100), "Mix");
    EXPECT_EQ (parameters[1]->getName (100), "Decay");
    EXPECT_EQ (parameters[17]->getName (100), "Low Cut");
    EXPECT_EQ (parameters[18]->getName (100), "Low Size");
    EXPECT_EQ (parameters[80]->getName (100), "Plates");
    EXPECT_EQ (parameters[87]->getName (100), "Low Material");
    EXPECT_EQ (parameters[98]->getName (100), "High Solo");
    // getValue is the normalised value from 0 to 1, so the 1.0 expected of Plates is the top of
    // its range, not one plate.
    EXPECT_NEAR (parameters[0]->getValue(), 0.35f, 1.0e-6f);
    EXPECT_NEAR (parameters[80]->getValue(), 1.0f, 1.0e-6f);

    // After them: the wrapper's bypass, its program-change parameter for the factory programs, then one
    // hidden parameter per MIDI controller (128 controllers, channel pressure and pitch bend on each of 16
    // channels), through which VST3 hosts deliver controller data.
    constexpr int midiControllerParameters = 16 * 130;
    // 99 + 2 + 2080 makes 2181 parameters.
    ASSERT_EQ (parameters.size(), 99 + 2 + midiControllerParameters);
    EXPECT_EQ (parameters[99]->getName (100), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), parameters[99]);
    EXPECT_EQ (parameters[100]->getName (100), "Program");
    // Indices 101 to 2180 are 2080 parameters, so the count matches only if every one of them
    // carries the prefix.
    int controllers = 0;
    for (int i = 101; i < parameters.size(); ++i)
        controllers += parameters[i]->getName (100).startsWith ("MIDI CC ") ? 1 : 0;
    EXPECT_EQ (controllers, midiControllerParameters);
    for (int i = 0; i < 99; ++i)
        EXPECT_TRUE (parameters[i]->isAutomatable()) << parameters[i]->getName (100);
}

struct HostedLayoutCase
{
    juce::AudioChannelSet input, output, sidechain;
    bool accepted;
};

// The check only asks whether a layout would do and applies nothing, so one instance serves all
// the cases.
TEST_F (HostedPluginTest, BusLayoutsAcceptedAndRefusedThroughTheWrapper)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (instance->getBus (true, 1)->isEnabled());

    const auto surround = juce::AudioChannelSet::create5point1();
    const auto none = off(), one = mono(), two = stereo();
    // The nine accepted rows are mono to mono, stereo to stereo and mono to stereo, each with the
    // sidechain off, mono and stereo. The refused rows narrow stereo to mono, or put 5.1 on the
    // main buses or on the sidechain.
    const std::vector<HostedLayoutCase> cases {
        { one, one, none, true },      { two, two, none, true }, { one, two, none, true },
        { one, one, one, true },       { two, two, one, true },  { one, two, one, true },
        { one, one, two, true },       { two, two, two, true },  { one, two, two, true },
        { two, one, none, false },     { two, one, two, false }, { surround, surround, none, false },
        { two, two, surround, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (
            (describe (c.input) + " -> " + describe (c.output) + ", sidechain " + describe (c.sidechain))
                .toStdString());
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout (c.input, c.output, c.sidechain)), c.accepted);
    }
}

struct ProcessingCase
{
    juce::AudioChannelSet input, output, sidechain;
};

TEST_F (HostedPluginTest, ProcessesAtEveryBlockSizeWithAndWithoutTheSidechainAndTheTailRings)
{
    const std::vector<ProcessingCase> cases {
        { stereo(), stereo(), off() },
        { stereo(), stereo(), stereo() },
        { mono(), stereo(), mono() },
        { mono(), mono(), off() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (
            (describe (c.input) + " -> " + describe (c.output) + ", sidechain " + describe (c.sidechain))
                .toStdString());
        // Each case gets a new instance, so no tail from the previous layout can reach its
        // measurements. The layout is set before prepareToPlay, as JUCE requires.
        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->setBusesLayout (layout (c.input, c.output, c.sidechain)));

        constexpr int prepared = 512;
        instance->prepareToPlay (48000.0, prepared);
        // processBlock works in place, so the buffer must hold whichever side is wider. Stereo
        // with a stereo sidechain has 4 inputs and 2 outputs and needs 4 channels; the tail is
        // then measured on the first 2.
        const int channels
            = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        const int outputs = instance->getTotalNumOutputChannels();
        ASSERT_EQ (instance->getTotalNumInputChannels(), c.input.size() + c.sidechain.size());

        juce::Random random (7);
        juce::MidiBuffer midi;
        // An ASSERT inside the lambda returns from the lambda only: a failure skips the remaining
        // repeats of that block size, and the next size still runs.
        const auto processBlocks = [&] (int blockSize)
        {
            for (int repeat = 0; repeat < 4; ++repeat)
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                fillNoise (buffer, random, 0.5f);
                instance->processBlock (buffer, midi);
                ASSERT_TRUE (allFinite (buffer)) << "block size " << blockSize;
            }
        };
        for (int blockSize : { 1, 64, 100, 512 })
            processBlocks (blockSize);

        // VST3 forbids blocks longer than the prepared maximum (the framework's wrapper copies each block
        // into buffers of that size), so a host that needs longer blocks prepares again first; the plug-in
        // must carry on without a new instance.
        instance->releaseResources();
        instance->prepareToPlay (48000.0, 4 * prepared);
        // With 512 prepared at first, these are 2048, the new maximum, then 1543, an odd length
        // below it, and a single sample.
        for (int blockSize : { 4 * prepared, 3 * prepared + 7, 1 })
            processBlocks (blockSize);

        // After the input stops, the plates keep ringing for well over half a second.
        juce::AudioBuffer<float> buffer (channels, prepared);
        // Overwritten on each pass, so after the loop it holds the level of the last block alone.
        double tail = 0.0;
        // 60 blocks of 512 are 30720 samples, or 0.64 seconds at 48 kHz.
        for (int block = 0; block < 60; ++block)
        {
            // The buffer still holds the previous block's output, which would otherwise go back in
            // as input and keep the sound alive.
            buffer.clear();
            instance->processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer));
            tail = rms (buffer, outputs);
        }
        // The lower bound shows that the plates still ring, the upper one that the sound has not
        // built up without input.
        EXPECT_GT (tail, 1.0e-4) << "no tail after " << 60 * prepared << " samples";
        EXPECT_LT (tail, 1.0);
        instance->releaseResources();
    }
}

TEST_F (HostedPluginTest, BypassPassesTheInputThrough)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The bypass change reaches the plug-in with the next process call; compare on the one after.
    fillNoise (buffer, random, 0.5f);
    instance->processBlock (buffer, midi);
    fillNoise (buffer, random, 0.5f);
    // A deep copy, needed because processBlock overwrites the buffer with its output.
    const juce::AudioBuffer<float> input (buffer);
    instance->processBlock (buffer, midi);
    // The samples must be exactly equal, so even a tiny gain change or a delay of one sample
    // fails. The assertion stops at the first difference instead of reporting up to 512 of them.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    instance->releaseResources();
}
} // namespace
