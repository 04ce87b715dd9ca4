// What the output analyser costs the message thread. The step runs every 33 ms: "coreShare" is the share of
// one core it takes at that pace (0.001 = 0.1 %), with a new block every tick (the most it ever gets) or
// none. The reference in the same run is one bare 2048-point frequency-only transform of the framework, of
// which the step makes two. Painting is measured into a software image of the analyser's size at zoom 1 and
// 2, as a share of one core at the timer's 30 frames a second.

#include "editor/SpectrumAnalyzer.h"
#include "kovo_ui/KovoLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
constexpr double tickSeconds = brevaro::SpectrumAnalyzer::timerIntervalMs / 1000.0;

struct JuceScope
{
    juce::ScopedJuceInitialiser_GUI juce;
};

/** Fills the processor's hand-off block with noise plus two tones, so every band has something to show. */
void fillBlock (brevaro::BrevaroProcessor& processor)
{
    juce::Random random (7);
    for (int i = 0; i < brevaro::BrevaroProcessor::spectrumBlockSize; ++i)
    {
        const float tone = 0.3f * std::sin (0.05f * static_cast<float> (i))
            + 0.1f * std::sin (0.9f * static_cast<float> (i));
        processor.spectrumBlockLeft[i] = tone + 0.05f * (random.nextFloat() - 0.5f);
        processor.spectrumBlockRight[i] = tone + 0.05f * (random.nextFloat() - 0.5f);
    }
}

void setTickShare (benchmark::State& state)
{
    state.counters["coreShare"]
        = benchmark::Counter (static_cast<double> (state.iterations()) * tickSeconds,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReferenceFrequencyOnlyFft (benchmark::State& state)
{
    juce::dsp::FFT fft (brevaro::SpectrumAnalyzer::fftOrder);
    std::vector<float> work (2 * brevaro::SpectrumAnalyzer::fftSize);
    juce::Random random (3);
    for (auto _ : state)
    {
        for (int i = 0; i < brevaro::SpectrumAnalyzer::fftSize; ++i)
            work[static_cast<size_t> (i)] = random.nextFloat();
        fft.performFrequencyOnlyForwardTransform (work.data());
        benchmark::DoNotOptimize (work.data());
    }
}
BENCHMARK (BM_ReferenceFrequencyOnlyFft);

void BM_AnalyzerStepWithBlock (benchmark::State& state)
{
    JuceScope scope;
    brevaro::BrevaroProcessor processor;
    brevaro::SpectrumAnalyzer analyzer (processor);
    fillBlock (processor);
    double now = 0.0;

    for (auto _ : state)
    {
        processor.spectrumBlockReady = true;
        analyzer.step (now += 33.0);
    }
    setTickShare (state);
}
BENCHMARK (BM_AnalyzerStepWithBlock);

void BM_AnalyzerStepWithoutBlock (benchmark::State& state)
{
    JuceScope scope;
    brevaro::BrevaroProcessor processor;
    brevaro::SpectrumAnalyzer analyzer (processor);
    double now = 0.0;

    for (auto _ : state)
        analyzer.step (now += 33.0);
    setTickShare (state);
}
BENCHMARK (BM_AnalyzerStepWithoutBlock);

void BM_AnalyzerPaint (benchmark::State& state)
{
    JuceScope scope;
    brevaro::BrevaroProcessor processor;
    kovo_ui::KovoLookAndFeel lookAndFeel (kovo_ui::fallbackTheme());
    brevaro::SpectrumAnalyzer analyzer (processor);
    analyzer.setLookAndFeel (&lookAndFeel);
    analyzer.setSize (372, 96);
    fillBlock (processor);
    processor.spectrumBlockReady = true;
    analyzer.step (0.0);

    const float zoom = static_cast<float> (state.range (0)) / 100.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (372 * zoom), juce::roundToInt (96 * zoom), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (zoom));
        analyzer.paintEntireComponent (g, true);
    }

    state.counters["msPerFrame"]
        = benchmark::Counter (static_cast<double> (state.iterations()) / 1000.0,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["coreShare"]
        = benchmark::Counter (static_cast<double> (state.iterations()) / 30.0,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    analyzer.setLookAndFeel (nullptr);
}
BENCHMARK (BM_AnalyzerPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);

} // namespace
