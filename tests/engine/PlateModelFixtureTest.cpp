// Compares built mode tables with tables rebuilt independently from the published formulas by
// tests/support/plate_model_reference.py. A mismatch here means saved projects would sound different.

#include "engine/PlateModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{

// One table row from the fixture. Values are kept as double, so the test itself decides where
// rounding to float happens.
struct ReferenceMode
{
    int index = 0, m = 0, n = 0, band = 0;
    double frequency = 0, driverGain = 0, pickupLeft = 0, pickupRight = 0, waterCoupling = 0,
           partnerCoupling = 0;
};

// One plate setup with its expected results. The same stiffness, size and shape apply to every
// plate of the case.
struct ReferenceCase
{
    std::string name;
    int plateCount = 4;
    double stiffness = 1.0, size = 4.0, shape = 2.0;
    int modeCount = 0;
    double normalisation = 0.0;
    std::vector<int> bandCounts;
    std::vector<ReferenceMode> modes;
};

// Reads one keyword per line, followed by values separated by white space. A file that cannot be
// opened gives an empty list, which the caller's case count check reports.
std::vector<ReferenceCase> loadReference()
{
    std::ifstream file (std::string (BREVARO_TEST_FIXTURES) + "/plate_model_reference.txt");
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline (file, line))
    {
        std::istringstream in (line);
        std::string key;
        in >> key;
        if (key == "case")
        {
            // Opens a new case that the following lines fill through cases.back(). The name is
            // read as one word, so it cannot contain spaces.
            cases.emplace_back();
            in >> cases.back().name >> cases.back().plateCount >> cases.back().stiffness >> cases.back().size
                >> cases.back().shape;
        }
        else if (cases.empty() || key.empty() || key[0] == '#' || key == "end")
        {
            // Also skips whatever comes before the first case, which keeps cases.back() valid in
            // the branches below.
            continue;
        }
        else if (key == "modeCount")
            in >> cases.back().modeCount;
        else if (key == "normalisation")
            in >> cases.back().normalisation;
        else if (key == "bandCounts")
            for (int c; in >> c;)
                cases.back().bandCounts.push_back (c);
        else if (key == "mode")
        {
            ReferenceMode r;
            in >> r.index >> r.m >> r.n >> r.band >> r.frequency >> r.driverGain >> r.pickupLeft
                >> r.pickupRight >> r.waterCoupling >> r.partnerCoupling;
            // Rows are stored in file order; index, not the position in this vector, says which
            // built mode a row describes.
            cases.back().modes.push_back (r);
        }
    }
    return cases;
}

TEST (PlateModelReference, TablesMatchTheIndependentRebuild)
{
    const auto cases = loadReference();
    ASSERT_EQ (cases.size(), 5u) << "fixture missing or unreadable";

    for (const auto& ref : cases)
    {
        SCOPED_TRACE (ref.name);
        PlateModelSpec spec;
        spec.plateCount = ref.plateCount;
        // Sets all four plates, even when plateCount is smaller. Positions, crossovers, seed and
        // sample rate stay at their defaults, so changing those defaults can break the match.
        for (auto& g : spec.geometry)
        {
            g.stiffness = static_cast<float> (ref.stiffness);
            g.size = static_cast<float> (ref.size);
            g.shape = static_cast<float> (ref.shape);
        }

        const auto model = std::make_unique<PlateModel>();
        buildPlateModel (*model, spec);

        ASSERT_EQ (model->modeCount, ref.modeCount);
        // The tolerance is relative: a reference of 0.5 allows a difference of 0.0000005.
        EXPECT_NEAR (model->normalisation, ref.normalisation, ref.normalisation * 1e-6);

        // Has four entries for any plate count, so a two-plate case must list four counts in the
        // fixture, with zeros for bands that hold no modes.
        std::vector<int> bandCounts (4, 0);
        for (int i = 0; i < model->modeCount; ++i)
            ++bandCounts[model->modes.band[static_cast<std::size_t> (i)]];
        EXPECT_EQ (bandCounts, ref.bandCounts);

        // Without this, a case that lost its mode lines would pass the loop below with nothing
        // compared.
        ASSERT_FALSE (ref.modes.empty());
        for (const auto& r : ref.modes)
        {
            SCOPED_TRACE ("mode " + std::to_string (r.index));
            // Rows are looked up by their own index, so the fixture may list a selection of modes
            // rather than the whole table.
            const auto i = static_cast<std::size_t> (r.index);
            const auto& modes = model->modes;
            EXPECT_EQ (modes.m[i], r.m);
            EXPECT_EQ (modes.n[i], r.n);
            EXPECT_EQ (modes.band[i], r.band);
            // Everything but the crossover weighting is plain double arithmetic and one rounding to
            // float, so it must agree to the bit.
            EXPECT_EQ (modes.frequency[i], static_cast<float> (r.frequency));
            EXPECT_EQ (modes.pickupLeft[i], static_cast<float> (r.pickupLeft));
            EXPECT_EQ (modes.pickupRight[i], static_cast<float> (r.pickupRight));
            EXPECT_EQ (modes.waterCoupling[i], static_cast<float> (r.waterCoupling));
            EXPECT_EQ (modes.partnerCoupling[i], static_cast<float> (r.partnerCoupling));
            // The crossover weights go through single-precision log2 and cosine, which the reference
            // can only round from double: allow a few units in the last place.
            EXPECT_NEAR (modes.driverGain[i], r.driverGain, std::abs (r.driverGain) * 1e-6);
        }
    }
}

} // namespace
} // namespace brevaro
