#include "engine/ModeBankKernel.h"

#include <algorithm>
#include <cmath>

// The bank is the engine's inner loop: every mode runs for every sample. Instead of visiting every mode once
// per sample (which reloads all seven arrays for each sample and serialises on the two output sums), a group
// of modes several vectors wide keeps its coefficients and states in registers across the whole chunk and
// adds its pickup signals into one accumulator vector per sample; the lanes are summed once per chunk. The
// recurrence of each mode is the same as in the plain loop; only the order in which the modes' contributions
// are summed differs, and multiply-adds may be fused.

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BREVARO_MODE_BANK_X86 1
#else
#define BREVARO_MODE_BANK_X86 0
#endif

namespace brevaro
{
namespace
{
// Far below anything audible (the voice calls a bank silent at 1e-9) and far above the subnormal range, so a
// long tail never makes the recurrence crawl through subnormal arithmetic, whatever the FPU's flush mode.
constexpr float flushThreshold = 1.0e-20f;

/** Stores a mode's states at the end of a run, reset to 0 once both have died away (or either is NaN). */
inline void storeStates (float& y1, float& d1, float y, float d) noexcept
{
    // A NaN fails the comparison.
    const bool keep = std::fabs (y) + std::fabs (d) >= flushThreshold;
    y1 = keep ? y : 0.0f;
    d1 = keep ? d : 0.0f;
}

/** Runs modes first .. modeCount - 1 one at a time across the chunk, adding into left and right. */
[[gnu::always_inline]] inline void runModesOneByOne (const ModeBankView& bank, int first, const float* input,
                                                     int count, float* left, float* right) noexcept
{
    for (int i = first; i < bank.modeCount; ++i)
    {
        const float spring = bank.spring[i], damping = bank.damping[i], b0 = bank.b0[i];
        const float pl = bank.pickupLeft[i], pr = bank.pickupRight[i];
        float y = bank.y1[i], d = bank.d1[i];
        for (int t = 0; t < count; ++t)
        {
            d = (d - damping * d) + (b0 * input[t] - spring * y);
            y += d;
            left[t] += y * pl;
            right[t] += y * pr;
        }
        storeStates (bank.y1[i], bank.d1[i], y, d);
    }
}

#if defined(__GNUC__)

typedef float Float4 __attribute__ ((vector_size (16)));

/** Makes the value opaque to the compiler's fusing of multiply-adds: a product stays a finished product
    instead of being fused into the expression that uses it. GCC fuses across statements; clang fuses only
    within one expression, so there a separate statement is enough (and its inline assembly could not take a
    wide vector in code not compiled for it). */
template <typename V> [[gnu::always_inline]] inline void settle ([[maybe_unused]] V& value) noexcept
{
#if defined(__clang__)
#elif BREVARO_MODE_BANK_X86
    if constexpr (sizeof (V) == 64)
        asm("" : "+v"(value));
    else
        asm("" : "+x"(value));
#elif defined(__aarch64__)
    asm("" : "+w"(value));
#endif
}

// The voice's arrays are 64-byte aligned and groups start at multiples of their width, so every vector access
// is aligned; saying so keeps the compiler from splitting wide loads and stores in halves.
template <typename V> [[gnu::always_inline]] inline void loadLanes (V& v, const float* p) noexcept
{
    __builtin_memcpy (&v, __builtin_assume_aligned (p, sizeof (V)), sizeof (V));
}

template <typename V> [[gnu::always_inline]] inline void storeLanes (float* p, const V& v) noexcept
{
    __builtin_memcpy (__builtin_assume_aligned (p, sizeof (V)), &v, sizeof (V));
}

/** The vector form of storeStates. */
template <typename V>
[[gnu::always_inline]] inline void storeStates (float* y1, float* d1, const V& y, const V& d) noexcept
{
    using Bits = decltype (y < y);
    const Bits yBits = (Bits)y, dBits = (Bits)d;
    const V magnitude = (V)(yBits & 0x7fffffff) + (V)(dBits & 0x7fffffff);
    const Bits keep = magnitude >= flushThreshold;
    storeLanes (y1, (V)(yBits & keep));
    storeLanes (d1, (V)(dBits & keep));
}

/** Runs whole groups of G vectors of modes from `first` on; returns the first mode not run. */
template <typename V, int G>
[[gnu::always_inline]] inline int runVectorGroups (const ModeBankView& bank, int first, const V* inputLanes,
                                                   int count, V* accLeft, V* accRight) noexcept
{
    constexpr int lanes = int (sizeof (V) / sizeof (float));
    constexpr int width = G * lanes;

    int i = first;
    for (; i + width <= bank.modeCount; i += width)
    {
        V spring[G], damping[G], b0[G], pl[G], pr[G], y[G], d[G];
        for (int k = 0; k < G; ++k)
        {
            const int o = i + k * lanes;
            loadLanes (spring[k], bank.spring + o);
            loadLanes (damping[k], bank.damping + o);
            loadLanes (b0[k], bank.b0 + o);
            loadLanes (pl[k], bank.pickupLeft + o);
            loadLanes (pr[k], bank.pickupRight + o);
            loadLanes (y[k], bank.y1 + o);
            loadLanes (d[k], bank.d1 + o);
        }

        for (int t = 0; t < count; ++t)
        {
            const V x = inputLanes[t];
            for (int k = 0; k < G; ++k)
            {
                // The damped step and the spring's pull are formed side by side, so the chain from one
                // output to the next is one multiply-add and two additions long. Of the two products the
                // spring's must be the one fused into the subtraction; the compiler, left to itself, may
                // fuse the input's instead and put a multiplication on that chain (a third slower).
                V drive = b0[k] * x;
                settle (drive);
                d[k] = (d[k] - damping[k] * d[k]) + (drive - spring[k] * y[k]);
                y[k] += d[k];
            }

            // Two partial sums per pickup halve the chain of multiply-adds each sample waits for.
            V left0 = y[0] * pl[0];
            V right0 = y[0] * pr[0];
            if constexpr (G > 1)
            {
                V left1 = y[1] * pl[1];
                V right1 = y[1] * pr[1];
                for (int k = 2; k < G; k += 2)
                {
                    left0 += y[k] * pl[k];
                    right0 += y[k] * pr[k];
                    if (k + 1 < G)
                    {
                        left1 += y[k + 1] * pl[k + 1];
                        right1 += y[k + 1] * pr[k + 1];
                    }
                }
                left0 += left1;
                right0 += right1;
            }
            accLeft[t] += left0;
            accRight[t] += right0;
        }

        for (int k = 0; k < G; ++k)
        {
            const int o = i + k * lanes;
            storeStates (bank.y1 + o, bank.d1 + o, y[k], d[k]);
        }
    }
    return i;
}

template <typename V, int G>
[[gnu::always_inline]] inline void runVectorBank (const ModeBankView& bank, const float* input, float* left,
                                                  float* right, int count) noexcept
{
    constexpr int lanes = int (sizeof (V) / sizeof (float));

    V inputLanes[modeBankChunk];
    V accLeft[modeBankChunk];
    V accRight[modeBankChunk];
    for (int t = 0; t < count; ++t)
    {
        for (int lane = 0; lane < lanes; ++lane)
            inputLanes[t][lane] = input[t];
        accLeft[t] = V {};
        accRight[t] = V {};
    }

    int next = runVectorGroups<V, G> (bank, 0, inputLanes, count, accLeft, accRight);
    if constexpr (G > 1)
        next = runVectorGroups<V, 1> (bank, next, inputLanes, count, accLeft, accRight);

    for (int t = 0; t < count; ++t)
    {
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int lane = 0; lane < lanes; ++lane)
        {
            sumLeft += accLeft[t][lane];
            sumRight += accRight[t][lane];
        }
        left[t] = sumLeft;
        right[t] = sumRight;
    }

    runModesOneByOne (bank, next, input, count, left, right);
}

void runPortable (const ModeBankView& bank, const float* input, float* left, float* right, int count) noexcept
{
    runVectorBank<Float4, 4> (bank, input, left, right, count);
}

#else

void runPortable (const ModeBankView& bank, const float* input, float* left, float* right, int count) noexcept
{
    std::fill (left, left + count, 0.0f);
    std::fill (right, right + count, 0.0f);
    runModesOneByOne (bank, 0, input, count, left, right);
}

#endif

#if BREVARO_MODE_BANK_X86

typedef float Float8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));

__attribute__ ((target ("avx2,fma"))) void runAvx2 (const ModeBankView& bank, const float* input, float* left,
                                                    float* right, int count) noexcept
{
    runVectorBank<Float8, 4> (bank, input, left, right, count);
}

__attribute__ ((target ("avx512f,avx2,fma"))) void runAvx512 (const ModeBankView& bank, const float* input,
                                                              float* left, float* right, int count) noexcept
{
    runVectorBank<Float16, 4> (bank, input, left, right, count);
}

#endif

} // namespace

bool isModeBankKernelAvailable (ModeBankKernel kernel) noexcept
{
    switch (kernel)
    {
        case ModeBankKernel::portable:
            return true;
#if BREVARO_MODE_BANK_X86
        case ModeBankKernel::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case ModeBankKernel::avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2")
                && __builtin_cpu_supports ("fma");
#else
        case ModeBankKernel::avx2:
        case ModeBankKernel::avx512:
            return false;
#endif
    }
    return false;
}

ModeBankKernel fastestModeBankKernel() noexcept
{
    for (const auto kernel : { ModeBankKernel::avx512, ModeBankKernel::avx2 })
        if (isModeBankKernelAvailable (kernel))
            return kernel;
    return ModeBankKernel::portable;
}

void runModeBank (ModeBankKernel kernel, const ModeBankView& bank, const float* input, float* left,
                  float* right, int count) noexcept
{
    count = std::clamp (count, 0, modeBankChunk);
#if BREVARO_MODE_BANK_X86
    if (kernel != ModeBankKernel::portable && isModeBankKernelAvailable (kernel))
    {
        if (kernel == ModeBankKernel::avx512)
            runAvx512 (bank, input, left, right, count);
        else
            runAvx2 (bank, input, left, right, count);
        return;
    }
#else
    (void)kernel;
#endif
    runPortable (bank, input, left, right, count);
}

bool modeStatesBelow (const ModeBankView& bank, float threshold) noexcept
{
    // A resonator with pole angle theta swinging with amplitude A leaves y1 and d1 = y1 - y2 with
    // y1^2 - a1 y1 y2 + y2^2 = (A sin theta)^2, which in these terms is d1^2 + spring y1 y2, against
    // sin^2 theta = spring (1 - spring / 4) (exact without damping, and near enough with it). The comparison
    // is made without dividing, so that a mode with no spring (muted) counts as still only with no state.
    const float limit = threshold * threshold;
    // Blocks of modes, so that a bank still ringing is recognised after its first few loud modes.
    constexpr int block = 256;
    for (int start = 0; start < bank.modeCount; start += block)
    {
        const int end = std::min (bank.modeCount, start + block);
        int loud = 0;
        for (int i = start; i < end; ++i)
        {
            const float y = bank.y1[i], d = bank.d1[i], spring = bank.spring[i];
            const float swing = d * d + spring * y * (y - d);
            loud |= int (!(swing <= limit * spring * (1.0f - 0.25f * spring)))
                | int (!(std::fabs (y) < threshold));
        }
        if (loud != 0)
            return false;
    }
    return true;
}

} // namespace brevaro
