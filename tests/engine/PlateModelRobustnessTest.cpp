// Every plate the parameters can describe must build: within budget, in finite time, with finite values.
// The table walks the corners of each parameter range rather than their full product, which would cost
// minutes for no extra coverage: the per-band work depends on size, stiffness, shape and the band edges,
// while the positions only enter the gains.

#include "engine/CrossoverSpacing.h"
#include "engine/PlateModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{

PlateGeometry corner (float size, float stiffness, float shape, float position)
{
    PlateGeometry g;
    g.size = size;
    g.stiffness = stiffness;
    g.shape = shape;
    g.driverX = g.driverY = g.pickLX = g.pickLY = g.pickRX = g.pickRY = g.waterX = g.waterY = position;
    return g;
}

std::string describe (const PlateModelSpec& spec)
{
    std::ostringstream s;
    s << spec.plateCount << " plates, crossovers " << spec.crossovers[0] << "/" << spec.crossovers[1] << "/"
      << spec.crossovers[2];
    for (int i = 0; i < spec.plateCount; ++i)
    {
        const auto& g = spec.geometry[static_cast<std::size_t> (i)];
        s << "; plate " << i << " size " << g.size << " stiffness " << g.stiffness << " shape " << g.shape
          << " pos " << g.driverX << "/" << g.pickLX << "/" << g.waterX;
    }
    return s.str();
}

/** Builds spec into model and checks the table; stops at the first broken rule. */
void checkBuild (const PlateModelSpec& spec, PlateModel& model)
{
    SCOPED_TRACE (describe (spec));
    buildPlateModel (model, spec);

    const int plates = spec.plateCount;
    const int budget = maxModes / plates;
    ASSERT_GE (model.modeCount, 0);
    ASSERT_LE (model.modeCount, maxModes);
    ASSERT_TRUE (std::isfinite (model.normalisation));
    ASSERT_GT (model.normalisation, 0.0f);

    std::array<int, 4> perBand {};
    const auto& modes = model.modes;
    for (int i = 0; i < model.modeCount; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const float f = modes.frequency[idx];
        ASSERT_TRUE (std::isfinite (f)) << "mode " << i;
        ASSERT_GE (f, 20.0f * 0.999f) << "mode " << i;
        ASSERT_LE (f, 21000.0f * 1.001f) << "mode " << i;
        if (i > 0)
            ASSERT_LE (modes.frequency[idx - 1], f) << "mode " << i;
        ASSERT_TRUE (std::isfinite (modes.driverGain[idx])) << "mode " << i;
        ASSERT_LE (std::abs (modes.pickupLeft[idx]), 1.0f) << "mode " << i;
        ASSERT_LE (std::abs (modes.pickupRight[idx]), 1.0f) << "mode " << i;
        ASSERT_TRUE (modes.waterCoupling[idx] >= 0.0f && modes.waterCoupling[idx] <= 1.0f) << "mode " << i;
        ASSERT_TRUE (modes.partnerCoupling[idx] >= 0.0f && modes.partnerCoupling[idx] <= 1.0f)
            << "mode " << i;
        ASSERT_LT (modes.band[idx], plates) << "mode " << i;
        ++perBand[modes.band[idx]];

        // The stored indices must still name the mode: a wrapped index would give another frequency.
        const auto& g = spec.geometry[modes.band[idx]];
        const double a = g.shape, c = g.stiffness, m = modes.m[idx], n = modes.n[idx];
        ASSERT_GE (m, 1.0);
        ASSERT_GE (n, 1.0);
        const double k = (m * m / (a * a) + n * n) / (1.0 / (a * a) + 1.0);
        const double nominal = std::sqrt ((c * k + (1.0 - c)) * k) * g.size;
        ASSERT_NEAR (f / nominal, 1.0, 0.0051) << "mode " << i << " (" << m << "," << n << ")";
    }
    for (int b = 0; b < 4; ++b)
        ASSERT_LE (perBand[static_cast<std::size_t> (b)], b < plates ? budget : 0) << "band " << b;
}

TEST (PlateModelRobustness, EveryCornerOfTheParameterRangesBuilds)
{
    // Raw crossover settings at the ends and middle of 20 Hz..20 kHz, in and out of order; the spacing
    // rule turns them into what the engine would ask for.
    const std::array<float, 3> rawCrossovers[] = {
        { 20.0f, 20.0f, 20.0f },      { 20000.0f, 20000.0f, 20000.0f }, { 20.0f, 20000.0f, 20000.0f },
        { 20.0f, 20.0f, 20000.0f },   { 20000.0f, 20.0f, 20.0f },       { 1000.0f, 1000.0f, 1000.0f },
        { 20.0f, 1000.0f, 20000.0f },
    };

    auto model = std::make_unique<PlateModel>();
    int builds = 0;
    for (const auto& raw : rawCrossovers)
    {
        const auto crossovers = spaceCrossovers (raw[0], raw[1], raw[2]);
        for (int plates = 1; plates <= 4; ++plates)
        {
            for (int corners = 0; corners < 8; ++corners)
            {
                PlateModelSpec spec;
                spec.plateCount = plates;
                spec.crossovers = crossovers;
                const float size = (corners & 1) ? 8.0f : 2.0f;
                const float stiffness = (corners & 2) ? 1.0f : 0.0f;
                const float shape = (corners & 4) ? 3.0f : 1.0f;
                const float position = ((corners + plates) & 1) ? 0.95f : 0.05f;
                for (auto& g : spec.geometry)
                    g = corner (size, stiffness, shape, position);
                checkBuild (spec, *model);
                ++builds;
                if (testing::Test::HasFatalFailure())
                    return;
            }

            // Neighbouring plates at opposite corners, so each band meets a different law.
            PlateModelSpec mixed;
            mixed.plateCount = plates;
            mixed.crossovers = crossovers;
            mixed.geometry = { corner (2.0f, 0.0f, 3.0f, 0.95f), corner (8.0f, 1.0f, 1.0f, 0.05f),
                               corner (2.0f, 1.0f, 3.0f, 0.05f), corner (8.0f, 0.0f, 1.0f, 0.95f) };
            checkBuild (mixed, *model);
            ++builds;
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
    EXPECT_EQ (builds, 7 * 4 * 9);
}

TEST (PlateModelRobustness, StiffnessNearTheMembraneSwitchBuilds)
{
    // Either side of the point where the band limits switch to the membrane formula, where the stiff
    // formula's cancellation is worst.
    auto model = std::make_unique<PlateModel>();
    for (const float stiffness : { 1e-30f, 9.99e-7f, 1e-6f, 1.01e-6f, 1e-4f, 0.01f, 0.5f, 0.999f })
    {
        for (const float size : { 2.0f, 8.0f })
        {
            PlateModelSpec spec;
            spec.plateCount = 1 + static_cast<int> (size) % 4;
            for (auto& g : spec.geometry)
                g = corner (size, stiffness, 2.0f, 0.05f);
            checkBuild (spec, *model);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST (PlateModelRobustness, DefaultGeometryWithExtremePositionsBuilds)
{
    // One position at a time at either end, the rest at their defaults: only the gains move.
    auto model = std::make_unique<PlateModel>();
    for (int field = 0; field < 8; ++field)
    {
        for (const float position : { 0.05f, 0.95f })
        {
            PlateModelSpec spec;
            for (auto& g : spec.geometry)
            {
                float* positions[] = { &g.driverX, &g.driverY, &g.pickLX, &g.pickLY,
                                       &g.pickRX,  &g.pickRY,  &g.waterX, &g.waterY };
                *positions[field] = position;
            }
            checkBuild (spec, *model);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace
} // namespace brevaro
