// What an open editor costs the message thread. "msPerFrame" is the time to paint the whole window once
// (software rendering, as here); "coreShare" is the share of one core the message thread spends on the open
// window in real time (0.01 = 1 %), measured from the thread's own CPU clock while the window sits on the
// (virtual) display. Run under a display, e.g. xvfb-run -a -s "-screen 0 2560x1600x24"
// build/bench/bench_EditorBench
//
// The thumbnail and divider cases read as ratios against BM_WindowFullPaint at zoom 1 in the same run:
// "msPerPaint" of one thumbnail card (its cached drawing reused, or rebuilt every time because the stiffness
// moved), and "msPerFrame" of one divider drag step (the parameter written, the editor's crossover refresh,
// then the top panel painted, which is what the step invalidates).
//
// The plate view: "msPerFrame" of one animation frame with every motion on, of the view alone and as the
// window paints it, to read against BM_WindowFullPaint; "msPerRender" of the metal texture, made only when
// the plate's size, metal or band changes.
//
// BM_AutomatedParameter: the open window while a host automates one parameter 30 times a second, as a share
// of one core and as a ratio to automating MIX in the same run.
//
// BM_RepaintHoldingKeyboard: one repaint of a widget as the display shows it (the widget asks, the window's
// peer paints the area), with the widget holding the keyboard (its focus ring shown) and without, at display
// scale 1 and 2 and zoom 1 and 2; "ratio" reads the one against the other in the same run.

#include "editor/PlateDrawing.h"
#include "editor/PlateEditor.h"
#include "editor/PlateView.h"
#include "tests/support/juce/DesktopTestSupport.h"
#include "tests/support/juce/EveryMotion.h"
#include "tests/support/juce/FakeUserInput.h"
#include "tests/support/juce/RealTimePlayer.h"
#include "tests/support/juce/ScopedUserFolders.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace
{
// The framework for one benchmark; the window's settings and presets go to folders of the run's own, never
// the user's.
struct JuceScope
{
    brevaro::test::ScopedUserFolders folders;
    juce::ScopedJuceInitialiser_GUI juce;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

/** Plays noise through the processor from its own thread in real time, 512 samples at 48 kHz per block. */
std::unique_ptr<brevaro::test::RealTimePlayer> playNoise (brevaro::BrevaroProcessor& processor)
{
    return std::make_unique<brevaro::test::RealTimePlayer> (
        processor, 48000.0, 512,
        [random = juce::Random (5)] (juce::AudioBuffer<float>& buffer, int) mutable
        {
            buffer.clear();
            for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
        });
}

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

// Dispatches what is queued now (a focus change's ring is made by a posted message).
void pumpMessagesBriefly()
{
    for (int i = 0; i < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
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

// The first child of the window's canvas of a type, in the order the window added them.
template <typename Type> Type* findChild (brevaro::PlateEditor& editor, int skip = 0)
{
    for (auto* canvasChild : editor.getChildren())
        for (auto* child : canvasChild->getChildren())
            if (auto* found = dynamic_cast<Type*> (child))
                if (skip-- == 0)
                    return found;
    return nullptr;
}

void setMsCounter (benchmark::State& state, const char* name)
{
    state.counters[name] = benchmark::Counter (static_cast<double> (state.iterations()) * 1.0e-3,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One thumbnail card painted at zoom 1 (234 x 100), with its plate drawing cached (0) or rebuilt each time
// (1).
void BM_ThumbnailPaint (benchmark::State& state)
{
    const bool rebuild = state.range (0) != 0;
    OpenWindow window (1.0);
    auto* card = findChild<brevaro::PlateThumbnail> (*window.editor, 1);
    if (card == nullptr)
    {
        state.SkipWithError ("no thumbnail in the window");
        return;
    }
    auto* stiffness = window.processor.apvts.getParameter ("band2Stiffness");
    juce::Image image (juce::Image::ARGB, card->getWidth(), card->getHeight(), true);
    int step = 0;

    for (auto _ : state)
    {
        if (rebuild)
            stiffness->setValueNotifyingHost ((step++ % 2) == 0 ? 0.3f : 0.7f);
        juce::Graphics g (image);
        card->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 50));
    }

    setMsCounter (state, "msPerPaint");
}
BENCHMARK (BM_ThumbnailPaint)->ArgName ("rebuild")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// One step of a drag of the middle divider at zoom 1: the divider writes its parameter, the window refreshes
// every crossover readout and range text, and the top panel, where all of them sit, is painted.
void BM_DividerDragFrame (benchmark::State& state)
{
    OpenWindow window (1.0);
    auto& editor = *window.editor;
    auto* divider = findChild<brevaro::PlateEditor::CrossoverDivider> (editor, 1);
    if (divider == nullptr)
    {
        state.SkipWithError ("no divider in the window");
        return;
    }
    const juce::Rectangle<int> topPanel (12, 52, 976, 146);
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    const auto event = [divider] (float x, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f },
                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 divider, divider, now, { 36.0f, 10.0f }, now, 1, dragged);
    };
    divider->mouseDown (event (36.0f, false));
    int step = 0;

    for (auto _ : state)
    {
        // Back and forth over a fifth of an octave, so every step moves the value.
        divider->mouseDrag (event (36.0f + static_cast<float> (step++ % 16), true));
        juce::Graphics g (image);
        g.reduceClipRegion (topPanel);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (500, 100));
    }

    divider->mouseUp (event (36.0f, true));
    setMsCounter (state, "msPerFrame");
}
BENCHMARK (BM_DividerDragFrame)->Unit (benchmark::kMillisecond);

// A plate view of its own, the size the window gives it, in the first skin.
struct LonePlateView
{
    LonePlateView()
    {
        view.setLookAndFeel (&lookAndFeel);
        view.setSize (556, 224);
    }
    ~LonePlateView() { view.setLookAndFeel (nullptr); }

    JuceScope scope;
    brevaro::BrevaroProcessor processor;
    kovo_ui::KovoLookAndFeel lookAndFeel { kovo_ui::fallbackTheme() };
    brevaro::PlateView view { processor.apvts };
};

// The plate view with the focused plate's every motion on (water, orbit, the sheen and a stiffness wobble),
// painted into an image at zoom 1 and 2 the size the window gives it: "msPerFrame" is one animation frame,
// the timer's step (which reads the slosh and orbit sources) and a full paint of the view.
void BM_PlateViewFrame (benchmark::State& state)
{
    const float zoom = static_cast<float> (state.range (0)) / 100.0f;
    LonePlateView lone;
    auto& [scope, processor, lookAndFeel, view] = lone;
    brevaro::test::switchEveryMotionOn (processor.apvts);
    processor.apvts.getParameter ("band1Stiffness")->setValueNotifyingHost (0.35f);
    float time = 0.0f;
    view.setSloshSource ([&time] (float& x, float& y) { x = 0.5f + 0.4f * std::sin (time), y = 0.6f; });
    view.setOrbitSource ([&time] { return 3.0f * time; });
    if (brevaro::test::hasDisplay())
    {
        // Shown, so that the timer's step moves everything.
        brevaro::test::ignoreXErrors();
        view.addToDesktop (0);
        view.setVisible (true);
    }

    juce::Image image (juce::Image::ARGB, juce::roundToInt (556.0f * zoom), juce::roundToInt (224.0f * zoom),
                       true);
    for (auto _ : state)
    {
        time += 0.1f;
        view.timerCallback();
        image.clear (image.getBounds());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }

    setMsCounter (state, "msPerFrame");
}
BENCHMARK (BM_PlateViewFrame)->ArgName ("zoom")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// A full animation frame of the plate view as the window paints it, every motion on: the plate and its margin
// painted with everything under it (the panel behind it included).
void BM_PlateViewFrameInWindow (benchmark::State& state)
{
    OpenWindow window (static_cast<double> (state.range (0)) / 100.0);
    auto& editor = *window.editor;
    brevaro::test::switchEveryMotionOn (window.processor.apvts);
    auto* view = findChild<brevaro::PlateView> (editor);
    if (view == nullptr)
    {
        state.SkipWithError ("no plate view in the window");
        return;
    }
    const auto area
        = editor.getLocalArea (view, view->plateBounds().expanded (16.0f)).getSmallestIntegerContainer();
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        view->timerCallback();
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (area.getCentreX(), area.getCentreY()));
    }

    setMsCounter (state, "msPerFrame");
}
BENCHMARK (BM_PlateViewFrameInWindow)->ArgName ("zoom")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The metal texture of the window's default plate (size 0.5, shape 2: 332 x 166), of its largest (size 1,
// shape 3: 532 x 177) and of a band card's thumbnail (about 151 x 50), made only when the plate's size, metal
// or band changes, never per frame.
void BM_PlateTexture (benchmark::State& state)
{
    const auto width = static_cast<float> (state.range (0));
    const auto height = static_cast<float> (state.range (1));
    for (auto _ : state)
        benchmark::DoNotOptimize (brevaro::renderPlateTexture (width, height, 1, 3));
    setMsCounter (state, "msPerRender");
}
BENCHMARK (BM_PlateTexture)
    ->Args ({ 332, 166 })
    ->Args ({ 532, 177 })
    ->Args ({ 151, 50 })
    ->Unit (benchmark::kMillisecond);

// Counts the paints of the area it lies over, and lets the mouse through.
struct PaintCounter : juce::Component
{
    PaintCounter() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

// The window's DECAY knob (0) or LOW card (1), and the component of it that holds the keyboard.
std::pair<juce::Component*, juce::Component*> widgetAndHolder (brevaro::PlateEditor& editor, int kind)
{
    if (kind == 1)
    {
        auto* card = findChild<brevaro::PlateThumbnail> (editor);
        return { card, card };
    }
    for (int i = 0; auto* knob = findChild<brevaro::PlateEditor::Knob> (editor, i); ++i)
        if (knob->label.getText() == "DECAY")
            for (auto* child : knob->slider.getChildren())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                    return { knob, box };
    return { nullptr, nullptr };
}

void BM_RepaintHoldingKeyboard (benchmark::State& state)
{
    const int kind = static_cast<int> (state.range (0));
    const auto scale = static_cast<float> (state.range (1)) / 100.0f;
    const double zoom = static_cast<double> (state.range (2)) / 100.0;
    if (!brevaro::test::hasDisplay())
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }

    juce::Desktop::getInstance().setGlobalScaleFactor (scale);
    {
        OpenWindow window (zoom);
        auto& editor = *window.editor;
        window.showOnDesktop();
        const auto [widget, holder] = widgetAndHolder (editor, kind);
        auto* canvas = widget != nullptr ? widget->getParentComponent() : nullptr;
        if (widget == nullptr || canvas == nullptr)
        {
            state.SkipWithError ("no such widget in the window");
            juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
            return;
        }
        PaintCounter counter;
        counter.setBounds (widget->getBounds());
        canvas->addAndMakeVisible (counter);

        const auto dispatchUntil = [] (auto condition)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (!condition() && std::chrono::steady_clock::now() < end)
                if (!juce::dispatchNextMessageOnSystemQueue (true))
                    juce::Thread::sleep (1);
        };
        // The message thread's time for a number of repaints, each waited for until it is on the display.
        const auto repaints = [&] (int count)
        {
            const double start = threadCpuSeconds();
            for (int i = 0; i < count; ++i)
            {
                const int before = counter.paints;
                widget->repaint();
                dispatchUntil ([&] { return counter.paints > before; });
            }
            return threadCpuSeconds() - start;
        };
        // The keyboard to a component, once the framework has shown it there (the ring or its absence).
        const auto focus = [&] (juce::Component& target)
        {
            target.grabKeyboardFocus();
            pumpMessagesBriefly();
            repaints (3); // the first paints after the change
        };

        constexpr int batch = 20;
        double without = 0.0, holding = 0.0;
        for (auto _ : state)
        {
            focus (*canvas);
            without += repaints (batch);
            focus (*holder);
            const double time = repaints (batch);
            holding += time;
            state.SetIterationTime (time / batch);
        }

        const double count = static_cast<double> (state.iterations()) * batch;
        state.counters["msPerRepaintWithout"] = 1000.0 * without / count;
        state.counters["msPerRepaintHolding"] = 1000.0 * holding / count;
        state.counters["ratio"] = without > 0.0 ? holding / without : 0.0;
        canvas->grabKeyboardFocus();
    }
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}
BENCHMARK (BM_RepaintHoldingKeyboard)
    ->ArgNames ({ "widget", "scale", "zoom" })
    ->ArgsProduct ({ { 0, 1 }, { 100, 200 }, { 100, 200 } })
    ->Iterations (5)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

// Puts the display's pointer somewhere (where XTEST is at hand): over the window the tooltip window polls it
// several times a second, off it nothing does.
void parkPointer (juce::Point<int> screen)
{
    static brevaro::test::FakeUserInput pointer;
    if (pointer.isAvailable())
        pointer.moveTo (screen);
    messageThreadShare (0.2);
}

juce::Point<int> offWindow (const juce::Component& window)
{
    return window.getScreenBounds().getBottomRight() + juce::Point<int> (20, 20);
}

// The open window on the display for ten seconds: the message thread's share of one core, with no audio,
// with the processor playing noise (meters and analyser moving), and playing with every motion on (the plate
// view, the thumbnails and the sidechain panel animating too); the pointer rests off the window, or over it
// ("pointerOver": the tooltip window then polls it).
void BM_OpenWindow (benchmark::State& state)
{
    const bool playing = state.range (0) != 0;
    const double zoom = static_cast<double> (state.range (1)) / 100.0;
    OpenWindow window (zoom);
    if (state.range (0) == 2)
        brevaro::test::switchEveryMotionOn (window.processor.apvts);
    if (!brevaro::test::hasDisplay())
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    window.showOnDesktop();
    parkPointer (state.range (2) != 0 ? window.editor->getScreenBounds().getCentre()
                                      : offWindow (*window.editor));
    std::unique_ptr<brevaro::test::RealTimePlayer> player;
    if (playing)
        player = playNoise (window.processor);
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
    ->ArgNames ({ "playing", "zoom", "pointerOver" })
    ->Args ({ 0, 100, 0 })
    ->Args ({ 1, 100, 0 })
    ->Args ({ 2, 100, 0 })
    ->Args ({ 0, 200, 0 })
    ->Args ({ 1, 200, 0 })
    ->Args ({ 2, 200, 0 })
    ->Args ({ 0, 100, 1 })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
// A host's automation of one parameter: 30 changes a second from a thread of the host's, sweeping a quarter
// to three quarters of the parameter's range and back every two seconds, as a drawn curve does.
class Automation
{
public:
    explicit Automation (juce::RangedAudioParameter& p)
        : parameter (p)
        , thread ([this] { run(); })
    {
    }

    ~Automation()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        for (int step = 0; !stop; ++step)
        {
            const float phase = static_cast<float> (step % 60) / 60.0f;
            parameter.setValueNotifyingHost (0.25f
                                             + 0.5f * (phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase));
            next += std::chrono::microseconds (33333);
            std::this_thread::sleep_until (next);
        }
    }

    juce::RangedAudioParameter& parameter;
    std::atomic<bool> stop { false };
    std::thread thread;
};

constexpr std::array<const char*, 12> automatedParameters { "mix",          "band1Decay",     "band1Size",
                                                            "band1Shape",   "band1Stiffness", "decay",
                                                            "band1DriverX", "band1Water",     "band1Orbit",
                                                            "band1Level",   "xover1",         "plates" };

// The open window on the display, its LOW plate in the plate view, while a host automates one parameter:
// "coreShare" is the message thread's share of one core over three seconds, "mixShare" the same with MIX
// automated in the same run (it moves one knob and nothing else), and "ratioToMix" the one over the other.
void BM_AutomatedParameter (benchmark::State& state)
{
    const auto* id = automatedParameters[static_cast<size_t> (state.range (0))];
    const double zoom = static_cast<double> (state.range (1)) / 100.0;
    if (!brevaro::test::hasDisplay())
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    OpenWindow window (zoom);
    window.showOnDesktop();
    parkPointer (offWindow (*window.editor));
    messageThreadShare (1.0); // settle: the first frames

    const auto automated = [&] (const char* parameterId)
    {
        auto* parameter = window.processor.apvts.getParameter (parameterId);
        const float start = parameter->getValue();
        double share = 0.0;
        {
            Automation automation (*parameter);
            messageThreadShare (0.5);
            share = messageThreadShare (3.0);
        }
        parameter->setValueNotifyingHost (start);
        messageThreadShare (0.5);
        return share;
    };

    double share = 0.0, mixShare = 0.0;
    for (auto _ : state)
    {
        mixShare = automated ("mix");
        share = automated (id);
        state.SetIterationTime (6.0);
    }
    state.SetLabel (id);
    state.counters["coreShare"] = share;
    state.counters["mixShare"] = mixShare;
    state.counters["ratioToMix"] = mixShare > 0.0 ? share / mixShare : 0.0;
}
BENCHMARK (BM_AutomatedParameter)
    ->ArgNames ({ "parameter", "zoom" })
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, static_cast<int> (automatedParameters.size()) - 1, 1),
                     { 100, 200 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kSecond);
// One step of a host's automation as the plate view alone pays for it: the parameter written (the view's
// attachment follows at once on this thread) and the view painted whole at zoom 1 and 2, for the stiffness,
// the size and the global decay. Read against BM_PlateViewFrame.
void BM_PlateViewAutomationStep (benchmark::State& state)
{
    const float zoom = static_cast<float> (state.range (1)) / 100.0f;
    LonePlateView lone;
    auto& [scope, processor, lookAndFeel, view] = lone;
    constexpr std::array<const char*, 3> ids { "band1Stiffness", "band1Size", "decay" };
    auto* parameter = processor.apvts.getParameter (ids[static_cast<size_t> (state.range (0))]);
    state.SetLabel (ids[static_cast<size_t> (state.range (0))]);
    juce::Image image (juce::Image::RGB, juce::roundToInt (556.0f * zoom), juce::roundToInt (224.0f * zoom),
                       true);
    int step = 0;
    for (auto _ : state)
    {
        parameter->setValueNotifyingHost (0.3f + 0.005f * static_cast<float> (step++ % 60));
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
    setMsCounter (state, "msPerStep");
}
BENCHMARK (BM_PlateViewAutomationStep)
    ->ArgNames ({ "parameter", "zoom" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 100, 200 } })
    ->Unit (benchmark::kMillisecond);

} // namespace
