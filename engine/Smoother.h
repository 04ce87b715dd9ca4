#pragma once

namespace brevaro
{

/** A value that glides toward its target once per control block. A coefficient of exp(-C / sampleRate),
    stepped every 64 samples, gives a time constant of 64 / C seconds. */
struct Smoother
{
    float current = 0.0f;     ///< the value in use
    float target = 0.0f;      ///< where the value is heading
    float coefficient = 0.0f; ///< share of the remaining distance kept per step

    /** Moves the value one control block toward its target. */
    void step() noexcept { current = target + (current - target) * coefficient; }

    /** Jumps straight to the target. */
    void snap() noexcept { current = target; }
};

} // namespace brevaro
