// The per-block parameter snapshot: looking every parameter up by ID against reading pointers resolved
// once, with the bare atomic loads as the floor. One item is one snapshot of all 99 parameters.

#include "processor/ParameterLayout.h"
#include "processor/ReadParameters.h"
#include "tests/support/juce/TestAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace brevaro;

// The parameter state needs the message manager; one for the whole run.
test::TestAudioProcessor& hostProcessor()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static test::TestAudioProcessor processor { createParameterLayout(), "Brevaro" };
    return processor;
}

void readParametersById (benchmark::State& state)
{
    auto& parameters = hostProcessor().state;
    for (auto _ : state)
        benchmark::DoNotOptimize (readParameters (parameters));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (readParametersById);

void readParametersByPointers (benchmark::State& state)
{
    const ParameterPointers pointers { hostProcessor().state };
    for (auto _ : state)
        benchmark::DoNotOptimize (readParameters (pointers));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (readParametersByPointers);

// The string lookups alone, without conversions: what the by-ID path adds.
void lookupsOnly (benchmark::State& state)
{
    auto& parameters = hostProcessor().state;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const char* id : parameterIds)
            sum += parameters.getRawParameterValue (id)->load (std::memory_order_relaxed);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (lookupsOnly);

// The floor: 99 relaxed loads of resolved atomics, nothing else.
void atomicLoadsOnly (benchmark::State& state)
{
    std::array<std::atomic<float>*, numParameters> values {};
    for (int i = 0; i < numParameters; ++i)
        values[static_cast<std::size_t> (i)] = hostProcessor().state.getRawParameterValue (parameterId (i));

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (auto* value : values)
            sum += value->load (std::memory_order_relaxed);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (atomicLoadsOnly);

} // namespace
