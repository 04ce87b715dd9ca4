/*
 * Holds the factory programs as constant tables of parameter ID and plain value, and proves during
 * compilation that their IDs exist. A parameter that a table leaves out takes its default from
 * createParameterLayout. factoryPresets pairs each table with a name; the span in a FactoryPreset
 * points into the table rather than copying it. The checks at the end walk that array program by
 * program and compare each ID with parameterIds, so a new table is covered as soon as it has an
 * entry there.
 */
#include "processor/FactoryPresets.h"

#include "processor/ParameterIds.h"

#include <cstddef>

namespace brevaro
{
namespace
{
// Choice values: "plates" 0 is one plate; materials 0..5 are Steel, Aluminum, Titanium, Brass, Copper,
// Bronze.

constexpr ParameterOverride defaultPlate[] {
    { "mix", 0.35f },
};

// Size is a 0..1 setting that readParameters turns into 8 * 0.25^size Hz: 0.75 gives about 2.8 Hz
// and 0.3 about 5.3 Hz. Stiffness of bands 2 and 4 and shape of band 3 are not listed, so they
// stay at the plate's defaults.
constexpr ParameterOverride fourPlates[] {
    { "mix", 0.4f },        { "band1Size", 0.75f }, { "band1Stiffness", 0.6f }, { "band1Shape", 1.6f },
    { "band2Size", 0.55f }, { "band2Shape", 2.4f }, { "band3Size", 0.45f },     { "band3Stiffness", 0.9f },
    { "band4Size", 0.3f },  { "band4Shape", 1.2f }, { "band4Level", 1.2f },
};

// Band decays are multipliers of the main decay: 2.2 s times 0.5 is nominally 1.1 s for band 4,
// while bands 1 to 3 keep the default factor of 1.
constexpr ParameterOverride vintageDark[] {
    { "mix", 0.35f },
    { "tilt", -0.5f },
    { "decay", 2.2f },
    { "band4Decay", 0.5f },
    { "band1Stiffness", 0.85f },
    { "band2Stiffness", 0.85f },
    { "band3Stiffness", 0.85f },
    { "band4Stiffness", 0.85f },
};

// A higher air value lowers the engine's airFactor, which is 1 - 0.9 * air: 0.72 gives 0.352,
// against 0.55 at the default of 0.5.
constexpr ParameterOverride brightSheen[] {
    { "mix", 0.35f },
    { "decay", 4.0f },
    { "air", 0.72f },
    { "band4Level", 1.4f },
};

// Size 0.15 works out at about 6.5 Hz, against 4 Hz at the default size of 0.5.
constexpr ParameterOverride smallPlate[] {
    { "mix", 0.3f },        { "decay", 1.2f },      { "predelay", 10.0f },  { "band1Size", 0.15f },
    { "band2Size", 0.15f }, { "band3Size", 0.15f }, { "band4Size", 0.15f },
};

// Stiffness runs from 0 to 1, so 0.15 is near the bottom of its range. Band 1 decays nominally in
// 5 s times 0.6, or 3 s.
constexpr ParameterOverride membraneWash[] {
    { "mix", 0.35f },
    { "decay", 5.0f },
    { "band1Decay", 0.6f },
    { "band1Stiffness", 0.15f },
    { "band2Stiffness", 0.15f },
    { "band3Stiffness", 0.15f },
    { "band4Stiffness", 0.15f },
};

// Nominal decays are 6.3 s for band 1 (9 times 0.7) and 5.4 s for band 4 (9 times 0.6); bands 2
// and 3 keep the full 9 s.
constexpr ParameterOverride longBloom[] {
    { "mix", 0.45f },       { "decay", 9.0f },      { "predelay", 45.0f },
    { "band1Decay", 0.7f }, { "band4Decay", 0.6f },
};

// Water amounts fall from band 1 to band 4 and default to 0, so a band left out would have none.
// The water position is a separate pair per band; the four pairs repeat one point, and moving it
// means editing all of them.
constexpr ParameterOverride waterBowl[] {
    { "mix", 0.38f },           { "decay", 6.0f },
    { "air", 0.72f },           { "band1Stiffness", 0.25f },
    { "band2Stiffness", 0.4f }, { "band1Water", 0.85f },
    { "band2Water", 0.6f },     { "band3Water", 0.4f },
    { "band4Water", 0.25f },    { "band1WaterX", 0.36f },
    { "band1WaterY", 0.6f },    { "band2WaterX", 0.36f },
    { "band2WaterY", 0.6f },    { "band3WaterX", 0.36f },
    { "band3WaterY", 0.6f },    { "band4WaterX", 0.36f },
    { "band4WaterY", 0.6f },    { "sloshRate", 0.55f },
};

// Band 1's decay factor is at the bottom of its 0.25..4 range and band 4's at the top, so the 6 s
// decay spreads nominally from 1.5 s to 24 s. Air at 1 gives the smallest airFactor, 0.1.
constexpr ParameterOverride invertedSky[] {
    { "mix", 0.5f },         { "decay", 6.0f },          { "air", 1.0f },
    { "band1Decay", 0.25f }, { "band2Decay", 0.6f },     { "band3Decay", 2.2f },
    { "band4Decay", 4.0f },  { "band4Level", 1.4f },     { "tilt", 0.3f },
    { "band4Size", 0.1f },   { "band4Stiffness", 1.0f },
};

// The pickups mirror each other about the middle: 0.07 and 0.93 are both 0.43 away from 0.5.
// Positions are limited to 0.05..0.95, which leaves little room to move them further out. Pickup Y
// is not listed and keeps its default.
constexpr ParameterOverride waterphoneGhost[] {
    { "mix", 0.45f },           { "inGain", 0.6f },         { "decay", 8.0f },
    { "air", 0.94f },           { "predelay", 20.0f },      { "band3Decay", 2.0f },
    { "band4Decay", 3.0f },     { "band4Level", 1.3f },     { "band1Size", 0.2f },
    { "band2Size", 0.3f },      { "band3Size", 0.25f },     { "band4Size", 0.12f },
    { "band1Stiffness", 1.0f }, { "band2Stiffness", 1.0f }, { "band3Stiffness", 1.0f },
    { "band4Stiffness", 1.0f }, { "band1Shape", 1.414f },   { "band2Shape", 2.718f },
    { "band3Shape", 1.732f },   { "band4Shape", 2.236f },   { "band1DriverX", 0.11f },
    { "band1DriverY", 0.13f },  { "band2DriverX", 0.11f },  { "band2DriverY", 0.13f },
    { "band3DriverX", 0.11f },  { "band3DriverY", 0.13f },  { "band4DriverX", 0.11f },
    { "band4DriverY", 0.13f },  { "band1PickLX", 0.07f },   { "band1PickRX", 0.93f },
    { "band2PickLX", 0.07f },   { "band2PickRX", 0.93f },   { "band3PickLX", 0.07f },
    { "band3PickRX", 0.93f },   { "band4PickLX", 0.07f },   { "band4PickRX", 0.93f },
};

// The crossovers must rise from xover1 to xover3, and here each is about 2.53 times the one
// before. All three are set because the defaults of 250, 1000 and 4000 Hz would not fit around
// these low values. Band 1's size of 1 gives 2 Hz, the lowest the setting can reach.
constexpr ParameterOverride subterranean[] {
    { "mix", 0.42f },           { "decay", 10.0f },
    { "air", 0.33f },           { "tilt", -0.6f },
    { "xover1", 60.0f },        { "xover2", 152.0f },
    { "xover3", 385.0f },       { "band1Level", 1.6f },
    { "band4Decay", 0.5f },     { "band1Size", 1.0f },
    { "band2Size", 0.9f },      { "band3Size", 0.8f },
    { "band4Size", 0.7f },      { "band1Stiffness", 0.0f },
    { "band2Stiffness", 0.0f }, { "band3Stiffness", 0.05f },
    { "band4Stiffness", 0.1f },
};

// The driver sits at the exact centre of each plate. The left pickup at (0.5, 0.3) and the right
// one at (0.3, 0.5) swap coordinates, so both are 0.2 from the driver but along different axes. A
// change to one side needs the matching change on the other to keep that symmetry.
constexpr ParameterOverride nodalComb[] {
    { "mix", 0.45f },         { "inGain", 0.7f },       { "decay", 5.0f },        { "air", 0.78f },
    { "band1Shape", 2.0f },   { "band2Shape", 2.0f },   { "band3Shape", 2.0f },   { "band4Shape", 2.0f },
    { "band1DriverX", 0.5f }, { "band1DriverY", 0.5f }, { "band2DriverX", 0.5f }, { "band2DriverY", 0.5f },
    { "band3DriverX", 0.5f }, { "band3DriverY", 0.5f }, { "band4DriverX", 0.5f }, { "band4DriverY", 0.5f },
    { "band1PickLX", 0.5f },  { "band1PickLY", 0.3f },  { "band2PickLX", 0.5f },  { "band2PickLY", 0.3f },
    { "band3PickLX", 0.5f },  { "band3PickLY", 0.3f },  { "band4PickLX", 0.5f },  { "band4PickLY", 0.3f },
    { "band1PickRX", 0.3f },  { "band1PickRY", 0.5f },  { "band2PickRX", 0.3f },  { "band2PickRY", 0.5f },
    { "band3PickRX", 0.3f },  { "band3PickRY", 0.5f },  { "band4PickRX", 0.3f },  { "band4PickRY", 0.5f },
};

// Each crossover is 1.6 times the one before (500, 800, 1280), which makes bands 2 and 3 narrow;
// those are also the two raised to level 1.3. From band 1 to band 4 size falls while stiffness
// rises. The drive of 0.27 is the lowest in the programs.
constexpr ParameterOverride formantChoir[] {
    { "mix", 0.48f },
    { "inGain", 0.27f },
    { "decay", 7.0f },
    { "air", 0.67f },
    { "xover1", 500.0f },
    { "xover2", 800.0f },
    { "xover3", 1280.0f },
    { "band2Level", 1.3f },
    { "band3Level", 1.3f },
    { "band1Size", 0.8f },
    { "band1Stiffness", 0.0f },
    { "band2Size", 0.5f },
    { "band2Stiffness", 0.35f },
    { "band2Shape", 1.3f },
    { "band3Size", 0.3f },
    { "band3Stiffness", 0.8f },
    { "band3Shape", 2.6f },
    { "band4Size", 0.05f },
    { "band4Stiffness", 1.0f },
    { "band4Shape", 1.15f },
};

// Decay is at the 12 s top of its range, so a larger value would have no room; the 0.6 factors
// bring bands 1 and 4 to a nominal 7.2 s. Only the upper crossover moves, leaving the others at
// 250 and 1000 Hz.
constexpr ParameterOverride glassGong[] {
    { "mix", 0.5f },
    { "decay", 12.0f },
    { "air", 1.0f },
    { "predelay", 80.0f },
    { "band1Decay", 0.6f },
    { "band4Decay", 0.6f },
    { "band4Level", 0.6f },
    { "xover3", 3500.0f },
    { "band1Size", 0.85f },
    { "band2Size", 0.85f },
    { "band3Size", 0.85f },
    { "band4Size", 0.85f },
    { "band1Stiffness", 0.75f },
    { "band2Stiffness", 0.75f },
    { "band3Stiffness", 0.75f },
    { "band4Stiffness", 0.75f },
    { "band1Shape", 1.9f },
    { "band2Shape", 2.1f },
    { "band3Shape", 1.7f },
    { "band4Shape", 2.3f },
};

// Plates holds a choice index, not a count: readParameters adds one, so 0 means one plate. The
// default index is 3, which is why programs that leave it out run four plates. Settings for bands
// 2 to 4 would have no audible use here.
constexpr ParameterOverride singlePlate[] {
    { "mix", 0.35f },
    { "plates", 0.0f },
    { "band1Size", 0.6f },
};

// Drift, whoop and orbit all default to 0, so the motion comes wholly from these entries. Band 1
// has no orbit entry and therefore stays still in that respect, while the amount grows from band 2
// to band 4 at one shared orbitRate.
constexpr ParameterOverride hauntedFoundry[] {
    { "mix", 0.3f },
    { "decay", 5.0f },
    { "air", 0.67f },
    { "tilt", -0.25f },
    { "predelay", 20.0f },
    { "band1Stiffness", 0.85f },
    { "band2Stiffness", 0.85f },
    { "band3Stiffness", 0.85f },
    { "band4Stiffness", 0.85f },
    { "band1Drift", 0.8f },
    { "band2Drift", 0.8f },
    { "band3Drift", 0.8f },
    { "band4Drift", 0.8f },
    { "band1Whoop", 0.45f },
    { "band2Whoop", 0.45f },
    { "band3Whoop", 0.45f },
    { "band4Whoop", 0.45f },
    { "band2Orbit", 0.5f },
    { "band3Orbit", 0.6f },
    { "band4Orbit", 0.7f },
    { "orbitRate", 0.35f },
};

// Material is set per band, so a program in one metal needs four entries; a band left out would
// fall back to index 0, Steel.
constexpr ParameterOverride aluminumAir[] {
    { "band1Material", 1.0f },  { "band2Material", 1.0f },  { "band3Material", 1.0f },
    { "band4Material", 1.0f },  { "mix", 0.33f },           { "decay", 3.5f },
    { "air", 0.78f },           { "band4Level", 1.2f },     { "band1Size", 0.55f },
    { "band2Size", 0.55f },     { "band3Size", 0.55f },     { "band4Size", 0.55f },
    { "band1Stiffness", 0.7f }, { "band2Stiffness", 0.7f }, { "band3Stiffness", 0.7f },
    { "band4Stiffness", 0.7f },
};

// Air at 0.8 gives an airFactor of 0.28. Sizes are not listed, so the four plates keep the default
// 0.5, or 4 Hz.
constexpr ParameterOverride titaniumGlass[] {
    { "band1Material", 2.0f },
    { "band2Material", 2.0f },
    { "band3Material", 2.0f },
    { "band4Material", 2.0f },
    { "mix", 0.32f },
    { "decay", 4.0f },
    { "air", 0.8f },
    { "band4Level", 1.3f },
    { "band1Stiffness", 0.9f },
    { "band2Stiffness", 0.9f },
    { "band3Stiffness", 0.9f },
    { "band4Stiffness", 0.9f },
    { "band1Shape", 1.8f },
    { "band2Shape", 1.8f },
    { "band3Shape", 1.8f },
    { "band4Shape", 1.8f },
};

// Air repeats the default of 0.5, which pins it for this program should the default ever move.
constexpr ParameterOverride brassParlor[] {
    { "band1Material", 3.0f },
    { "band2Material", 3.0f },
    { "band3Material", 3.0f },
    { "band4Material", 3.0f },
    { "mix", 0.28f },
    { "inGain", 0.6f },
    { "decay", 4.5f },
    { "air", 0.5f },
    { "tilt", -0.25f },
    { "band1Level", 1.1f },
    { "band1Stiffness", 0.55f },
    { "band2Stiffness", 0.55f },
    { "band3Stiffness", 0.55f },
    { "band4Stiffness", 0.55f },
};

// Air below the 0.5 default raises airFactor: 0.44 gives 0.604.
constexpr ParameterOverride copperMuted[] {
    { "band1Material", 4.0f },  { "band2Material", 4.0f },  { "band3Material", 4.0f },
    { "band4Material", 4.0f },  { "mix", 0.35f },           { "decay", 8.0f },
    { "air", 0.44f },           { "tilt", -0.4f },          { "predelay", 8.0f },
    { "band1Size", 0.45f },     { "band2Size", 0.45f },     { "band3Size", 0.45f },
    { "band4Size", 0.45f },     { "band1Stiffness", 0.5f }, { "band2Stiffness", 0.5f },
    { "band3Stiffness", 0.5f }, { "band4Stiffness", 0.5f },
};

// Band 4 decays nominally in 3.6 s, 6 s times 0.6. The mix of 0.24 is the lowest in the programs.
constexpr ParameterOverride bronzeTemple[] {
    { "band1Material", 5.0f },  { "band2Material", 5.0f },  { "band3Material", 5.0f },
    { "band4Material", 5.0f },  { "mix", 0.24f },           { "inGain", 0.55f },
    { "decay", 6.0f },          { "air", 0.72f },           { "tilt", -0.15f },
    { "predelay", 30.0f },      { "band4Decay", 0.6f },     { "band1Size", 0.65f },
    { "band2Size", 0.65f },     { "band3Size", 0.65f },     { "band4Size", 0.65f },
    { "band1Stiffness", 0.7f }, { "band2Stiffness", 0.7f }, { "band3Stiffness", 0.7f },
    { "band4Stiffness", 0.7f },
};

// As in waterBowl, the four water positions repeat one point and the amounts fall from band 1 to
// band 4, each set on its own.
constexpr ParameterOverride aluminumSlosh[] {
    { "band1Material", 1.0f },
    { "band2Material", 1.0f },
    { "band3Material", 1.0f },
    { "band4Material", 1.0f },
    { "mix", 0.3f },
    { "inGain", 0.85f },
    { "decay", 3.5f },
    { "air", 0.72f },
    { "tilt", 0.2f },
    { "band1Stiffness", 0.3f },
    { "band2Stiffness", 0.5f },
    { "band3Stiffness", 0.6f },
    { "band4Stiffness", 0.6f },
    { "band1Water", 0.7f },
    { "band2Water", 0.55f },
    { "band3Water", 0.4f },
    { "band4Water", 0.25f },
    { "band1WaterX", 0.4f },
    { "band1WaterY", 0.55f },
    { "band2WaterX", 0.4f },
    { "band2WaterY", 0.55f },
    { "band3WaterX", 0.4f },
    { "band3WaterY", 0.55f },
    { "band4WaterX", 0.4f },
    { "band4WaterY", 0.55f },
    { "sloshRate", 0.5f },
};

// The one program that mixes metals: Bronze, Brass, Steel and Titanium from band 1 to band 4.
// Steel's 0 equals the default and is written out so that the stack reads complete.
constexpr ParameterOverride alloyStack[] {
    { "band1Material", 5.0f },
    { "band2Material", 3.0f },
    { "band3Material", 0.0f },
    { "band4Material", 2.0f },
    { "mix", 0.3f },
    { "inGain", 0.7f },
    { "decay", 4.5f },
    { "air", 0.67f },
    { "band4Level", 1.15f },
    { "band1Stiffness", 0.6f },
    { "band2Stiffness", 0.6f },
    { "band3Stiffness", 0.7f },
    { "band4Stiffness", 0.8f },
};

// Walks both texts at once and stops at the first difference: cheap enough for the compile-time check below.
constexpr bool sameText (const char* a, const char* b)
{
    // Testing one terminator is enough: if b ends first, its '\0' differs from the character in a
    // and the loop stops, so neither pointer runs past its end.
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    // Equal only if both stopped on their terminators. "mix" against "mixer" stops at '\0' and
    // 'e', which gives false.
    return *a == *b;
}

// Exact, case-sensitive match against the full ID table, so "Mix" or a display name is refused.
constexpr bool isParameterId (const char* id)
{
    for (const char* known : parameterIds)
        if (sameText (known, id))
            return true;
    return false;
}

constexpr bool namesOnlyParameters (const FactoryPreset& preset)
{
    // The loop uses the preset's own begin() and end(). A program with no overrides passes, and
    // only IDs are examined: values must be kept within the ranges of createParameterLayout by
    // hand.
    for (const auto& value : preset)
        if (!isParameterId (value.parameterID))
            return false;
    return true;
}
} // namespace

// The tables have static storage, so the spans stay valid for the life of the program. The extern
// declaration in the header gives this constexpr array external linkage. Raise numFactoryPresets
// together with a new entry: surplus entries fail to compile, but a missing one would become a
// null name with no overrides.
constexpr std::array<FactoryPreset, numFactoryPresets> factoryPresets { {
    { "Default Plate", defaultPlate },       // 0
    { "Four Plates", fourPlates },           // 1
    { "Vintage Dark", vintageDark },         // 2
    { "Bright Sheen", brightSheen },         // 3
    { "Small Plate", smallPlate },           // 4
    { "Membrane Wash", membraneWash },       // 5
    { "Long Bloom", longBloom },             // 6
    { "Water Bowl", waterBowl },             // 7
    { "Inverted Sky", invertedSky },         // 8
    { "Waterphone Ghost", waterphoneGhost }, // 9
    { "Subterranean", subterranean },        // 10
    { "Nodal Comb", nodalComb },             // 11
    { "Formant Choir", formantChoir },       // 12
    { "Glass Gong", glassGong },             // 13
    { "Single Plate", singlePlate },         // 14
    { "Haunted Foundry", hauntedFoundry },   // 15
    { "Aluminum Air", aluminumAir },         // 16
    { "Titanium Glass", titaniumGlass },     // 17
    { "Brass Parlor", brassParlor },         // 18
    { "Copper Muted", copperMuted },         // 19
    { "Bronze Temple", bronzeTemple },       // 20
    { "Aluminum Slosh", aluminumSlosh },     // 21
    { "Alloy Stack", alloyStack },           // 22
} };

// A misspelt ID would silently skip its value when the program is applied; refuse it at compile time. Each
// program is checked in its own evaluation, which keeps every one well inside the compilers' default limits.
template <std::size_t program = 0> constexpr bool everyProgramNamesOnlyParameters()
{
    // The condition depends on the template argument, so it is evaluated separately for each
    // program, and a failure shows the program's number in the instantiation trace.
    static_assert (namesOnlyParameters (factoryPresets[program]),
                   "every factory program value must name a parameter");
    // Must be if constexpr: at program 22 the test 23 < 23 is false and the call is discarded, so
    // no instantiation for index 23 is attempted.
    if constexpr (program + 1 < factoryPresets.size())
        return everyProgramNamesOnlyParameters<program + 1>();
    return true;
}
// This call starts the chain of instantiations; without it the template would never be
// instantiated and no ID would be checked.
static_assert (everyProgramNamesOnlyParameters());

} // namespace brevaro
