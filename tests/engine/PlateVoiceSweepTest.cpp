// The control block's mode sweep computes what the straightforward per-mode formulas give: the same
// coefficients, input gains and pickup targets, and the same energy sum, for whole models at rest and with
// every motion on, at every rate, while parameters glide and while they hold still.

#include "PlateVoiceTestSupport.h"
#include "support/plain/ReferenceModeUpdate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

namespace brevaro
{
namespace
{

/** How many floats lie between a and b (0 when equal). */
std::int64_t ulpDistance (float a, float b)
{
    // Maps the bit pattern to an integer that rises with the float's value. A negative float
    // becomes minus its magnitude bits, so -0 and +0 both give 0. 1.0f is 0x3f800000 and the next
    // float 0x3f800001, a distance of 1. The 64-bit result keeps the subtraction below from
    // overflowing for floats of opposite sign.
    const auto ordered = [] (float v)
    {
        const auto bits = static_cast<std::int64_t> (std::bit_cast<std::int32_t> (v));
        return bits < 0 ? -(bits & 0x7fffffff) : bits;
    };
    return std::abs (ordered (a) - ordered (b));
}

struct SweepCase
{
    int plates;
    bool motion;
    double sampleRate;
    ModeBankKernel kernel;
};

std::string describe (const SweepCase& c)
{
    return std::to_string (c.plates) + " plates, " + (c.motion ? "every motion" : "at rest") + ", "
        + std::to_string (int (c.sampleRate)) + " Hz, kernel " + std::to_string (int (c.kernel));
}

TEST (PlateVoiceSweep, GivesWhatTheStraightforwardFormulasGiveForWholeModels)
{
    // Four rates, two plate counts and motion on or off make 16 cases per kernel. A kernel this
    // processor can't run is left out, so the total depends on the machine.
    std::vector<SweepCase> cases;
    for (const auto kernel : { ModeBankKernel::portable, ModeBankKernel::avx2, ModeBankKernel::avx512 })
        if (isModeBankKernelAvailable (kernel))
            for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
                for (const int plates : { 4, 1 })
                    for (const bool motion : { false, true })
                        cases.push_back ({ plates, motion, rate, kernel });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c));
        const auto model = test::makePlateModel (c.plates, c.sampleRate);
        VoiceParameters p;
        // The values mostly differ from band to band, so a mode computed with another band's
        // settings shows up as a large distance.
        p.bandDecay = { 1.0f, 0.5f, 2.0f, 1.3f };
        p.pitchScale = { 1.0f, 0.7f, 1.01f, 0.68f };
        p.decayScale = { 1.0f, 1.8f, 0.22f, 0.45f };
        p.bandLevel = { 1.0f, 0.5f, 2.0f, 0.8f };
        if (c.motion)
        {
            p.water = { 0.6f, 0.6f, 0.6f, 0.6f };
            p.orbit = { 0.5f, 0.5f, 0.5f, 0.5f };
            p.whoop = { 0.5f, 0.5f, 0.5f, 0.5f };
            p.drift = { 0.5f, 0.5f, 0.5f, 0.5f };
        }
        auto voice = std::make_unique<PlateVoice>();
        voice->kernel = c.kernel; // the sweep's instruction set too
        voice->prepare (c.sampleRate);
        voice->loadModel (*model);
        // The first call after prepare and loadModel computes the whole bank and snaps the glides,
        // so the loop below starts from settled values.
        voice->setParameters (p);
        const int modeCount = voice->modeCount;
        // More than 4000 modes means a sweep of 256 modes a block takes at least 16 blocks, so the
        // cursor has to carry over between calls.
        ASSERT_GT (modeCount, 4000);

        std::mt19937 rng (5);
        std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
        std::array<float, 64> input {}, left {}, right {};

        std::int64_t compared = 0, inexact = 0, farApart = 0, pickupsApart = 0, sweepsChecked = 0;
        double referenceSum = 0.0;
        // Two full sweeps holding still, then the air glides on its own, then the decay and a band level.
        const int blocks = 2 * (modeCount / 256 + 1) + 80;
        for (int block = 0; block < blocks; ++block)
        {
            if (block == blocks - 80)
            {
                p.airFactor = 0.3f;
                voice->setParameters (p);
            }
            if (block == blocks - 40)
            {
                p.decay = 5.0f;
                p.bandLevel[2] = 1.0f;
                voice->setParameters (p);
            }
            if (c.motion)
            {
                // Written before each update, so a block starts from the same inputs whatever the
                // previous update left there.
                voice->whoopInput = 0.3f;
                voice->sloshInput = 0.5f;
            }
            for (auto& x : input)
                x = unit (rng);

            // Read before updateBlock, which moves the cursor on; afterwards it no longer tells
            // where this block's modes began.
            const int first = voice->updateCursor;
            voice->updateBlock();
            double completedSweep = -1.0;
            for (int s = 0; s < std::min (modeCount, 256); ++s)
            {
                // The index wraps within a block: with 4100 modes and first at 4096, s = 4 is mode
                // 0 of the next sweep.
                const int i = (first + s) % modeCount;
                const auto idx = static_cast<std::size_t> (i);
                // Computed from the same voice after the update, so the reference sees the glides
                // and motion as that update left them.
                const auto expected = test::referenceModeUpdate (*voice, i);
                const auto& md = *voice->modes;
                ++compared;
                if (expected.muted)
                {
                    EXPECT_TRUE (md.b0[idx] == 0.0f && md.y1[idx] == 0.0f) << "mode " << i;
                }
                else
                {
                    // The worst of the three coefficients decides, so a mode counts at most once
                    // in inexact and in farApart.
                    const std::int64_t apart = std::max ({ ulpDistance (md.spring[idx], expected.spring),
                                                           ulpDistance (md.damping[idx], expected.damping),
                                                           ulpDistance (md.b0[idx], expected.b0) });
                    inexact += apart > 0;
                    farApart += apart > 1;
                }
                // Outside the branch on purpose: the pickup targets must be right for muted modes
                // too.
                pickupsApart += std::max (ulpDistance (md.pickupLeftTarget[idx], expected.pickupLeftTarget),
                                          ulpDistance (md.pickupRightTarget[idx], expected.pickupRightTarget))
                    > 1;
                referenceSum += expected.energy;
                // The sum closes at the last mode. Modes after the wrap in this same block already
                // belong to the next sweep.
                if (i == modeCount - 1)
                {
                    completedSweep = referenceSum;
                    referenceSum = 0.0;
                }
            }
            // The initial -1 means no sweep ended in this block; modelEnergy is compared only when
            // one did.
            if (completedSweep >= 0.0)
            {
                ++sweepsChecked;
                EXPECT_NEAR (voice->modelEnergy, completedSweep, 1.0e-6 * completedSweep)
                    << "block " << block;
            }
            // Rendering advances the mode states, so it comes after the check that a muted mode's
            // y1 is 0.
            voice->render (input.data(), left.data(), right.data(), 64);
        }

        EXPECT_EQ (farApart, 0) << "of " << compared;
        // One mode in a thousand may be a single float off: of 146 * 256 = 37376 comparisons, 37.
        EXPECT_LE (inexact, compared / 1000) << "of " << compared;
        EXPECT_EQ (pickupsApart, 0);
        // Proves the energy check really ran. With 8192 modes, 146 blocks of 256 complete four
        // sweeps.
        EXPECT_GE (sweepsChecked, 3);
    }
}

} // namespace
} // namespace brevaro
