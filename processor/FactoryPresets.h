#pragma once

#include <array>
#include <span>

namespace brevaro
{

/** One value a factory program sets, applied on top of every parameter's default. */
struct ParameterOverride
{
    const char* parameterID; ///< one of the processor's parameter IDs
    float value;             ///< plain value, not normalised; for a choice parameter the choice's index
};

/** A factory program: its name and the values it sets, in the order they are applied. */
struct FactoryPreset
{
    const char* name;                          ///< the name hosts and the preset bar show
    std::span<const ParameterOverride> values; ///< the overrides, in the order they are applied

    /** First override, for range-for over a program. */
    constexpr const ParameterOverride* begin() const noexcept { return values.data(); }
    /** One past the last override. */
    constexpr const ParameterOverride* end() const noexcept { return values.data() + values.size(); }
};

/** Number of factory programs. */
inline constexpr int numFactoryPresets = 23;

/** The factory programs; an entry's position is its program number. Saved projects refer to programs by
    number, so entries may be added only at the end. */
extern const std::array<FactoryPreset, numFactoryPresets> factoryPresets;

} // namespace brevaro
