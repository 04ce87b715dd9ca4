/*
 * Checks the default values of the plate geometry, request, model and build settings, and the rows
 * of the material table. The tests share no fixture and change nothing outside their own objects,
 * so they can run in any order. Defaults are compared exactly, so changing one means changing it
 * here as well. Materials are read both by row index and through the lookup that also accepts
 * indices outside the table.
 */
#include "engine/PlateMaterial.h"
#include "engine/PlateGeometry.h"
#include "engine/PlateModel.h"
#include "engine/PlateModelRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace brevaro
{
namespace
{

TEST (PlateGeometry, DefaultIsTheMidSizedStiffPlate)
{
    const PlateGeometry g;
    const std::array<float, 11> fields { g.size,   g.stiffness, g.shape,  g.driverX, g.driverY, g.pickLX,
                                         g.pickLY, g.pickRX,    g.pickRY, g.waterX,  g.waterY };
    const std::array<float, 11> expected { 4.0f,  1.0f,  2.0f,  0.53f, 0.71f, 0.23f,
                                           0.38f, 0.87f, 0.54f, 0.5f,  0.5f };
    EXPECT_EQ (fields, expected);
    // Eleven floats without padding means the two arrays above cover the whole struct. A twelfth
    // float field breaks the compile here.
    static_assert (sizeof (PlateGeometry) == 11 * sizeof (float), "eleven packed floats");
}

TEST (PlateMaterial, TableHoldsTheSixMetalsInChoiceOrder)
{
    const std::array<std::string, 6> names { "Steel", "Aluminum", "Titanium", "Brass", "Copper", "Bronze" };
    // Has to end the test on a mismatch, because the loop below indexes the table by the length of
    // names.
    ASSERT_EQ (plateMaterials.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ (plateMaterials[i].name, names[i]) << "row " << i;

    // Ties values to rows: 2 is Titanium, 3 Brass, 4 Copper and 5 Bronze, so swapping names
    // without their values, or the reverse, fails.
    EXPECT_FLOAT_EQ (plateMaterials[2].pitchScale, 1.01f);
    EXPECT_FLOAT_EQ (plateMaterials[3].pitchScale, 0.68f);
    EXPECT_FLOAT_EQ (plateMaterials[4].pitchScale, 0.71f);
    EXPECT_FLOAT_EQ (plateMaterials[5].grainColour[2], 0.15f);
}

TEST (PlateMaterial, OutOfRangeIndicesReadTheNearestEnd)
{
    struct Case
    {
        int index;
        const char* name;
    };
    const Case cases[] = { { -1000, "Steel" }, { -1, "Steel" }, { 0, "Steel" },  { 3, "Brass" },
                           { 5, "Bronze" },    { 6, "Bronze" }, { 9, "Bronze" }, { 1 << 30, "Bronze" } };
    for (const auto& c : cases)
        EXPECT_EQ (std::string (plateMaterial (c.index).name), c.name) << "index " << c.index;
}

TEST (PlateMaterial, DecayScalesSpanCopperToAluminum)
{
    const auto [lo, hi]
        = std::minmax_element (plateMaterials.begin(), plateMaterials.end(),
                               [] (const auto& a, const auto& b) { return a.decayScale < b.decayScale; });
    EXPECT_EQ (hi->decayScale, 1.8f);
    EXPECT_EQ (std::string (hi->name), "Aluminum");
    EXPECT_EQ (lo->decayScale, 0.22f);
    EXPECT_EQ (std::string (lo->name), "Copper");
}

TEST (PlateModelRequest, DefaultAsksForFourDefaultPlates)
{
    const PlateModelRequest r;
    for (const auto& g : r.geometry)
        EXPECT_EQ (g, PlateGeometry {});
    EXPECT_EQ (r.crossovers, (std::array<float, 3> { 250.0f, 1000.0f, 4000.0f }));
    EXPECT_EQ (r.plateCount, 4);
    EXPECT_EQ (r.sequence, 0);
}

TEST (PlateModel, DefaultIsAnEmptyFourPlateTable)
{
    const auto model = std::make_unique<PlateModel>();
    EXPECT_EQ (model->modeCount, 0);
    EXPECT_EQ (model->version, 0);
    EXPECT_EQ (model->plateCount, 4);
    EXPECT_EQ (model->normalisation, 1.0f);
    EXPECT_EQ (model->crossovers, (std::array<float, 3> { 250.0f, 1000.0f, 4000.0f }));
    // These five numbers equal the default shape and the left and right pickup positions of
    // PlateGeometry, so an untouched model agrees with untouched geometry.
    for (const auto& layout : model->bandLayout)
        EXPECT_EQ (layout, (std::array<float, 5> { 2.0f, 0.23f, 0.38f, 0.87f, 0.54f }));

    const PlateModelSpec spec;
    EXPECT_EQ (spec.seed, 0x9E3779B9u);
    EXPECT_EQ (spec.keepFraction, 0.7);
    EXPECT_EQ (spec.sampleRate, 48000.0);
    EXPECT_EQ (spec.gainExponent, 1.0);
    EXPECT_EQ (spec.detuneDepth, 0.005);
    EXPECT_EQ (maxModes, 8192);
}

} // namespace
} // namespace brevaro
