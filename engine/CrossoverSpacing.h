#pragma once

#include <algorithm>
#include <array>

namespace brevaro
{

/** The lowest crossover: a third of an octave above 20 Hz. */
inline constexpr float lowestCrossover = 25.198421f;
/** The highest crossover: a third of an octave below 20 kHz. */
inline constexpr float highestCrossover = 15874.01f;
/** The least ratio between neighbouring crossovers: two thirds of an octave. */
inline constexpr float crossoverSpacingRatio = 1.5874012f;

/** Forces crossovers into ascending order, each at least two thirds of an octave above the one below,
    within a third of an octave inside 20 Hz..20 kHz: a forward pass of maxima, then a backward pass of
    minima. Wherever crossovers are read for use they go through this; the parameters keep their values. */
inline std::array<float, 3> spaceCrossovers (float x1, float x2, float x3) noexcept
{
    float c1 = std::max (lowestCrossover, x1);
    float c2 = std::max (c1 * crossoverSpacingRatio, x2);
    const float c3 = std::min (highestCrossover, std::max (c2 * crossoverSpacingRatio, x3));
    c2 = std::min (c3 / crossoverSpacingRatio, c2);
    c1 = std::min (c2 / crossoverSpacingRatio, c1);
    return { c1, c2, c3 };
}

} // namespace brevaro
