#include "engine/ModeBankKernel.h"

#include <algorithm>
#include <cmath>

// The bank is the engine's inner loop: every mode runs for every sample. Instead of visiting every mode once
// per sample (which reloads all seven arrays for each sample and serialises on the two output sums), a group
// of modes several vectors wide keeps its coefficients and states in registers across the whole chunk and
// adds its pickup signals into one accumulator vector per sample; the lanes are summed once per chunk. The
// recurrence of each mode is unchanged; only the order in which the modes' contributions are summed differs.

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

inline float flushed (float value) noexcept
{
    // A NaN fails the comparison and is cleared too.
    return std::fabs (value) >= flushThreshold ? value : 0.0f;
}

/** Runs modes first .. modeCount - 1 one at a time across the chunk, adding into left and right. */
[[gnu::always_inline]] inline void runModesOneByOne (const ModeBankView& bank, int first, const float* input,
                                                     int count, float* left, float* right) noexcept
{
    for (int i = first; i < bank.modeCount; ++i)
    {
        const float a1 = bank.a1[i], a2 = bank.a2[i], b0 = bank.b0[i];
        const float pl = bank.pickupLeft[i], pr = bank.pickupRight[i];
        float y1 = bank.y1[i], y2 = bank.y2[i];
        for (int t = 0; t < count; ++t)
        {
            const float y = a1 * y1 + (a2 * y2 + b0 * input[t]);
            y2 = y1;
            y1 = y;
            left[t] += y * pl;
            right[t] += y * pr;
        }
        bank.y1[i] = flushed (y1);
        bank.y2[i] = flushed (y2);
    }
}

#if defined(__GNUC__)

typedef float Float4 __attribute__ ((vector_size (16)));

// The voice's arrays are 64-byte aligned and groups start at multiples of their width, so every vector access
// is aligned; saying so keeps the compiler from splitting wide loads and stores in halves.
template <typename V> [[gnu::always_inline]] inline void loadLanes (V& v, const float* p) noexcept
{
    __builtin_memcpy (&v, __builtin_assume_aligned (p, sizeof (V)), sizeof (V));
}

template <typename V> [[gnu::always_inline]] inline void storeFlushed (float* p, const V& v) noexcept
{
    using Bits = decltype (v < v);
    const Bits bits = (Bits)v;
    const V magnitude = (V)(bits & 0x7fffffff);
    const Bits keep = magnitude >= flushThreshold;
    const V out = (V)(bits & keep);
    __builtin_memcpy (__builtin_assume_aligned (p, sizeof (V)), &out, sizeof (V));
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
        V a1[G], a2[G], b0[G], pl[G], pr[G], y1[G], y2[G];
        for (int k = 0; k < G; ++k)
        {
            const int o = i + k * lanes;
            loadLanes (a1[k], bank.a1 + o);
            loadLanes (a2[k], bank.a2 + o);
            loadLanes (b0[k], bank.b0 + o);
            loadLanes (pl[k], bank.pickupLeft + o);
            loadLanes (pr[k], bank.pickupRight + o);
            loadLanes (y1[k], bank.y1 + o);
            loadLanes (y2[k], bank.y2 + o);
        }

        for (int t = 0; t < count; ++t)
        {
            const V x = inputLanes[t];
            V y[G];
            for (int k = 0; k < G; ++k)
            {
                // The a1 term goes last: only it depends on the previous sample, so the chain that limits the
                // loop is one multiply-add long.
                y[k] = a1[k] * y1[k] + (a2[k] * y2[k] + b0[k] * x);
                y2[k] = y1[k];
                y1[k] = y[k];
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
            storeFlushed (bank.y1 + o, y1[k]);
            storeFlushed (bank.y2 + o, y2[k]);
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

bool modeStatesBelow (const float* y1, const float* y2, int count, float threshold) noexcept
{
    // Blocks of modes, so that a bank still ringing is recognised after its first few loud modes.
    constexpr int block = 256;
    for (int start = 0; start < count; start += block)
    {
        const int end = std::min (count, start + block);
        int loud = 0;
        for (int i = start; i < end; ++i)
            loud |= int (std::fabs (y1[i]) >= threshold) | int (std::fabs (y2[i]) >= threshold);
        if (loud != 0)
            return false;
    }
    return true;
}

} // namespace brevaro
