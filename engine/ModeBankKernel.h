#pragma once

namespace brevaro
{

/** The per-mode arrays a resonator bank runs on: pointers into a voice's fixed storage, each 64-byte aligned
    (the kernels use aligned vector loads). Each mode is a two-pole resonator heard at two pickups, run as a
    damped spring: with d the last step of its output y,
        d = d - damping d - spring y + b0 x,    y = y + d.
    This is the filter y = a1 y1 + a2 y2 + b0 x with a1 = 2 - damping - spring and a2 = damping - 1, but it
    keeps the two small quantities that set the pitch and the decay of a pole near z = 1 (spring is about the
    square of the pole angle, damping is 1 - r^2) instead of a1 and a2, whose floats cannot tell neighbouring
    low frequencies apart at high sample rates. The rounding of each step also stays proportionate to the
    mode's own motion instead of being amplified by the resonance. */
struct ModeBankView
{
    const float* spring = nullptr;      ///< 1 - a1 - a2 = |1 - pole|^2: pulls the output back toward 0
    const float* damping = nullptr;     ///< 1 + a2 = 1 - r^2: the share of the step lost per sample
    const float* b0 = nullptr;          ///< input gain
    float* y1 = nullptr;                ///< last output, updated in place
    float* d1 = nullptr;                ///< last step: the last output minus the one before, updated in place
    const float* pickupLeft = nullptr;  ///< gain at the left pickup
    const float* pickupRight = nullptr; ///< gain at the right pickup
    int modeCount = 0;                  ///< modes to run
};

/** Instruction sets the bank can be run with. Every machine has `portable`; the others are chosen only
    when the processor and the operating system support them. */
enum class ModeBankKernel
{
    portable, ///< the build's baseline instruction set (plain x86-64 or ARM64)
    avx2,     ///< x86-64 with AVX2 and FMA
    avx512    ///< x86-64 with AVX-512F
};

/** The longest run of samples one call of runModeBank takes. */
inline constexpr int modeBankChunk = 64;

/** The fastest kernel this machine runs. */
ModeBankKernel fastestModeBankKernel() noexcept;

/** True when this machine can run the kernel. */
bool isModeBankKernelAvailable (ModeBankKernel kernel) noexcept;

/** Runs every mode of the bank over count samples (1..modeBankChunk) of input and writes the summed left and
    right pickup signals of each sample into left and right (overwriting them). A mode whose two states end
    the run with magnitudes summing below 1e-20, or either of them NaN, is reset to 0, so a decaying tail
    never reaches subnormal numbers. An unavailable kernel falls back to `portable`. Never allocates or
    blocks. */
void runModeBank (ModeBankKernel kernel, const ModeBankView& bank, const float* input, float* left,
                  float* right, int count) noexcept;

/** True when every mode of the bank oscillates with an amplitude below threshold: its output stays below
    threshold whatever the phase it is at. (The two last outputs alone can both be small while a slow mode
    swings through zero with a much larger amplitude.) */
bool modeStatesBelow (const ModeBankView& bank, float threshold) noexcept;

} // namespace brevaro
