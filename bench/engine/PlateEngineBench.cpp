// Cost of the whole engine at 48 kHz in 512-sample blocks with the default four plates: steady state,
// during a crossfade (both voices render) and with every motion on, each as the share of one core needed
// to keep up with real time (core_share). The split rows time the parts one control block is made of:
// the control block alone (smoothing, motion, 256-mode sweeps of both voices) and one voice's render.

#include "engine/PlateEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace brevaro;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

EngineSettings defaultSettings()
{
    EngineSettings s;
    s.mix = 0.35f;
    return s;
}

EngineSettings everyMotion()
{
    EngineSettings s = defaultSettings();
    s.water = { 0.6f, 0.6f, 0.6f, 0.6f };
    s.orbit = { 0.5f, 0.5f, 0.5f, 0.5f };
    s.whoop = { 0.5f, 0.5f, 0.5f, 0.5f };
    s.drift = { 0.5f, 0.5f, 0.5f, 0.5f };
    return s;
}

std::vector<float> noise (std::size_t length)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (random);
    return v;
}

/** Share of one core: seconds spent per second of audio. */
void reportCoreShare (benchmark::State& state, double secondsOfAudioPerIteration)
{
    state.counters["core_share"] = benchmark::Counter (secondsOfAudioPerIteration,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

enum Scenario
{
    steady,
    crossfade,
    motion,
    fullBank ///< one plate, whose band holds the full 8192 modes (the default four hold about 4700)
};

EngineSettings settingsFor (Scenario scenario)
{
    if (scenario == motion)
        return everyMotion();
    auto s = defaultSettings();
    if (scenario == fullBank)
        s.plateCount = 1;
    return s;
}

void BM_EngineProcess (benchmark::State& state)
{
    const auto scenario = static_cast<Scenario> (state.range (0));
    const auto settings = settingsFor (scenario);
    auto engine = std::make_unique<PlateEngine>();
    engine->prepare (sampleRate, settings);
    const auto input = noise (blockSize);
    std::vector<float> left (blockSize), right (blockSize);

    for (int warm = 0; warm < 200; ++warm)
        engine->process (input.data(), input.data(), left.data(), right.data(), blockSize, nullptr, nullptr);

    for (auto _ : state)
    {
        if (scenario == crossfade)
            engine->crossfadeRemaining = engine->crossfadeLength; // keep both voices rendering
        engine->setParameters (settings);
        engine->process (input.data(), input.data(), left.data(), right.data(), blockSize, nullptr, nullptr);
        benchmark::DoNotOptimize (left.data());
    }
    reportCoreShare (state, blockSize / sampleRate);
    state.counters["modes"] = engine->voices[0].modeCount;
}
BENCHMARK (BM_EngineProcess)
    ->Arg (steady)
    ->Arg (crossfade)
    ->Arg (motion)
    ->Arg (fullBank)
    ->ArgName ("steady0_crossfade1_motion2_fullbank3");

void BM_EngineControlBlockOnly (benchmark::State& state)
{
    const auto settings = state.range (0) == motion ? everyMotion() : defaultSettings();
    auto engine = std::make_unique<PlateEngine>();
    engine->prepare (sampleRate, settings);
    const auto input = noise (blockSize);
    std::vector<float> left (blockSize), right (blockSize);
    engine->process (input.data(), input.data(), left.data(), right.data(), blockSize, nullptr, nullptr);

    for (auto _ : state)
        engine->updateControlBlock();
    reportCoreShare (state, PlateEngine::controlBlockSize / sampleRate);
}
BENCHMARK (BM_EngineControlBlockOnly)->Arg (steady)->Arg (motion)->ArgName ("steady0_motion2");

void BM_EngineOneVoiceRenderOnly (benchmark::State& state)
{
    auto engine = std::make_unique<PlateEngine>();
    engine->prepare (sampleRate, defaultSettings());
    const auto input = noise (PlateEngine::controlBlockSize);
    std::vector<float> left (PlateEngine::controlBlockSize), right (PlateEngine::controlBlockSize);
    for (auto _ : state)
    {
        engine->voices[0].render (input.data(), left.data(), right.data(), PlateEngine::controlBlockSize);
        benchmark::DoNotOptimize (left.data());
    }
    reportCoreShare (state, PlateEngine::controlBlockSize / sampleRate);
}
BENCHMARK (BM_EngineOneVoiceRenderOnly);

} // namespace
