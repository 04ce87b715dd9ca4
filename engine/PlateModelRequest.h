#pragma once

#include "engine/PlateGeometry.h"

#include <array>
#include <cstdint>

namespace brevaro
{

/** What the audio thread asks the model builder to build when the plates' structure changes. */
struct PlateModelRequest
{
    std::array<PlateGeometry, 4> geometry {};                 ///< all four plates, whatever the count
    std::array<float, 3> crossovers { 250.0f, 1000.0f, 4000.0f }; ///< Hz
    std::int32_t plateCount = 4;                              ///< sounding plates, 1..4
    std::int32_t sequence = 0;                                ///< counted from 1 per builder; becomes the model's version
};

} // namespace brevaro
