// What the processor costs on top of the engine: processBlock (snapshot, MIDI scan, meters, spectrum feed,
// telemetry) against the bare PlateEngine in the same run, both at 48 kHz with the default parameters.
// "coreShare" is the share of one core the work takes in real time (0.05 = 5 %).

#include "processor/BrevaroProcessor.h"
#include "processor/ReadParameters.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

/** A second of stereo noise, copied block by block into the buffer under test (the copy is the same small
    cost in both benchmarks). */
class NoiseSource
{
public:
    NoiseSource()
        : noise (2, static_cast<int> (sampleRate))
    {
        juce::Random random (1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples();
        if (position + n > noise.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise, ch, position, n);
        position += n;
    }

private:
    juce::AudioBuffer<float> noise;
    int position = 0;
};

void setCoreShare (benchmark::State& state, int blockSize)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["coreShare"]
        = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The processor needs JUCE's message manager for its parameter state.
struct JuceScope
{
    juce::ScopedJuceInitialiser_GUI juce;
};

void BM_ProcessorBlock (benchmark::State& state)
{
    JuceScope scope;
    const int blockSize = static_cast<int> (state.range (0));
    auto processor = std::make_unique<brevaro::BrevaroProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    NoiseSource source;

    // Settle the smoothers and fill the plates before measuring.
    for (int i = 0; i < 200; ++i)
    {
        source.fill (buffer);
        processor->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        source.fill (buffer);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setCoreShare (state, blockSize);
    processor.reset();
}

void BM_BareEngine (benchmark::State& state)
{
    JuceScope scope;
    const int blockSize = static_cast<int> (state.range (0));
    // The default snapshot comes from a processor's parameters, the engine runs on its own.
    brevaro::EngineSettings settings;
    {
        brevaro::BrevaroProcessor defaults;
        settings = brevaro::readParameters (defaults.apvts);
    }
    auto engine = std::make_unique<brevaro::PlateEngine>();
    engine->prepare (sampleRate, settings);

    juce::AudioBuffer<float> buffer (2, blockSize);
    NoiseSource source;
    const auto run = [&]
    {
        engine->setParameters (settings);
        engine->setMidi (0.0f, 0.0f);
        engine->process (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getWritePointer (0),
                         buffer.getWritePointer (1), blockSize, nullptr, nullptr);
    };
    for (int i = 0; i < 200; ++i)
    {
        source.fill (buffer);
        run();
    }

    for (auto _ : state)
    {
        source.fill (buffer);
        run();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setCoreShare (state, blockSize);
}
} // namespace

BENCHMARK (BM_BareEngine)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorBlock)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
