// The processor as a host first meets it: identity, buses, accepted layouts, tail, programs, meters.

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace brevaro
{
namespace
{
using test::LayoutCase;

// Examines a freshly constructed processor, without preparing it or processing audio, through the
// questions a host asks and the values its fields start with. The layout tests build a bus
// arrangement and compare the processor's verdict with the expected one. The tail test changes
// parameters between queries of one and the same processor. The table and sine meter tests, like
// the long one at the end, need no processor: they hand sample arrays to the static
// measurePeakAndRms and compare its two results with values worked out separately.
TEST (BrevaroProcessorTest, IdentityAndCapabilities)
{
    BrevaroProcessor processor;
    EXPECT_EQ (processor.getName(), "Brevaro");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // The number is pinned, so adding or removing a parameter fails here until it is changed to
    // match.
    EXPECT_EQ (processor.getParameters().size(), 99);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "Brevaro");
}

TEST (BrevaroProcessorTest, DeclaresMainBusesAndADisabledStereoSidechain)
{
    BrevaroProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);

    const auto* input = processor.getBus (true, 0);
    const auto* sidechain = processor.getBus (true, 1);
    const auto* output = processor.getBus (false, 0);

    EXPECT_EQ (input->getName(), "Input");
    EXPECT_EQ (input->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (input->isEnabled());

    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabled());

    EXPECT_EQ (sidechain->getName(), "Sidechain");
    EXPECT_EQ (sidechain->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (sidechain->isEnabled());

    // The sidechain is declared but disabled and so adds no channels: the input total is 2, not 4.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// The nested braces in the table below fill input, output and sidechain in that order, then the
// expected verdict.
struct LayoutExpectation
{
    LayoutCase layout;
    bool accepted;
};

// The first loop tries ten main pairs with each accepted sidechain, the second tries two good main
// pairs with three unacceptable sidechains: 30 + 6 = 36 cases. A refusal in the first loop is
// therefore down to the main buses, and in the second to the sidechain.
TEST (BrevaroProcessorTest, AcceptsExactlyTheMonoAndStereoLayouts)
{
    const auto off = juce::AudioChannelSet::disabled();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();
    const auto lcr = juce::AudioChannelSet::createLCR();

    std::vector<LayoutExpectation> cases;
    for (const auto& sidechain : { off, mono, stereo })
    {
        cases.push_back ({ { mono, mono, sidechain }, true });
        cases.push_back ({ { stereo, stereo, sidechain }, true });
        cases.push_back ({ { mono, stereo, sidechain }, true });
        cases.push_back ({ { stereo, mono, sidechain }, false });
        cases.push_back ({ { off, stereo, sidechain }, false });
        cases.push_back ({ { off, mono, sidechain }, false });
        cases.push_back ({ { stereo, off, sidechain }, false });
        cases.push_back ({ { surround, surround, sidechain }, false });
        cases.push_back ({ { mono, lcr, sidechain }, false });
        // Two discrete channels are as many as stereo but form a different channel set, so a rule
        // that merely counted channels would fail here.
        cases.push_back ({ { juce::AudioChannelSet::discreteChannels (2), stereo, sidechain }, false });
    }
    for (const auto& sidechain : { surround, lcr, juce::AudioChannelSet::discreteChannels (2) })
    {
        cases.push_back ({ { stereo, stereo, sidechain }, false });
        cases.push_back ({ { mono, mono, sidechain }, false });
    }

    BrevaroProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((test::describe (c.layout.input) + " -> " + test::describe (c.layout.output)
                       + ", sidechain " + test::describe (c.layout.sidechain))
                          .toStdString());
        EXPECT_EQ (processor.checkBusesLayoutSupported (test::makeLayout (c.layout)), c.accepted);
    }
}

// Calls isBusesLayoutSupported directly, because checkBusesLayoutSupported compares the number of
// buses first and would turn this layout away before the processor's own rule was asked. That rule
// has to cope with an inputBuses array of one entry.
TEST (BrevaroProcessorTest, LayoutWithoutASecondInputBusIsJudgedByTheMainBuses)
{
    BrevaroProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.isBusesLayoutSupported (layout));

    // The same object is turned round from mono-to-stereo into stereo-to-mono, so the second
    // verdict shows that a missing sidechain does not let a bad main pair through.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_FALSE (processor.isBusesLayoutSupported (layout));
}

TEST (BrevaroProcessorTest, TailLengthIsTheSameWhateverTheParameters)
{
    BrevaroProcessor processor;
    EXPECT_NEAR (processor.getTailLengthSeconds(), 109.02, 0.005);

    // The longest ringing settings there are: they must not lengthen the promised tail.
    test::setParameter (processor, "decay", 12.0f);
    test::setParameter (processor, "air", 1.0f);
    for (int band = 1; band <= 4; ++band)
    {
        const juce::String prefix = "band" + juce::String (band);
        test::setParameter (processor, (prefix + "Decay").toRawUTF8(), 4.0f);
        test::setParameter (processor, (prefix + "Material").toRawUTF8(), 1.0f); // the slowest metal
    }
    EXPECT_NEAR (processor.getTailLengthSeconds(), 109.02, 0.005);

    // Only decay drops, from 12 to 0.2, while the bands keep their long settings; the answer must
    // not shrink either.
    test::setParameter (processor, "decay", 0.2f);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 109.02, 0.005);
}

TEST (BrevaroProcessorTest, NewProcessorStartsAtProgramZeroSelectedWithRestingTelemetry)
{
    BrevaroProcessor processor;
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.currentProgram.load(), 0);
    EXPECT_TRUE (processor.programSelected.load());

    // Exact comparison suits these checks: the fields hold stored starting values, not results of
    // arithmetic, and 0.5 and 0.75 are exact in binary. A gain of 1 leaves the level unchanged.
    EXPECT_EQ (processor.limiterGain.load(), 1.0f);
    EXPECT_EQ (processor.waterSloshX.load(), 0.5f);
    EXPECT_EQ (processor.waterSloshY.load(), 0.75f);
    EXPECT_EQ (processor.orbitPhase.load(), 0.0f);
    EXPECT_EQ (processor.sidechainWhoop.load(), 0.0f);
    EXPECT_EQ (processor.sidechainSlosh.load(), 0.0f);
    EXPECT_EQ (processor.inputRms.load(), 0.0f);
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.outputRms.load(), 0.0f);
    EXPECT_EQ (processor.outputPeak.load(), 0.0f);
    EXPECT_EQ (processor.spectrumFifoIndex, 0);
    EXPECT_FALSE (processor.spectrumBlockReady.load());
    EXPECT_EQ (processor.spectrumSampleRate.load(), 48000.0);
    EXPECT_EQ (processor.pitchBend, 0.0f);
    EXPECT_EQ (processor.modWheel, 0.0f);
    // Construction alone must not start the update check or its thread, since a host may create a
    // processor merely to scan it.
    EXPECT_EQ (processor.updateChecker.getStatus().status, UpdateChecker::idle);
    EXPECT_FALSE (processor.updateChecker.isThreadRunning());
}

TEST (BrevaroProcessorTest, EditorIsCreatedOnTheProcessor)
{
    BrevaroProcessor processor;
    // createEditor passes ownership to the caller. The pointer is declared after the processor, so
    // the editor goes first even if the assertion below leaves the test early, as an editor must
    // not outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getAudioProcessor(), &processor);
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

// The expected rms pools the samples of both channels into one mean; the peak is the largest
// absolute value in either.
struct MeterCase
{
    const char* name;
    std::vector<float> left, right;
    float rms, peak;
};

TEST (BrevaroProcessorTest, MeasurePeakAndRmsOverBothChannels)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For one loud channel the mean square is (1 + 1 + 0 + 0) / 4 = 0.5. In the last case NaN and
    // both infinities add nothing but still count as samples: 0.25 / 4 = 0.0625, so the rms is
    // 0.25 and the peak 0.5.
    const std::vector<MeterCase> cases {
        { "empty", {}, {}, 0.0f, 0.0f },
        { "one channel loud", { 1.0f, -1.0f }, { 0.0f, 0.0f }, std::sqrt (0.5f), 1.0f },
        { "peak from the right",
          { 0.25f, 0.25f },
          { -0.5f, 0.5f },
          std::sqrt ((0.0625f * 2 + 0.25f * 2) / 4),
          0.5f },
        { "silence", { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f }, 0.0f, 0.0f },
        { "non-finite counts as silence", { nan, 0.5f }, { inf, -inf }, std::sqrt (0.25f / 4), 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Neither result can be -1, so a case expecting 0 fails if the outputs are left unwritten.
        // The empty case relies on this, and must also avoid dividing zero by zero.
        float rms = -1.0f, peak = -1.0f;
        BrevaroProcessor::measurePeakAndRms ((int)c.left.size(), c.left.data(), c.right.data(), rms, peak);
        EXPECT_NEAR (rms, c.rms, 1.0e-7f);
        EXPECT_EQ (peak, c.peak);
    }

    float rms = -1.0f, peak = -1.0f;
    const float one = 1.0f;
    // A negative count has to act like an empty block: the samples of 1 must leave no trace in
    // either result.
    BrevaroProcessor::measurePeakAndRms (-3, &one, &one, rms, peak);
    EXPECT_EQ (rms, 0.0f);
    EXPECT_EQ (peak, 0.0f);
}

TEST (BrevaroProcessorTest, MonoMeterIsTheChannelsOwnRmsAndPeak)
{
    std::vector<float> sine (4800);
    // One period is 48 samples, so 4800 hold exactly 100 cycles and no partial cycle skews the rms
    // of 0.5 / sqrt (2), about 0.35355. Sample 12 falls on the crest, which lets the sampled peak
    // reach 0.5.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * (float)i / 48.0f);

    float rms = 0.0f, peak = 0.0f;
    // Passing one array as both channels doubles the sum of squares and the sample count alike, so
    // the rms stays that of the single channel.
    BrevaroProcessor::measurePeakAndRms ((int)sine.size(), sine.data(), sine.data(), rms, peak);
    EXPECT_NEAR (rms, 0.5f / std::sqrt (2.0f), 1.0e-5f);
    EXPECT_NEAR (peak, 0.5f, 1.0e-6f);
}

TEST (BrevaroProcessorTest, MeterAccumulatesInDoublePrecision)
{
    // A million small samples: a float sum would drift visibly, the double one must not.
    std::vector<float> quiet (1 << 20, 1.0e-3f);
    // Gives the peak a known answer and comes early, so the small squares after it are added to a
    // sum already far larger than they are.
    quiet[17] = 0.25f;
    float rms = 0.0f, peak = 0.0f;
    BrevaroProcessor::measurePeakAndRms ((int)quiet.size(), quiet.data(), quiet.data(), rms, peak);

    double sum = 0.0;
    // The factor 2 stands for the two identical channels, matched by twice the size in the
    // divisor. The mean square is about 1.06e-6 and the rms about 0.00103; rounding to float
    // happens once, at the end.
    for (float x : quiet)
        sum += 2.0 * (double)x * (double)x;
    EXPECT_FLOAT_EQ (rms, (float)std::sqrt (sum / (2.0 * (double)quiet.size())));
    EXPECT_EQ (peak, 0.25f);
}
} // namespace
} // namespace brevaro
