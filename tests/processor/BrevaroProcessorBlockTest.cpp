// The per-block path: snapshot, MIDI, channel routing for every layout, meters and the spectrum hand-off.

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

namespace brevaro
{
namespace
{
using test::LayoutCase;

// Builds a message from its exact bytes, so the tests state what arrives on the wire. The vector
// is local, which is fine because juce::MidiMessage copies the data it is given.
juce::MidiMessage rawMessage (std::initializer_list<juce::uint8> bytes)
{
    const std::vector<juce::uint8> data (bytes);
    return juce::MidiMessage (data.data(), (int)data.size());
}

// Runs one block of zeros through the processor with as many channels as its layout needs. The
// MIDI buffer is passed by reference so that the caller can look at it afterwards.
void processSilence (BrevaroProcessor& processor, int numSamples, juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (test::bufferChannels (processor), numSamples);
    buffer.clear();
    processor.processBlock (buffer, midi);
}

// A block without events, for tests in which the processor has to fall back on the values it
// already holds.
void processSilence (BrevaroProcessor& processor, int numSamples)
{
    juce::MidiBuffer midi;
    processSilence (processor, numSamples, midi);
}

//==================================================================================================================
TEST (BrevaroProcessorBlockTest, ZeroSampleBlockStillHandsSnapshotAndMidiToTheEngine)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    // Leaves non-zero meters and a partly filled FIFO behind. Without this the zeros and the
    // unchanged index expected after the empty block would prove nothing.
    auto loud = test::stereoNoise (300, 0.8f, 1);
    juce::MidiBuffer none;
    processor->processBlock (loud, none);
    ASSERT_GT (processor->inputPeak.load(), 0.0f);
    ASSERT_GT (processor->outputPeak.load(), 0.0f);
    ASSERT_EQ (processor->spectrumFifoIndex, 300);

    test::setParameter (*processor, "mix", 0.8f);
    test::setParameter (*processor, "midi_on", 1.0f);
    juce::MidiBuffer midi;
    // Pitch bend sends its low seven bits first: 0x60 * 128 + 0 = 12288, and (12288 - 8192) / 8192
    // = 0.5.
    midi.addEvent (rawMessage ({ 0xe0, 0x00, 0x60 }), 0);
    midi.addEvent (rawMessage ({ 0xb0, 0x01, 0x7f }), 0);

    // Two channels but no samples, a block a host may send just to pass on parameter changes and
    // events.
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);

    EXPECT_FLOAT_EQ (processor->engine.mix.target, 0.8f);
    EXPECT_TRUE (processor->engine.midiOn);
    EXPECT_FLOAT_EQ (processor->engine.pitchBend.target, 0.5f);
    EXPECT_FLOAT_EQ (processor->engine.modWheel.target, 1.0f);
    // The meters must drop to exactly zero. A mean taken over zero samples would be NaN, which
    // does not compare equal to 0.
    EXPECT_EQ (processor->inputRms.load(), 0.0f);
    EXPECT_EQ (processor->inputPeak.load(), 0.0f);
    EXPECT_EQ (processor->outputRms.load(), 0.0f);
    EXPECT_EQ (processor->outputPeak.load(), 0.0f);
    // No samples came in, so none may enter the FIFO, and the 300 already there must stay.
    EXPECT_EQ (processor->spectrumFifoIndex, 300);
    // The processor reads the events but leaves them in the buffer.
    EXPECT_EQ (midi.getNumEvents(), 2);
}

//==================================================================================================================
struct MidiCase
{
    const char* name;
    std::vector<juce::uint8> bytes;
    // When false, the value after it is ignored and the test expects the bend set before the case
    // to survive. The wheel pair below works the same way.
    bool changesPitchBend;
    float pitchBend;
    bool changesModWheel;
    float modWheel;
};

TEST (BrevaroProcessorBlockTest, DecodesPitchBendAndControllerOneOnEveryChannel)
{
    // A bend is (high * 128 + low - 8192) / 8192. Full up is 16383, so it ends at 8191 / 8192 and
    // not at 1, while full down reaches exactly -1. The wheel is its data byte over 127. The
    // messages after the wheel cases must change neither value, controllers 0, 7 and 33 included.
    std::vector<MidiCase> cases {
        { "bend centre", { 0xe0, 0x00, 0x40 }, true, 0.0f, false, 0.0f },
        { "bend lowest", { 0xe0, 0x00, 0x00 }, true, -1.0f, false, 0.0f },
        { "bend highest", { 0xe0, 0x7f, 0x7f }, true, 8191.0f / 8192.0f, false, 0.0f },
        { "bend three quarters", { 0xe9, 0x00, 0x60 }, true, 0.5f, false, 0.0f },
        { "bend fine step", { 0xe3, 0x01, 0x40 }, true, 1.0f / 8192.0f, false, 0.0f },
        { "wheel half", { 0xb4, 0x01, 0x40 }, false, 0.0f, true, 64.0f / 127.0f },
        { "wheel off", { 0xb0, 0x01, 0x00 }, false, 0.0f, true, 0.0f },
        { "volume controller", { 0xb0, 0x07, 0x7f }, false, 0.0f, false, 0.0f },
        { "bank select", { 0xb0, 0x00, 0x7f }, false, 0.0f, false, 0.0f },
        { "wheel fine (controller 33)", { 0xb0, 0x21, 0x7f }, false, 0.0f, false, 0.0f },
        { "channel pressure", { 0xd0, 0x7f }, false, 0.0f, false, 0.0f },
        { "poly pressure", { 0xa0, 0x3c, 0x7f }, false, 0.0f, false, 0.0f },
        { "note on", { 0x90, 0x3c, 0x64 }, false, 0.0f, false, 0.0f },
        { "note off", { 0x80, 0x3c, 0x00 }, false, 0.0f, false, 0.0f },
        { "program change", { 0xc0, 0x01 }, false, 0.0f, false, 0.0f },
        { "clock", { 0xf8 }, false, 0.0f, false, 0.0f },
    };
    // The low four bits of the status byte are the channel, so 0xb0 | 3 = 0xb3 is a controller on
    // the fourth channel. The cast is needed because the OR yields an int, which may not narrow
    // inside braces.
    for (juce::uint8 channel = 0; channel < 16; ++channel)
        cases.push_back ({ "wheel full on a channel",
                           { (juce::uint8) (0xb0 | channel), 0x01, 0x7f },
                           false,
                           0.0f,
                           true,
                           1.0f });

    // One processor serves all cases, so each pass has to set its own starting values first.
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " "
                      + juce::String::toHexString (c.bytes.data(), (int)c.bytes.size()));

        // Start from values no case produces, so an event that should be ignored shows if it is not.
        juce::MidiBuffer start;
        // 0x50 * 128 = 10240, and (10240 - 8192) / 8192 = 0.25. The wheel byte 0x21 below is 33,
        // giving 33 / 127.
        start.addEvent (rawMessage ({ 0xe0, 0x00, 0x50 }), 0);
        start.addEvent (rawMessage ({ 0xb0, 0x01, 0x21 }), 0);
        processSilence (*processor, 64, start);
        const float startBend = processor->pitchBend;
        const float startWheel = processor->modWheel;
        // If the starting values did not arrive, the comparisons for ignored events would mean
        // nothing, so the test stops here.
        ASSERT_FLOAT_EQ (startBend, 0.25f);
        ASSERT_FLOAT_EQ (startWheel, 33.0f / 127.0f);

        juce::MidiBuffer midi;
        // Placed inside the block, at sample 17, to show that events away from the block's start
        // are read too.
        midi.addEvent (c.bytes.data(), (int)c.bytes.size(), 17);
        processSilence (*processor, 64, midi);

        const float bend = c.changesPitchBend ? c.pitchBend : startBend;
        const float wheel = c.changesModWheel ? c.modWheel : startWheel;
        EXPECT_FLOAT_EQ (processor->pitchBend, bend);
        EXPECT_FLOAT_EQ (processor->modWheel, wheel);
        // The members above show the decoding; the targets show that the same values reached the
        // engine in the same block.
        EXPECT_FLOAT_EQ (processor->engine.pitchBend.target, bend);
        EXPECT_FLOAT_EQ (processor->engine.modWheel.target, wheel);
        EXPECT_EQ (midi.getNumEvents(), 1);
    }
}

// Decoding and handing over do not wait for the switch, so the current wheel and bend positions
// are already in place when the control is turned on later.
TEST (BrevaroProcessorBlockTest, MidiIsReadWhetherOrNotMidiControlIsOn)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);
    // The test rests on the switch being off by default, so it checks that before sending
    // anything.
    ASSERT_FALSE (processor->engine.midiOn);

    juce::MidiBuffer midi;
    midi.addEvent (rawMessage ({ 0xe0, 0x00, 0x60 }), 0);
    processSilence (*processor, 64, midi);
    EXPECT_FLOAT_EQ (processor->pitchBend, 0.5f);
    EXPECT_FLOAT_EQ (processor->engine.pitchBend.target, 0.5f);
    EXPECT_FALSE (processor->engine.midiOn);
}

TEST (BrevaroProcessorBlockTest, TheLaterEventOfAKindWinsTheBlock)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    // Added out of time order: the buffer keeps them in time order, and the one at sample 40 is later.
    juce::MidiBuffer midi;
    // 0x60 at sample 40 means 0.5, and 0x20 at sample 5 means (4096 - 8192) / 8192 = -0.5. A
    // reader that followed the order of adding would end at -0.5.
    midi.addEvent (rawMessage ({ 0xe0, 0x00, 0x60 }), 40);
    midi.addEvent (rawMessage ({ 0xe0, 0x00, 0x20 }), 5);
    midi.addEvent (rawMessage ({ 0xb0, 0x01, 0x10 }), 50);
    // A full wheel on another channel, earlier in time. The expected 16 / 127 comes from the first
    // channel's event at sample 50, so the channels share one value and the latest event wins.
    midi.addEvent (rawMessage ({ 0xb1, 0x01, 0x7f }), 2);
    processSilence (*processor, 64, midi);
    EXPECT_FLOAT_EQ (processor->engine.pitchBend.target, 0.5f);
    EXPECT_FLOAT_EQ (processor->engine.modWheel.target, 16.0f / 127.0f);

    // Two at the same sample: the one added last comes last.
    juce::MidiBuffer same;
    // This one means -1 and the next means 0. The order of adding decides which of them remains.
    same.addEvent (rawMessage ({ 0xe0, 0x00, 0x00 }), 7);
    same.addEvent (rawMessage ({ 0xe0, 0x00, 0x40 }), 7);
    processSilence (*processor, 64, same);
    EXPECT_FLOAT_EQ (processor->engine.pitchBend.target, 0.0f);
}

TEST (BrevaroProcessorBlockTest, LastValuesPersistAcrossBlocksAndPrepareClearsThem)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    juce::MidiBuffer midi;
    midi.addEvent (rawMessage ({ 0xe0, 0x00, 0x60 }), 0);
    midi.addEvent (rawMessage ({ 0xb0, 0x01, 0x7f }), 0);
    processSilence (*processor, 64, midi);

    // A block without events hands the same values again.
    processor->engine.pitchBend.target = 0.0f;
    // Both targets are overwritten by hand, so the values checked below can only have been written
    // by the next block.
    processor->engine.modWheel.target = 0.0f;
    processSilence (*processor, 64);
    EXPECT_FLOAT_EQ (processor->engine.pitchBend.target, 0.5f);
    EXPECT_FLOAT_EQ (processor->engine.modWheel.target, 1.0f);

    // Preparing forgets the stored positions; they return to centre and zero until new events
    // arrive.
    processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor->pitchBend, 0.0f);
    EXPECT_EQ (processor->modWheel, 0.0f);
    // Moves the targets off zero again. The zeros expected after the silent block then come from
    // the processor's cleared values and not from a reset of the engine.
    processor->engine.pitchBend.target = 0.7f;
    processor->engine.modWheel.target = 0.7f;
    processSilence (*processor, 64);
    EXPECT_EQ (processor->engine.pitchBend.target, 0.0f);
    EXPECT_EQ (processor->engine.modWheel.target, 0.0f);
}

// The events on either side of the long one are what count: the wheel event at sample 20 is
// reached only if reading goes on past the 300 bytes.
TEST (BrevaroProcessorBlockTest, LongSystemExclusiveEventsAreSkippedSafely)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    // 0x55 is below 0x80, so it is a valid data byte between the 0xf0 that opens the message and
    // the 0xf7 that closes it.
    std::vector<juce::uint8> sysex (300, 0x55);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    juce::MidiBuffer midi;
    midi.addEvent (rawMessage ({ 0xe0, 0x00, 0x60 }), 0);
    midi.addEvent (sysex.data(), (int)sysex.size(), 10);
    midi.addEvent (rawMessage ({ 0xb0, 0x01, 0x7f }), 20);
    processSilence (*processor, 64, midi);
    EXPECT_FLOAT_EQ (processor->pitchBend, 0.5f);
    EXPECT_FLOAT_EQ (processor->modWheel, 1.0f);
    EXPECT_EQ (midi.getNumEvents(), 3);
}

//==================================================================================================================
TEST (BrevaroProcessorBlockTest, PrepareRestartsTheAnalyserFeedButKeepsTheWaitingBlock)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    // Pushes spectrumBlockSize + 6 samples, numbered from 0. The sample numbered spectrumBlockSize
    // triggers the hand-over and is stored at index 0, so six samples are in the FIFO when prepare
    // runs. The right channel is negated so that swapped channels would show.
    for (int i = 0; i <= BrevaroProcessor::spectrumBlockSize + 5; ++i)
        processor->pushSpectrumSample ((float)i, (float)-i);
    ASSERT_TRUE (processor->spectrumBlockReady.load());

    processor->prepareToPlay (96000.0, 128);
    // Only the write position goes back to the start. The old samples stay in the FIFO, as the
    // check of index 3 shows, and are overwritten as new ones come in.
    EXPECT_EQ (processor->spectrumFifoIndex, 0);
    EXPECT_EQ (processor->spectrumSampleRate.load(), 96000.0);
    EXPECT_TRUE (processor->spectrumBlockReady.load());
    EXPECT_EQ (processor->spectrumFifoLeft[3], (float)(BrevaroProcessor::spectrumBlockSize + 3));

    std::vector<float> left (BrevaroProcessor::spectrumBlockSize),
        right (BrevaroProcessor::spectrumBlockSize);
    // The block that was waiting before prepare can still be pulled and holds the first samples
    // pushed.
    ASSERT_TRUE (processor->pullSpectrumBlock (left.data(), right.data()));
    EXPECT_EQ (left[100], 100.0f);
    EXPECT_EQ (right[100], -100.0f);
}

TEST (BrevaroProcessorBlockTest, SpectrumHandOffWhenTheEditorDoesNotPull)
{
    BrevaroProcessor processor;
    constexpr int size = BrevaroProcessor::spectrumBlockSize;
    // Counts across all calls of push, so a sample's value is its position in the whole stream and
    // any gap or repeat shows.
    int pushed = 0;
    // The right channel runs 100000 ahead of the left, which tells the two apart. Whole numbers of
    // this size are exact in a float.
    const auto push = [&] (int count)
    {
        for (int i = 0; i < count; ++i, ++pushed)
            processor.pushSpectrumSample ((float)pushed, (float)(pushed + 100000));
    };
    std::vector<float> left (size), right (size);

    // A full FIFO is handed over when the next sample arrives, not when it fills.
    push (size);
    EXPECT_FALSE (processor.spectrumBlockReady.load());
    EXPECT_EQ (processor.spectrumFifoIndex, size);
    push (1);
    EXPECT_TRUE (processor.spectrumBlockReady.load());
    // The arriving sample does two jobs: it sets off the hand-over and becomes the first sample of
    // the next round, so the index is 1 and not 0.
    EXPECT_EQ (processor.spectrumFifoIndex, 1);

    // Nobody pulls: the FIFO keeps cycling and each full one is dropped, the waiting block untouched.
    push (2 * size);
    EXPECT_TRUE (processor.spectrumBlockReady.load());
    // 3 * size + 1 samples have been pushed by now. The FIFO was full at samples size, 2 * size
    // and 3 * size; the first was handed over, the other two were dropped, and the index is back
    // at 1.
    EXPECT_EQ (processor.spectrumFifoIndex, 1);
    EXPECT_EQ (processor.spectrumBlockLeft[0], 0.0f);
    EXPECT_EQ (processor.spectrumBlockLeft[size - 1], (float)(size - 1));

    // The first pull gets the first block, whole and in order.
    ASSERT_TRUE (processor.pullSpectrumBlock (left.data(), right.data()));
    // A pull releases the waiting block, which lets the next full FIFO be handed over.
    EXPECT_FALSE (processor.spectrumBlockReady.load());
    for (int i = 0; i < size; ++i)
    {
        ASSERT_EQ (left[(size_t)i], (float)i);
        ASSERT_EQ (right[(size_t)i], (float)(i + 100000));
    }
    // One block can be pulled once: a second call finds nothing waiting and reports false.
    EXPECT_FALSE (processor.pullSpectrumBlock (left.data(), right.data()));

    // The next hand-over is the FIFO that was filling during the pull: it started at 3 x size.
    push (size - 1);
    // The FIFO is full again with samples 3 * size to 4 * size - 1, but still waits for one more
    // sample before it is handed over.
    EXPECT_FALSE (processor.spectrumBlockReady.load());
    push (1);
    ASSERT_TRUE (processor.pullSpectrumBlock (left.data(), right.data()));
    for (int i = 0; i < size; ++i)
        ASSERT_EQ (left[(size_t)i], (float)(3 * size + i));
}

TEST (BrevaroProcessorBlockTest, SpectrumBlocksAreTheOutputSamples)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);
    constexpr int size = BrevaroProcessor::spectrumBlockSize;

    // One sample more than a block holds, because the extra sample is what hands the full FIFO
    // over.
    auto buffer = test::stereoNoise (size + 1, 0.5f, 3);
    juce::MidiBuffer midi;
    // Processing works in place: after this call the buffer holds the output, and that is what the
    // pulled block is compared with.
    processor->processBlock (buffer, midi);

    std::vector<float> left (size), right (size);
    ASSERT_TRUE (processor->pullSpectrumBlock (left.data(), right.data()));
    for (int i = 0; i < size; ++i)
    {
        // An exact comparison, since the samples are expected to reach the analyser unchanged.
        ASSERT_EQ (left[(size_t)i], buffer.getSample (0, i));
        ASSERT_EQ (right[(size_t)i], buffer.getSample (1, i));
    }
}

//==================================================================================================================
struct RoutingCase
{
    LayoutCase layout;
    // The width of the process buffer, which inputs and outputs share.
    int expectedChannels;
};

// Crosses three main layouts with three sidechain layouts, nine cases in all. JUCE uses one buffer
// for input and output, so its width is the larger of the total input and total output channels.
std::vector<RoutingCase> routingCases()
{
    const auto off = juce::AudioChannelSet::disabled();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    std::vector<RoutingCase> cases;
    for (const auto& sidechain : { off, mono, stereo })
    {
        // A disabled set has no channels, so sc is 0, 1 or 2.
        const int sc = sidechain.size();
        cases.push_back ({ { mono, mono, sidechain }, std::max (1 + sc, 1) });
        cases.push_back ({ { stereo, stereo, sidechain }, 2 + sc });
        // This is the layout where the two sides overlap. With a mono sidechain the width is
        // max(2, 2) = 2, so channel 1 is the sidechain on the way in and the right output on the
        // way out. With a stereo sidechain it is max(3, 2) = 3.
        cases.push_back ({ { mono, stereo, sidechain }, std::max (1 + sc, 2) });
    }
    return cases;
}

std::string describe (const LayoutCase& c)
{
    return (test::describe (c.input) + " -> " + test::describe (c.output) + ", sidechain "
            + test::describe (c.sidechain))
        .toStdString();
}

TEST (BrevaroProcessorBlockTest, EveryLayoutProcessesFiniteAudioAtEveryBlockSize)
{
    for (const auto& c : routingCases())
    {
        SCOPED_TRACE (describe (c.layout));
        auto processor = test::makePreparedProcessor (c.layout, 48000.0, 512);
        ASSERT_NE (processor, nullptr);
        // The buffers below are sized from the expected count, so a disagreement with the
        // processor has to stop the test first.
        ASSERT_EQ (test::bufferChannels (*processor), c.expectedChannels);
        // Both switches are set so that the sidechain takes part in the sound and bad samples read
        // from it could reach the output.
        test::setParameter (*processor, "sc_on", 1.0f);
        test::setParameter (*processor, "sc_whoop", 1.0f);

        // Raised for each channel of each block, so no two of them get the same seed.
        juce::uint32 seed = 10;
        // The processor was prepared for 512 samples. The last size, 1500, is longer than that and
        // must still come out whole and finite.
        for (int blockSize : { 1, 64, 100, 512, 1500 })
        {
            juce::AudioBuffer<float> buffer (c.expectedChannels, blockSize);
            for (int ch = 0; ch < c.expectedChannels; ++ch)
                test::fillNoise (buffer.getWritePointer (ch), blockSize, 0.7f, seed++);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
            ASSERT_TRUE (test::allFinite (buffer)) << "block size " << blockSize;
            EXPECT_GT (processor->outputPeak.load(), 0.0f) << "block size " << blockSize;
        }
    }
}

TEST (BrevaroProcessorBlockTest, SidechainIsReadFromItsOwnChannelsBeforeTheOutputIsWritten)
{
    // Main input silent, only the sidechain loud: the engine's follower must rise. With a mono input and a
    // stereo output the sidechain's first channel is the right output channel, so the follower only rises if
    // the engine reads it before writing there.
    for (const auto& c : routingCases())
    {
        SCOPED_TRACE (describe (c.layout));
        auto processor = test::makePreparedProcessor (c.layout);
        ASSERT_NE (processor, nullptr);
        test::setParameter (*processor, "sc_on", 1.0f);

        // Input bus 1, channel 0: where the sidechain begins in the shared buffer. When the bus is
        // disabled the fill loop below makes no pass, so the index goes unused.
        const int sidechainStart = processor->getChannelIndexInProcessBlockBuffer (true, 1, 0);
        const int sidechainChannels = c.layout.sidechain.size();
        // Twenty blocks of 256 are 5120 samples, which gives the follower time to climb past 0.1.
        // The buffer is made anew in each pass because processing overwrites it.
        for (int block = 0; block < 20; ++block)
        {
            juce::AudioBuffer<float> buffer (c.expectedChannels, 256);
            buffer.clear();
            for (int ch = 0; ch < sidechainChannels; ++ch)
                test::fillNoise (buffer.getWritePointer (sidechainStart + ch), 256, 0.9f,
                                 (juce::uint32) (block * 7 + ch));
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }

        // The switch is on in all nine cases, so what decides here is whether the layout has
        // sidechain channels.
        EXPECT_EQ (processor->engine.sidechainActive, sidechainChannels > 0);
        if (sidechainChannels > 0)
            EXPECT_GT (processor->engine.sidechainEnvelope, 0.1f);
        else
            EXPECT_EQ (processor->engine.sidechainEnvelope, 0.0f);
        // The input meter covers the main input, so the loud sidechain must not show in it.
        EXPECT_EQ (processor->inputPeak.load(), 0.0f);
    }
}

TEST (BrevaroProcessorBlockTest, BufferWithFewerChannelsThanTheLayoutLosesOnlyTheSidechain)
{
    // A host that hands over only the main channels although the sidechain is enabled.
    auto layout = test::stereoToStereo;
    // Changes a copy of the shared constant. The processor now expects four input channels, two
    // main and two sidechain.
    layout.sidechain = juce::AudioChannelSet::stereo();
    auto processor = test::makePreparedProcessor (layout);
    ASSERT_NE (processor, nullptr);
    test::setParameter (*processor, "sc_on", 1.0f);

    // Two channels against the four the layout asks for: reading the sidechain at its usual place
    // would go past the end of the buffer.
    auto buffer = test::stereoNoise (512, 0.5f, 41);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (test::allFinite (buffer));
    // The switch is on and the bus enabled, yet the sidechain counts as absent for this block,
    // while the main signal is still processed.
    EXPECT_FALSE (processor->engine.sidechainActive);
    EXPECT_GT (processor->outputPeak.load(), 0.0f);
}

TEST (BrevaroProcessorBlockTest, MonoBlocksFeedBothFifosAndMeterTheOneChannel)
{
    auto processor = test::makePreparedProcessor (test::monoToMono);
    ASSERT_NE (processor, nullptr);
    constexpr int size = BrevaroProcessor::spectrumBlockSize;

    // The extra sample pushes the full FIFO out, so a spectrum block is ready after a single call.
    juce::AudioBuffer<float> buffer (1, size + 1);
    auto* samples = buffer.getWritePointer (0);
    // A sine with a period of 64 samples and a peak of 0.5, whose RMS is 0.5 / sqrt(2), about
    // 0.354.
    for (int i = 0; i < size + 1; ++i)
        samples[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * (float)i / 64.0f);
    float expectedRms = 0.0f, expectedPeak = 0.0f;
    // Has to run before processBlock, which writes the output over these samples. The one channel
    // is passed as both left and right.
    BrevaroProcessor::measurePeakAndRms (size + 1, samples, samples, expectedRms, expectedPeak);

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_EQ (processor->inputRms.load(), expectedRms);
    EXPECT_EQ (processor->inputPeak.load(), expectedPeak);
    EXPECT_NEAR (processor->inputRms.load(), 0.5f / std::sqrt (2.0f), 1.0e-3f);

    // The output meter sees the one output channel.
    double sum = 0.0;
    float peak = 0.0f;
    for (int i = 0; i < size + 1; ++i)
    {
        // The pointer still refers to the same buffer, which now holds the output. The sum is kept
        // in double so that rounding does not build up over the block.
        sum += (double)samples[i] * samples[i];
        peak = std::max (peak, std::abs (samples[i]));
    }
    EXPECT_FLOAT_EQ (processor->outputRms.load(), (float)std::sqrt (sum / (size + 1)));
    EXPECT_EQ (processor->outputPeak.load(), peak);

    std::vector<float> left (size), right (size);
    ASSERT_TRUE (processor->pullSpectrumBlock (left.data(), right.data()));
    // With one output channel both FIFOs receive the same samples.
    EXPECT_EQ (left, right);
    EXPECT_EQ (left[10], samples[10]);
}

TEST (BrevaroProcessorBlockTest, MonoInputStereoOutputReadsOnlyTheInputChannel)
{
    // Whatever the host leaves in the right output channel must neither be metered nor heard as input.
    auto processor = test::makePreparedProcessor (test::monoToStereo);
    ASSERT_NE (processor, nullptr);
    // Dry only from the first sample: the mix is set before the engine is prepared.
    test::setParameter (*processor, "mix", 0.0f);
    // Prepares a second time, now that the parameter is set.
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    for (int i = 0; i < 512; ++i)
    {
        // The left channel stays within 0.25 while the right holds 0.9, so any trace of the right
        // channel would lift the input peak above 0.25.
        buffer.setSample (0, i, 0.25f * std::sin ((float)i * 0.05f));
        buffer.setSample (1, i, 0.9f);
    }
    // A deep copy, needed because the block is processed in place and the original input would be
    // lost.
    const juce::AudioBuffer<float> input (buffer);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_LE (processor->inputPeak.load(), 0.25f);
    for (int i = 0; i < 512; ++i)
    {
        // With the mix fully dry both outputs carry the left input. The old 0.9 in the right
        // channel has to be replaced, not added to.
        ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 1.0e-6f) << i;
        ASSERT_NEAR (buffer.getSample (1, i), input.getSample (0, i), 1.0e-6f) << i;
    }
}

TEST (BrevaroProcessorBlockTest, ReverbTailRingsAfterTheInputStops)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    auto buffer = test::stereoNoise (4800, 0.5f, 21);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    // Half a second after the input stopped, the plates still ring.
    for (int block = 0; block < 5; ++block)
    {
        // Cleared before each pass, as the buffer still holds the last output and would otherwise
        // be fed back in as input.
        buffer.clear();
        processor->processBlock (buffer, midi);
        ASSERT_TRUE (test::allFinite (buffer));
    }
    // The meter describes the last of the five silent blocks alone, so this level is what remains
    // after 4 * 4800 samples of silence have gone before it.
    EXPECT_GT (processor->outputRms.load(), 1.0e-4f);
    EXPECT_EQ (processor->inputRms.load(), 0.0f);
}

TEST (BrevaroProcessorBlockTest, TelemetryFollowsTheEngine)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);
    // The orbit is switched on and its rate set so that the phase moves away from zero during the
    // block; the later check on orbitPhase relies on that.
    test::setParameter (*processor, "band1Orbit", 1.0f);
    test::setParameter (*processor, "orbitRate", 5.0f);
    test::setParameter (*processor, "sc_on", 1.0f);

    auto buffer = test::stereoNoise (4096, 0.5f, 31);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    const auto& engine = processor->engine;
    // The engine holds several voices, and the published water and orbit values must be those of
    // the active one.
    const auto& voice = engine.voices[(size_t)engine.activeVoice];
    // These comparisons are exact because the published values are meant to be plain copies of the
    // engine's state at the end of the block.
    EXPECT_EQ (processor->limiterGain.load(), engine.limiterGain);
    EXPECT_EQ (processor->waterSloshX.load(), voice.waterSloshX);
    EXPECT_EQ (processor->waterSloshY.load(), voice.waterSloshY);
    EXPECT_EQ (processor->orbitPhase.load(), voice.orbitPhase);
    EXPECT_GT (processor->orbitPhase.load(), 0.0f);
    // Multiplied in floats with nothing rounded off by a tolerance, so a change to the factors or
    // their order in the processor can make this fail.
    EXPECT_EQ (processor->sidechainWhoop.load(),
               engine.sidechainWhoopDepth * engine.sidechainEnvelope * engine.bloomFactor);
    EXPECT_EQ (processor->sidechainSlosh.load(), engine.sidechainEnvelope * engine.sidechainSloshDepth);
}
} // namespace
TEST (BrevaroProcessorBlockTest, ASoloOnABandThePlateCountSwitchedOffLeavesTheSoundingPlatesPlaying)
{
    // The wet signal alone, a second of noise after a second to ring up: with and without the solo, two
    // plates.
    const auto wetEnergy = [] (bool soloOnBandFour)
    {
        // A new processor for each run, so that no reverb tail or parameter from the first run
        // reaches the second.
        auto processor = test::makePreparedProcessor (test::stereoToStereo);
        test::setParameter (*processor, "mix", 1.0f);
        test::setParameter (*processor, "plates", 1.0f);
        test::setParameter (*processor, "band4Solo", soloOnBandFour ? 1.0f : 0.0f);
        juce::MidiBuffer midi;
        double energy = 0.0;
        // Integer division: 2 * 48000 / 512 is 187 blocks. Blocks 0 to 92 let the plates ring up,
        // and blocks 93 to 186 are measured.
        for (int block = 0; block < 2 * 48000 / 512; ++block)
        {
            // The block number is the seed, so both runs hear the same noise and their energies
            // can be compared.
            auto buffer = test::stereoNoise (512, 0.25f, static_cast<juce::uint32> (block));
            processor->processBlock (buffer, midi);
            if (block >= 48000 / 512)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        energy += buffer.getSample (ch, i) * buffer.getSample (ch, i);
        }
        // The stored solo is kept: the switch is the user's, only its effect depends on the plate count.
        EXPECT_EQ (test::plainValue (*processor, "band4Solo"), soloOnBandFour ? 1.0f : 0.0f);
        return energy;
    };

    const double plain = wetEnergy (false);
    // The ratio below means something only if the plates really sound, so near silence ends the
    // test before the division.
    ASSERT_GT (plain, 1.0);
    // A solo that muted the two sounding plates would bring the ratio close to 0; the test allows
    // a difference of five per cent.
    EXPECT_NEAR (wetEnergy (true) / plain, 1.0, 0.05);
}

} // namespace brevaro
