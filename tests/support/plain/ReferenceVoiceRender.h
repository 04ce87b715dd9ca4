#pragma once

#include "engine/PlateVoice.h"

#include <algorithm>
#include <cmath>

namespace brevaro::test
{

/** The voice's render step written the straightforward way: for every sample, every mode in turn, its two
    pickup signals summed in mode order. The fast bank is checked against it and benchmarked beside it.
    With withMagnitude, magnitudeLeft receives the sum of |y x pickupLeft| over the modes per sample: the
   scale of the rounding differences a reordered sum may show. */
template <bool withMagnitude = false>
void referenceRender (PlateVoice& voice, const float* input, float* outLeft, float* outRight, int count,
                      float* magnitudeLeft = nullptr)
{
    float peak = 0.0f;
    for (int t = 0; t < count; ++t)
        peak = std::max (peak, std::fabs (input[t]));
    voice.inputPeak = std::max (voice.inputPeak, peak);

    if (voice.silent)
    {
        if (peak == 0.0f)
            return;
        voice.silent = false;
    }

    auto& md = *voice.modes;
    for (int t = 0; t < count; ++t)
    {
        const float x = input[t];
        float left = 0.0f, right = 0.0f;
        [[maybe_unused]] float magnitude = 0.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t> (voice.modeCount); ++i)
        {
            const float d = (md.d1[i] - md.damping[i] * md.d1[i]) + (md.b0[i] * x - md.spring[i] * md.y1[i]);
            const float y = md.y1[i] + d;
            md.d1[i] = d;
            md.y1[i] = y;
            left += y * md.pickupLeft[i];
            right += y * md.pickupRight[i];
            if constexpr (withMagnitude)
                magnitude += std::fabs (y * md.pickupLeft[i]);
        }
        outLeft[t] += left;
        outRight[t] += right;
        if constexpr (withMagnitude)
            magnitudeLeft[t] = magnitude;
        if (voice.anyWhoop)
        {
            ++voice.outputSampleCount;
            voice.outputPowerSum += static_cast<double> (right) * right + static_cast<double> (left) * left;
        }
    }
}

} // namespace brevaro::test
