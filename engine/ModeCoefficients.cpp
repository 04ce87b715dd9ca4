#include "engine/ModeCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__GNUC__) && defined(__x86_64__) && BREVARO_WITH_SLEEF
#define BREVARO_VECTOR_MATH 1
#include <immintrin.h>

// SLEEF's header declares its AVX2 and AVX-512 functions only to code compiled for those instruction sets as
// a whole; here they are chosen at run time, so the few used are declared by hand.
extern "C"
{
    __attribute__ ((target ("avx2,fma"))) __m256d Sleef_powd4_u10avx2 (__m256d, __m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d Sleef_expm1d4_u10avx2 (__m256d);
    __attribute__ ((target ("avx2,fma"))) __m256d Sleef_sind4_u10avx2 (__m256d);
    __attribute__ ((target ("avx512f"))) __m512d Sleef_powd8_u10avx512f (__m512d, __m512d);
    __attribute__ ((target ("avx512f"))) __m512d Sleef_expm1d8_u10avx512f (__m512d);
    __attribute__ ((target ("avx512f"))) __m512d Sleef_sind8_u10avx512f (__m512d);
}
#else
#define BREVARO_VECTOR_MATH 0
#endif

namespace brevaro
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double ln1000 = 6.907755278982137;

/** The coefficients from the pole: r = 1 - oneMinusR, angle theta with sin(theta / 2) = halfAngleSine. */
void storeMode (const ModeCoefficientOutputs& out, int j, double f, double oneMinusR,
                double halfAngleSine) noexcept
{
    // 1 - r^2 and |1 - pole|^2 = (1 - r)^2 + 4 r sin^2(theta / 2), from the small quantities (ModeBankView).
    const double r = 1.0 - oneMinusR;
    const auto spring = static_cast<float> (oneMinusR * oneMinusR + 4.0 * r * halfAngleSine * halfAngleSine);
    const auto damping = static_cast<float> (oneMinusR * (1.0 + r));
    out.spring[j] = spring;
    out.damping[j] = damping;

    // The power gain of y = a1 y1 + a2 y2 + x for white input is (1 - a2) / ((1 + a2) ((1 - a2)^2 - a1^2));
    // with the stored floats, 1 + a2 = damping, 1 - a2 = 2 - damping and (1 - a2)^2 - a1^2 =
    // spring (4 - 2 damping - spring), free of cancellation.
    const double k = damping;
    const double c = spring;
    out.powerGain[j] = (2.0 - k) / (k * c * (4.0 - 2.0 * k - c));
    const double f2 = f * f;
    out.rolloff[j] = f2 / (f2 + 1225.0);
}

void computePortable (const ModeCoefficientInputs& in, const ModeCoefficientOutputs& out, int first) noexcept
{
    for (int j = first; j < in.count; ++j)
    {
        // Air shortens the modes above 1 kHz, the modes below ring up to 10^0.1 longer, and J caps the very
        // high modes; the pole radius falls by 60 dB over the decay time.
        const double f = in.frequency[j];
        const double airDecay = f >= 1000.0 ? std::pow (1000.0 / f, in.airFactor)
                                            : std::pow (1000.0 / std::max (f, 100.0), 0.1);
        const double cap = (5000.0 / f) * (10000.0 / f) * (10000.0 / f);
        const double it0 = airDecay * in.decayBase[j];
        const double decayTime = cap * it0 / (cap + it0);
        const double length = decayTime * in.sampleRate;
        storeMode (out, j, f, -std::expm1 (-ln1000 / length), std::sin (pi * f / in.sampleRate));
    }
}

#if BREVARO_VECTOR_MATH

// The same formulas, several modes at a time; each lane computes exactly what the portable loop writes out.
typedef double Double4 __attribute__ ((vector_size (32)));
typedef double Double8 __attribute__ ((vector_size (64)));

__attribute__ ((target ("avx2,fma"))) void computeAvx2 (const ModeCoefficientInputs& in,
                                                        const ModeCoefficientOutputs& out) noexcept
{
    constexpr int lanes = 4;
    const Double4 air = Double4 {} + in.airFactor;
    const Double4 tenth = Double4 {} + 0.1;
    const Double4 hundred = Double4 {} + 100.0;
    int j = 0;
    for (; j + lanes <= in.count; j += lanes)
    {
        Double4 f, t0;
        std::memcpy (&f, in.frequency + j, sizeof (f));
        std::memcpy (&t0, in.decayBase + j, sizeof (t0));
        const auto high = f >= 1000.0;
        const Double4 base = high ? 1000.0 / f : 1000.0 / (f < 100.0 ? hundred : f);
        const Double4 airDecay = (Double4)Sleef_powd4_u10avx2 ((__m256d)base, (__m256d)(high ? air : tenth));
        const Double4 cap = (5000.0 / f) * (10000.0 / f) * (10000.0 / f);
        const Double4 it0 = airDecay * t0;
        const Double4 length = cap * it0 / (cap + it0) * in.sampleRate;
        const Double4 oneMinusR = -(Double4)Sleef_expm1d4_u10avx2 ((__m256d)(-ln1000 / length));
        const Double4 halfAngleSine = (Double4)Sleef_sind4_u10avx2 ((__m256d)(pi * f / in.sampleRate));
        for (int lane = 0; lane < lanes; ++lane)
            storeMode (out, j + lane, f[lane], oneMinusR[lane], halfAngleSine[lane]);
    }
    computePortable (in, out, j);
}

__attribute__ ((target ("avx512f,avx2,fma"))) void computeAvx512 (const ModeCoefficientInputs& in,
                                                                  const ModeCoefficientOutputs& out) noexcept
{
    constexpr int lanes = 8;
    const Double8 air = Double8 {} + in.airFactor;
    const Double8 tenth = Double8 {} + 0.1;
    const Double8 hundred = Double8 {} + 100.0;
    int j = 0;
    for (; j + lanes <= in.count; j += lanes)
    {
        Double8 f, t0;
        std::memcpy (&f, in.frequency + j, sizeof (f));
        std::memcpy (&t0, in.decayBase + j, sizeof (t0));
        const auto high = f >= 1000.0;
        const Double8 base = high ? 1000.0 / f : 1000.0 / (f < 100.0 ? hundred : f);
        const Double8 airDecay
            = (Double8)Sleef_powd8_u10avx512f ((__m512d)base, (__m512d)(high ? air : tenth));
        const Double8 cap = (5000.0 / f) * (10000.0 / f) * (10000.0 / f);
        const Double8 it0 = airDecay * t0;
        const Double8 length = cap * it0 / (cap + it0) * in.sampleRate;
        const Double8 oneMinusR = -(Double8)Sleef_expm1d8_u10avx512f ((__m512d)(-ln1000 / length));
        const Double8 halfAngleSine = (Double8)Sleef_sind8_u10avx512f ((__m512d)(pi * f / in.sampleRate));
        for (int lane = 0; lane < lanes; ++lane)
            storeMode (out, j + lane, f[lane], oneMinusR[lane], halfAngleSine[lane]);
    }
    computePortable (in, out, j);
}

#endif

} // namespace

void computeModeCoefficients (ModeBankKernel kernel, const ModeCoefficientInputs& in,
                              const ModeCoefficientOutputs& out) noexcept
{
#if BREVARO_VECTOR_MATH
    if (kernel != ModeBankKernel::portable && isModeBankKernelAvailable (kernel))
    {
        if (kernel == ModeBankKernel::avx512)
            computeAvx512 (in, out);
        else
            computeAvx2 (in, out);
        return;
    }
#else
    (void)kernel;
#endif
    computePortable (in, out, 0);
}

} // namespace brevaro
