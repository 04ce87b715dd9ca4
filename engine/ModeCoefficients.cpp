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

/** SLEEF's functions for one instruction set, taking and giving vectors by reference (so that no code
   compiled for another instruction set passes them in registers it may not have). */
struct Avx2Math
{
    using Vector = Double4;
    [[gnu::target ("avx2,fma")]] static void pow (const Vector& x, const Vector& y, Vector& out) noexcept
    {
        out = (Vector)Sleef_powd4_u10avx2 ((__m256d)x, (__m256d)y);
    }
    [[gnu::target ("avx2,fma")]] static void expm1 (const Vector& x, Vector& out) noexcept
    {
        out = (Vector)Sleef_expm1d4_u10avx2 ((__m256d)x);
    }
    [[gnu::target ("avx2,fma")]] static void sin (const Vector& x, Vector& out) noexcept
    {
        out = (Vector)Sleef_sind4_u10avx2 ((__m256d)x);
    }
};

struct Avx512Math
{
    using Vector = Double8;
    [[gnu::target ("avx512f,avx2,fma")]] static void pow (const Vector& x, const Vector& y,
                                                          Vector& out) noexcept
    {
        out = (Vector)Sleef_powd8_u10avx512f ((__m512d)x, (__m512d)y);
    }
    [[gnu::target ("avx512f,avx2,fma")]] static void expm1 (const Vector& x, Vector& out) noexcept
    {
        out = (Vector)Sleef_expm1d8_u10avx512f ((__m512d)x);
    }
    [[gnu::target ("avx512f,avx2,fma")]] static void sin (const Vector& x, Vector& out) noexcept
    {
        out = (Vector)Sleef_sind8_u10avx512f ((__m512d)x);
    }
};

template <typename Math>
[[gnu::always_inline]] inline void computeVector (const ModeCoefficientInputs& in,
                                                  const ModeCoefficientOutputs& out) noexcept
{
    using V = typename Math::Vector;
    constexpr int lanes = int (sizeof (V) / sizeof (double));
    const V air = V {} + in.airFactor;
    const V tenth = V {} + 0.1;
    const V hundred = V {} + 100.0;
    int j = 0;
    for (; j + lanes <= in.count; j += lanes)
    {
        V f, t0;
        std::memcpy (&f, in.frequency + j, sizeof (f));
        std::memcpy (&t0, in.decayBase + j, sizeof (t0));
        const auto high = f >= 1000.0;
        const V base = high ? 1000.0 / f : 1000.0 / (f < 100.0 ? hundred : f);
        V airDecay, expm1, halfAngleSine;
        Math::pow (base, high ? air : tenth, airDecay);
        const V cap = (5000.0 / f) * (10000.0 / f) * (10000.0 / f);
        const V it0 = airDecay * t0;
        const V length = cap * it0 / (cap + it0) * in.sampleRate;
        Math::expm1 (-ln1000 / length, expm1);
        Math::sin (pi * f / in.sampleRate, halfAngleSine);
        for (int lane = 0; lane < lanes; ++lane)
            storeMode (out, j + lane, f[lane], -expm1[lane], halfAngleSine[lane]);
    }
    computePortable (in, out, j);
}

__attribute__ ((target ("avx2,fma"))) void computeAvx2 (const ModeCoefficientInputs& in,
                                                        const ModeCoefficientOutputs& out) noexcept
{
    computeVector<Avx2Math> (in, out);
}

__attribute__ ((target ("avx512f,avx2,fma"))) void computeAvx512 (const ModeCoefficientInputs& in,
                                                                  const ModeCoefficientOutputs& out) noexcept
{
    computeVector<Avx512Math> (in, out);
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
