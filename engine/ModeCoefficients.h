#pragma once

#include "engine/ModeBankKernel.h"

namespace brevaro
{

/** The modes whose resonator coefficients a sweep must compute: for each, its frequency and its decay before
    air and cap, side by side. */
struct ModeCoefficientInputs
{
    const double* frequency = nullptr; ///< Hz, after pitch, water, drift and whoop; below 0.47 x the rate
    const double* decayBase = nullptr; ///< seconds: weighted band decay times metal decay scale times decay
    double airFactor = 0.55;           ///< the air's damping exponent above 1 kHz
    double sampleRate = 48000.0;       ///< Hz
    int count = 0;                     ///< modes
};

/** What it gives, for each mode in the same order. */
struct ModeCoefficientOutputs
{
    float* spring = nullptr;     ///< the resonator's spring (ModeBankView)
    float* damping = nullptr;    ///< the resonator's damping
    double* powerGain = nullptr; ///< its power gain for white input
    double* rolloff = nullptr;   ///< the energy estimate's low-frequency roll-off
};

/** Computes each mode's decay time (air, the low-frequency lengthening and the cap of very high modes), its
    pole and the resonator coefficients, power gain and roll-off. The wide instruction sets evaluate the
    exponentials and the sine of several modes at once with functions accurate to one unit in the last place
    of a double, so their floats equal the portable results in nearly every case and never differ by more than
    one unit in the last place. An unavailable kernel falls back to `portable`. Never allocates. */
void computeModeCoefficients (ModeBankKernel kernel, const ModeCoefficientInputs& in,
                              const ModeCoefficientOutputs& out) noexcept;

} // namespace brevaro
