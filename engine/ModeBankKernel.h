#pragma once

namespace brevaro
{

/** The per-mode arrays a resonator bank runs on: pointers into a voice's fixed storage, each 64-byte aligned
    (the kernels use aligned vector loads). Each mode is the two-pole filter y = a2 y2 + a1 y1 + b0 x, heard at
    two pickups. */
struct ModeBankView
{
    const float* a1 = nullptr;          ///< feedback on the last output
    const float* a2 = nullptr;          ///< feedback on the output before it
    const float* b0 = nullptr;          ///< input gain
    float* y1 = nullptr;                ///< last output, updated in place
    float* y2 = nullptr;                ///< output before it, updated in place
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
    right pickup signals of each sample into left and right (overwriting them). Mode states whose magnitude
    ends the run below 1e-20, or that are NaN, are flushed to 0, so a decaying tail never reaches subnormal
    numbers. An unavailable kernel falls back to `portable`. Never allocates or blocks. */
void runModeBank (ModeBankKernel kernel, const ModeBankView& bank, const float* input, float* left,
                  float* right, int count) noexcept;

/** True when no mode state (y1 or y2) of the first count modes reaches threshold in magnitude. */
bool modeStatesBelow (const float* y1, const float* y2, int count, float threshold) noexcept;

} // namespace brevaro
