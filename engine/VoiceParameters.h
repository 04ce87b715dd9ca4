#pragma once

#include <array>

namespace brevaro
{

/** What the engine hands to both voices every audio block; PlateVoice::setParameters clamps it.
    The defaults are the engine's defaults with every plate made of steel. */
struct VoiceParameters
{
    float decay = 3.0f;      ///< decay time, seconds
    float airFactor = 0.55f; ///< high-frequency damping exponent, 1 - 0.9 x air
    std::array<float, 4> pitchScale { 1.0f, 1.0f, 1.0f, 1.0f }; ///< each band's metal pitch scale
    std::array<float, 4> decayScale { 1.0f, 1.0f, 1.0f, 1.0f }; ///< each band's metal decay scale
    std::array<float, 4> bandDecay { 1.0f, 1.0f, 1.0f, 1.0f };  ///< per-band decay multiplier
    std::array<float, 4> bandLevel { 1.0f, 1.0f, 1.0f, 1.0f }; ///< per-band level, 0 when muted or not soloed
    std::array<float, 4> water {};                             ///< water amount per band, 0..1
    float sloshRate = 0.8f;                                    ///< slosh rate, Hz
    std::array<float, 4> orbit {};                             ///< pickup orbit amount per band, 0..1
    float orbitRate = 0.5f;                                    ///< orbit rate, Hz
    std::array<float, 4> whoop {};                             ///< whoop amount per band, 0..1
    std::array<float, 4> drift {};                             ///< drift amount per band, 0..1
};

} // namespace brevaro
