#include "engine/PlateEngine.h"
#include "engine/PlateVoiceTestSupport.h"
#include "support/plain/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Faults from outside (a wild input sample, a setting that is not a number) and what they leave behind: the
// reverb must be heard again within a second and never put out anything non-finite.

namespace brevaro::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();

// A one-second decay has built up its full level after three quarters of a second of noise; the quarter
// second before the fault is the level the reverb must come back to.
constexpr int blocksPerSecond = static_cast<int> (rate) / blockSize; // 93.75, rounded down
constexpr int quarterSecond = blocksPerSecond / 4;
constexpr int faultBlock = 3 * quarterSecond;               // the first block a fault touches
constexpr int faultBlocks = 3;                              // how many blocks it may touch
constexpr int checkFrom = faultBlock + blocksPerSecond + 1; // more than a second after the fault began
constexpr int totalBlocks = checkFrom + quarterSecond;      // then a quarter second to look at

/** Every motion on, and MIDI too, so that the faults reach the whoop detector, the slosh, the orbit and
    the drift as well. */
EngineSettings normalSettings()
{
    EngineSettings s;
    s.mix = 1.0f;
    s.decay = 1.0f;
    s.midiOn = true;
    for (std::size_t k = 0; k < 4; ++k)
    {
        s.water[k] = 0.5f;
        s.orbit[k] = 0.5f;
        s.whoop[k] = 0.5f;
        s.drift[k] = 0.5f;
    }
    return s;
}

/** What a fault does to the block `offset` blocks after faultBlock (0 to faultBlocks - 1): to the
    block's settings, to its input, or to the engine itself just before the block. */
using FaultAction = std::function<void (int offset, EngineSettings&, std::vector<float>& left,
                                        std::vector<float>& right, PlateEngine&)>;

struct Run
{
    std::vector<float> left, right; ///< the wet output (mix 1)
};

Run runEngine (const FaultAction& fault)
{
    auto engine = makePreparedEngine (rate, normalSettings());
    std::mt19937 random (7);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
    std::vector<float> left (blockSize), right (blockSize);
    Run run;
    for (int b = 0; b < totalBlocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<std::size_t> (i)] = dist (random);
            right[static_cast<std::size_t> (i)] = dist (random);
        }
        EngineSettings settings = normalSettings();
        if (fault && b >= faultBlock && b < faultBlock + faultBlocks)
            fault (b - faultBlock, settings, left, right, *engine);
        engine->setParameters (settings);
        engine->setMidi (0.2f, 0.3f);
        engine->process (left.data(), right.data(), left.data(), right.data(), blockSize, nullptr, nullptr);
        run.left.insert (run.left.end(), left.begin(), left.end());
        run.right.insert (run.right.end(), right.begin(), right.end());
    }
    return run;
}

double rms (const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double> (v[i]) * v[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

struct FaultCase
{
    std::string name;
    FaultAction fault;
    /** Whether the sound must come back to its level before the fault. A wild input sample is finite: its
        tail rings on as loud as the limiter lets it, and only has to be heard and finite. */
    bool backToNormalLevel = true;
};

void PrintTo (const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

/** Checks a run after a fault: nothing non-finite or above the ceiling anywhere, and after a second the
    reverb heard in every twentieth of a second (at its level before the fault, within 6 dB, when the case
    says so). */
void expectRecovered (const Run& run, const FaultCase& c)
{
    for (std::size_t i = 0; i < run.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (run.left[i]) && std::isfinite (run.right[i])) << "sample " << i;
        ASSERT_LE (std::max (std::abs (run.left[i]), std::abs (run.right[i])), 1.98f) << "sample " << i;
    }

    const std::size_t window = static_cast<std::size_t> (rate / 20.0);
    for (auto from = static_cast<std::size_t> (checkFrom) * blockSize; from + window <= run.left.size();
         from += window)
    {
        for (auto channel : { &Run::left, &Run::right })
        {
            const double level = rms (run.*channel, from, from + window);
            const double expected
                = rms (run.*channel, static_cast<std::size_t> (faultBlock - quarterSecond) * blockSize,
                       static_cast<std::size_t> (faultBlock) * blockSize);
            EXPECT_GE (level, 0.5 * expected) << "at sample " << from << ": the reverb is not heard again";
            if (c.backToNormalLevel)
                EXPECT_LE (level, 2.0 * expected) << "at sample " << from;
        }
    }
}

class EngineRecovery : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P (EngineRecovery, ReverbIsHeardAgainWithinASecondAndStaysFinite)
{
    const auto& c = GetParam();
    expectRecovered (runEngine (c.fault), c);
}

// ---------------------------------------------------------------------------------------------------
// Wild input and a drive far beyond its range

FaultAction inputSample (float leftValue, float rightValue)
{
    return
        [=] (int offset, EngineSettings&, std::vector<float>& left, std::vector<float>& right, PlateEngine&)
    {
        if (offset != 0)
            return;
        left[100] = leftValue;
        right[100] = rightValue;
    };
}

std::vector<FaultCase> inputFaults()
{
    return {
        { "OneSampleOf1e36", inputSample (1.0e36f, 1.0e36f), false },
        { "OneSampleOfMinus1e36OnTheLeft", inputSample (-1.0e36f, 0.0f), false },
        { "DriveOf3e38ForOneBlock",
          [] (int offset, EngineSettings& s, std::vector<float>&, std::vector<float>&, PlateEngine&)
          {
              if (offset == 0)
                  s.inGain = 3.0e38f;
          } },
        // The largest floats at full drive and full tilt overflow inside the input filters.
        { "ABlockOfTheLargestFloatsAtFullDriveAndTilt",
          [] (int offset, EngineSettings& s, std::vector<float>& left, std::vector<float>& right,
              PlateEngine&)
          {
              if (offset != 0)
                  return;
              s.inGain = 2.0f;
              s.tilt = 1.0f;
              for (std::size_t i = 0; i < left.size(); ++i)
                  left[i] = right[i] = (i % 2 == 0 ? 0.5f : -0.5f) * largest;
          },
          false },
    };
}

INSTANTIATE_TEST_SUITE_P (Input, EngineRecovery, ::testing::ValuesIn (inputFaults()),
                          [] (const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------
// Every float setting, NaN, +infinity and -infinity in three blocks in a row

struct SettingField
{
    std::string name;
    std::function<void (EngineSettings&, float)> set;
};

template <typename Member> SettingField scalar (const char* name, Member member)
{
    return { name, [member] (EngineSettings& s, float value) { s.*member = value; } };
}

/** Every float of the settings; the plates' 44 values and the crossovers go through one path and are set
    together. */
std::vector<SettingField> everyFloatSetting()
{
    using S = EngineSettings;
    std::vector<SettingField> fields {
        scalar ("mix", &S::mix),
        scalar ("decay", &S::decay),
        scalar ("airFactor", &S::airFactor),
        scalar ("sloshRate", &S::sloshRate),
        scalar ("orbitRate", &S::orbitRate),
        scalar ("scWhoop", &S::scWhoop),
        scalar ("scSlosh", &S::scSlosh),
        scalar ("scFollow", &S::scFollow),
        scalar ("scBloom", &S::scBloom),
        scalar ("inGain", &S::inGain),
        scalar ("tilt", &S::tilt),
        scalar ("predelay", &S::predelay),
        scalar ("lowCut", &S::lowCut),
    };

    const std::pair<const char*, std::array<float, 4> S::*> bandFields[] {
        { "bandDecay", &S::bandDecay }, { "bandLevel", &S::bandLevel }, { "water", &S::water },
        { "orbit", &S::orbit },         { "whoop", &S::whoop },         { "drift", &S::drift },
    };
    for (const auto& band : bandFields)
        fields.push_back ({ std::string (band.first) + "2",
                            [member = band.second] (S& s, float value) { (s.*member)[1] = value; } });

    fields.push_back ({ "everyPlateValueAndCrossover",
                        [] (S& s, float value)
                        {
                            for (auto& plate : s.geometry)
                                plate = { value, value, value, value, value, value,
                                          value, value, value, value, value };
                            s.crossovers = { value, value, value };
                        } });
    return fields;
}

std::vector<FaultCase> settingFaults()
{
    std::vector<FaultCase> cases;
    for (const auto& setting : everyFloatSetting())
        cases.push_back ({ setting.name,
                           [set = setting.set] (int offset, EngineSettings& s, std::vector<float>&,
                                                std::vector<float>&, PlateEngine&)
                           {
                               const float values[] { nan, inf, -inf };
                               set (s, values[offset]);
                           } });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (NonFiniteSetting, EngineRecovery, ::testing::ValuesIn (settingFaults()),
                          [] (const auto& info) { return info.param.name; });

TEST (EngineRecoverySettings, ANonFinitePlateValueNeitherPostsARequestNorBlocksTheNextOne)
{
    auto engine = makePreparedEngine (rate);
    const auto before = engine->builder.requestCounter.load();

    EngineSettings settings;
    settings.geometry[2].pickLX = nan;
    settings.crossovers[1] = inf;
    engine->setParameters (settings);
    EXPECT_EQ (engine->builder.requestCounter.load(), before);
    EXPECT_EQ (engine->lastGeometry[2].pickLX, PlateGeometry {}.pickLX);

    // The same value moved in the same block as another one: the moved one is posted, the bad one is not.
    settings.geometry[0].size = 2.0f;
    engine->setParameters (settings);
    EXPECT_EQ (engine->builder.requestCounter.load(), before + 1);
    EXPECT_EQ (engine->lastGeometry[2].pickLX, PlateGeometry {}.pickLX);
    EXPECT_EQ (engine->lastCrossovers[1], 1000.0f);

    // Later moves are still seen.
    settings.geometry[2].pickLX = 0.6f;
    engine->setParameters (settings);
    EXPECT_EQ (engine->builder.requestCounter.load(), before + 2);
}

TEST (EngineRecoverySettings, PrepareBuildsTheDefaultPlateInPlaceOfNonFiniteValues)
{
    EngineSettings settings;
    settings.geometry[0].size = nan;
    settings.geometry[3].waterY = -inf;
    settings.crossovers[0] = inf;
    auto engine = makePreparedEngine (rate, settings);
    auto reference = makePreparedEngine (rate);

    ASSERT_EQ (engine->initialModel.modeCount, reference->initialModel.modeCount);
    for (int i = 0; i < engine->initialModel.modeCount; ++i)
        ASSERT_EQ (engine->initialModel.modes.frequency[static_cast<std::size_t> (i)],
                   reference->initialModel.modes.frequency[static_cast<std::size_t> (i)]);
    EXPECT_EQ (engine->lastGeometry[0].size, PlateGeometry {}.size);
    EXPECT_EQ (engine->lastCrossovers[0], 250.0f);
}

// ---------------------------------------------------------------------------------------------------
// A voice handed non-finite parameters directly

struct VoiceField
{
    std::string name;
    std::function<float&(VoiceParameters&)> field;
};

std::vector<VoiceField> everyVoiceParameter()
{
    std::vector<VoiceField> fields {
        { "decay", [] (VoiceParameters& p) -> float& { return p.decay; } },
        { "airFactor", [] (VoiceParameters& p) -> float& { return p.airFactor; } },
        { "sloshRate", [] (VoiceParameters& p) -> float& { return p.sloshRate; } },
        { "orbitRate", [] (VoiceParameters& p) -> float& { return p.orbitRate; } },
    };
    using Band = std::array<float, 4> VoiceParameters::*;
    const std::pair<const char*, Band> bandFields[] {
        { "pitchScale", &VoiceParameters::pitchScale }, { "decayScale", &VoiceParameters::decayScale },
        { "bandDecay", &VoiceParameters::bandDecay },   { "bandLevel", &VoiceParameters::bandLevel },
        { "water", &VoiceParameters::water },           { "orbit", &VoiceParameters::orbit },
        { "whoop", &VoiceParameters::whoop },           { "drift", &VoiceParameters::drift },
    };
    for (const auto& band : bandFields)
        fields.push_back (
            { band.first, [member = band.second] (VoiceParameters& p) -> float& { return (p.*member)[1]; } });
    return fields;
}

VoiceParameters movingVoice()
{
    VoiceParameters p;
    p.water = p.orbit = p.whoop = p.drift = { 0.5f, 0.5f, 0.5f, 0.5f };
    return p;
}

/** Output RMS of a voice over `blocks` control blocks of noise, with the parameters set every block; NaN
    when any output sample is not finite. */
double voiceLevel (PlateVoice& voice, const VoiceParameters& parameters, int blocks, std::mt19937& random)
{
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
    std::array<float, 64> input {}, left {}, right {};
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (auto& x : input)
            x = dist (random);
        left.fill (0.0f);
        right.fill (0.0f);
        voice.setParameters (parameters);
        runBlock (voice, input, left, right);
        for (std::size_t i = 0; i < 64; ++i)
        {
            if (!std::isfinite (left[i]) || !std::isfinite (right[i]))
                return std::numeric_limits<double>::quiet_NaN();
            sum += static_cast<double> (left[i]) * left[i];
        }
    }
    return std::sqrt (sum / (64.0 * blocks));
}

TEST (VoiceRecovery, EveryNonFiniteParameterIsMappedAndTheVoiceRingsOn)
{
    // A small hand-made plate: a few dozen modes across the four bands, under the water pool.
    std::vector<TestMode> modes;
    for (int i = 0; i < 48; ++i)
    {
        TestMode mode;
        mode.frequency = 60.0f * std::pow (1.12f, static_cast<float> (i));
        mode.band = static_cast<std::uint8_t> (mode.frequency < 250.0f        ? 0
                                                   : mode.frequency < 1000.0f ? 1
                                                   : mode.frequency < 4000.0f ? 2
                                                                              : 3);
        mode.m = static_cast<std::uint16_t> (1 + i % 7);
        mode.n = static_cast<std::uint16_t> (1 + i % 5);
        mode.waterCoupling = 0.5f;
        mode.partnerCoupling = 0.3f;
        mode.pickupRight = i % 2 == 0 ? 1.0f : -1.0f;
        modes.push_back (mode);
    }
    const auto model = makeModel (modes, 4);
    const int second = static_cast<int> (rate / 64.0);
    std::mt19937 referenceNoise (11);
    auto reference = makeVoice (*model, movingVoice());
    voiceLevel (*reference, movingVoice(), 8 + second, referenceNoise);
    const double expected = voiceLevel (*reference, movingVoice(), second / 2, referenceNoise);

    for (const auto& parameter : everyVoiceParameter())
    {
        for (const float bad : { nan, inf, -inf })
        {
            SCOPED_TRACE (parameter.name + " = " + std::to_string (bad));
            auto badParameters = movingVoice();
            parameter.field (badParameters) = bad;

            // Once while it runs, and once as the very first parameters after prepare.
            auto running = makeVoice (*model, movingVoice());
            auto primedBadly = makeVoice (*model, badParameters);
            for (auto* voice : { running.get(), primedBadly.get() })
            {
                std::mt19937 noise (11);
                EXPECT_TRUE (std::isfinite (voiceLevel (*voice, badParameters, 8, noise)));
                EXPECT_TRUE (std::isfinite (voiceLevel (*voice, movingVoice(), second, noise)));
                const double level = voiceLevel (*voice, movingVoice(), second / 2, noise);
                EXPECT_GE (level, 0.5 * expected);
                EXPECT_LE (level, 2.0 * expected);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Filter states that are not numbers: each filter starts again from rest

std::vector<FaultCase> stateFaults()
{
    const auto poison = [] (std::function<void (PlateEngine&)> set)
    {
        return
            [set] (int offset, EngineSettings&, std::vector<float>&, std::vector<float>&, PlateEngine& engine)
        {
            if (offset == 0)
                set (engine);
        };
    };
    return {
        { "FirstLowCutStage", poison ([] (PlateEngine& e) { e.lowCutState[0] = nan; }) },
        { "SecondLowCutStage", poison ([] (PlateEngine& e) { e.lowCutState[1] = inf; }) },
        { "Tilt", poison ([] (PlateEngine& e) { e.tiltState = -inf; }) },
        { "FirstSideHighPass", poison ([] (PlateEngine& e) { e.sideHighPass[0].z1 = nan; }) },
        { "SecondSideHighPass", poison ([] (PlateEngine& e) { e.sideHighPass[1].z2 = inf; }) },
        { "LimiterEnvelope", poison ([] (PlateEngine& e) { e.limiterEnvelope = nan; }) },
        { "WhoopDetector", poison ([] (PlateEngine& e) { e.voices[0].outputPowerSum = nan; }) },
    };
}

INSTANTIATE_TEST_SUITE_P (NonFiniteState, EngineRecovery, ::testing::ValuesIn (stateFaults()),
                          [] (const auto& info) { return info.param.name; });

TEST (BiquadRecovery, NonFiniteInputRestartsTheFilterFromRest)
{
    for (const float bad : { nan, inf, -inf })
    {
        Biquad filter;
        filter.setHighPass (140.0, rate, 0.70710678);
        std::mt19937 random (3);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        for (int i = 0; i < 100; ++i)
            filter.process (dist (random));

        filter.process (bad);

        Biquad fresh = filter;
        fresh.z1 = fresh.z2 = 0.0f;
        EXPECT_EQ (filter.z1, 0.0f) << bad;
        EXPECT_EQ (filter.z2, 0.0f) << bad;
        for (int i = 0; i < 100; ++i)
        {
            const float x = dist (random);
            ASSERT_EQ (filter.process (x), fresh.process (x)) << bad << ", sample " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Sample rates the engine cannot run at

struct RateRequest
{
    const char* name;
    double requested;
    double expected; ///< after an earlier prepare at 96 kHz
};

void PrintTo (const RateRequest& r, std::ostream* out)
{
    *out << r.name;
}

class EngineUnusableRate : public ::testing::TestWithParam<RateRequest>
{
};

TEST_P (EngineUnusableRate, PrepareReturnsAndTheEngineRunsAtAUsableRate)
{
    const auto& r = GetParam();
    auto engine = makePreparedEngine (96000.0);
    engine->prepare (r.requested, normalSettings());

    EXPECT_EQ (engine->sampleRate, r.expected);
    EXPECT_EQ (engine->controlRate, r.expected / 64.0);
    EXPECT_LE (engine->predelayRing.size(), std::size_t { 262144 }) << "room for a quarter second at 768 kHz";
    EXPECT_GE (engine->predelayRing.size(), static_cast<std::size_t> (r.expected / 4.0) + 16);
    EXPECT_EQ (engine->crossfadeLength, static_cast<int> (r.expected * 0.00234375));

    std::mt19937 random (5);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> input (static_cast<std::size_t> (r.expected / 20.0));
    for (auto& x : input)
        x = dist (random);
    const auto out = processStereo (*engine, input, input);
    double energy = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
        ASSERT_LE (std::max (std::abs (out.left[i]), std::abs (out.right[i])), 1.98f);
        energy += static_cast<double> (out.left[i]) * out.left[i];
    }
    EXPECT_GT (energy, 0.0);
}

INSTANTIATE_TEST_SUITE_P (
    Rates, EngineUnusableRate,
    ::testing::Values (RateRequest { "NaN", std::numeric_limits<double>::quiet_NaN(), 96000.0 },
                       RateRequest { "Infinity", std::numeric_limits<double>::infinity(), 96000.0 },
                       RateRequest { "Zero", 0.0, 96000.0 }, RateRequest { "Negative", -48000.0, 96000.0 },
                       RateRequest { "OneGigahertz", 1.0e9, PlateEngine::maxSampleRate },
                       RateRequest { "OneHertz", 1.0, PlateEngine::minSampleRate },
                       RateRequest { "TheHighestItself", 768000.0, 768000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EngineUnusableRate, AnEngineNeverPreparedTakesNaNAsItsDefaultRate)
{
    auto engine = makePreparedEngine (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (engine->sampleRate, 48000.0);
    EXPECT_EQ (engine->predelayRing.size(), std::size_t { 16384 });
    EXPECT_GT (engine->initialModel.modeCount, 0);
}

} // namespace
} // namespace brevaro::test
