// Cost of the whole engine in 512-sample blocks with the default four plates at 48, 96 and 192 kHz: steady
// state, during a crossfade (both voices render) and with every motion on, each as the share of one core
// needed to keep up with real time (core_share). The split rows time the parts one control block is made of:
// the control block alone (smoothing, motion, 256-mode sweeps of both voices), with vs_bank its cost over one
// voice's bank in the same run, one voice's bank, and the two voices' sweeps written the straightforward way
// (every formula per mode, as the sweep computed them before it kept what it already knew).

#include "engine/PlateEngine.h"
#include "tests/support/plain/ReferenceModeUpdate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace brevaro;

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
    state.counters["core_share"]
        = benchmark::Counter (secondsOfAudioPerIteration,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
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

std::unique_ptr<PlateEngine> preparedEngine (double sampleRate, const EngineSettings& settings)
{
    auto engine = std::make_unique<PlateEngine>();
    engine->prepare (sampleRate, settings);
    const auto input = noise (blockSize);
    std::vector<float> left (blockSize), right (blockSize);
    // Past the first full sweeps, as a session would be.
    for (int warm = 0; warm < 200; ++warm)
        engine->process (input.data(), input.data(), left.data(), right.data(), blockSize, nullptr, nullptr);
    return engine;
}

/** Seconds one voice's bank takes for one control block of noise at a rate, measured once per rate in this
    run: the reference the control block's cost is read against. */
double bankSecondsPerControlBlock (double sampleRate)
{
    static std::map<double, double> measured;
    if (auto found = measured.find (sampleRate); found != measured.end())
        return found->second;
    auto engine = preparedEngine (sampleRate, defaultSettings());
    const auto input = noise (PlateEngine::controlBlockSize);
    std::vector<float> left (PlateEngine::controlBlockSize), right (PlateEngine::controlBlockSize);
    constexpr int rounds = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
    {
        engine->voices[0].render (input.data(), left.data(), right.data(), PlateEngine::controlBlockSize);
        benchmark::DoNotOptimize (left.data());
    }
    const double seconds
        = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count() / rounds;
    measured[sampleRate] = seconds;
    return seconds;
}

void BM_EngineProcess (benchmark::State& state)
{
    const auto scenario = static_cast<Scenario> (state.range (0));
    const auto sampleRate = static_cast<double> (state.range (1));
    const auto settings = settingsFor (scenario);
    auto engine = preparedEngine (sampleRate, settings);
    const auto input = noise (blockSize);
    std::vector<float> left (blockSize), right (blockSize);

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

void scenarioAndRateArguments (benchmark::internal::Benchmark* b)
{
    for (const int rate : { 48000, 96000, 192000 })
        for (const int scenario : { steady, crossfade, motion })
            b->Args ({ scenario, rate });
    b->Args ({ fullBank, 48000 });
    b->ArgNames ({ "steady0_crossfade1_motion2_fullbank3", "rate" });
}
BENCHMARK (BM_EngineProcess)->Apply (scenarioAndRateArguments);

void BM_EngineControlBlockOnly (benchmark::State& state)
{
    const auto scenario = static_cast<Scenario> (state.range (0));
    const auto sampleRate = static_cast<double> (state.range (1));
    auto engine = preparedEngine (sampleRate, settingsFor (scenario));

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (scenario == crossfade)
            engine->crossfadeRemaining = engine->crossfadeLength;
        engine->updateControlBlock();
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    reportCoreShare (state, PlateEngine::controlBlockSize / sampleRate);
    state.counters["vs_bank"]
        = seconds / (static_cast<double> (state.iterations()) * bankSecondsPerControlBlock (sampleRate));
}
BENCHMARK (BM_EngineControlBlockOnly)->Apply (scenarioAndRateArguments);

void BM_EngineOneVoiceRenderOnly (benchmark::State& state)
{
    const auto sampleRate = static_cast<double> (state.range (0));
    auto engine = preparedEngine (sampleRate, defaultSettings());
    const auto input = noise (PlateEngine::controlBlockSize);
    std::vector<float> left (PlateEngine::controlBlockSize), right (PlateEngine::controlBlockSize);
    for (auto _ : state)
    {
        engine->voices[0].render (input.data(), left.data(), right.data(), PlateEngine::controlBlockSize);
        benchmark::DoNotOptimize (left.data());
    }
    reportCoreShare (state, PlateEngine::controlBlockSize / sampleRate);
}
BENCHMARK (BM_EngineOneVoiceRenderOnly)->Arg (48000)->Arg (96000)->Arg (192000)->ArgName ("rate");

/** The two voices' sweeps of one control block (256 modes each) with every formula evaluated per mode, the
    results written where the sweep writes them: what the sweep cost before it kept what it already knew. */
void BM_StraightforwardSweepOnly (benchmark::State& state)
{
    const auto scenario = static_cast<Scenario> (state.range (0));
    const auto sampleRate = static_cast<double> (state.range (1));
    auto engine = preparedEngine (sampleRate, settingsFor (scenario));
    const auto reference = [] (PlateVoice& voice, int i)
    {
        const auto mode = test::referenceModeUpdate (voice, i);
        auto& md = *voice.modes;
        const auto idx = static_cast<std::size_t> (i);
        md.spring[idx] = mode.spring;
        md.damping[idx] = mode.damping;
        md.b0[idx] = mode.b0;
        md.pickupLeftTarget[idx] = mode.pickupLeftTarget;
        md.pickupRightTarget[idx] = mode.pickupRightTarget;
        voice.energyAccumulator += mode.energy;
    };

    int cursor = 0;
    for (auto _ : state)
    {
        for (auto& voice : engine->voices)
            for (int s = 0; s < 256; ++s)
                reference (voice, (cursor + s) % voice.modeCount);
        cursor = (cursor + 256) % engine->voices[0].modeCount;
        benchmark::DoNotOptimize (engine->voices[0].energyAccumulator);
    }
    reportCoreShare (state, PlateEngine::controlBlockSize / sampleRate);
}
BENCHMARK (BM_StraightforwardSweepOnly)->Apply (scenarioAndRateArguments);

} // namespace
