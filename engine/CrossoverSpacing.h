#pragma once

#include <algorithm>
#include <array>

namespace brevaro
{

/** Forces crossovers into ascending order, each at least two thirds of an octave above the one below,
    within a third of an octave inside 20 Hz..20 kHz: a forward pass of maxima, then a backward pass of
    minima. Wherever crossovers are read for use they go through this; the parameters keep their values. */
inline std::array<float, 3> spaceCrossovers (float x1, float x2, float x3) noexcept
{
    constexpr float lowest = 25.198421f;  // a third of an octave above 20 Hz
    constexpr float ratio = 1.5874012f;   // two thirds of an octave
    constexpr float highest = 15874.01f;  // a third of an octave below 20 kHz

    float c1 = std::max (lowest, x1);
    float c2 = std::max (c1 * ratio, x2);
    const float c3 = std::min (highest, std::max (c2 * ratio, x3));
    c2 = std::min (c3 / ratio, c2);
    c1 = std::min (c2 / ratio, c1);
    return { c1, c2, c3 };
}

} // namespace brevaro
