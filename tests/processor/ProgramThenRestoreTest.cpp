// A host that reopens a project first chooses the saved program again and then restores the saved state,
// before any block. The program's values reach the host only after that restore (the VST3 wrapper holds them
// until the end of the next block, or the host queues them until then), while the restore itself is never
// announced. The restored state must still be what the plug-in plays and what the host ends up holding.

#include "LockCounter.h"
#include "ProcessorTestHelpers.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterIds.h"
#include "support/plain/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{
using test::saveState;

/** What a VST3 host hears through JUCE's wrapper: the last value announced for each parameter. Announcements
    made while it is deaf are dropped, as the wrapper drops them during a state restore and while it applies
    the host's own changes. Fixed storage, so that it can listen inside a block under the real-time guards. */
class HostView : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (deaf || index < 0 || index >= numParameters)
            return;
        const auto i = static_cast<std::size_t> (index);
        lastWord[i] = value;
        heard[i] = true;
        ++announcements;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }

    /** The host's queued edits, applied to the plug-in's parameters as a block's input changes. */
    void replayInto (juce::AudioProcessor& processor)
    {
        deaf = true;
        for (std::size_t i = 0; i < lastWord.size(); ++i)
            if (heard[i])
                processor.getParameters()[static_cast<int> (i)]->setValueNotifyingHost (lastWord[i]);
        deaf = false;
    }

    std::array<float, numParameters> lastWord {};
    std::array<bool, numParameters> heard {};
    int announcements = 0;
    bool deaf = false;
};

/** A state restore as the VST3 wrapper makes it: nothing the processor announces meanwhile reaches the host.
 */
void restoreAsTheWrapperDoes (BrevaroProcessor& processor, HostView& host, const juce::MemoryBlock& state)
{
    host.deaf = true;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    host.deaf = false;
}

/** A project saved after choosing "Membrane Wash" and editing on top of it. */
juce::MemoryBlock editedMembraneWash()
{
    BrevaroProcessor processor;
    processor.setCurrentProgram (5);
    test::setParameter (processor, "mix", 1.0f);
    test::setParameter (processor, "decay", 7.0f);
    test::setParameter (processor, "band2Material", 3.0f);
    return saveState (processor);
}

std::vector<float> normalisedValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** The values a fresh processor takes from the state alone. */
std::vector<float> valuesOfState (const juce::MemoryBlock& state)
{
    BrevaroProcessor reference;
    reference.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return normalisedValues (reference);
}

std::vector<float> valuesOfProgram (int program)
{
    BrevaroProcessor reference;
    reference.setCurrentProgram (program);
    return normalisedValues (reference);
}

enum class BlockKind
{
    processing,
    bypassed
};

void runBlock (BrevaroProcessor& processor, BlockKind kind)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    if (kind == BlockKind::processing)
        processor.processBlock (buffer, midi);
    else
        processor.processBlockBypassed (buffer, midi);
}

void expectValues (juce::AudioProcessor& processor, const std::vector<float>& expected,
                   const std::string& what)
{
    const auto actual = normalisedValues (processor);
    ASSERT_EQ (expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (expected[i], actual[i], 1.0e-6f)
            << what << ": " << processor.getParameters()[static_cast<int> (i)]->getName (100);
}

/** The host holds, for every parameter, the value the processor has. */
void expectHostHoldsTheValues (juce::AudioProcessor& processor, const HostView& host, const std::string& what)
{
    const auto actual = normalisedValues (processor);
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        const auto name = processor.getParameters()[static_cast<int> (i)]->getName (100);
        ASSERT_TRUE (host.heard[i]) << what << ": " << name;
        EXPECT_NEAR (actual[i], host.lastWord[i], 1.0e-6f) << what << ": " << name;
    }
}

//==================================================================================================================
struct StaleReportCase
{
    const char* name;
    bool hostReplaysTheProgram; ///< the host applies the program's values it queued as the block's input
                                ///< changes
    BlockKind block;
};

TEST (ProgramThenRestore, TheRestoredStateWinsOverTheProgramsUnreportedValues)
{
    const auto state = editedMembraneWash();
    const auto restored = valuesOfState (state);

    const StaleReportCase cases[] {
        { "values reported after the block", false, BlockKind::processing },
        { "values replayed by the host before the block", true, BlockKind::processing },
        { "values reported after a bypassed block", false, BlockKind::bypassed },
        { "values replayed before a bypassed block", true, BlockKind::bypassed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = test::makePreparedProcessor (test::stereoToStereo, 48000.0, 256);
        HostView host;
        processor->addListener (&host);

        processor->setCurrentProgram (5);
        restoreAsTheWrapperDoes (*processor, host, state);
        expectValues (*processor, restored, "after the restore");
        if (c.hostReplaysTheProgram)
            host.replayInto (*processor);

        runBlock (*processor, c.block);
        expectValues (*processor, restored, "after the first block");
        expectHostHoldsTheValues (*processor, host, "after the first block");
        EXPECT_NEAR (1.0f, processor->apvts.getRawParameterValue ("mix")->load(), 1.0e-6f);
        EXPECT_EQ (5, processor->getCurrentProgram());
        EXPECT_TRUE (processor->programSelected.load());

        // Told once: later blocks leave the values and the host alone.
        const int announced = host.announcements;
        runBlock (*processor, BlockKind::processing);
        runBlock (*processor, c.block);
        EXPECT_EQ (announced, host.announcements);
        expectValues (*processor, restored, "after later blocks");

        processor->removeListener (&host);
    }
}

// Hosts that do not restore right after choosing a program hear nothing new from any block.
TEST (ProgramThenRestore, OtherSequencesAnnounceNothingFromTheBlock)
{
    const auto state = editedMembraneWash();

    struct Sequence
    {
        const char* name;
        std::function<void (BrevaroProcessor&, HostView&)> beforeTheBlock;
        std::vector<float> expected;
    };
    const std::vector<Sequence> sequences {
        { "a program change alone", [] (BrevaroProcessor& p, HostView&) { p.setCurrentProgram (5); },
          valuesOfProgram (5) },
        { "a restore alone",
          [&state] (BrevaroProcessor& p, HostView& host) { restoreAsTheWrapperDoes (p, host, state); },
          valuesOfState (state) },
        { "a restore after a block that followed the program change",
          [&state] (BrevaroProcessor& p, HostView& host)
          {
              p.setCurrentProgram (5);
              runBlock (p, BlockKind::processing);
              restoreAsTheWrapperDoes (p, host, state);
          },
          valuesOfState (state) },
        { "a program change after the restore",
          [&state] (BrevaroProcessor& p, HostView& host)
          {
              p.setCurrentProgram (5);
              restoreAsTheWrapperDoes (p, host, state);
              p.setCurrentProgram (14);
          },
          valuesOfProgram (14) },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        auto processor = test::makePreparedProcessor (test::stereoToStereo, 48000.0, 256);
        HostView host;
        processor->addListener (&host);
        sequence.beforeTheBlock (*processor, host);

        const int announced = host.announcements;
        runBlock (*processor, BlockKind::processing);
        EXPECT_EQ (announced, host.announcements);
        expectValues (*processor, sequence.expected, "after the block");
        processor->removeListener (&host);
    }
}

// A project saved right after choosing a program: nothing to tell the host, so the block takes no lock
// either.
TEST (ProgramThenRestore, AnUneditedProgramRestoredOverItselfAnnouncesNothing)
{
    for (int program = 0; program < numFactoryPresets; ++program)
    {
        SCOPED_TRACE (program);
        BrevaroProcessor saved;
        saved.setCurrentProgram (program);
        const auto state = saveState (saved);

        auto processor = test::makePreparedProcessor (test::stereoToStereo, 48000.0, 256);
        HostView host;
        processor->addListener (&host);
        processor->setCurrentProgram (program);
        restoreAsTheWrapperDoes (*processor, host, state);

        const int announced = host.announcements;
        runBlock (*processor, BlockKind::processing);
        EXPECT_EQ (announced, host.announcements);
        expectValues (*processor, valuesOfProgram (program), "after the block");
        processor->removeListener (&host);
    }
}

// A value the host sets after the restore is newer than both and stays.
TEST (ProgramThenRestore, AValueTheHostSetsAfterTheRestoreStays)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo, 48000.0, 256);
    HostView host;
    processor->addListener (&host);
    processor->setCurrentProgram (5);
    restoreAsTheWrapperDoes (*processor, host, editedMembraneWash());

    host.deaf = true;
    test::setParameter (*processor, "mix", 0.6f);
    host.deaf = false;
    runBlock (*processor, BlockKind::processing);

    EXPECT_NEAR (0.6f, processor->apvts.getRawParameterValue ("mix")->load(), 1.0e-6f);
    EXPECT_NEAR (7.0f, processor->apvts.getRawParameterValue ("decay")->load(), 1.0e-4f);
    processor->removeListener (&host);
}

// The one block that tells the host the restored values again allocates nothing and locks only to announce
// them; every block before and after it stays free of both.
TEST (ProgramThenRestore, OnlyTheAnnouncingBlockLocksAndNoBlockAllocates)
{
    auto processor = test::makePreparedProcessor (test::stereoToStereo, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    struct Counts
    {
        std::size_t allocations, deallocations, locks;
    };
    const auto guardedBlock = [&]
    {
        buffer.clear();
        test::LockCounter lockCounter;
        test::AllocationGuard allocationGuard;
        processor->processBlock (buffer, midi);
        return Counts { allocationGuard.allocations(), allocationGuard.deallocations(), lockCounter.locks() };
    };

    processor->setCurrentProgram (5);
    const auto afterProgram = guardedBlock();
    EXPECT_EQ (0u, afterProgram.allocations);
    EXPECT_EQ (0u, afterProgram.deallocations);

    // Three parameters differ from the program: mix, decay and band2Material.
    processor->setCurrentProgram (5);
    const auto state = editedMembraneWash();
    processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const auto announcing = guardedBlock();
    const auto later = guardedBlock();

    EXPECT_EQ (0u, announcing.allocations)
        << "last allocation: " << test::AllocationGuard::lastAllocationSize();
    EXPECT_EQ (0u, announcing.deallocations);
    EXPECT_EQ (0u, later.allocations);
    EXPECT_EQ (0u, later.deallocations);
    if (test::LockCounter::isAvailable())
    {
        EXPECT_EQ (0u, afterProgram.locks);
        EXPECT_EQ (0u, later.locks);
        // Each announcement takes the parameter's listener lock once; nothing else locks.
        EXPECT_EQ (3u, announcing.locks);
        ::testing::Test::RecordProperty ("locksInTheAnnouncingBlock", static_cast<int> (announcing.locks));
    }
}
} // namespace
} // namespace brevaro
