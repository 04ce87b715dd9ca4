// The fast resonator bank against the plain per-sample loop: same outputs within the rounding of a reordered
// float sum, same mode states, at mode counts that do and do not fill whole vectors.

#include "PlateVoiceTestSupport.h"
#include "engine/ModeBankKernel.h"
#include "engine/PlateVoice.h"
#include "support/plain/ReferenceVoiceRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{

const char* kernelName (ModeBankKernel kernel)
{
    switch (kernel)
    {
        case ModeBankKernel::portable:
            return "portable";
        case ModeBankKernel::avx2:
            return "avx2";
        case ModeBankKernel::avx512:
            return "avx512";
    }
    return "?";
}

std::vector<ModeBankKernel> availableKernels()
{
    std::vector<ModeBankKernel> kernels;
    for (auto k : { ModeBankKernel::portable, ModeBankKernel::avx2, ModeBankKernel::avx512 })
        if (isModeBankKernelAvailable (k))
            kernels.push_back (k);
    return kernels;
}

enum class ModeKind
{
    ringing, ///< a stable resonance with a state
    muted,   ///< silenced coefficients and no state, as above 0.47 x the sample rate
    zeroed,  ///< silenced coefficients but a leftover state
    resting  ///< a resonance with no state and no input gain: stays silent
};

ModeKind kindOf (int i)
{
    if (i % 5 == 4)
        return ModeKind::muted;
    if (i % 7 == 6)
        return ModeKind::zeroed;
    if (i % 11 == 10)
        return ModeKind::resting;
    return ModeKind::ringing;
}

/** Fills a voice's bank with random, stable and moderately damped resonances and a mix of special modes.
    Sharper resonances amplify the rounding of each step (a plain float loop disagrees with itself by more
   than summation order there); the real plate's modes are checked against double precision below. */
void fillBank (PlateVoice& voice, int modeCount, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_real_distribution<double> radius (0.9, 0.999);
    std::uniform_real_distribution<double> angle (0.05, std::numbers::pi - 0.05);

    auto& md = *voice.modes;
    voice.modeCount = modeCount;
    for (std::size_t i = 0; i < static_cast<std::size_t> (modeCount); ++i)
    {
        const double r = radius (rng);
        const double halfAngleSine = std::sin (0.5 * angle (rng));
        md.spring[i] = static_cast<float> ((1.0 - r) * (1.0 - r) + 4.0 * r * halfAngleSine * halfAngleSine);
        md.damping[i] = static_cast<float> (1.0 - r * r);
        md.b0[i] = 0.01f * unit (rng);
        md.pickupLeft[i] = unit (rng);
        md.pickupRight[i] = unit (rng);
        md.y1[i] = 0.1f * unit (rng);
        md.d1[i] = 0.1f * unit (rng);

        switch (kindOf (static_cast<int> (i)))
        {
            case ModeKind::ringing:
                break;
            case ModeKind::muted:
                md.spring[i] = md.damping[i] = 1.0f;
                md.b0[i] = md.y1[i] = md.d1[i] = 0.0f;
                break;
            case ModeKind::zeroed:
                md.spring[i] = md.damping[i] = 1.0f;
                md.b0[i] = 0.0f;
                break;
            case ModeKind::resting:
                md.b0[i] = md.y1[i] = md.d1[i] = 0.0f;
                break;
        }
    }
}

void copyBank (const PlateVoice& from, PlateVoice& to)
{
    to.modeCount = from.modeCount;
    *to.modes = *from.modes;
}

std::vector<float> testInput (int length, unsigned seed)
{
    // Noise, then silence (the bank rings on its own), then a single impulse.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<float> input (static_cast<std::size_t> (length), 0.0f);
    for (int t = 0; t < length / 2; ++t)
        input[static_cast<std::size_t> (t)] = unit (rng);
    input[static_cast<std::size_t> (length * 3 / 4)] = 1.0f;
    return input;
}

struct BankCase
{
    int modeCount;
    int chunk;
};

// The outputs may differ by the rounding of a reordered sum, and each recurrence by the rounding of a fused
// multiply-add, which the resonance amplifies (by up to 1 / sin(angle), 20 here) and accumulates over the
// run. Over 512 samples the plain loop and the bank stay within about 2e-5 of the envelope on these
// resonances; a wrong mode, a lost remainder or a crossed pickup shows as an error of order 1.
constexpr float relativeTolerance = 5.0e-5f;
constexpr double stateTolerance = 1.0e-4;

TEST (ModeBankKernel, MatchesThePlainLoopForEveryKernelAndModeCount)
{
    const std::vector<BankCase> cases { { 1, 64 },  { 3, 64 },    { 4, 17 },    { 7, 64 },    { 8, 64 },
                                        { 15, 64 }, { 16, 1 },    { 17, 64 },   { 31, 64 },   { 32, 64 },
                                        { 33, 17 }, { 63, 64 },   { 64, 64 },   { 65, 64 },   { 127, 64 },
                                        { 129, 1 }, { 1000, 64 }, { 1000, 17 }, { 4097, 64 }, { 8192, 64 } };
    constexpr int length = 512;
    const auto input = testInput (length, 7);

    for (const auto kernel : availableKernels())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (kernelName (kernel)) + ", " + std::to_string (c.modeCount)
                          + " modes, chunks of " + std::to_string (c.chunk));
            auto fast = std::make_unique<PlateVoice>();
            auto reference = std::make_unique<PlateVoice>();
            fillBank (*reference, c.modeCount, static_cast<unsigned> (c.modeCount));
            copyBank (*reference, *fast);
            fast->kernel = kernel;

            std::vector<float> fastLeft (length, 0.25f), fastRight (length, -0.5f);
            std::vector<float> refLeft (length, 0.25f), refRight (length, -0.5f), magnitude (length, 0.0f);
            for (int offset = 0; offset < length; offset += c.chunk)
            {
                const int n = std::min (c.chunk, length - offset);
                const auto o = static_cast<std::size_t> (offset);
                fast->render (input.data() + o, fastLeft.data() + o, fastRight.data() + o, n);
                test::referenceRender<true> (*reference, input.data() + o, refLeft.data() + o,
                                             refRight.data() + o, n, magnitude.data() + o);
            }

            // Measured against the bank's envelope (the largest summed magnitude within a period of the
            // lowest mode), not against the instantaneous value, which passes through 0 with every
            // oscillation.
            float worst = 0.0f;
            for (int t = 0; t < length; ++t)
            {
                float scale = 1.0e-30f;
                for (int u = std::max (0, t - 64); u < std::min (length, t + 65); ++u)
                    scale = std::max (scale, magnitude[static_cast<std::size_t> (u)]);
                const auto i = static_cast<std::size_t> (t);
                worst = std::max ({ worst, std::fabs (fastLeft[i] - refLeft[i]) / scale,
                                    std::fabs (fastRight[i] - refRight[i]) / scale });
            }
            EXPECT_LT (worst, relativeTolerance);

            const auto& fm = *fast->modes;
            const auto& rm = *reference->modes;
            int stateMismatches = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t> (c.modeCount); ++i)
            {
                if (kindOf (static_cast<int> (i)) != ModeKind::ringing)
                {
                    stateMismatches += fm.y1[i] != 0.0f || fm.d1[i] != 0.0f;
                    continue;
                }
                const double bound = stateTolerance * test::modeAmplitude (*reference, i) + 1.0e-20;
                stateMismatches
                    += std::fabs (fm.y1[i] - rm.y1[i]) > bound || std::fabs (fm.d1[i] - rm.d1[i]) > bound;
            }
            EXPECT_EQ (stateMismatches, 0);
            EXPECT_EQ (fast->inputPeak, reference->inputPeak);
        }
    }
}

/** The bank in double precision: what both float versions approximate. */
void renderExactly (const PlateVoice& voice, std::vector<double>& y1, std::vector<double>& y2,
                    const float* input, double* left, double* right, int count)
{
    const auto& md = *voice.modes;
    for (int t = 0; t < count; ++t)
    {
        double l = 0.0, r = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t> (voice.modeCount); ++i)
        {
            const double a1 = 2.0 - double (md.damping[i]) - md.spring[i], a2 = double (md.damping[i]) - 1.0;
            const double y = a2 * y2[i] + a1 * y1[i] + double (md.b0[i]) * input[t];
            y2[i] = y1[i];
            y1[i] = y;
            l += y * md.pickupLeft[i];
            r += y * md.pickupRight[i];
        }
        left[t] = l;
        right[t] = r;
    }
}

// The plate's own modes include very sharp low resonances, where any float evaluation drifts from the exact
// result by more than summation order. There the bank must be as accurate as the plain loop.
TEST (ModeBankKernel, IsAsAccurateAsThePlainLoopOnARealPlate)
{
    auto model = std::make_unique<PlateModel>();
    PlateModelSpec spec;
    spec.plateCount = 1; // one plate fills all 8192 modes
    buildPlateModel (*model, spec);
    ASSERT_EQ (model->modeCount, maxModes);

    VoiceParameters parameters;
    parameters.decay = 20.0f;

    constexpr int length = 4096;
    std::vector<float> input (length, 0.0f);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    input[0] = 1.0f;
    for (int t = 1000; t < 1500; ++t)
        input[static_cast<std::size_t> (t)] = unit (rng);

    for (const auto kernel : availableKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        auto fast = std::make_unique<PlateVoice>();
        auto reference = std::make_unique<PlateVoice>();
        for (auto* v : { fast.get(), reference.get() })
        {
            v->prepare (48000.0);
            v->loadModel (*model);
            v->setParameters (parameters);
        }
        fast->kernel = kernel;

        std::vector<double> y1 (maxModes, 0.0), y2 (maxModes, 0.0), exactLeft (length), exactRight (length);
        std::vector<float> fastLeft (length, 0.0f), fastRight (length, 0.0f), refLeft (length, 0.0f),
            refRight (length, 0.0f);
        for (int offset = 0; offset < length; offset += 64)
        {
            const auto o = static_cast<std::size_t> (offset);
            renderExactly (*fast, y1, y2, input.data() + o, exactLeft.data() + o, exactRight.data() + o, 64);
            fast->render (input.data() + o, fastLeft.data() + o, fastRight.data() + o, 64);
            test::referenceRender (*reference, input.data() + o, refLeft.data() + o, refRight.data() + o, 64);
        }

        double signal = 0.0, fastError = 0.0, referenceError = 0.0;
        for (std::size_t t = 0; t < length; ++t)
        {
            signal += exactLeft[t] * exactLeft[t] + exactRight[t] * exactRight[t];
            fastError
                += std::pow (fastLeft[t] - exactLeft[t], 2.0) + std::pow (fastRight[t] - exactRight[t], 2.0);
            referenceError
                += std::pow (refLeft[t] - exactLeft[t], 2.0) + std::pow (refRight[t] - exactRight[t], 2.0);
        }
        EXPECT_GT (signal, 0.0);
        EXPECT_LT (fastError, 4.0 * referenceError + 1.0e-12 * signal);
    }
}

TEST (ModeBankKernel, TouchesNoModeBeyondTheCount)
{
    for (const auto kernel : availableKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        auto voice = std::make_unique<PlateVoice>();
        fillBank (*voice, 200, 3);
        voice->modeCount = 37;
        const auto before = std::make_unique<PlateVoice::Modes> (*voice->modes);
        voice->kernel = kernel;

        std::vector<float> input (64, 0.5f), left (64, 0.0f), right (64, 0.0f);
        voice->render (input.data(), left.data(), right.data(), 64);
        EXPECT_TRUE (std::equal (before->y1.begin() + 37, before->y1.end(), voice->modes->y1.begin() + 37));
        EXPECT_TRUE (std::equal (before->d1.begin() + 37, before->d1.end(), voice->modes->d1.begin() + 37));
    }
}

struct FlushCase
{
    float y1, d1;
    bool kept;
};

TEST (ModeBankKernel, ResetsModesThatDiedAwayOrWentNaNAtTheEndOfAChunk)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FlushCase cases[] {
        { 1.0e-25f, 0.0f, false },    { 1.0e-25f, -1.0e-22f, false },
        { 1.0e-3f, 0.0f, true },      { 1.0e-25f, 1.0e-3f, true },
        { -1.0e-3f, 1.0e-25f, true }, { nan, 0.0f, false },
        { 1.0e-3f, nan, false },      { nan, nan, false },
    };
    for (const auto kernel : availableKernels())
    {
        SCOPED_TRACE (kernelName (kernel));
        auto voice = std::make_unique<PlateVoice>();
        auto& md = *voice->modes;
        // Enough modes for every kernel's whole vectors and its remainder.
        voice->modeCount = 40 * static_cast<int> (std::size (cases));
        for (std::size_t i = 0; i < static_cast<std::size_t> (voice->modeCount); ++i)
        {
            // No spring and no damping: the output keeps moving by its last step.
            md.pickupLeft[i] = md.pickupRight[i] = 1.0f;
            md.y1[i] = cases[i % std::size (cases)].y1;
            md.d1[i] = cases[i % std::size (cases)].d1;
        }

        std::vector<float> input (64, 0.0f), left (64, 0.0f), right (64, 0.0f);
        voice->kernel = kernel;
        voice->render (input.data(), left.data(), right.data(), 64);
        for (std::size_t i = 0; i < static_cast<std::size_t> (voice->modeCount); ++i)
        {
            const auto& c = cases[i % std::size (cases)];
            if (c.kept)
            {
                EXPECT_EQ (md.d1[i], c.d1) << "mode " << i;
                EXPECT_NEAR (md.y1[i], c.y1 + 64.0f * c.d1, 1.0e-6f) << "mode " << i;
            }
            else
            {
                EXPECT_EQ (md.y1[i], 0.0f) << "mode " << i;
                EXPECT_EQ (md.d1[i], 0.0f) << "mode " << i;
            }
        }
    }
}

TEST (ModeBankKernel, TheFastestKernelIsAvailable)
{
    EXPECT_TRUE (isModeBankKernelAvailable (fastestModeBankKernel()));
    EXPECT_TRUE (isModeBankKernelAvailable (ModeBankKernel::portable));
    EXPECT_EQ (PlateVoice().kernel, fastestModeBankKernel());
}

} // namespace
} // namespace brevaro
