// The built Brevaro.vst3's window, opened through JUCE's VST3 hosting on a virtual display while audio runs
// and the host automates parameters every block: it opens at its design size, follows a host resize and
// closes, and the audio thread's locks and heap allocations per block are counted with the window closed and
// open.

#include "processor/LockCounter.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/plain/AllocationGuard.h"

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <link.h>
#include <thread>

namespace
{
const juce::File pluginBundle { BREVARO_VST3_PATH };

// The code of the loaded plug-in module: its executable segments.
std::pair<const void*, const void*> pluginCodeRange()
{
    std::pair<std::uintptr_t, std::uintptr_t> range { 0, 0 };
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& r = *static_cast<std::pair<std::uintptr_t, std::uintptr_t>*> (data);
            if (info->dlpi_name == nullptr || !juce::String (info->dlpi_name).endsWith ("/Brevaro.so"))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
                    continue;
                const auto begin = info->dlpi_addr + segment.p_vaddr;
                const auto end = begin + segment.p_memsz;
                r.first = r.first == 0 ? begin : std::min (r.first, begin);
                r.second = std::max (r.second, end);
            }
            return 1;
        },
        &range);
    return { reinterpret_cast<const void*> (range.first), reinterpret_cast<const void*> (range.second) };
}

// What the audio thread saw in one phase of the test.
struct PhaseCounts
{
    std::size_t blocks = 0, locks = 0, pluginLocks = 0, allocations = 0;
    bool finite = true;

    double locksPerBlock() const { return blocks > 0 ? static_cast<double> (locks) / blocks : 0.0; }
    double pluginLocksPerBlock() const
    {
        return blocks > 0 ? static_cast<double> (pluginLocks) / blocks : 0.0;
    }
    double allocationsPerBlock() const
    {
        return blocks > 0 ? static_cast<double> (allocations) / blocks : 0.0;
    }
};

enum Phase
{
    closedAutomated,
    openAutomated,
    openStill,
    closedAgainAutomated,
    numPhases
};

const char* const phaseNames[numPhases] { "window closed, automation every block",
                                          "window open, automation every block", "window open, no automation",
                                          "window closed again, automation" };
} // namespace

TEST (HostedEditorTest, WindowOpensResizesAndClosesWhileTheHostPlaysAndAutomates)
{
    if (!brevaro::test::hasDisplay())
        GTEST_SKIP() << "no X display: the plug-in's window needs one (ctest runs this under xvfb-run)";
    brevaro::test::ignoreXErrors();
    if (!brevaro::test::LockCounter::isAvailable())
        GTEST_SKIP() << "the lock functions cannot be interposed here";

    // The window keeps its zoom and skin in the user's settings file: an empty folder of the test's own.
    const brevaro::test::ScopedUserFolders folders;

    juce::AudioPluginFormatManager formats;
    juce::String error;
    auto instance = brevaro::test::createHostedInstance (formats, pluginBundle, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);
    const auto [codeBegin, codeEnd] = pluginCodeRange();
    ASSERT_NE (codeBegin, nullptr);
    brevaro::test::LockCounter::setCallerRange (codeBegin, codeEnd);

    // The nine global knobs' parameters: all of them bound to the open window's knobs.
    const auto& parameters = instance->getParameters();
    std::vector<juce::AudioProcessorParameter*> automated;
    for (const char* name :
         { "Decay", "Air", "Drive", "Tilt", "Pre-Delay", "Low Cut", "Mix", "Slosh Rate", "Orbit Rate" })
        for (auto* parameter : parameters)
            if (parameter->getName (100) == name)
                automated.push_back (parameter);
    ASSERT_EQ (automated.size(), 9u);

    std::atomic<int> phase { closedAutomated };
    std::atomic<bool> running { true };
    PhaseCounts counts[numPhases];
    std::array<std::atomic<std::size_t>, numPhases> blocksInPhase {};

    // A phase lasts, with the host's loop running, until the audio thread has played this many blocks in it,
    // however little of the machine a loaded one gives that thread.
    const auto runPhase = [&] (std::size_t blocks)
    {
        const int current = phase.load();
        EXPECT_TRUE (brevaro::test::dispatchUntil ([&] { return blocksInPhase[current].load() >= blocks; }))
            << phaseNames[current];
    };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (11);
            for (int block = 0; running.load(); ++block)
            {
                const int current = phase.load();
                if (current != openStill)
                    for (size_t i = 0; i < automated.size(); ++i)
                        automated[i]->setValue (
                            0.3f + 0.2f * std::sin (0.05f * static_cast<float> (block + 7 * i)));

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

                brevaro::test::LockCounter lockCounter;
                brevaro::test::AllocationGuard allocationGuard;
                instance->processBlock (buffer, midi);
                const auto locks = lockCounter.locks();
                const auto pluginLocks = lockCounter.callerLocks();
                const auto allocations = allocationGuard.allocations();

                auto& c = counts[current];
                ++c.blocks;
                ++blocksInPhase[current];
                c.locks += locks;
                c.pluginLocks += pluginLocks;
                c.allocations += allocations;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        c.finite = c.finite && std::isfinite (buffer.getSample (ch, i));

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });

    runPhase (100);

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setVisible (true);
    const auto pluginWindow = brevaro::test::waitForThePluginWindow (*window);
    EXPECT_NE (pluginWindow, 0u) << "the server shows the plug-in's window in the host's";
    EXPECT_EQ (window->getWidth(), 1000);
    EXPECT_EQ (window->getHeight(), 782);

    phase = openAutomated;
    runPhase (170);

    // The host resizes the window: the plug-in follows and keeps the zoom in its state.
    window->setSize (1250, 978);
    EXPECT_TRUE (brevaro::test::dispatchUntil (
        [&] { return brevaro::test::xserver::hasSize (pluginWindow, 1250, 978); }))
        << "the plug-in's window took the host's size";
    EXPECT_EQ (window->getWidth(), 1250);
    EXPECT_EQ (window->getHeight(), 978);

    phase = openStill;
    runPhase (100);

    // Closed while the audio thread automates it again.
    const auto automatedBefore = blocksInPhase[openAutomated].load();
    phase = openAutomated;
    EXPECT_TRUE (brevaro::test::dispatchUntil (
        [&] { return blocksInPhase[openAutomated].load() >= automatedBefore + 10; }));
    instance->editorBeingDeleted (window.get());
    window.reset();
    phase = closedAgainAutomated;
    runPhase (100);

    running = false;
    audio.join();

    // Closing stored the window's zoom for the next window, at once.
    EXPECT_TRUE (folders.settingsFile().loadFileAsString().contains ("1.25"));

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    // The host keeps the module's state inside its own document; the module's part holds its state as XML
    // text.
    const auto hostXml
        = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock componentState;
    ASSERT_TRUE (componentState.fromBase64Encoding (hostXml->getChildElementAllSubText ("IComponent", {})));
    const std::string bytes (static_cast<const char*> (componentState.getData()), componentState.getSize());
    EXPECT_NE (bytes.find ("editorZoom=\"1.25\""), std::string::npos)
        << "the zoom the host set is in the state";

    for (int p = 0; p < numPhases; ++p)
    {
        SCOPED_TRACE (phaseNames[p]);
        EXPECT_GT (counts[p].blocks, 10u);
        EXPECT_TRUE (counts[p].finite);
        std::cout << "audio thread, " << phaseNames[p] << ": " << counts[p].blocks << " blocks; per block "
                  << counts[p].pluginLocksPerBlock() << " locks taken by the plug-in, "
                  << counts[p].locksPerBlock() << " with the host's, " << counts[p].allocationsPerBlock()
                  << " allocations (host and plug-in)" << std::endl;
        const auto key = juce::String ("phase") + juce::String (p);
        ::testing::Test::RecordProperty ((key + "PluginLocksPerBlock").toStdString(),
                                         juce::String (counts[p].pluginLocksPerBlock(), 3).toStdString());
        ::testing::Test::RecordProperty ((key + "LocksPerBlock").toStdString(),
                                         juce::String (counts[p].locksPerBlock(), 3).toStdString());
        ::testing::Test::RecordProperty ((key + "AllocationsPerBlock").toStdString(),
                                         juce::String (counts[p].allocationsPerBlock(), 3).toStdString());
    }
    instance->releaseResources();
}
