#pragma once

#include <array>
#include <cstddef>

namespace brevaro
{

/** One metal: acoustic scales read by the engine, colours and texture values read by the editor. */
struct PlateMaterial
{
    const char* name;                 ///< shown as the choice text of each band's Material parameter
    float pitchScale;                 ///< multiplies every mode frequency
    float decayScale;                 ///< multiplies every mode's decay time
    std::array<float, 3> baseColour;  ///< plate colour (red, green, blue 0..1)
    float sheen;                      ///< brushed-line alpha, sheen band width, lower sheen peak
    float highlight;                  ///< highlight wash and sheen peak strength
    float grain;                      ///< alpha factor of the texture's spots and grain dots
    std::array<float, 3> grainColour; ///< colour of the spots and grain dots
};

inline constexpr int numPlateMaterials = 6;

/** The metal table; the row index is the value of a band's Material choice. */
inline constexpr std::array<PlateMaterial, numPlateMaterials> plateMaterials { {
    { "Steel", 1.0f, 1.0f, { 0.60f, 0.62f, 0.65f }, 0.58f, 0.42f, 0.14f, { 0.34f, 0.36f, 0.38f } },
    { "Aluminum", 1.0f, 1.8f, { 0.80f, 0.81f, 0.83f }, 0.52f, 0.46f, 0.10f, { 0.55f, 0.56f, 0.58f } },
    { "Titanium", 1.01f, 1.5f, { 0.66f, 0.66f, 0.69f }, 0.64f, 0.36f, 0.16f, { 0.40f, 0.43f, 0.49f } },
    { "Brass", 0.68f, 0.45f, { 0.78f, 0.64f, 0.34f }, 0.54f, 0.44f, 0.30f, { 0.46f, 0.37f, 0.19f } },
    { "Copper", 0.71f, 0.22f, { 0.78f, 0.47f, 0.34f }, 0.58f, 0.38f, 0.42f, { 0.26f, 0.55f, 0.46f } },
    { "Bronze", 0.70f, 0.70f, { 0.70f, 0.54f, 0.33f }, 0.68f, 0.32f, 0.46f, { 0.30f, 0.27f, 0.15f } },
} };

/** The row for a metal index; indices outside 0..5 read the nearest end of the table. */
constexpr const PlateMaterial& plateMaterial (int index) noexcept
{
    return plateMaterials[static_cast<std::size_t> (index < 0 ? 0 : (index >= numPlateMaterials ? numPlateMaterials - 1 : index))];
}

} // namespace brevaro
