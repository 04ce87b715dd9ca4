// What an open editor costs the message thread. "msPerFrame" is the time to paint the whole window once
// (software rendering, as here); "coreShare" is the share of one core the message thread spends on the open
// window in real time (0.01 = 1 %), measured from the thread's own CPU clock while the window sits on the
// (virtual) display. Run under a display, e.g. xvfb-run -a -s "-screen 0 2560x1600x24"
// build/bench/bench_EditorBench

#include "editor/PlateEditor.h"
#include "tests/support/juce/DesktopTestSupport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
// The framework for one benchmark; the window's settings go to a folder of the run's own, never the user's.
struct JuceScope
{
    JuceScope()
    {
        folder.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~JuceScope() { folder.deleteRecursively(); }

    juce::File folder { juce::File::createTempFile ("brevaro-editor-bench") };
    juce::ScopedJuceInitialiser_GUI juce;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

/** Plays noise through the processor from its own thread in real time, 512 samples at 48 kHz per block. */
class NoisePlayer
{
public:
    explicit NoisePlayer (brevaro::BrevaroProcessor& p)
        : processor (p)
    {
        processor.prepareToPlay (48000.0, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~NoisePlayer()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (5);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds (blockSize * 1000000 / 48000);
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            processor.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr int blockSize = 512;
    brevaro::BrevaroProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** A processor and its window at a zoom. */
struct OpenWindow
{
    explicit OpenWindow (double zoom)
    {
        editor.reset (dynamic_cast<brevaro::PlateEditor*> (processor.createEditorIfNeeded()));
        editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
    }

    ~OpenWindow()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void showOnDesktop()
    {
        brevaro::test::ignoreXErrors();
        editor->addToDesktop (0);
        editor->setVisible (true);
        brevaro::test::pumpMessages();
    }

    JuceScope scope;
    brevaro::BrevaroProcessor processor { &brevaro::createPlateEditor };
    std::unique_ptr<brevaro::PlateEditor> editor;
};

// Runs the message loop for the given time and returns the share of one core it took.
double messageThreadShare (double seconds)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    const auto end = wallStart + std::chrono::duration<double> (seconds);
    // Blocks until the next event, as the framework's own loop does (the window's timers wake it at least
    // every 100 ms): a loop that polls would cost more than the window.
    while (std::chrono::steady_clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    return (threadCpuSeconds() - cpuStart) / wall;
}

//======================================================================================================================
// One full paint of the window into an image, as the framework paints it when the whole window is invalid.
void BM_WindowFullPaint (benchmark::State& state)
{
    const double zoom = static_cast<double> (state.range (0)) / 100.0;
    OpenWindow window (zoom);
    auto& editor = *window.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (500, 20));
    }

    state.counters["msPerFrame"]
        = benchmark::Counter (static_cast<double> (state.iterations()) * 1.0e-3,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // At 30 frames a second, as the meters and the plate view animate.
    state.counters["coreShareAt30fps"]
        = benchmark::Counter (static_cast<double> (state.iterations()) / 30.0,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_WindowFullPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The open window on the display for ten seconds: the message thread's share of one core, with no audio and
// with the processor playing noise (meters moving).
void BM_OpenWindow (benchmark::State& state)
{
    const bool playing = state.range (0) != 0;
    const double zoom = static_cast<double> (state.range (1)) / 100.0;
    OpenWindow window (zoom);
    if (!brevaro::test::hasDisplay())
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    window.showOnDesktop();
    std::unique_ptr<NoisePlayer> player;
    if (playing)
        player = std::make_unique<NoisePlayer> (window.processor);
    messageThreadShare (1.0); // settle: the first frames and the meters rising

    double share = 0.0;
    for (auto _ : state)
    {
        share = messageThreadShare (10.0);
        state.SetIterationTime (10.0);
    }
    state.counters["coreShare"] = share;
}
BENCHMARK (BM_OpenWindow)
    ->ArgNames ({ "playing", "zoom" })
    ->Args ({ 0, 100 })
    ->Args ({ 1, 100 })
    ->Args ({ 0, 200 })
    ->Args ({ 1, 200 })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
} // namespace
