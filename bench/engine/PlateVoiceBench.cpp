// Cost of one plate voice at 48 kHz: the resonator bank per kernel beside the plain per-sample loop, the
// control block with and without motion, and the bank after a loud burst has died away (subnormal numbers).
//
// Counters: ns_per_mode_sample and cycles_per_mode_sample (cycles from a probed core clock, see
// clock_GHz), core_share (the share of one core the work needs to keep up with real time at 48 kHz), for the
// bank its speedup over the plain loop, and after a burst its cost_vs_steady, the cost relative to the same
// path rendering steady noise; both references are measured in the same run.

#include "engine/PlateVoice.h"
#include "tests/support/plain/ReferenceVoiceRender.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
using namespace brevaro;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int chunk = 64;

enum Path
{
    plainLoop = -1, ///< the straightforward per-sample loop of the tests
    portableBank = static_cast<int> (ModeBankKernel::portable),
    avx2Bank = static_cast<int> (ModeBankKernel::avx2),
    avx512Bank = static_cast<int> (ModeBankKernel::avx512)
};

/** The core clock in GHz, from a chain of dependent integer additions (one cycle each): the machine has no
    cycle counter to read, and /proc/cpuinfo shows the nominal, not the boosted, clock. */
double coreClockGHz()
{
    static const double ghz = []
    {
#if defined(__x86_64__) && defined(__GNUC__)
        double best = 0.0;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            constexpr std::int64_t rounds = 20'000'000;
            std::uint64_t x = 0;
            const auto start = Clock::now();
            for (std::int64_t i = 0; i < rounds; ++i)
                asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                             "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                             : "+r"(x));
            const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
            best = std::max (best, 8.0 * rounds / seconds * 1.0e-9);
        }
        return best;
#else
        return 0.0;
#endif
    }();
    return ghz;
}

std::unique_ptr<PlateModel> makeModel (int modeCount)
{
    auto model = std::make_unique<PlateModel>();
    PlateModelSpec spec;
    spec.plateCount = 1; // one plate fills all 8192 modes
    buildPlateModel (*model, spec);
    model->modeCount = std::min (model->modeCount, modeCount);
    return model;
}

std::unique_ptr<PlateVoice> makeVoice (int modeCount, float decaySeconds = 3.0f)
{
    const auto model = makeModel (modeCount);
    auto voice = std::make_unique<PlateVoice>();
    voice->prepare (sampleRate);
    voice->loadModel (*model);
    VoiceParameters parameters;
    parameters.decay = decaySeconds;
    voice->setParameters (parameters);
    return voice;
}

std::array<float, chunk> noise (float amplitude)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> unit (-amplitude, amplitude);
    std::array<float, chunk> block {};
    for (auto& x : block)
        x = unit (rng);
    return block;
}

void renderChunk (PlateVoice& voice, int path, const float* input, float* left, float* right)
{
    if (path == plainLoop)
        test::referenceRender (voice, input, left, right, chunk);
    else
        voice.render (input, left, right, chunk);
}

/** Seconds per 64-sample chunk of steady noise through a path, measured once per path and mode count in this
    run: the references the speed-up and the after-burst cost are read against. */
double steadySecondsPerChunk (int path, int modeCount)
{
    static std::map<std::pair<int, int>, double> measured;
    if (auto found = measured.find ({ path, modeCount }); found != measured.end())
        return found->second;

    auto voice = makeVoice (modeCount);
    if (path != plainLoop)
        voice->kernel = static_cast<ModeBankKernel> (path);
    const auto input = noise (0.1f);
    std::array<float, chunk> left {}, right {};
    const int rounds = std::max (20, (path == plainLoop ? 2'000'000 : 20'000'000) / modeCount);
    for (int r = 0; r < rounds / 4; ++r)
        renderChunk (*voice, path, input.data(), left.data(), right.data());
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        renderChunk (*voice, path, input.data(), left.data(), right.data());
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count() / rounds;
    measured[{ path, modeCount }] = seconds;
    return seconds;
}

void setCostCounters (benchmark::State& state, double seconds, std::int64_t chunks, int modeCount)
{
    const double modeSamples = static_cast<double> (chunks) * chunk * modeCount;
    const double nsPerModeSample = seconds * 1.0e9 / modeSamples;
    state.counters["ns_per_mode_sample"] = nsPerModeSample;
    state.counters["cycles_per_mode_sample"] = nsPerModeSample * coreClockGHz();
    state.counters["core_share"] = seconds / (static_cast<double> (chunks) * chunk / sampleRate);
    state.counters["clock_GHz"] = coreClockGHz();
}

bool skipUnavailable (benchmark::State& state, int path)
{
    if (path != plainLoop && !isModeBankKernelAvailable (static_cast<ModeBankKernel> (path)))
    {
        state.SkipWithError ("this machine lacks the instruction set");
        return true;
    }
    return false;
}

/** One voice rendering steady noise: the bank's cost in chunks of 64 samples. */
void BM_Render (benchmark::State& state)
{
    const int path = static_cast<int> (state.range (0));
    const int modeCount = static_cast<int> (state.range (1));
    if (skipUnavailable (state, path))
        return;

    auto voice = makeVoice (modeCount);
    if (path != plainLoop)
        voice->kernel = static_cast<ModeBankKernel> (path);
    const auto input = noise (0.1f);
    std::array<float, chunk> left {}, right {};

    const auto start = Clock::now();
    for (auto _ : state)
    {
        renderChunk (*voice, path, input.data(), left.data(), right.data());
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();

    setCostCounters (state, seconds, state.iterations(), modeCount);
    state.counters["speedup"]
        = steadySecondsPerChunk (plainLoop, modeCount) * static_cast<double> (state.iterations()) / seconds;
    state.SetItemsProcessed (state.iterations() * chunk * modeCount);
}

/** The bank after one second of loud noise and four seconds of silence: the high modes have died away by
    hundreds of decibels while the low ones still ring, so the voice is not yet silent. Without flushing,
    the high modes' states would now be subnormal numbers. */
void BM_RenderAfterBurst (benchmark::State& state)
{
    const int path = static_cast<int> (state.range (0));
    const int modeCount = static_cast<int> (state.range (1));
    if (skipUnavailable (state, path))
        return;

    auto voice = makeVoice (modeCount, 10.0f);
    if (path != plainLoop)
        voice->kernel = static_cast<ModeBankKernel> (path);
    const auto loud = noise (1.0f);
    const std::array<float, chunk> silence {};
    std::array<float, chunk> left {}, right {};
    const int blocksPerSecond = static_cast<int> (sampleRate) / chunk;
    for (int b = 0; b < 5 * blocksPerSecond; ++b)
    {
        voice->updateBlock();
        renderChunk (*voice, path, b < blocksPerSecond ? loud.data() : silence.data(), left.data(),
                     right.data());
    }

    int subnormal = 0;
    for (int i = 0; i < modeCount; ++i)
        subnormal += std::fpclassify (voice->modes->y1[static_cast<std::size_t> (i)]) == FP_SUBNORMAL;

    const auto start = Clock::now();
    for (auto _ : state)
    {
        renderChunk (*voice, path, silence.data(), left.data(), right.data());
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();

    setCostCounters (state, seconds, state.iterations(), modeCount);
    state.counters["subnormal_states"] = subnormal;
    state.counters["cost_vs_steady"]
        = seconds / (steadySecondsPerChunk (path, modeCount) * static_cast<double> (state.iterations()));
    state.counters["still_ringing"] = voice->silent ? 0 : 1;
    state.SetItemsProcessed (state.iterations() * chunk * modeCount);
}

/** A voice that has rung out: render only looks at the input. */
void BM_RenderSilentVoice (benchmark::State& state)
{
    auto voice = makeVoice (maxModes);
    const std::array<float, chunk> silence {};
    std::array<float, chunk> left {}, right {};
    for (int b = 0; !voice->silent && b < 100'000; ++b)
        voice->updateBlock();

    const auto start = Clock::now();
    for (auto _ : state)
    {
        voice->render (silence.data(), left.data(), right.data(), chunk);
        benchmark::DoNotOptimize (left.data());
    }
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
    setCostCounters (state, seconds, state.iterations(), maxModes);
    state.counters["silent"] = voice->silent ? 1 : 0;
}

/** One control block: motion 0 none, 1 orbiting pickups, 2 every motion at once; one plate (8192 modes) or
    four (about 4700 modes, three crossovers to weigh). */
void BM_UpdateBlock (benchmark::State& state)
{
    const int motion = static_cast<int> (state.range (0));
    const int plates = static_cast<int> (state.range (1));
    auto model = std::make_unique<PlateModel>();
    PlateModelSpec spec;
    spec.plateCount = plates;
    buildPlateModel (*model, spec);
    auto voice = std::make_unique<PlateVoice>();
    voice->prepare (sampleRate);
    voice->loadModel (*model);
    VoiceParameters parameters;
    if (motion >= 1)
        parameters.orbit = { 1.0f, 1.0f, 1.0f, 1.0f };
    if (motion >= 2)
    {
        parameters.water = { 1.0f, 1.0f, 1.0f, 1.0f };
        parameters.whoop = { 1.0f, 1.0f, 1.0f, 1.0f };
        parameters.drift = { 1.0f, 1.0f, 1.0f, 1.0f };
    }
    voice->setParameters (parameters);
    voice->inputPeak = 0.5f; // keeps the silence scan from ending the voice

    const auto start = Clock::now();
    for (auto _ : state)
    {
        voice->inputPeak = 0.5f;
        voice->updateBlock();
        benchmark::DoNotOptimize (voice->modelEnergy);
    }
    const double seconds = std::chrono::duration<double> (Clock::now() - start).count();
    state.counters["us_per_block"] = seconds * 1.0e6 / static_cast<double> (state.iterations());
    state.counters["modes"] = voice->modeCount;
    state.counters["core_share"] = seconds / (static_cast<double> (state.iterations()) * chunk / sampleRate);
}

void renderArguments (benchmark::internal::Benchmark* b)
{
    for (const int path : { plainLoop, portableBank, avx2Bank, avx512Bank })
        for (const int modes : { 1024, 4096, 8192 })
            b->Args ({ path, modes });
    b->ArgNames ({ "path", "modes" });
}

} // namespace

// path: -1 the plain per-sample loop, 0 the portable bank, 1 AVX2 + FMA, 2 AVX-512.
BENCHMARK (BM_Render)->Apply (renderArguments);
BENCHMARK (BM_RenderAfterBurst)
    ->Args ({ plainLoop, maxModes })
    ->Args ({ portableBank, maxModes })
    ->Args ({ avx2Bank, maxModes })
    ->Args ({ avx512Bank, maxModes })
    ->ArgNames ({ "path", "modes" });
BENCHMARK (BM_RenderSilentVoice);
BENCHMARK (BM_UpdateBlock)->ArgsProduct ({ { 0, 1, 2 }, { 1, 4 } })->ArgNames ({ "motion", "plates" });
