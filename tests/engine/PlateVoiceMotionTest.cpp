// The per-control-block motion of a plate voice: water slosh, drift walks, orbit phase and the whoop
// detector.

#include "PlateVoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace brevaro
{
namespace
{
using test::makeModel;
using test::makeVoice;
using test::runBlock;
using Block = std::array<float, 64>;

// One control block holds 64 samples, so at 48 kHz the loops in these tests run through 750 blocks
// per second of sound.
Block constantBlock (float value)
{
    Block block {};
    block.fill (value);
    return block;
}

// Water is at full amount in the first band and absent from the others, so only modes of that band
// are affected.
VoiceParameters withWater (float rate = 0.8f)
{
    VoiceParameters p;
    p.water = { 1.0f, 0.0f, 0.0f, 0.0f };
    p.sloshRate = rate;
    return p;
}

TEST (PlateVoiceMotion, ConstantInputHoldsTheSloshAtItsStops)
{
    const auto model = makeModel ({ { 300.0f } });
    auto voice = makeVoice (*model, withWater());
    const auto ones = constantBlock (1.0f);
    Block left {}, right {};
    for (int b = 0; b < 3000; ++b) // 4 s
        runBlock (*voice, ones, left, right);

    // Pushed toward 4 and 3, held at 1.5 and 1.
    EXPECT_EQ (voice->sloshExcitation, 1.0f);
    EXPECT_EQ (voice->sloshPositionA, 1.5f);
    EXPECT_EQ (voice->sloshPositionB, 1.0f);
    EXPECT_EQ (voice->waterSloshX, 1.0f);
    EXPECT_EQ (voice->waterSloshY, 1.0f);
}

TEST (PlateVoiceMotion, WithoutInputTheSloshDecaysBackToRest)
{
    const auto model = makeModel ({ { 300.0f } });
    auto voice = makeVoice (*model, withWater());
    const auto loud = constantBlock (0.8f);
    const Block silence {};
    Block left {}, right {};
    for (int b = 0; b < 400; ++b)
        runBlock (*voice, loud, left, right);
    // The slosh must first have moved clearly away from its rest position, or the return to rest
    // below would prove nothing.
    ASSERT_GT (std::fabs (voice->waterSloshX - 0.5f), 0.1f);

    for (int b = 0; b < 20; ++b)
    {
        // In silence nothing is added to the excitation, so each block is exactly one
        // multiplication by the decay factor.
        const float before = voice->sloshExcitation;
        runBlock (*voice, silence, left, right);
        EXPECT_EQ (voice->sloshExcitation, before * voice->sloshDecay);
    }
    for (int b = 0; b < 45000; ++b) // 60 s: the first oscillator's amplitude falls by e^-15
        runBlock (*voice, silence, left, right);
    EXPECT_NEAR (voice->waterSloshX, 0.5f, 1.0e-3f);
    EXPECT_NEAR (voice->waterSloshY, 0.75f, 1.0e-3f);
}

TEST (PlateVoiceMotion, WithoutWaterTheSloshStaysWhereItWas)
{
    const auto model = makeModel ({ { 300.0f } });
    auto voice = makeVoice (*model);
    // The state is set by hand to values away from rest. Any update, even a decay, would change
    // them, so exact equality shows that the slosh is skipped entirely.
    voice->sloshPositionA = 0.7f;
    voice->sloshVelocityA = -0.3f;
    voice->sloshExcitation = 0.5f;
    voice->waterSloshX = 0.85f;
    const auto loud = constantBlock (1.0f);
    Block left {}, right {};
    for (int b = 0; b < 100; ++b)
        runBlock (*voice, loud, left, right);
    EXPECT_EQ (voice->sloshPositionA, 0.7f);
    EXPECT_EQ (voice->sloshVelocityA, -0.3f);
    EXPECT_EQ (voice->sloshExcitation, 0.5f);
    EXPECT_EQ (voice->waterSloshX, 0.85f);
}

TEST (PlateVoiceMotion, SloshInputOfOneDoublesTheSloshRate)
{
    const auto model = makeModel ({ { 300.0f } });
    auto pushed = makeVoice (*model, withWater (0.5f));
    auto faster = makeVoice (*model, withWater (1.0f));
    // The input acts as a factor of 1 + input on the rate: 0.5 × (1 + 1) equals the 1.0 of the
    // other voice.
    pushed->sloshInput = 1.0f;

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    Block left {}, right {};
    for (int b = 0; b < 2000; ++b)
    {
        // Thirty blocks of random level are followed by 270 silent ones, so both driven and free
        // motion are compared. The value is drawn once and given to both voices, which must see
        // the same input for their states to match exactly.
        const auto input = constantBlock (b % 300 < 30 ? unit (rng) : 0.0f);
        runBlock (*pushed, input, left, right);
        runBlock (*faster, input, left, right);
    }
    EXPECT_EQ (pushed->sloshPositionA, faster->sloshPositionA);
    EXPECT_EQ (pushed->sloshVelocityB, faster->sloshVelocityB);
    // Two voices that never moved would also be equal, so some movement is required.
    EXPECT_NE (pushed->sloshPositionA, 0.0f);
}

TEST (PlateVoiceMotion, NonFiniteSloshResetsToRest)
{
    const auto model = makeModel ({ { 300.0f } });
    auto voice = makeVoice (*model, withWater());
    // One infinite velocity is enough to reset the complete slosh state, including the excitation
    // and the position derived from it. Otherwise the bad value would spread to the mode
    // frequencies.
    voice->sloshVelocityB = std::numeric_limits<float>::infinity();
    voice->sloshExcitation = 0.5f;
    voice->updateBlock();
    EXPECT_EQ (voice->sloshPositionA, 0.0f);
    EXPECT_EQ (voice->sloshVelocityB, 0.0f);
    EXPECT_EQ (voice->sloshExcitation, 0.0f);
    EXPECT_EQ (voice->waterSloshX, 0.5f);
    EXPECT_EQ (voice->waterSloshY, 0.75f);
}

// Repeats the voice's random generator so that the test can predict its draws. Unsigned arithmetic
// wraps at 2^32, which the sequence depends on.
std::uint32_t lcg (std::uint32_t state)
{
    return state * 1664525u + 1013904223u;
}

TEST (PlateVoiceMotion, TheDriftGeneratorAdvancesOnlyWhileSomeBandDrifts)
{
    const auto model = makeModel ({ { 300.0f } });
    // Every other kind of motion is switched on, to show that none of them advances the drift
    // generator.
    VoiceParameters still;
    still.water = { 1.0f, 1.0f, 1.0f, 1.0f };
    still.orbit = { 1.0f, 1.0f, 1.0f, 1.0f };
    still.whoop = { 1.0f, 1.0f, 1.0f, 1.0f };
    auto voice = makeVoice (*model, still);
    for (int b = 0; b < 100; ++b)
        voice->updateBlock();
    EXPECT_EQ (voice->randomState, 0xC0FFEEu);
    EXPECT_EQ (voice->driftWalkA, 0.0f);

    VoiceParameters drifting;
    drifting.drift = { 0.0f, 0.0f, 0.5f, 0.0f }; // a band without modes still moves the walks
    voice = makeVoice (*model, drifting);
    for (int b = 0; b < 5; ++b)
    {
        // Each block takes two draws, the first for walk A and the second for walk B. The expected
        // values are worked out before updateBlock, since they depend on the state it overwrites.
        const std::uint32_t first = lcg (voice->randomState);
        const std::uint32_t second = lcg (first);
        // The shift leaves 23 bits, which a float holds exactly. Dividing by 2^22 gives 0 up to
        // just below 2, and subtracting 1 gives a range from -1 to just below 1.
        const float r1 = static_cast<float> (first >> 9) * (1.0f / 4194304.0f) - 1.0f;
        const float r2 = static_cast<float> (second >> 9) * (1.0f / 4194304.0f) - 1.0f;
        const float walkA = std::clamp (
            voice->driftCoefficient * voice->driftWalkA + voice->driftAmplitude * r1, -1.0f, 1.0f);
        const float walkB = std::clamp (
            voice->driftCoefficient * voice->driftWalkB + voice->driftAmplitude * r2, -1.0f, 1.0f);
        voice->updateBlock();
        EXPECT_EQ (voice->randomState, second);
        EXPECT_EQ (voice->driftWalkA, walkA);
        EXPECT_EQ (voice->driftWalkB, walkB);
    }

    float widest = 0.0f;
    for (int b = 0; b < 40000; ++b)
    {
        voice->updateBlock();
        widest = std::max ({ widest, std::fabs (voice->driftWalkA), std::fabs (voice->driftWalkB) });
    }
    EXPECT_GT (widest, 0.1f);
    EXPECT_LE (widest, 1.0f);

    // Turned off, the drift amount glides to exactly 0 within seconds, and the walks stop.
    drifting.drift = { 0.0f, 0.0f, 0.0f, 0.0f };
    voice->setParameters (drifting);
    // The 4000 blocks, about 5.3 s, give the amount time to reach 0. One more block must then
    // change neither the generator nor the walk.
    for (int b = 0; b < 4000; ++b)
        voice->updateBlock();
    const auto state = voice->randomState;
    const float walk = voice->driftWalkA;
    voice->updateBlock();
    EXPECT_EQ (voice->randomState, state);
    EXPECT_EQ (voice->driftWalkA, walk);
}

using test::ringFrequency;

TEST (PlateVoiceMotion, DriftMovesTheModesApartByAtMostOnePointTwoPercent)
{
    std::vector<test::TestMode> modes;
    // The last two numbers give each mode a different pair, so that the modes do not all drift
    // alike.
    for (std::uint16_t i = 1; i <= 40; ++i)
        modes.push_back ({ 100.0f * i, 1.0f, 1.0f, 1.0f, i, static_cast<std::uint16_t> (41 - i) });
    const auto model = makeModel (modes);
    VoiceParameters p;
    p.drift = { 1.0f, 0.0f, 0.0f, 0.0f };
    auto voice = makeVoice (*model, p);
    // This voice is never updated and serves as the reference, so an error common to both
    // frequency measurements largely cancels in the ratio.
    const auto still = makeVoice (*model);

    int moved = 0;
    for (int b = 0; b < 20000; ++b)
    {
        voice->updateBlock();
        if (b % 1000 == 999)
            for (std::size_t i = 0; i < modes.size(); ++i)
            {
                const double ratio = ringFrequency (*voice, i) / ringFrequency (*still, i);
                // One mode moves by at most 0.6% either way, so two modes can drift apart by at
                // most 1.2%.
                EXPECT_LE (std::fabs (ratio - 1.0), 0.012 * 0.5 + 1.0e-6);
                moved += std::fabs (ratio - 1.0) > 1.0e-4;
            }
    }
    // The loops make 800 comparisons, 20 rounds of 40 modes. More than 100 must show a shift above
    // 0.01%, so a voice that does not drift fails.
    EXPECT_GT (moved, 100);
}

TEST (PlateVoiceMotion, WaterLowersTheModesUnderThePool)
{
    test::TestMode underPool { 1000.0f };
    underPool.waterCoupling = 1.0f;
    test::TestMode underPartner { 2000.0f };
    underPartner.partnerCoupling = 0.5f;
    const test::TestMode dry { 3000.0f };
    const auto model = makeModel ({ underPool, underPartner, dry });
    auto voice = makeVoice (*model, withWater());

    // At rest the slosh sits halfway between the pool and its partner (X 0.5) at three quarters depth (Y
    // 0.75).
    EXPECT_NEAR (ringFrequency (*voice, 0), 1000.0 * (1.0 - 0.5 * 1.0 * 0.75 * 0.09), 0.05);
    EXPECT_NEAR (ringFrequency (*voice, 1), 2000.0 * (1.0 - 0.5 * 0.5 * 0.75 * 0.09), 0.1);
    EXPECT_NEAR (ringFrequency (*voice, 2), 3000.0, 0.2);

    // Sloshed fully toward the partner point (X 1) and deep (Y 1).
    voice->waterSloshX = 1.0f;
    voice->waterSloshY = 1.0f;
    for (int i = 0; i < 3; ++i)
        voice->updateMode (i);
    EXPECT_NEAR (ringFrequency (*voice, 0), 1000.0, 0.05);
    EXPECT_NEAR (ringFrequency (*voice, 1), 2000.0 * (1.0 - 0.5 * 0.09), 0.1);
}

TEST (PlateVoiceMotion, OrbitPhaseAdvancesAtTheOrbitRateAndWraps)
{
    const auto model = makeModel ({ { 300.0f } });
    VoiceParameters p;
    p.orbit = { 0.5f, 0.0f, 0.0f, 0.0f };
    p.orbitRate = 0.5f;
    auto voice = makeVoice (*model, p);
    voice->updateBlock();
    // The phase advances once per control block: at 0.5 turns per second and 64 samples at 48 kHz
    // that is about 0.0042 radians.
    const float step = 2.0f * std::numbers::pi_v<float> * 0.5f * static_cast<float> (64.0 / 48000.0);
    EXPECT_FLOAT_EQ (voice->orbitPhase, step);
    EXPECT_FLOAT_EQ (voice->orbitCos, std::cos (step));
    EXPECT_FLOAT_EQ (voice->orbitSin, std::sin (step));

    p.orbitRate = 6.0f;
    voice->setParameters (p);
    float previous = voice->orbitPhase;
    int wraps = 0;
    for (int b = 0; b < 20000; ++b)
    {
        voice->updateBlock();
        ASSERT_GE (voice->orbitPhase, 0.0f);
        ASSERT_LT (voice->orbitPhase, 2.0f * std::numbers::pi_v<float>);
        // A phase lower than the one before marks a completed turn. At 6 turns per second a turn
        // takes 125 blocks, so no wrap can be missed between two updates.
        wraps += voice->orbitPhase < previous;
        previous = voice->orbitPhase;
    }
    // About 6 turns a second for 26.7 s.
    EXPECT_NEAR (wraps, 160, 2);
}

TEST (PlateVoiceMotion, NoOrbitLeavesThePhaseAlone)
{
    const auto model = makeModel ({ { 300.0f } });
    auto voice = makeVoice (*model);
    for (int b = 0; b < 10; ++b)
        voice->updateBlock();
    EXPECT_EQ (voice->orbitPhase, 0.0f);
}

TEST (PlateVoiceMotion, WhoopFollowsTheOutputLevelAndBendsTheModesUp)
{
    const auto model = makeModel ({ { 300.0f }, { 800.0f }, { 2000.0f } });
    VoiceParameters p;
    p.whoop = { 1.0f, 0.0f, 0.0f, 0.0f };
    auto voice = makeVoice (*model, p);
    EXPECT_TRUE (voice->anyWhoop);
    // Taken before any sound is rendered, while the detector is still at zero, so the later ratio
    // shows the bend alone.
    const double restingFrequency = ringFrequency (*voice, 1);

    // render sums the voice's own output power while whoop is in use.
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    Block input {}, left {}, right {};
    for (auto& x : input)
        x = unit (rng);
    // Rendering is called directly here, so that the sums can be read straight after one block.
    voice->render (input.data(), left.data(), right.data(), 64);
    double power = 0.0;
    for (std::size_t t = 0; t < 64; ++t)
        power += double (left[t]) * left[t] + double (right[t]) * right[t];
    EXPECT_EQ (voice->outputSampleCount, 64);
    EXPECT_NEAR (voice->outputPowerSum, power, power * 1.0e-12);

    for (int b = 0; b < 2000; ++b)
    {
        for (auto& x : input)
            x = unit (rng);
        runBlock (*voice, input, left, right);
    }
    EXPECT_GT (voice->whoopLevel, 0.0f);
    EXPECT_LE (voice->whoopLevel, 8.0f);
    // The envelope rises with the level but stays below 1: a level of 0.3 gives 0.5, and the upper
    // limit of 8 gives about 0.96.
    EXPECT_FLOAT_EQ (voice->whoopEnvelope, voice->whoopLevel / (voice->whoopLevel + 0.3f));
    const double bent = ringFrequency (*voice, 1) / restingFrequency - 1.0;
    // A full envelope would raise the modes by 8%, so an envelope of 0.5 means 4%.
    EXPECT_NEAR (bent, voice->whoopEnvelope * 0.08, 1.0e-3);

    // Without input the detector falls back to exactly 0, and stops summing once whoop is off.
    const Block silence {};
    // The block limit, about 27 s of sound, ends the loop even if the envelope never reaches 0;
    // the checks after it then fail.
    for (int b = 0; b < 20000 && voice->whoopEnvelope > 0.0f; ++b)
        runBlock (*voice, silence, left, right);
    EXPECT_EQ (voice->whoopLevel, 0.0f);
    EXPECT_EQ (voice->whoopEnvelope, 0.0f);

    // The whoop amount glides to 0 (50 ms per e-fold) and lands on it within seconds.
    p.whoop = { 0.0f, 0.0f, 0.0f, 0.0f };
    voice->setParameters (p);
    for (int b = 0; b < 4000; ++b)
        voice->updateBlock();
    EXPECT_FALSE (voice->anyWhoop);
    // The input still holds noise, so a count of 0 shows that summing is off and not that there
    // was nothing to hear.
    voice->render (input.data(), left.data(), right.data(), 64);
    EXPECT_EQ (voice->outputSampleCount, 0);
}

} // namespace
} // namespace brevaro
