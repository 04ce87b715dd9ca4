// Loading, priming, the energy sum, the crossfade load, the high-frequency mute, orbiting pickups, guards on
// mode states, silence detection and the real-time rules of the plate voice.

#include "PlateVoiceTestSupport.h"
#include "support/plain/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace brevaro
{
namespace
{
using test::makeModel;
using test::makePlateModel;
using test::makeVoice;

/** The energy a mode adds, recomputed from its stored coefficients and pickups and its frequency f. */
double modeEnergy (const PlateVoice& voice, std::size_t i, double f)
{
    // Uses the pickup gains now heard, not their targets, and the b0 stored in the bank, so it
    // follows what the voice holds rather than what its parameters ask for.
    const auto& md = *voice.modes;
    const auto filter = test::twoPoleOf (voice, i);
    // With y = a1 * y1 + a2 * y2 + x and a2 = -r2, power is the sum of the squared impulse
    // response. For a1 = 0 and r2 = 0.25 the response is 1, 0, -0.25, 0, ... and the formula gives
    // 1.25 / (1.5625 * 0.75) = 1.0667. It needs r2 below 1. Sharp modes have r2 close to 1, where
    // 1 - r2 loses digits, hence long double.
    const long double r2 = -filter.a2;
    const auto power = static_cast<double> (
        (1.0L + r2) / (((1.0L + r2) * (1.0L + r2) - filter.a1 * filter.a1) * (1.0L - r2)));
    // A weight that rises from 0 towards 1 with frequency: 0.5 at 35 Hz, since 35 * 35 = 1225, and
    // 0.99 at 350 Hz. It enters squared, so a 35 Hz mode counts a quarter.
    const double u = f * f / (f * f + 1225.0);
    const double b0 = md.b0[i];
    const double pl = md.pickupLeft[i], pr = md.pickupRight[i];
    // The factor 0.5 averages the energies of the two pickups.
    return 0.5 * b0 * b0 * power * u * u * (pl * pl + pr * pr);
}

/** Sum of every mode's energy for a voice at rest (no water, drift, whoop or orbit). */
double restingEnergy (const PlateVoice& voice)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t> (voice.modeCount); ++i)
    {
        // Takes the smoothed pitch scale as it stands now, not its target, because the stored
        // coefficients were computed from the current value.
        const double f = double (voice.modes->frequency[i]) * voice.pitchScale[voice.modes->band[i]].current;
        if (f < 0.47 * voice.sampleRate)
            sum += modeEnergy (voice, i, f);
    }
    return sum;
}

TEST (PlateVoice, StartsEmptyAndUnprimed)
{
    // PrepareResetsTheMotionAndTheStates expects prepare to bring back the same random seed, slosh
    // position and orbit cosine, so a changed default has to be changed there too.
    PlateVoice voice;
    EXPECT_EQ (voice.modeCount, 0);
    EXPECT_FALSE (voice.primed);
    EXPECT_EQ (voice.sampleRate, 48000.0);
    EXPECT_EQ (voice.randomState, 0xC0FFEEu);
    EXPECT_EQ (voice.waterSloshX, 0.5f);
    EXPECT_EQ (voice.waterSloshY, 0.75f);
    EXPECT_EQ (voice.orbitCos, 1.0f);
    EXPECT_EQ (voice.bandLayout[3][0], 2.0f);
    EXPECT_EQ (voice.plateCount, 4);
}

TEST (PlateVoice, PrimingComputesEveryModeAndTheEnergySum)
{
    const auto model = makePlateModel (4);
    ASSERT_GT (model->modeCount, 4000);

    VoiceParameters parameters;
    parameters.decay = 2.5f;
    parameters.bandLevel = { 1.0f, 0.5f, 2.0f, 1.0f };
    parameters.pitchScale = { 1.0f, 0.7f, 1.01f, 0.68f };
    parameters.decayScale = { 1.0f, 1.8f, 0.22f, 0.45f };
    parameters.bandDecay = { 1.0f, 0.5f, 2.0f, 1.0f };

    PlateVoice voice;
    voice.prepare (48000.0);
    // Loading into an unprimed voice only brings in the model. The coefficients wait for the first
    // setParameters, which knows the values to compute them with.
    voice.loadModel (*model);
    EXPECT_EQ (voice.modeCount, model->modeCount);
    EXPECT_FALSE (voice.primed);

    voice.setParameters (parameters);
    ASSERT_TRUE (voice.primed);
    // Priming computes the bank outside the block sweep, so the next updateBlock still starts at
    // mode 0.
    EXPECT_EQ (voice.updateCursor, 0);
    EXPECT_EQ (voice.bandLevel[2].current, 2.0f); // snapped

    int uncomputed = 0;
    // A muted mode also has b0 at 0 and would be counted here, so the test relies on the scaled
    // frequencies staying below 0.47 * 48000 = 22560 Hz.
    for (std::size_t i = 0; i < static_cast<std::size_t> (voice.modeCount); ++i)
        uncomputed += voice.modes->spring[i] <= 0.0f || voice.modes->damping[i] <= 0.0f
            || voice.modes->b0[i] == 0.0f;
    EXPECT_EQ (uncomputed, 0);

    const double expected = restingEnergy (voice);
    EXPECT_GT (expected, 0.0);
    EXPECT_NEAR (voice.modelEnergy, expected, expected * 1.0e-12);
    // The running sum has to be empty after priming, or the next sweep would add its modes on top
    // of this one.
    EXPECT_EQ (voice.energyAccumulator, 0.0);

    // A second call only moves targets.
    const auto before = std::make_unique<PlateVoice::Modes> (*voice.modes);
    // Once primed, even band levels of 0 leave the coefficients and the energy alone until
    // updateBlock glides towards them.
    const double energyBefore = voice.modelEnergy;
    parameters.decay = 9.0f;
    parameters.bandLevel = { 0.0f, 0.0f, 0.0f, 0.0f };
    voice.setParameters (parameters);
    EXPECT_EQ (voice.decay.target, 9.0f);
    EXPECT_EQ (voice.decay.current, 2.5f);
    EXPECT_EQ (voice.bandLevel[0].target, 0.0f);
    EXPECT_EQ (voice.bandLevel[0].current, 1.0f);
    EXPECT_EQ (voice.modelEnergy, energyBefore);
    EXPECT_TRUE (before->spring == voice.modes->spring && before->b0 == voice.modes->b0);
}

// The builder's normalisation is the same energy law at decay 3 s, air 0.55 and steel; the voice at those
// settings must agree with it, or the engine's loudness compensation would misjudge every model.
TEST (PlateVoice, EnergyAtTheReferenceSettingsMatchesTheModelNormalisation)
{
    for (const int plates : { 1, 4 })
    {
        SCOPED_TRACE (plates);
        const auto model = makePlateModel (plates);
        const auto voice = makeVoice (*model); // defaults: decay 3, air factor 0.55, steel
        // The normalisation is the square root of the energy, so it is squared for the comparison,
        // in double.
        const double reference = double (model->normalisation) * model->normalisation;
        EXPECT_NEAR (voice->modelEnergy, reference, reference * 1.0e-4);
    }
}

TEST (PlateVoice, LoadingWhilePrimedRecomputesAtOnce)
{
    const auto first = makeModel ({ { 500.0f } });
    const auto second = makePlateModel (1);
    auto voice = makeVoice (*first);
    // A leftover state from the old model: the load has to clear it, or the new model's first mode
    // would start out ringing.
    voice->modes->y1[0] = 0.5f;

    // No setParameters follows. A primed voice already has its parameters, so loadModel computes
    // the new bank itself; the check on the last mode shows that it reaches the end.
    voice->loadModel (*second);
    EXPECT_EQ (voice->modeCount, maxModes);
    EXPECT_EQ (voice->modes->y1[0], 0.0f);
    EXPECT_NE (voice->modes->b0[maxModes - 1], 0.0f);
    EXPECT_NEAR (voice->modelEnergy, restingEnergy (*voice), restingEnergy (*voice) * 1.0e-12);
}

TEST (PlateVoice, LoadingCutsTheCountAndRemapsBadBands)
{
    auto model = makeModel ({ { 300.0f }, { 400.0f }, { 500.0f } });
    // The band index selects from per-band parameters with four entries, so 7 would read past
    // them; the load turns it into band 0.
    model->modes.band[1] = 7;
    model->plateCount = 9;
    auto voice = makeVoice (*model);
    EXPECT_EQ (voice->modes->band[1], 0);
    EXPECT_EQ (voice->plateCount, 4);

    // The count is limited at both ends: 100000 becomes maxModes, and -3 becomes 0.
    model->modeCount = 100000;
    voice->loadModel (*model);
    EXPECT_EQ (voice->modeCount, maxModes);
    model->modeCount = -3;
    voice->loadModel (*model);
    EXPECT_EQ (voice->modeCount, 0);
}

TEST (PlateVoice, CrossfadeLoadStaysSilentUntilTheSweepReachesEachMode)
{
    const auto oldModel = makeModel ({ { 440.0f } });
    auto newModel = makePlateModel (1);
    ASSERT_EQ (newModel->modeCount, maxModes);
    // Every mode audible, so that a silent one can only mean it was not computed yet.
    int highest = 0;
    for (int i = 0; i < maxModes; ++i)
        highest = newModel->modes.frequency[static_cast<std::size_t> (i)] < 0.47f * 48000.0f ? i : highest;
    ASSERT_EQ (highest, maxModes - 1);

    auto voice = makeVoice (*oldModel);
    // Unlike loadModel on a primed voice, this leaves the input gains at 0 and lets updateBlock
    // compute 256 modes at a time, which spreads the work over 32 blocks for 8192 modes.
    voice->loadModelForCrossfade (*newModel);
    const double normalisationSquared = double (newModel->normalisation) * newModel->normalisation;
    // No mode has been computed yet, so there is no sum to report; the model's own normalisation
    // squared serves until the first sweep is complete.
    EXPECT_EQ (voice->modelEnergy, normalisationSquared);
    EXPECT_TRUE (voice->primed);

    std::array<float, 64> impulse {}, left {}, right {};
    impulse[0] = 1.0f;
    // With input gains and states at 0 even an impulse neither sounds nor leaves anything in the
    // bank.
    voice->render (impulse.data(), left.data(), right.data(), 64);
    EXPECT_EQ (test::largestState (*voice), 0.0f);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float v) { return v == 0.0f; }));

    for (int block = 1; block <= 32; ++block)
    {
        voice->updateBlock();
        // After block 3 modes 0 to 767 must have an input gain and mode 768 onwards none.
        // Comparing the two conditions with != counts modes computed too early as well as modes
        // missed.
        const std::size_t reached = static_cast<std::size_t> (block) * 256;
        int wrong = 0;
        for (std::size_t i = 0; i < maxModes; ++i)
            wrong += (voice->modes->b0[i] != 0.0f) != (i < reached);
        EXPECT_EQ (wrong, 0) << "block " << block;
        // Block 32 is left out because it ends the sweep, and the summed energy then replaces the
        // model's value.
        if (block < 32)
            EXPECT_EQ (voice->modelEnergy, normalisationSquared) << "block " << block;
    }
    EXPECT_EQ (voice->updateCursor, 0);

    // The completed sweep gives the same energy as computing every mode at once.
    const auto reference = makeVoice (*newModel);
    // Exact equality needs the sweep to produce the same coefficients as priming and to add the
    // energies in the same order.
    EXPECT_EQ (voice->modelEnergy, reference->modelEnergy);

    // And the first swept modes ring as soon as they are computed.
    auto fresh = makeVoice (*oldModel);
    fresh->loadModelForCrossfade (*newModel);
    // One update computes modes 0 to 255, which is already enough for a sound.
    fresh->updateBlock();
    left.fill (0.0f);
    fresh->render (impulse.data(), left.data(), right.data(), 64);
    EXPECT_NE (left[1], 0.0f);
}

struct MuteCase
{
    double sampleRate;
    float frequency;
    float pitchScale;
    float whoopInput;
    bool muted;
};

TEST (PlateVoice, ModesAtOrAbove047TimesTheSampleRateAreMuted)
{
    // The limit at 48 kHz is 22560 Hz: 22559 sounds and 22560 itself is muted. The frequency
    // counts after scaling, so 20000 * 1.2 = 24000 is muted, and full whoop input lifts 22000 to
    // 23100. At 44.1 kHz the limit is 20727 Hz.
    const MuteCase cases[] {
        { 48000.0, 22559.0f, 1.0f, 0.0f, false }, { 48000.0, 22560.0f, 1.0f, 0.0f, true },
        { 48000.0, 20000.0f, 1.2f, 0.0f, true },  { 48000.0, 22000.0f, 1.0f, 0.0f, false },
        { 48000.0, 22000.0f, 1.0f, 1.0f, true },  { 44100.0, 20726.0f, 1.0f, 0.0f, false },
        { 44100.0, 20727.0f, 1.0f, 0.0f, true },  { 96000.0, 30000.0f, 1.0f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.frequency << " Hz x " << c.pitchScale << " at "
                                           << c.sampleRate << ", whoop input " << c.whoopInput);
        const auto model = makeModel ({ { c.frequency } });
        VoiceParameters parameters;
        parameters.pitchScale = { c.pitchScale, 1.0f, 1.0f, 1.0f };
        auto voice = std::make_unique<PlateVoice>();
        voice->prepare (c.sampleRate);
        voice->loadModel (*model);
        // Both values go in after the load and before setParameters, because that call primes the
        // voice and decides the mute. The 0.25 shows whether a muted mode's state is cleared and a
        // sounding one's kept.
        voice->whoopInput = c.whoopInput;
        voice->modes->y1[0] = 0.25f;
        voice->setParameters (parameters);

        const auto& md = *voice->modes;
        // Works both ways: a muted mode must have all three at 0, while a sounding one fails the
        // condition because it keeps its gain and its state.
        EXPECT_EQ (md.b0[0] == 0.0f && md.y1[0] == 0.0f && md.d1[0] == 0.0f, c.muted);
        EXPECT_EQ (voice->modelEnergy == 0.0, c.muted);

        std::array<float, 64> impulse {}, left {}, right {};
        impulse[0] = 1.0f;
        voice->render (impulse.data(), left.data(), right.data(), 64);
        EXPECT_EQ (left[5] == 0.0f && right[5] == 0.0f, c.muted);
    }
}

TEST (PlateVoice, AMutedModeReturnsWhenItFallsBelowTheLimit)
{
    const auto model = makeModel ({ { 22000.0f } });
    auto voice = makeVoice (*model);
    ASSERT_NE (voice->modes->b0[0], 0.0f);

    voice->whoopInput = 1.0f; // 5 % up: 23100 Hz
    // With a single mode an updateBlock sweeps the whole bank, so one call is enough to mute it
    // and one to bring it back.
    voice->updateBlock();
    EXPECT_EQ (voice->modes->b0[0], 0.0f);
    voice->whoopInput = 0.0f;
    voice->updateBlock();
    // The gain can return only if the update computes it anew; scaling the stored b0 would leave
    // it at 0 for good.
    EXPECT_NE (voice->modes->b0[0], 0.0f);
}

TEST (PlateVoice, OrbitZeroHearsTheModelsPickups)
{
    const auto model = makePlateModel (4);
    const auto voice = makeVoice (*model);
    // Compared exactly and over the whole arrays: without orbit the gains must be the model's own
    // values, bit for bit.
    EXPECT_TRUE (voice->modes->pickupLeft == voice->modes->modelPickupLeft);
    EXPECT_TRUE (voice->modes->pickupRight == voice->modes->modelPickupRight);
    EXPECT_TRUE (voice->modes->pickupLeftTarget == voice->modes->modelPickupLeft);
}

struct OrbitCase
{
    float shape;
    float expectedLeftX;  ///< left pickup x at phase 0 with orbit 1
    float expectedRightX; ///< right pickup x
};

TEST (PlateVoice, OrbitOneAtPhaseZeroMovesThePickupsApartAlongX)
{
    const float pi = std::numbers::pi_v<float>;
    // The shift along x is 0.18 divided by the shape: 0.09 at shape 2 and 0.18 at shape 1. At 0.05
    // the divisor is held at 0.1, which gives 1.8; 0.23 + 1.8 and 0.87 - 1.8 both leave the plate
    // and stop at 0.98 and 0.02.
    const OrbitCase cases[] {
        { 2.0f, 0.23f + 0.09f, 0.87f - 0.09f },
        { 1.0f, 0.23f + 0.18f, 0.87f - 0.18f },
        { 0.05f, 0.98f, 0.02f }, // the shape counts as at least 0.1: a shift of 1.8, stopped at the edges
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shape);
        auto model = makeModel ({ { 300.0f, 1.0f, 0.3f, -0.2f, 1, 1 },
                                  { 700.0f, 1.0f, 0.3f, -0.2f, 3, 2 },
                                  { 1500.0f, 1.0f, 0.3f, -0.2f, 7, 5 } });
        // The order is shape, left x, left y, right x, right y. It must be set before makeVoice,
        // which loads the model into the voice.
        model->bandLayout[0] = { c.shape, 0.23f, 0.38f, 0.87f, 0.54f };
        VoiceParameters parameters;
        parameters.orbit = { 1.0f, 0.0f, 0.0f, 0.0f };
        auto voice = makeVoice (*model, parameters);
        // The expected positions hold only at phase 0, where the cosine is 1 and the whole shift
        // lies along x, so both y values stay as laid out.
        ASSERT_EQ (voice->orbitPhase, 0.0f);

        const auto& md = *voice->modes;
        for (std::size_t i = 0; i < 3; ++i)
        {
            const float m = md.m[i], n = md.n[i];
            // A mode's gain at a point is sin(pi m x) * sin(pi n y). For m = n = 1 and shape 1 the
            // left pickup is at x = 0.41, y = 0.38, giving 0.960 * 0.930 = 0.893.
            EXPECT_NEAR (md.pickupLeftTarget[i],
                         std::sin (pi * m * c.expectedLeftX) * std::sin (pi * n * 0.38f), 1.0e-6f);
            EXPECT_NEAR (md.pickupRightTarget[i],
                         std::sin (pi * m * c.expectedRightX) * std::sin (pi * n * 0.54f), 1.0e-6f);
            // The heard gains start where the model put them and glide from there.
            EXPECT_EQ (md.pickupLeft[i], 0.3f);
            EXPECT_EQ (md.pickupRight[i], -0.2f);
        }

        // Copied first, because the update may turn the orbit and write new targets, while the
        // gain steps towards the target it found.
        const auto targetLeft = md.pickupLeftTarget;
        voice->updateBlock();
        // One update covers 5 % of the remaining way: from 0.3 towards 0.893 the gain goes to
        // 0.3296.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ (md.pickupLeft[i], 0.3f + (targetLeft[i] - 0.3f) * 0.05f);
    }
}

TEST (PlateVoice, NonFiniteModeStatesAreResetAtTheNextUpdate)
{
    const auto model = makeModel ({ { 300.0f }, { 400.0f }, { 500.0f }, { 600.0f } });
    auto voice = makeVoice (*model);
    auto& md = *voice->modes;
    // One bad value in either y1 or d1 must reset both, as the next sample is computed from the
    // pair. Mode 3 is finite and shows that the guard leaves good states untouched.
    md.y1[0] = std::numeric_limits<float>::quiet_NaN();
    md.d1[1] = std::numeric_limits<float>::infinity();
    md.y1[2] = -std::numeric_limits<float>::infinity();
    md.y1[3] = 0.5f;
    md.d1[3] = -0.25f;

    for (int i = 0; i < 4; ++i)
        voice->updateMode (i);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (md.y1[i], 0.0f);
        EXPECT_EQ (md.d1[i], 0.0f);
    }
    EXPECT_EQ (md.y1[3], 0.5f);
    EXPECT_EQ (md.d1[3], -0.25f);

    // The block sweep reaches them too.
    md.d1[2] = std::numeric_limits<float>::quiet_NaN();
    // Four modes fit in one block's sweep, so a single call reaches mode 2.
    voice->updateBlock();
    EXPECT_EQ (md.d1[2], 0.0f);
}

struct SilenceCase
{
    double sampleRate;
    std::vector<test::TestMode> modes;
    float decay;
};

TEST (PlateVoice, AVoiceFedZerosGoesSilentAndWakesOnTheFirstNonZeroSample)
{
    // A slow mode at a high rate swings through zero with both of its last outputs tiny while its amplitude
    // is still far above them: silence must wait for the amplitude.
    const SilenceCase cases[] {
        { 48000.0, { { 200.0f }, { 900.0f }, { 3000.0f } }, 0.2f },
        { 384000.0, { { 20.0f }, { 31.0f } }, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        const auto model = makeModel (c.modes);
        VoiceParameters parameters;
        parameters.decay = c.decay;
        auto voice = makeVoice (*model, parameters, c.sampleRate);

        std::array<float, 64> input {}, left {}, right {};
        // A single impulse sets the modes ringing; from the next block on the input is 0 and they
        // can only decay.
        input[0] = 1.0f;
        voice->render (input.data(), left.data(), right.data(), 64);
        input[0] = 0.0f;

        int block = 0;
        // The limit on blocks ends the loop if silence never comes, and the assertion after it
        // then reports that.
        for (; block < 100000 && !voice->silent; ++block)
        {
            voice->render (input.data(), left.data(), right.data(), 64);
            // Measured between render and updateBlock: the update decides on silence and clears
            // the states when it does, so measuring later would find 0.
            double largest = 0.0;
            for (std::size_t i = 0; i < c.modes.size(); ++i)
                largest = std::max (largest, test::modeAmplitude (*voice, i));
            voice->updateBlock();
            // Silent in the first block whose modes all swing below 1e-9 (the voice's estimate of the
            // amplitude of a damped mode is within a few percent; a block lowers it by a few percent more).
            if (largest > 1.05e-9)
                ASSERT_FALSE (voice->silent) << "block " << block << ", amplitude " << largest;
            // Between 0.95e-9 and 1.05e-9 neither check applies, which leaves the voice's estimate
            // 5 % either way.
            if (largest < 0.95e-9)
                ASSERT_TRUE (voice->silent) << "block " << block << ", amplitude " << largest;
        }
        ASSERT_TRUE (voice->silent);
        // Guards against a voice that calls itself silent at once, which would pass the state
        // check below as well.
        EXPECT_GT (block, 10);
        EXPECT_EQ (test::largestState (*voice), 0.0f);
    }

    const auto model = makeModel ({ { 200.0f }, { 900.0f }, { 3000.0f } });
    VoiceParameters parameters;
    parameters.decay = 0.2f;
    auto voice = makeVoice (*model, parameters);
    std::array<float, 64> input {}, left {}, right {};
    // Nothing has excited this voice, so blocks of zeros are all it takes to bring it to silence.
    for (int block = 0; block < 10000 && !voice->silent; ++block)
        test::runBlock (*voice, input, left, right);
    ASSERT_TRUE (voice->silent);

    // Rendering zeros now leaves the buffers as they were.
    left.fill (0.125f);
    right.fill (-0.125f);
    // The buffers hold ±0.125 rather than 0, so that a render that overwrote them with zeros would
    // be noticed.
    voice->render (input.data(), left.data(), right.data(), 64);
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float v) { return v == 0.125f; }));
    EXPECT_TRUE (std::all_of (right.begin(), right.end(), [] (float v) { return v == -0.125f; }));
    EXPECT_TRUE (voice->silent);

    // One non-zero sample wakes it, and the bank answers from that sample on.
    input[10] = 0.5f;
    // The output is added to the buffers. Before sample 10 the bank is at rest and adds nothing,
    // so sample 9 still reads 0.125.
    voice->render (input.data(), left.data(), right.data(), 64);
    EXPECT_FALSE (voice->silent);
    EXPECT_EQ (left[9], 0.125f);
    EXPECT_NE (left[10], 0.125f);
    EXPECT_NE (left[40], 0.125f);
    EXPECT_EQ (voice->inputPeak, 0.5f);
}

TEST (PlateVoice, AVoiceWithoutModesNeverGoesSilent)
{
    PlateVoice voice;
    voice.prepare (48000.0);
    voice.setParameters ({});
    // With no modes, a check that no amplitude is above the limit would hold from the first block
    // on, so the empty bank needs its own answer.
    for (int block = 0; block < 10; ++block)
        voice.updateBlock();
    EXPECT_FALSE (voice.silent);
}

TEST (PlateVoice, SetParametersClampsAndMapsNaNToTheLowerBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    VoiceParameters p;
    // Comparisons with NaN are false, so a plain std::clamp would hand it through. Each list
    // starts with NaN to show that it ends at the lower bound instead.
    p.pitchScale = { nan, 0.001f, 5.0f, -1.0f };
    p.decayScale = { nan, 0.0f, 1.0f, 1.0f };
    p.bandDecay = { nan, -3.0f, 1.0f, 1.0f };
    p.bandLevel = { nan, -1.0f, 3.0f, 1.0f };
    p.water = { nan, -0.5f, 1.5f, 0.5f };
    p.orbit = { nan, 2.0f, 0.0f, 0.0f };
    p.whoop = { nan, 2.0f, 0.0f, 0.0f };
    p.drift = { nan, 2.0f, 0.0f, 0.0f };
    p.sloshRate = nan;
    p.orbitRate = nan;

    const auto model = makeModel ({ { 500.0f } });
    auto voice = makeVoice (*model, p);
    EXPECT_EQ (voice->pitchScale[0].target, 0.01f);
    EXPECT_EQ (voice->pitchScale[1].target, 0.01f);
    // The scales have a lower bound of 0.01 but are not cut at 5, just as a band level of 3
    // passes; water, orbit, whoop and drift are held to 0 to 1.
    EXPECT_EQ (voice->pitchScale[2].target, 5.0f);
    EXPECT_EQ (voice->decayScale[0].target, 0.01f);
    EXPECT_EQ (voice->bandDecay[1].target, 0.01f);
    EXPECT_EQ (voice->bandLevel[0].target, 0.0f);
    EXPECT_EQ (voice->bandLevel[2].target, 3.0f);
    EXPECT_EQ (voice->water[0].target, 0.0f);
    EXPECT_EQ (voice->water[2].target, 1.0f);
    EXPECT_EQ (voice->orbit[1].target, 1.0f);
    EXPECT_EQ (voice->whoop[0].target, 0.0f);
    EXPECT_EQ (voice->drift[1].target, 1.0f);
    EXPECT_EQ (voice->sloshRate.target, 0.05f);
    EXPECT_EQ (voice->orbitRate.target, 0.0f);

    p.sloshRate = 10.0f;
    p.orbitRate = 10.0f;
    voice->setParameters (p);
    EXPECT_EQ (voice->sloshRate.target, 4.0f);
    EXPECT_EQ (voice->orbitRate.target, 6.0f);
    // The voice was primed with NaN in every group of parameters, and a single one that got
    // through would have spread into this sum.
    EXPECT_TRUE (std::isfinite (voice->modelEnergy));
}

TEST (PlateVoice, PrepareResetsTheMotionAndTheStates)
{
    const auto model = makeModel ({ { 500.0f } });
    VoiceParameters p;
    p.orbit = { 1.0f, 1.0f, 1.0f, 1.0f };
    p.drift = { 1.0f, 1.0f, 1.0f, 1.0f };
    p.water = { 1.0f, 1.0f, 1.0f, 1.0f };
    auto voice = makeVoice (*model, p);
    std::array<float, 64> input {}, left {}, right {};
    input.fill (0.5f);
    for (int b = 0; b < 20; ++b)
        test::runBlock (*voice, input, left, right);
    // Makes sure the blocks above really moved the phase and the random state; otherwise the reset
    // checks would pass without a reset.
    ASSERT_NE (voice->orbitPhase, 0.0f);
    ASSERT_NE (voice->randomState, 0xC0FFEEu);

    voice->prepare (96000.0);
    // The coefficients depend on the sample rate, so the voice has to be primed again by the next
    // setParameters.
    EXPECT_FALSE (voice->primed);
    EXPECT_EQ (voice->orbitPhase, 0.0f);
    EXPECT_EQ (voice->orbitCos, 1.0f);
    EXPECT_EQ (voice->randomState, 0xC0FFEEu);
    EXPECT_EQ (voice->driftWalkA, 0.0f);
    EXPECT_EQ (voice->sloshPositionA, 0.0f);
    EXPECT_EQ (voice->waterSloshX, 0.5f);
    EXPECT_EQ (voice->waterSloshY, 0.75f);
    EXPECT_EQ (voice->modes->y1[0], 0.0f);
    EXPECT_EQ (voice->inputPeak, 0.0f);
    // Decay per block is given for 48 kHz. A block lasts half as long at 96 kHz, so the factor is
    // the square root: 0.983 becomes about 0.9915, and two blocks decay as much as one did.
    EXPECT_FLOAT_EQ (voice->sloshDecay, static_cast<float> (std::pow (0.983, 0.5)));
    // Doubling the rate halves the exponent, for the same glide in seconds: exp(-0.0267) = 0.9737
    // at 48 kHz becomes exp(-0.0133) = 0.9868 here.
    EXPECT_FLOAT_EQ (voice->decay.coefficient, static_cast<float> (std::exp (-1280.0 / 96000.0)));
    EXPECT_FLOAT_EQ (voice->orbitRate.coefficient, static_cast<float> (std::exp (-640.0 / 96000.0)));
    // The drift walks spread equally at every rate: the stationary spread A^2 / (1 - c^2) is the same.
    const double c = voice->driftCoefficient, a = voice->driftAmplitude;
    // For the values at 48 kHz the spread is 0.000169 / 0.00022, about 0.768. Coefficient and
    // amplitude must change together to keep it, here within 0.1 %.
    EXPECT_NEAR (a * a / (1.0 - c * c), 0.013 * 0.013 / (1.0 - 0.99989 * 0.99989),
                 1.0e-3 * 0.013 * 0.013 / (1.0 - 0.99989 * 0.99989));
}

TEST (PlateVoice, RenderUpdateBlockAndSetParametersNeverAllocate)
{
    const auto model = makePlateModel (4);
    VoiceParameters p;
    p.orbit = { 1.0f, 1.0f, 1.0f, 1.0f };
    p.drift = { 1.0f, 1.0f, 1.0f, 1.0f };
    p.water = { 1.0f, 1.0f, 1.0f, 1.0f };
    p.whoop = { 1.0f, 1.0f, 1.0f, 1.0f };
    auto voice = makeVoice (*model, p);
    // Built before the guard, because making a model allocates and would be counted.
    auto other = makePlateModel (2);
    std::array<float, 64> input {}, left {}, right {};
    input.fill (0.25f);

    test::AllocationGuard guard;
    for (int b = 0; b < 40; ++b)
    {
        voice->setParameters (p);
        voice->updateBlock();
        voice->render (input.data(), left.data(), right.data(), 64);
        // A length of 17 also takes the render through a short block that doesn't fill whole
        // vectors.
        voice->render (input.data(), left.data(), right.data(), 17);
    }
    voice->loadModelForCrossfade (*other);
    voice->updateBlock();
    // Both counts are read before the first expectation, since the test macros may allocate
    // themselves.
    const auto allocations = guard.allocations();
    const auto deallocations = guard.deallocations();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
}

} // namespace
} // namespace brevaro
