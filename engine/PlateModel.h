#pragma once

#include "engine/PlateGeometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brevaro
{

/** Capacity of a PlateModel and of a PlateVoice. */
inline constexpr int maxModes = 8192;

/** The complete input of one model build. */
struct PlateModelSpec
{
    std::int32_t plateCount = 4;                                  ///< clamped to 1..4 by buildPlateModel
    std::array<PlateGeometry, 4> geometry {};                     ///< the plates
    std::array<float, 3> crossovers { 250.0f, 1000.0f, 4000.0f }; ///< Hz; the first plateCount - 1 are used
    std::uint32_t seed = 0x9E3779B9u;                             ///< seeds detuning, thinning and sampling
    double keepFraction = 0.7;                                    ///< share of a thinned band kept from its bottom
    double sampleRate = 48000.0;                                  ///< the engine's rate, for the normalisation
    double gainExponent = 1.0;                                    ///< driver gain tilt over frequency
    double detuneDepth = 0.005;                                   ///< relative random detuning of each mode
};

/** One candidate mode while a model is built. */
struct ModeRecord
{
    double frequency = 0.0;      ///< Hz
    float driverGain = 0.0f;     ///< excitation gain
    float pickupLeft = 0.0f;     ///< mode shape at the left pickup
    float pickupRight = 0.0f;    ///< mode shape at the right pickup
    float waterCoupling = 0.0f;  ///< squared mode shape at the water pool
    float partnerCoupling = 0.0f;///< squared mode shape at the pool's partner point
    std::uint16_t m = 0;         ///< mode index along x, from 1
    std::uint16_t n = 0;         ///< mode index along y, from 1
    std::uint8_t band = 0;       ///< plate 0..3
};

/** A built mode table, stored as a structure of arrays so voices can stream each field.
    About 230 KB: keep it on the heap. */
struct PlateModel
{
    /** Per-mode fields; only the first modeCount entries are valid. */
    struct Modes
    {
        std::array<float, maxModes> frequency {};
        std::array<float, maxModes> driverGain {};
        std::array<float, maxModes> pickupLeft {};
        std::array<float, maxModes> pickupRight {};
        std::array<float, maxModes> waterCoupling {};
        std::array<float, maxModes> partnerCoupling {};
        std::array<std::uint16_t, maxModes> m {};
        std::array<std::uint16_t, maxModes> n {};
        std::array<std::uint8_t, maxModes> band {};
    };

    /** The layout entries of one plate, read by the voice's orbiting pickups. */
    enum BandLayoutField
    {
        layoutShape = 0,
        layoutPickLX,
        layoutPickLY,
        layoutPickRX,
        layoutPickRY
    };

    std::int32_t modeCount = 0;                                   ///< valid modes, 0..maxModes
    std::int32_t version = 0;                                     ///< incremented per build; the builder stores the request's sequence
    std::int32_t plateCount = 4;                                  ///< plate count used, 1..4
    float normalisation = 1.0f;                                   ///< loudness normalisation, 1 when it cannot be computed
    std::array<float, 3> crossovers { 250.0f, 1000.0f, 4000.0f }; ///< Hz the table was built for
    Modes modes;                                                  ///< the mode table
    std::array<std::array<float, 5>, 4> bandLayout {              ///< per plate: shape, pickLX, pickLY, pickRX, pickRY
        { { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f },
          { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f },
          { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f },
          { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f } }
    };
};

/** The share of each band at a frequency: raised-cosine fades two thirds of an octave wide centred
    on each used crossover. The weights sum to 1. Single precision throughout. */
void bandWeights (float frequency, const std::array<float, 3>& crossovers, int plateCount,
                  std::array<float, 4>& weights) noexcept;

/** Appends the modes of one plate that fall between low and high Hz, thinned to the budget.
    Allocates: runs on the builder thread or in prepare, never on the audio thread. */
void enumeratePlateModes (const PlateGeometry& plate, double low, double high, int budget, double keepFraction,
                          std::uint32_t seed, double detuneDepth, int bandNumber, std::vector<ModeRecord>& out);

/** Fills model from spec and increments model.version. Deterministic: equal specs give equal tables.
    Allocates working lists on the calling thread. */
void buildPlateModel (PlateModel& model, const PlateModelSpec& spec);

} // namespace brevaro
