// The audio thread's rules: processBlock allocates no memory and takes no lock, in every layout, with MIDI,
// through spectrum hand-overs and while a new plate model is crossfaded in.

#include "LockCounter.h"
#include "ProcessorTestHelpers.h"
#include "support/plain/AllocationGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace brevaro
{
namespace
{
// Runs the processor's audio callback with an allocation counter and a lock counter armed, and
// requires both to stay at zero. Each measured test prepares a processor, sets its parameters and
// fills the audio and MIDI buffers first, since that work may allocate. It then hands them to
// guardedProcess, which returns its counts in this struct for expectRealtimeSafe to judge. One
// test tries the lock counter on two real locks, so that a zero elsewhere carries weight. The last
// test adds up the counts of many blocks and judges the total.
struct RealtimeCounts
{
    std::size_t allocations = 0;
    std::size_t deallocations = 0;
    std::size_t locks = 0;
};

/** One processBlock with both guards armed; the counts are read before anything else can allocate. */
RealtimeCounts guardedProcess (BrevaroProcessor& processor, juce::AudioBuffer<float>& buffer,
                               juce::MidiBuffer& midi)
{
    // Declared outside the guarded scope so that the counts outlast both guards, which are
    // destroyed in reverse order, the allocation guard first.
    RealtimeCounts counts;
    {
        test::LockCounter lockCounter;
        test::AllocationGuard allocationGuard;
        processor.processBlock (buffer, midi);
        counts.allocations = allocationGuard.allocations();
        counts.deallocations = allocationGuard.deallocations();
        counts.locks = lockCounter.locks();
    }
    return counts;
}

// The allocation counts must be zero everywhere, the lock count only where lock functions can be
// interposed. Elsewhere a lock would go unreported, and a pass says nothing about locks.
void expectRealtimeSafe (const RealtimeCounts& counts)
{
    EXPECT_EQ (counts.allocations, 0u)
        << "last allocation: " << test::AllocationGuard::lastAllocationSize() << " bytes";
    EXPECT_EQ (counts.deallocations, 0u);
    if (test::LockCounter::isAvailable())
        EXPECT_EQ (counts.locks, 0u);
}

// MidiMessage copies the bytes, so the result stays valid once the vector is gone. Building one
// may allocate, so messages are made before guardedProcess is entered.
juce::MidiMessage rawMessage (std::initializer_list<juce::uint8> bytes)
{
    const std::vector<juce::uint8> data (bytes);
    return juce::MidiMessage (data.data(), (int)data.size());
}

//==================================================================================================================
TEST (BrevaroProcessorRealtimeTest, LockCounterSeesTheLocksItMustCatch)
{
    if (!test::LockCounter::isAvailable())
        GTEST_SKIP() << "lock functions cannot be interposed here";

    juce::CriticalSection section;
    std::mutex mutex;
    test::LockCounter counter;
    {
        const juce::ScopedLock lock (section);
    }
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    // At least two, one for each scoped lock above; further lock calls made inside either type
    // would not fail the test.
    EXPECT_GE (counter.locks(), 2u);
}

// Three sidechain states, three main layouts and six block sizes make 54 guarded calls. One
// processor serves all six sizes of a layout, so each block meets the state left by the one
// before.
TEST (BrevaroProcessorRealtimeTest, EveryLayoutAndBlockSizeIsAllocationAndLockFree)
{
    const auto off = juce::AudioChannelSet::disabled();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    for (const auto& sidechain : { off, mono, stereo })
    {
        for (const auto& mainBuses : { test::monoToMono, test::stereoToStereo, test::monoToStereo })
        {
            test::LayoutCase layout = mainBuses;
            layout.sidechain = sidechain;
            SCOPED_TRACE ((test::describe (layout.input) + " -> " + test::describe (layout.output)
                           + ", sidechain " + test::describe (sidechain))
                              .toStdString());

            auto processor = test::makePreparedProcessor (layout, 48000.0, 512);
            ASSERT_NE (processor, nullptr);
            // This stays at 1 even for the layouts whose sidechain bus is disabled, so that
            // combination is measured too.
            test::setParameter (*processor, "sc_on", 1.0f);
            test::setParameter (*processor, "midi_on", 1.0f);
            const int channels = test::bufferChannels (*processor);

            juce::uint32 seed = 1;
            // The processor was prepared for 512 samples, so 0 is an empty block and 3000 goes
            // well past the announced maximum. Neither may make the call allocate.
            for (int blockSize : { 0, 1, 64, 100, 512, 3000 })
            {
                juce::AudioBuffer<float> buffer (channels, blockSize);
                for (int ch = 0; ch < channels; ++ch)
                    test::fillNoise (buffer.getWritePointer (ch), blockSize, 0.6f, seed++);
                juce::MidiBuffer midi;
                midi.ensureSize (256);
                // Pitch bend on channel 1: 0x50 * 128 + 0x10 = 10256, against a centre of 8192.
                // Controller 1 on channel 3 and a note-on follow at the same sample.
                midi.addEvent (rawMessage ({ 0xe0, 0x10, 0x50 }), 0);
                midi.addEvent (rawMessage ({ 0xb2, 0x01, 0x40 }), 0);
                midi.addEvent (rawMessage ({ 0x90, 0x40, 0x40 }), 0);

                const auto counts = guardedProcess (*processor, buffer, midi);
                SCOPED_TRACE ("block size " + std::to_string (blockSize));
                expectRealtimeSafe (counts);
            }
        }
    }
}

TEST (BrevaroProcessorRealtimeTest, MidiEventsOfAnyLengthAreScannedWithoutAllocating)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);

    // Up to eight bytes, then a long system-exclusive message: the scan reads the bytes where they lie.
    const std::vector<std::vector<juce::uint8>> events {
        { 0xf8 },
        { 0xd3, 0x40 },
        { 0xe1, 0x00, 0x7f },
        { 0xf0, 0x7e, 0x7f, 0xf7 },
        { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 },
        { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0xf7 },
    };
    std::vector<juce::uint8> longSysex (1024, 0x11);
    // A system-exclusive message opens with 0xf0 and closes with 0xf7; the 0x11 filling has its
    // top bit clear, as data bytes must.
    longSysex.front() = 0xf0;
    longSysex.back() = 0xf7;

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int position = 0;
    for (const auto& e : events)
        midi.addEvent (e.data(), (int)e.size(), position++);
    midi.addEvent (longSysex.data(), (int)longSysex.size(), position++);
    // Comes last, at sample 7, behind the 1024-byte message, so the modWheel check below passes
    // only if the scan gets past everything before it.
    midi.addEvent (rawMessage ({ 0xb0, 0x01, 0x7f }), position++);

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    const auto counts = guardedProcess (*processor, buffer, midi);
    expectRealtimeSafe (counts);
    // Set by the event 0xe1 0x00 0x7f: 0x7f * 128 + 0 = 16256, and (16256 - 8192) / 8192 =
    // 0.984375, just short of full scale. The controller's 127 maps to exactly 1.
    EXPECT_FLOAT_EQ (processor->pitchBend, (127.0f * 128.0f - 8192.0f) / 8192.0f);
    EXPECT_FLOAT_EQ (processor->modWheel, 1.0f);
}

TEST (BrevaroProcessorRealtimeTest, ModelChangeAndSpectrumHandOverStayAllocationAndLockFree)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (processor, nullptr);
    // Read before the parameters change, so the loop can tell a newly arrived model from the one
    // already in use.
    const auto firstVersion = processor->engine.lastModelVersion;

    juce::AudioBuffer<float> buffer (2, 480);
    RealtimeCounts total;
    int handOvers = 0;
    std::vector<float> left (BrevaroProcessor::spectrumBlockSize),
        right (BrevaroProcessor::spectrumBlockSize);

    // Move every plate's geometry, then keep processing (10 ms blocks at 48 kHz) while the builder works and
    // the voices crossfade. The editor's side of the spectrum hand-off runs between blocks.
    for (int band = 1; band <= 4; ++band)
        test::setParameter (*processor, ("band" + juce::String (band) + "Size").toRawUTF8(), 0.2f);
    test::setParameter (*processor, "plates", 2.0f);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    int blocks = 0;
    // Goes on until a new version is in, its crossfade has run out and 200 blocks are done, so the
    // fade is measured to its end. If no model comes, the deadline ends the loop and the version
    // check after it fails instead of the test hanging.
    while ((processor->engine.lastModelVersion == firstVersion || processor->engine.crossfadeRemaining > 0
            || blocks < 200)
           && std::chrono::steady_clock::now() < deadline)
    {
        test::fillNoise (buffer.getWritePointer (0), 480, 0.5f, (juce::uint32)blocks);
        test::fillNoise (buffer.getWritePointer (1), 480, 0.5f, (juce::uint32)blocks + 1000);
        juce::MidiBuffer midi;
        const auto counts = guardedProcess (*processor, buffer, midi);
        total.allocations += counts.allocations;
        total.deallocations += counts.deallocations;
        total.locks += counts.locks;
        if (processor->pullSpectrumBlock (left.data(), right.data()))
            ++handOvers;
        ++blocks;
        // Leaves the builder time to work; without the pause this loop would spin through far more
        // blocks while it waits.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    EXPECT_NE (processor->engine.lastModelVersion, firstVersion) << "no new model arrived";
    EXPECT_GT (handOvers, 10);
    expectRealtimeSafe (total);
}
} // namespace
} // namespace brevaro
