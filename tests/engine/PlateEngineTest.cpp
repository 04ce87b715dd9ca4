/*
 * Checks the engine's behaviour step by step, often by reading its internal state after a known
 * number of samples. Tests prepare an engine, feed it host blocks of chosen sizes and compare the
 * output, smoothers, envelopes or crossfade weights with values worked out by hand. Much of the
 * arithmetic rests on control work running once per 64 samples, which is 750 times a second at 48
 * kHz. New plate models come from a builder that answers later, so tests that need a hand-over
 * keep processing until it arrives or publish a model themselves. Where two signals are compared,
 * separate engines keep their states apart.
 */
#include "engine/PlateEngine.h"
#include "support/plain/AllocationGuard.h"
#include "support/plain/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace brevaro::test
{
namespace
{
constexpr double pi = std::numbers::pi;

EngineSettings withMix (float mix)
{
    EngineSettings s;
    s.mix = mix;
    return s;
}

// The seed fixes the sequence, so a failing run can be repeated. Callers use different seeds for
// left and right to get channels that do not match.
std::vector<float> noise (std::size_t length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (random);
    return v;
}

// ---------------------------------------------------------------------------------------------------
// Preparation across sample rates

struct RateCase
{
    double sampleRate;
    // A power of two, because the mask is checked as size - 1. These are the smallest ones that
    // hold a quarter second: 12000 samples at 48 kHz need 16384.
    std::size_t ringSize;
    // The expected counts correspond to 150 ms of control blocks with the fraction dropped: 48000
    // / 64 * 0.15 = 112.5 gives 112.
    int crossfadeBlocks;
};

class EngineSampleRates : public ::testing::TestWithParam<RateCase>
{
};

// Covers the state right after preparation: voice 0 is active, the limiter is at unity and a model
// is already in place before any audio has been processed.
TEST_P (EngineSampleRates, PrepareSizesTheRingAndCrossfadeForTheRate)
{
    const auto [rate, ringSize, crossfadeBlocks] = GetParam();
    auto engine = makePreparedEngine (rate);
    EXPECT_EQ (engine->predelayRing.size(), ringSize);
    EXPECT_EQ (engine->predelayMask, ringSize - 1);
    EXPECT_EQ (engine->crossfadeLength, crossfadeBlocks);
    EXPECT_DOUBLE_EQ (engine->controlRate, rate / 64.0);
    EXPECT_EQ (engine->activeVoice, 0);
    EXPECT_FLOAT_EQ (engine->limiterGain, 1.0f);
    EXPECT_GT (engine->initialModel.modeCount, 0);
}

TEST_P (EngineSampleRates, LongestPredelayIsAQuarterSecond)
{
    const double rate = GetParam().sampleRate;
    EngineSettings settings;
    settings.predelay = 250.0f;
    auto engine = makePreparedEngine (rate, settings);
    // The target is compared instead of the current value, so the result does not depend on how
    // far the smoother has moved.
    EXPECT_FLOAT_EQ (engine->predelaySamples.target, static_cast<float> (rate) * 0.25f);
    // Ten seconds is far more than the ring can hold, so the request has to be clamped to the same
    // 250 ms.
    settings.predelay = 10000.0f;
    engine->setParameters (settings);
    EXPECT_FLOAT_EQ (engine->predelaySamples.target, static_cast<float> (rate) * 0.25f);
}

TEST_P (EngineSampleRates, NoiseThroughTheDefaultPlateStaysFiniteAndBounded)
{
    const double rate = GetParam().sampleRate;
    auto engine = makePreparedEngine (rate, withMix (1.0f));
    const auto length = static_cast<std::size_t> (rate * 0.25);
    // Blocks of 100 do not line up with the 64-sample control grid, so control blocks fall at
    // changing places inside host blocks.
    auto out = processStereo (*engine, noise (length, 1.0f, 1), noise (length, 1.0f, 2), 100);
    float peak = 0.0f;
    for (std::size_t i = 0; i < length; ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
        peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
    }
    // The lower bound keeps a silent engine from passing the finite and ceiling checks.
    EXPECT_GT (peak, 1.0e-3f);
    EXPECT_LE (peak, 1.98f);
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineSampleRates,
                          ::testing::Values (RateCase { 44100.0, 16384, 103 }, RateCase { 48000.0, 16384, 112 },
                                             RateCase { 96000.0, 32768, 225 }, RateCase { 192000.0, 65536, 450 }));

// ---------------------------------------------------------------------------------------------------
// The control grid continues across host blocks

TEST (EngineControlGrid, ControlBlocksFallEvery64SamplesAcrossHostBlocks)
{
    auto engine = makePreparedEngine (48000.0);
    // The smoother starts at 0 and heads for 1, so after n steps its distance from the target is c
    // to the power n.
    const float c = engine->pitchBend.coefficient;
    engine->setMidi (1.0f, 0.0f);
    std::vector<float> in (100, 0.0f), outL (100), outR (100);

    // Solves 1 - current = c^n for n, which turns the smoother into a counter of control blocks.
    const auto stepsSeen = [&] { return std::log (1.0f - engine->pitchBend.current) / std::log (c); };

    engine->process (in.data(), in.data(), outL.data(), outR.data(), 100, nullptr, nullptr);
    EXPECT_NEAR (stepsSeen(), 2.0f, 1e-3f) << "control blocks at samples 0 and 64";
    // The second control block starts at sample 64 and 36 of its samples have been used, so 64 -
    // 36 = 28 remain.
    EXPECT_EQ (engine->controlCountdown, 28);

    // These 28 samples end exactly at sample 128. The control block due there belongs to the next
    // call, so the step count must not change yet.
    engine->process (in.data(), in.data(), outL.data(), outR.data(), 28, nullptr, nullptr);
    EXPECT_NEAR (stepsSeen(), 2.0f, 1e-3f);
    engine->process (in.data(), in.data(), outL.data(), outR.data(), 1, nullptr, nullptr);
    EXPECT_NEAR (stepsSeen(), 3.0f, 1e-3f) << "the next block's control block falls at its sample 28";
    // That one sample started a new control block and used up its first sample.
    EXPECT_EQ (engine->controlCountdown, 63);
}

// ---------------------------------------------------------------------------------------------------
// Mix and input sanitising

TEST (EngineMix, MixZeroGivesTheDryInputExactly)
{
    auto engine = makePreparedEngine (48000.0, withMix (0.0f));
    const auto inL = noise (4096, 0.8f, 3), inR = noise (4096, 0.8f, 4);
    auto out = processStereo (*engine, inL, inR, 100);
    // The comparison is exact, with no tolerance: at mix 0 neither rounding nor a trace of the wet
    // path may reach the output.
    EXPECT_EQ (out.left, inL);
    EXPECT_EQ (out.right, inR);
}

TEST (EngineMix, MixOneWithMonoOutputIsTheAverageOfTheWetChannels)
{
    // Both engines get the same input and settings but need their own plate state, since
    // processing one signal changes what the next block sounds like.
    auto stereo = makePreparedEngine (48000.0, withMix (1.0f));
    auto mono = makePreparedEngine (48000.0, withMix (1.0f));
    const auto in = noise (2048, 0.5f, 5);
    auto wet = processStereo (*stereo, in, in, 64);

    std::vector<float> monoOut (in.size());
    // The same pointer for both outputs asks for the mono result. The length is 32 whole blocks of
    // 64, so there is no shorter last block.
    for (std::size_t start = 0; start < in.size(); start += 64)
        mono->process (in.data() + start, in.data() + start, monoOut.data() + start, monoOut.data() + start, 64,
                       nullptr, nullptr);

    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ (monoOut[i], (wet.left[i] + wet.right[i]) * 0.5f) << "sample " << i;
}

TEST (EngineMix, NanOnOneChannelSilencesThatSampleOfTheWetInputAndItsDryPart)
{
    // A NaN on the left at one sample must act like a mono input of 0 there (here: left = -right).
    auto withNan = makePreparedEngine (48000.0, withMix (0.5f));
    auto reference = makePreparedEngine (48000.0, withMix (0.5f));
    auto inR = noise (1024, 0.5f, 6);
    auto inL = noise (1024, 0.5f, 7);
    auto refL = inL;
    inL[300] = std::numeric_limits<float>::quiet_NaN();
    // With left equal to minus right the mono sum is 0 at this sample, the same wet input the NaN
    // has to produce.
    refL[300] = -inR[300];

    auto a = processStereo (*withNan, inL, inR, 64);
    auto b = processStereo (*reference, refL, inR, 64);
    for (std::size_t i = 0; i < inL.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (a.left[i])) << i;
        // The right channel is compared at sample 300 as well: a NaN on the left must not disturb
        // the dry part on the right.
        ASSERT_FLOAT_EQ (a.right[i], b.right[i]) << i;
        if (i != 300)
            ASSERT_FLOAT_EQ (a.left[i], b.left[i]) << i;
    }
    // The NaN's dry contribution is 0, so the left output there is the wet part alone.
    EXPECT_FLOAT_EQ (a.left[300], b.left[300] - 0.5f * refL[300]);
}

TEST (EngineMix, InPlaceMonoInStereoOutWithTheSidechainOnTheRightOutput)
{
    // The processor hands channel 1 as both the right output and the sidechain: the result must match
    // separate buffers exactly.
    EngineSettings settings = withMix (0.6f);
    // The sidechain has to influence the sound here, otherwise overwriting it too early would not
    // show in the output.
    settings.scOn = true;
    settings.scWhoop = 1.0f;
    settings.whoop = { 1.0f, 1.0f, 1.0f, 1.0f };
    auto shared = makePreparedEngine (48000.0, settings);
    auto separate = makePreparedEngine (48000.0, settings);
    const auto in = noise (1000, 0.5f, 8);
    const auto sidechain = noise (1000, 0.9f, 9);

    std::vector<float> ch0 = in, ch1 = sidechain;
    std::vector<float> outL (in.size()), outR (in.size());
    for (std::size_t start = 0; start < in.size(); start += 100)
    {
        // The second channel is both sidechain and right output, so the engine must have read a
        // block's sidechain before writing that block's output over it.
        shared->process (ch0.data() + start, ch0.data() + start, ch0.data() + start, ch1.data() + start, 100,
                         ch1.data() + start, nullptr);
        separate->process (in.data() + start, in.data() + start, outL.data() + start, outR.data() + start, 100,
                           sidechain.data() + start, nullptr);
    }
    EXPECT_EQ (ch0, outL);
    EXPECT_EQ (ch1, outR);
    // Makes sure that the sidechain was really heard and the match above is not between two
    // engines that ignored it.
    EXPECT_GT (shared->sidechainEnvelope, 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// Stereo stage and limiter

double rms (const std::vector<float>& v, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < v.size(); ++i)
        sum += static_cast<double> (v[i]) * v[i];
    return std::sqrt (sum / static_cast<double> (v.size() - from));
}

TEST (EngineStereoStage, SideBelow140HzIsRemovedWhileMidPasses)
{
    // Separate engines: the side filters keep state, so the two signals must not share them.
    auto engine = makePreparedEngine (48000.0);
    auto midEngine = makePreparedEngine (48000.0);
    const std::size_t length = 48000;
    std::vector<float> sideOut (length), midOut (length), sideIn (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        // The same 50 Hz tone serves as a pure side signal, with opposite signs, and as a pure mid
        // signal, with equal ones.
        const auto x = static_cast<float> (0.5 * std::sin (2.0 * pi * 50.0 * static_cast<double> (i) / 48000.0));
        sideIn[i] = x;
        float l = x, r = -x;
        engine->applyStereoStage (l, r);
        sideOut[i] = (l - r) * 0.5f;
        float ml = x, mr = x;
        midEngine->applyStereoStage (ml, mr);
        midOut[i] = ml;
        ASSERT_FLOAT_EQ (ml, mr);
    }
    // Measures the second half, after the filter has settled. Its 24000 samples hold 25 whole
    // cycles, so the level does not depend on where the wave is cut.
    const double attenuationDb = 20.0 * std::log10 (rms (sideOut, 24000) / rms (sideIn, 24000));
    EXPECT_LT (attenuationDb, -30.0) << "a 50 Hz side signal must leave the wet path";
    // The mid must keep its level almost exactly, so the stage may not filter or scale what both
    // channels share.
    EXPECT_NEAR (rms (midOut, 24000), rms (sideIn, 24000), 1e-6);
}

TEST (EngineLimiter, SustainedPeakOf3Point6SettlesAtHalfGain)
{
    auto engine = makePreparedEngine (48000.0);
    for (int i = 0; i < 48000; ++i)
    {
        // The stage changes its arguments in place, so the peak is set afresh for each sample.
        // Otherwise the limiter would be fed its own output.
        float l = 3.6f, r = -3.6f;
        engine->applyLimiter (l, r);
    }
    EXPECT_NEAR (engine->limiterGain, 0.5f, 1e-4f);

    // Down with a 30 ms time constant: after 30 ms of a fresh limiter, 63 % of the way to the target.
    auto fresh = makePreparedEngine (48000.0);
    // 1440 samples are 30 ms at 48 kHz. The right channel is silent here, so this also shows that
    // a peak on one side alone sets the gain.
    for (int i = 0; i < 1440; ++i)
    {
        float l = 3.6f, r = 0.0f;
        fresh->applyLimiter (l, r);
    }
    // One time constant leaves exp(-1) = 0.368 of the way from 1 to 0.5, which is a gain of about
    // 0.684.
    EXPECT_NEAR (fresh->limiterGain, 0.5f + 0.5f * std::exp (-1.0f), 0.01f);
}

TEST (EngineLimiter, NothingLeavesAbove198AndNonFiniteBecomesZero)
{
    auto engine = makePreparedEngine (48000.0);
    // One engine takes the values in turn, so large jumps arrive while the gain still reflects the
    // earlier, smaller ones. The ceiling must hold without waiting for the gain to come down.
    for (float x : { 1.0f, 1.9f, 3.0f, 100.0f, 1.0e30f, -5.0f })
    {
        float l = x, r = -x;
        engine->applyLimiter (l, r);
        EXPECT_LE (std::abs (l), 1.98f) << x;
        EXPECT_LE (std::abs (r), 1.98f) << x;
    }
    float l = std::numeric_limits<float>::infinity(), r = std::numeric_limits<float>::quiet_NaN();
    engine->applyLimiter (l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    // The envelope feeds back into itself, so an infinity or NaN stored there would affect the
    // samples that follow.
    EXPECT_TRUE (std::isfinite (engine->limiterEnvelope));
}

TEST (EngineLimiter, FullScaleNoiseAtFullDriveAndLongestDecayNeverExceedsTheCeiling)
{
    EngineSettings settings = withMix (1.0f);
    settings.inGain = 2.0f;
    settings.decay = 20.0f; // far beyond the parameter's range: the limiter must still hold
    settings.bandDecay = { 2.0f, 2.0f, 2.0f, 2.0f };
    settings.material = { 1, 1, 1, 1 }; // aluminium rings longest
    auto engine = makePreparedEngine (48000.0, settings);
    const std::size_t length = 48000 * 2;
    auto out = processStereo (*engine, noise (length, 1.0f, 10), noise (length, 1.0f, 11), 512);
    float peak = 0.0f;
    for (std::size_t i = 0; i < length; ++i)
        peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
    EXPECT_LE (peak, 1.98f);
    // Without any gain reduction the ceiling check would say little about the limiter under load.
    EXPECT_LT (engine->limiterGain, 1.0f) << "the test should drive the limiter";
}

// ---------------------------------------------------------------------------------------------------
// Pre-delay, measured on the wet input the voices receive

int measuredPredelay (double rate, float predelayMs)
{
    EngineSettings settings;
    settings.predelay = predelayMs;
    settings.lowCut = 20.0f;
    auto engine = makePreparedEngine (rate, settings);
    // 0.3 s leaves room after the longest pre-delay of 0.25 s for the peak to appear.
    const int length = static_cast<int> (rate * 0.3);
    int argMax = -1;
    float best = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        float x = i == 0 ? 1.0f : 0.0f, outL = 0.0f, outR = 0.0f;
        engine->process (&x, &x, &outL, &outR, 1, nullptr, nullptr);
        const float wet = std::abs (engine->scratch[PlateEngine::wetInput][0]);
        // A strict comparison keeps the earliest of equal peaks.
        if (wet > best)
        {
            best = wet;
            argMax = i;
        }
    }
    return argMax;
}

TEST (EnginePredelay, ZeroMsIsOneSampleAndLongestIsAQuarterSecond)
{
    // The delay never drops to zero: even at 0 ms the impulse arrives one sample late.
    EXPECT_EQ (measuredPredelay (48000.0, 0.0f), 1);
    EXPECT_EQ (measuredPredelay (48000.0, 250.0f), 12000);
    EXPECT_EQ (measuredPredelay (44100.0, 250.0f), 11025);
    EXPECT_EQ (measuredPredelay (48000.0, 10.0f), 480);
}

// ---------------------------------------------------------------------------------------------------
// Structural changes, model hand-over and crossfade

TEST (EngineModelRequests, OnlyGeometryChangesAbove1e4PostARequest)
{
    auto engine = makePreparedEngine (48000.0);
    // Counts are compared with this starting value, because preparing the engine may already have
    // posted requests.
    const int before = engine->builder.requestCounter.load();

    EngineSettings settings;
    settings.mix = 0.9f;
    settings.decay = 7.0f;
    engine->setParameters (settings);
    EXPECT_EQ (engine->builder.requestCounter.load(), before) << "mix and decay are not structural";

    // Half the threshold of 1e-4, so the change must be ignored.
    settings.geometry[2].pickLX += 0.00005f;
    engine->setParameters (settings);
    EXPECT_EQ (engine->builder.requestCounter.load(), before);

    // This step exceeds the threshold by itself, so it counts whether it is measured from the
    // default or from the small change before it.
    settings.geometry[2].pickLX += 0.0002f;
    engine->setParameters (settings);
    EXPECT_EQ (engine->builder.requestCounter.load(), before + 1);

    // A comparison with NaN is false, so the difference never counts as larger than the threshold
    // and no model is requested for an unusable size.
    settings.geometry[1].size = std::numeric_limits<float>::quiet_NaN();
    engine->setParameters (settings);
    EXPECT_EQ (engine->builder.requestCounter.load(), before + 1) << "a NaN compares as no difference";

    // Starting again from the defaults also removes the NaN, which leaves the plate count and the
    // restored pickup position as real changes.
    settings = EngineSettings {};
    settings.plateCount = 2;
    engine->setParameters (settings);
    EXPECT_GE (engine->builder.requestCounter.load(), before + 2);
}

TEST (EngineModelRequests, CrossfadeRunsFor112BlocksWithEqualPowerWeights)
{
    auto engine = makePreparedEngine (48000.0, withMix (1.0f));
    EngineSettings settings = withMix (1.0f);
    settings.geometry[0].pickLX = 0.4f;
    engine->setParameters (settings);
    // The checks below read the state left at the moment of the hand-over, so the test stops here
    // if none came.
    ASSERT_TRUE (processUntilHandOver (*engine)) << "the builder never answered";

    EXPECT_EQ (engine->activeVoice, 1);
    // The hand-over itself does not advance the fade: the old voice still has full weight and all
    // 112 steps lie ahead.
    EXPECT_EQ (engine->crossfadeRemaining, 112);
    EXPECT_EQ (engine->incomingWeight, 0.0f);
    EXPECT_EQ (engine->outgoingWeight, 1.0f);

    std::vector<float> in (64, 0.0f), outL (64), outR (64);
    const auto controlBlock = [&] { engine->process (in.data(), in.data(), outL.data(), outR.data(), 64, nullptr, nullptr); };
    controlBlock();
    // The angle goes from 0 to pi/2 in 112 equal steps, so the first step is pi/224. Cosine and
    // sine of one angle keep the summed power at 1.
    EXPECT_FLOAT_EQ (engine->outgoingWeight, std::cos (std::numbers::pi_v<float> / 224.0f));
    EXPECT_FLOAT_EQ (engine->incomingWeight, std::sin (std::numbers::pi_v<float> / 224.0f));
    EXPECT_NEAR (engine->incomingWeight * engine->incomingWeight + engine->outgoingWeight * engine->outgoingWeight, 1.0f, 1e-6f);

    // One block has been run already, so blocks 2 to 111 bring the total to 111 and leave a single
    // step.
    for (int block = 2; block <= 111; ++block)
        controlBlock();
    EXPECT_EQ (engine->crossfadeRemaining, 1);
    EXPECT_GT (engine->outgoingWeight, 0.0f);
    controlBlock();
    EXPECT_EQ (engine->crossfadeRemaining, 0);
    // The float nearest to pi/2 lies slightly above it, so its cosine can come out just below
    // zero. The check therefore allows negative values instead of asking for exactly 0.
    EXPECT_LE (engine->outgoingWeight, 0.0f) << "the crossfade ends where the angle reaches pi/2";
    EXPECT_FLOAT_EQ (engine->incomingWeight, 1.0f);
}

TEST (EngineModelRequests, AModelAnsweringAnOlderRequestIsNeverLoaded)
{
    auto engine = makePreparedEngine (48000.0);
    auto model = std::make_unique<PlateModel>();
    *model = engine->initialModel;

    // Carries the version the engine already has, so it is not newer and must be passed over.
    model->version = static_cast<std::int32_t> (engine->lastModelVersion);
    engine->builder.models.publish (*model);
    std::vector<float> in (256, 0.0f), outL (256), outR (256);
    // 256 samples contain four control blocks, which gives the engine several chances to pick the
    // model up by mistake.
    engine->process (in.data(), in.data(), outL.data(), outR.data(), 256, nullptr, nullptr);
    EXPECT_EQ (engine->activeVoice, 0);
    EXPECT_EQ (engine->crossfadeRemaining, 0);

    // One version higher is enough, and a single control block must then load it into the other
    // voice.
    model->version = static_cast<std::int32_t> (engine->lastModelVersion + 1);
    engine->builder.models.publish (*model);
    engine->process (in.data(), in.data(), outL.data(), outR.data(), 64, nullptr, nullptr);
    EXPECT_EQ (engine->activeVoice, 1);
    EXPECT_EQ (engine->lastModelVersion, static_cast<std::uint32_t> (model->version));
}

TEST (EngineModelRequests, ProcessingSetParametersAndMidiAllocateNothingIncludingAHandOver)
{
    auto engine = makePreparedEngine (48000.0, withMix (0.5f));
    EngineSettings settings = withMix (0.5f);
    settings.water = { 0.5f, 0.5f, 0.5f, 0.5f };
    settings.orbit = { 0.7f, 0.7f, 0.7f, 0.7f };
    settings.whoop = { 0.5f, 0.5f, 0.5f, 0.5f };
    settings.drift = { 1.0f, 1.0f, 1.0f, 1.0f };
    settings.scOn = true;
    settings.midiOn = true;
    const auto in = noise (512, 0.5f, 12);
    std::vector<float> outL (512), outR (512);

    bool handedOver = false;
    std::size_t allocations = 0, deallocations = 0;
    // The builder works in its own time, so the loop runs for at least 400 blocks and then goes on
    // until a hand-over is seen or this deadline passes.
    const auto until = std::chrono::steady_clock::now() + hangGuard;
    for (int block = 0; block < 400 || (! handedOver && std::chrono::steady_clock::now() < until); ++block)
    {
        // Steps of 0.001 exceed the 1e-4 threshold, so each pass changes the geometry enough for a
        // request. After 50 passes the value returns from 0.349 to 0.3.
        settings.geometry[0].pickLX = 0.3f + 0.001f * static_cast<float> (block % 50);
        {
            // The scope holds just the three calls made from the audio side, and the counts are
            // read before the guard ends. The sleep and the test's own bookkeeping stay outside.
            AllocationGuard guard;
            engine->setParameters (settings);
            engine->setMidi (0.5f, 0.25f);
            engine->process (in.data(), in.data(), outL.data(), outR.data(), 512, in.data(), nullptr);
            allocations += guard.allocations();
            deallocations += guard.deallocations();
        }
        // A fade lasts 112 control blocks and this call processes 8, so it spans about 14 passes
        // and cannot slip by between two checks.
        handedOver = handedOver || engine->crossfadeRemaining > 0;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    EXPECT_TRUE (handedOver) << "the test must cover a hand-over and crossfade";
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
}

// ---------------------------------------------------------------------------------------------------
// Sidechain, bloom and MIDI

TEST (EngineSidechain, FullPeakEveryBlockDrivesTheEnvelopeTo0996AndItFallsWithoutSidechain)
{
    EngineSettings settings;
    settings.scOn = true;
    settings.scFollow = 0.0f;
    auto engine = makePreparedEngine (48000.0, settings);
    std::vector<float> in (64, 0.0f), outL (64), outR (64), sidechain (64, 0.0f);
    // A single full-scale sample per block is enough, because the envelope follows the block's
    // peak and not its average.
    sidechain[10] = 1.0f;
    for (int block = 0; block < 2000; ++block)
        engine->process (in.data(), in.data(), outL.data(), outR.data(), 64, sidechain.data(), nullptr);
    // The envelope settles at 1 - exp(-5.5) = 0.9959, not at 1, even after 2000 blocks with a full
    // peak.
    EXPECT_NEAR (engine->sidechainEnvelope, 1.0f - std::exp (-5.5f), 1e-4f);

    const float start = engine->sidechainEnvelope;
    for (int block = 0; block < 10; ++block)
        engine->process (in.data(), in.data(), outL.data(), outR.data(), 64, nullptr, nullptr);
    // With the sidechain gone the first control block still sees the last peak; then it releases.
    const float expected = start * std::pow (engine->followRelease, 9.0f);
    EXPECT_NEAR (engine->sidechainEnvelope, expected, expected * 0.02f);
}

TEST (EngineSidechain, FollowSetsAttackAndReleaseTimes)
{
    struct Case
    {
        float follow, attackSeconds, releaseSeconds;
    };
    // At follow 1 the attack grows from 42 ms to about 0.40 s and the release from 0.15 s to 1.35
    // s.
    for (const auto& c : { Case { 0.0f, 0.042f, 0.15f }, Case { 1.0f, 0.042f * 9.571f, 0.15f * 9.0f } })
    {
        EngineSettings settings;
        settings.scFollow = c.follow;
        auto engine = makePreparedEngine (48000.0, settings);
        const double blocksPerSecond = 48000.0 / 64.0;
        // Turns a per-block coefficient back into seconds. An attack of 0.042 s is 31.5 blocks, so
        // the coefficient is exp(-1 / 31.5) = 0.969, and the logarithm leads back to 31.5 / 750 =
        // 0.042 s.
        EXPECT_NEAR (-1.0 / std::log (engine->followAttack) / blocksPerSecond, c.attackSeconds, 1e-4) << c.follow;
        EXPECT_NEAR (-1.0 / std::log (engine->followRelease) / blocksPerSecond, c.releaseSeconds, 1e-3) << c.follow;
    }
}

TEST (EngineSidechain, BloomMutesTheWhoopDriveWhileInputIsSteadyAndOpensInTheTail)
{
    EngineSettings settings;
    settings.scOn = true;
    settings.scWhoop = 1.0f;
    settings.scBloom = 1.0f;
    auto engine = makePreparedEngine (48000.0, settings);
    std::vector<float> steady (64, 0.5f), silence (64, 0.0f), outL (64), outR (64), sidechain (64, 1.0f);
    // Two seconds of constant input. The sidechain is at full level throughout, so a low drive can
    // only come from the bloom factor.
    for (int block = 0; block < 1500; ++block)
        engine->process (steady.data(), steady.data(), outL.data(), outR.data(), 64, sidechain.data(), nullptr);
    EXPECT_LT (engine->bloomFactor, 0.01f);
    EXPECT_LT (engine->voices[0].whoopInput, 0.01f);

    // After 0.2 s of silent input, with the sidechain unchanged, the drive must have opened again.
    for (int block = 0; block < 150; ++block)
        engine->process (silence.data(), silence.data(), outL.data(), outR.data(), 64, sidechain.data(), nullptr);
    EXPECT_GT (engine->bloomFactor, 0.5f);
    EXPECT_GT (engine->voices[0].whoopInput, 0.4f);
}

TEST (EngineMidi, PitchBendAndModWheelActOnlyWhileMidiIsOn)
{
    EngineSettings settings;
    auto engine = makePreparedEngine (48000.0, settings);
    std::vector<float> in (64, 0.0f), outL (64), outR (64);
    engine->setMidi (1.0f, 1.0f);
    // The smoothers move while MIDI is off, but their values must not reach the voices.
    for (int block = 0; block < 100; ++block)
        engine->process (in.data(), in.data(), outL.data(), outR.data(), 64, nullptr, nullptr);
    EXPECT_GT (engine->pitchBend.current, 0.9f) << "the smoothers keep moving";
    EXPECT_EQ (engine->voices[0].whoopInput, 0.0f);
    EXPECT_EQ (engine->voices[1].sloshInput, 0.0f);

    settings.midiOn = true;
    engine->setParameters (settings);
    // One block is enough for the full effect because the smoothers are already near their
    // targets. Voice 1 is not the active one, so this also shows that the idle voice receives the
    // controls.
    engine->process (in.data(), in.data(), outL.data(), outR.data(), 64, nullptr, nullptr);
    EXPECT_GT (engine->voices[0].whoopInput, 0.9f);
    EXPECT_GT (engine->voices[1].sloshInput, 0.9f);

    // A NaN becomes the neutral 0. The bend is held to the range -1 to 1 and the wheel to 0 to 1,
    // so -3 on the wheel also gives 0.
    engine->setMidi (std::numeric_limits<float>::quiet_NaN(), -3.0f);
    EXPECT_EQ (engine->pitchBend.target, 0.0f);
    EXPECT_EQ (engine->modWheel.target, 0.0f);
    engine->setMidi (-7.0f, 9.0f);
    EXPECT_EQ (engine->pitchBend.target, -1.0f);
    EXPECT_EQ (engine->modWheel.target, 1.0f);
}

TEST (EngineMix, NonFiniteDecayAndAirFallBackToTheirDefaults)
{
    EngineSettings settings = withMix (1.0f);
    settings.decay = std::numeric_limits<float>::quiet_NaN();
    settings.airFactor = std::numeric_limits<float>::infinity();
    // The fallback is checked on the converted parameters first, then the whole engine is run with
    // the same settings to see that the bad values do no harm elsewhere.
    const auto p = PlateEngine::makeVoiceParameters (settings);
    EXPECT_EQ (p.decay, 3.0f);
    EXPECT_EQ (p.airFactor, 0.55f);

    auto engine = makePreparedEngine (48000.0, settings);
    auto out = processStereo (*engine, noise (4800, 0.5f, 13), noise (4800, 0.5f, 14), 256);
    double sum = 0.0;
    for (float x : out.left)
    {
        ASSERT_TRUE (std::isfinite (x));
        sum += std::abs (x);
    }
    // A plate muted by the bad values would also be finite, so some sound is required as well.
    EXPECT_GT (sum, 0.0) << "the plate must still ring";
}

// ---------------------------------------------------------------------------------------------------
// Loudness compensation

TEST (EngineLoudness, OnlyVoicesMoreThan6DbAboveTheirReferenceAreTurnedDown)
{
    auto engine = makePreparedEngine (48000.0);
    // Sets the inputs of the calculation by hand, which makes the reference energy 4 and the
    // uncompensated gain 0.5.
    engine->meanDecayScale = 1.0f;
    engine->voiceNormalisation[0] = 2.0f;
    engine->voiceGain[0] = 0.5f;

    engine->voices[0].modelEnergy = 4.0 * 4.0; // four times the reference energy: 6.02 dB
    // Energy 16 over 4 is 6.0206 dB, so just the 0.0206 dB above the 6 dB allowance is taken off,
    // leaving a gain of about 0.4988.
    EXPECT_NEAR (20.0 * std::log10 (engine->loudnessCompensation (0) / 0.5f), -0.0206, 1e-3);

    engine->voices[0].modelEnergy = 2.0 * 4.0; // 3 dB
    // At or below the allowance the gain must come back unchanged, so the comparison is exact.
    EXPECT_EQ (engine->loudnessCompensation (0), 0.5f);

    // Zero energy has no finite level in decibels, yet the voice must still get its plain gain.
    engine->voices[0].modelEnergy = 0.0;
    EXPECT_EQ (engine->loudnessCompensation (0), 0.5f);
}

} // namespace
} // namespace brevaro::test
