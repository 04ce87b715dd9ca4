#pragma once

#include "engine/PlateGeometry.h"

#include <array>
#include <cstdint>

namespace brevaro
{

/** Every parameter in the units the engine works in: the whole contract between the processor, which
    fills one each block from its parameters, and the engine, which reads nothing else. A plain record
    without pointers, copied by value. Array element i belongs to band i + 1. */
struct EngineSettings
{
    float mix = 0.0f;                                      ///< dry/wet share 0..1
    float decay = 3.0f;                                    ///< decay time, seconds
    float airFactor = 0.55f;                               ///< high-frequency damping factor 0.1..1 (1 - 0.9 x air)
    std::array<float, 4> bandDecay { 1.0f, 1.0f, 1.0f, 1.0f }; ///< decay multiplier per band
    std::array<float, 4> bandLevel { 1.0f, 1.0f, 1.0f, 1.0f }; ///< output gain per band 0..2, 0 when muted or not soloed
    std::array<float, 4> water {};                         ///< water amount per band 0..1
    float sloshRate = 0.8f;                                ///< slosh rate, Hz
    std::array<float, 4> orbit {};                         ///< pickup orbit depth per band 0..1
    float orbitRate = 0.5f;                                ///< orbit rate, Hz
    std::array<float, 4> whoop {};                         ///< whoop depth per band 0..1
    std::array<float, 4> drift {};                         ///< random drift depth per band 0..1
    bool scOn = false;                                     ///< sidechain modulation on
    float scWhoop = 0.0f;                                  ///< sidechain whoop depth 0..1
    float scSlosh = 0.0f;                                  ///< sidechain slosh depth 0..1
    float scFollow = 0.5f;                                 ///< sidechain follow amount 0..1
    float scBloom = 0.0f;                                  ///< sidechain bloom amount 0..1
    bool midiOn = false;                                   ///< MIDI pitch bend and mod wheel applied
    float inGain = 1.0f;                                   ///< input drive gain 0..2
    float tilt = 0.0f;                                     ///< tilt -1..1
    float predelay = 0.0f;                                 ///< pre-delay, milliseconds
    float lowCut = 35.0f;                                  ///< wet low-cut frequency, Hz
    std::array<PlateGeometry, 4> geometry {};              ///< the plate of each band (size in engine units)
    std::array<float, 3> crossovers { 250.0f, 1000.0f, 4000.0f }; ///< Hz, ascending and spaced
    std::int32_t plateCount = 4;                           ///< sounding plates 1..4
    std::array<std::int32_t, 4> material {};               ///< metal row per band 0..5

    bool operator== (const EngineSettings&) const = default;
};

} // namespace brevaro
