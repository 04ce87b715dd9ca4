#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace brevaro
{

/** Number of automatable parameters the processor exposes. */
inline constexpr int numParameters = 99;

/** Number of plates (bands). */
inline constexpr int numBands = 4;

/** Number of parameters in each band's block (the plate and its motion). */
inline constexpr int numBandBlockParameters = 15;

/** Where each parameter sits in the processor's parameter list. Band arguments are 0-based: band 0 is
    the band whose IDs start with "band1". */
struct ParameterIndex
{
    static constexpr int mix = 0;
    static constexpr int decay = 1;
    static constexpr int air = 2;
    static constexpr int xover1 = 3;
    static constexpr int xover2 = 4;
    static constexpr int xover3 = 5;
    static constexpr int inGain = 14;
    static constexpr int tilt = 15;
    static constexpr int predelay = 16;
    static constexpr int wetLoCut = 17;
    static constexpr int sloshRate = 78;
    static constexpr int orbitRate = 79;
    static constexpr int plates = 80;
    static constexpr int scOn = 81;
    static constexpr int scWhoop = 82;
    static constexpr int scSlosh = 83;
    static constexpr int scFollow = 84;
    static constexpr int scBloom = 85;
    static constexpr int midiOn = 86;

    /** Positions inside a band's block, in block order. */
    enum BandBlock : int
    {
        size,
        stiffness,
        shape,
        driverX,
        driverY,
        pickLX,
        pickLY,
        pickRX,
        pickRY,
        waterX,
        waterY,
        water,
        orbit,
        whoop,
        drift
    };

    /** The band's decay multiplier; decay and level alternate per band. */
    static constexpr int bandDecay (int band) noexcept { return 6 + 2 * band; }
    /** The band's output level. */
    static constexpr int bandLevel (int band) noexcept { return 7 + 2 * band; }
    /** A parameter of the band's block, at a BandBlock position. */
    static constexpr int bandBlock (int band, int position) noexcept
    {
        return 18 + numBandBlockParameters * band + position;
    }
    /** The band's metal. */
    static constexpr int bandMaterial (int band) noexcept { return 87 + band; }
    /** The band's mute switch; mute and solo alternate per band. */
    static constexpr int bandMute (int band) noexcept { return 91 + 2 * band; }
    /** The band's solo switch. */
    static constexpr int bandSolo (int band) noexcept { return 92 + 2 * band; }
};

/** The parameters' string IDs in parameter order. They are the keys of the saved state, the factory
    programs and the editor's attachments, so none of them may ever change. String literals: looking
    one up in the parameter state allocates nothing. */
inline constexpr std::array<const char*, numParameters> parameterIds {
    "mix", "decay", "air", "xover1", "xover2", "xover3",
    "band1Decay", "band1Level", "band2Decay", "band2Level",
    "band3Decay", "band3Level", "band4Decay", "band4Level",
    "inGain", "tilt", "predelay", "wetLoCut",
    "band1Size", "band1Stiffness", "band1Shape", "band1DriverX", "band1DriverY",
    "band1PickLX", "band1PickLY", "band1PickRX", "band1PickRY", "band1WaterX", "band1WaterY",
    "band1Water", "band1Orbit", "band1Whoop", "band1Drift",
    "band2Size", "band2Stiffness", "band2Shape", "band2DriverX", "band2DriverY",
    "band2PickLX", "band2PickLY", "band2PickRX", "band2PickRY", "band2WaterX", "band2WaterY",
    "band2Water", "band2Orbit", "band2Whoop", "band2Drift",
    "band3Size", "band3Stiffness", "band3Shape", "band3DriverX", "band3DriverY",
    "band3PickLX", "band3PickLY", "band3PickRX", "band3PickRY", "band3WaterX", "band3WaterY",
    "band3Water", "band3Orbit", "band3Whoop", "band3Drift",
    "band4Size", "band4Stiffness", "band4Shape", "band4DriverX", "band4DriverY",
    "band4PickLX", "band4PickLY", "band4PickRX", "band4PickRY", "band4WaterX", "band4WaterY",
    "band4Water", "band4Orbit", "band4Whoop", "band4Drift",
    "sloshRate", "orbitRate", "plates",
    "sc_on", "sc_whoop", "sc_slosh", "sc_follow", "sc_bloom", "midi_on",
    "band1Material", "band2Material", "band3Material", "band4Material",
    "band1Mute", "band1Solo", "band2Mute", "band2Solo",
    "band3Mute", "band3Solo", "band4Mute", "band4Solo",
};

/** The string ID of the parameter at an index of the parameter list. */
constexpr const char* parameterId (int index) noexcept
{
    return parameterIds[static_cast<std::size_t> (index)];
}

// The index helpers and the ID table must agree; the tests check every entry against the layout.
static_assert (std::string_view (parameterId (ParameterIndex::wetLoCut)) == "wetLoCut");
static_assert (std::string_view (parameterId (ParameterIndex::bandBlock (3, ParameterIndex::drift))) == "band4Drift");
static_assert (std::string_view (parameterId (ParameterIndex::midiOn)) == "midi_on");
static_assert (std::string_view (parameterId (ParameterIndex::bandMaterial (0))) == "band1Material");
static_assert (std::string_view (parameterId (ParameterIndex::bandSolo (3))) == "band4Solo");

} // namespace brevaro
