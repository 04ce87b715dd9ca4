/*
 * Tests the building of plate mode tables in three stages: the crossover weights of single
 * frequencies, the enumeration of one plate's modes, and the complete build that weights, merges,
 * sorts and normalises up to four plates. Small helpers construct a model from a spec or list one
 * plate's modes with fixed defaults. The build tests take their expected values from direct calls
 * to enumeratePlateModes and bandWeights, so they check only how the build combines the two; the
 * earlier tests check those functions against formulas. When an early and a late test fail
 * together, start with the early one.
 */
#include "engine/PlateModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace brevaro
{
namespace
{

constexpr double pi = std::numbers::pi;
// With fewer than four plates only the first plates - 1 entries act as crossovers. At two plates,
// 250 Hz splits the range and the other two values have no effect on the weights.
const std::array<float, 3> defaultCrossovers { 250.0f, 1000.0f, 4000.0f };

// Every call starts from a fresh model, which is why one build leaves the version at 1. Tests that
// need a rebuild call buildPlateModel on the returned object again.
std::unique_ptr<PlateModel> build (const PlateModelSpec& spec)
{
    auto model = std::make_unique<PlateModel>();
    buildPlateModel (*model, spec);
    return model;
}

// The defaults are part of the contract with the one-plate build test, which compares this list
// with a build from a default spec. The keep share of 0.7, the seed and the detune depth must
// therefore equal what the build passes for its first plate, or that test fails.
std::vector<ModeRecord> enumerate (const PlateGeometry& g, double low, double high, int budget,
                                   double detuneDepth = 0.005, std::uint32_t seed = 0x9E3779B9u)
{
    std::vector<ModeRecord> out;
    enumeratePlateModes (g, low, high, budget, 0.7, seed, detuneDepth, 1, out);
    return out;
}

/** Wavenumber of mode (m, n), normalised to 1 for the (1,1) mode. */
double wavenumber (const PlateGeometry& g, int m, int n)
{
    // The value is m²/a² + n² divided by its amount at (1,1). For shape 2, mode (2,1) gives (4/4 +
    // 1) / (1/4 + 1) = 1.6, so a stiff plate puts it at 1.6 times the lowest frequency and a
    // membrane at sqrt(1.6), about 1.26 times.
    const double a = g.shape;
    return (m * m / (a * a) + n * n) / (1.0 / (a * a) + 1.0);
}

// Only the first modeCount entries are counted, since the arrays can be longer than the table in
// use. Each band value indexes the result directly and so has to lie in 0 to 3.
std::array<int, 4> countPerBand (const PlateModel& model)
{
    std::array<int, 4> counts {};
    for (int i = 0; i < model.modeCount; ++i)
        ++counts[model.modes.band[static_cast<std::size_t> (i)]];
    return counts;
}

//==============================================================================
TEST (PlateModelBandWeights, SumToOneAndStayWithinZeroToOne)
{
    for (int plates = 1; plates <= 4; ++plates)
    {
        // The sweep is geometric because the fades have a fixed width in octaves. Steps of 0.3%
        // put about 150 test points inside each fade, whether it lies around 250 or 4000 Hz.
        for (double f = 10.0; f < 25000.0; f *= 1.003)
        {
            std::array<float, 4> w {};
            bandWeights (static_cast<float> (f), defaultCrossovers, plates, w);
            float sum = 0.0f;
            for (int b = 0; b < 4; ++b)
            {
                EXPECT_GE (w[static_cast<std::size_t> (b)], 0.0f) << plates << " plates, " << f << " Hz";
                EXPECT_LE (w[static_cast<std::size_t> (b)], 1.0f);
                // Bands without a plate must be exactly zero, not merely small, while the sum
                // below is allowed rounding error.
                if (b >= plates)
                    EXPECT_EQ (w[static_cast<std::size_t> (b)], 0.0f) << "band " << b << " does not sound";
                sum += w[static_cast<std::size_t> (b)];
            }
            EXPECT_NEAR (sum, 1.0f, 1e-6f) << plates << " plates, " << f << " Hz";
        }
    }
}

TEST (PlateModelBandWeights, HalfEachSideAtACrossoverAndWholeAThirdOfAnOctaveAway)
{
    const float thirdOctave = std::pow (2.0f, 1.0f / 3.0f);
    for (int plates = 1; plates <= 4; ++plates)
    {
        // One plate has no crossover, so this loop does not run for it. For more plates it visits
        // each crossover between two sounding neighbours.
        for (int c = 0; c < plates - 1; ++c)
        {
            const auto lower = static_cast<std::size_t> (c), upper = lower + 1;
            const float x = defaultCrossovers[lower];
            std::array<float, 4> w {};

            // log2(f) - (log2(x) - 1/3) cancels in single precision, leaving up to half an ulp of
            // log2(x) in the fade position: about 1e-6 of weight at the highest crossovers.
            bandWeights (x, defaultCrossovers, plates, w);
            EXPECT_NEAR (w[lower], 0.5f, 2e-6f) << plates << " plates at " << x << " Hz";
            EXPECT_NEAR (w[upper], 0.5f, 2e-6f) << plates << " plates at " << x << " Hz";

            // Just outside the fade the neighbouring bands own the frequency outright.
            for (const auto& [f, owner] : { std::pair { x / thirdOctave * 0.999f, lower },
                                            std::pair { x * thirdOctave * 1.001f, upper } })
            {
                // The extra 0.1% keeps rounding from leaving the frequency just inside the fade,
                // so the weights can be compared exactly. Around 1000 Hz the two points are about
                // 793 and 1261 Hz, well clear of the fades around 250 and 4000 Hz, which end at
                // 315 and start at 3175 Hz.
                bandWeights (f, defaultCrossovers, plates, w);
                for (std::size_t b = 0; b < 4; ++b)
                    EXPECT_EQ (w[b], b == owner ? 1.0f : 0.0f)
                        << plates << " plates, " << f << " Hz, band " << b;
            }
        }
    }
}

TEST (PlateModelBandWeights, EveryCrossoverSplitsItsFrequencyEvenly)
{
    // The limits are 20 Hz raised and 20 kHz lowered by a third of an octave, so the whole fade
    // around x stays between 20 Hz and 20 kHz at both ends of the sweep.
    for (float x = 25.198421f; x <= 15874.01f; x *= 1.01f)
    {
        // With two plates only the first crossover takes part; the other two are parked at 20 kHz.
        const std::array<float, 3> crossovers { x, 20000.0f, 20000.0f };
        std::array<float, 4> w {};
        bandWeights (x, crossovers, 2, w);
        EXPECT_NEAR (w[0], 0.5f, 2e-6f) << x << " Hz";
        EXPECT_NEAR (w[1], 0.5f, 2e-6f) << x << " Hz";
    }
}

TEST (PlateModelBandWeights, PlateCountIsClamped)
{
    std::array<float, 4> w {};
    // A count of 0 behaves like one plate, which takes the whole weight at any frequency. Further
    // down, 99 behaves like four.
    bandWeights (3000.0f, defaultCrossovers, 0, w);
    EXPECT_EQ (w, (std::array<float, 4> { 1.0f, 0.0f, 0.0f, 0.0f }));

    std::array<float, 4> four {};
    bandWeights (3000.0f, defaultCrossovers, 4, four);
    bandWeights (3000.0f, defaultCrossovers, 99, w);
    EXPECT_EQ (w, four);
}

//==============================================================================
TEST (PlateModelEnumeration, DispersionRunsFromMembraneToStiffPlate)
{
    for (const float shape : { 1.0f, 2.0f, 3.0f })
    {
        for (const float stiffness : { 0.0f, 1.0f })
        {
            PlateGeometry g;
            g.shape = shape;
            g.stiffness = stiffness;
            // Edges that no mode sits on, and a membrane band narrow enough to be listed in full.
            const double low = 20.3, high = stiffness == 1.0f ? 900.7 : 200.7;
            // The budget of 1 << 20 is far more than these bands hold, so nothing is thinned and
            // the list can be compared with a plain count.
            const auto modes = enumerate (g, low, high, 1 << 20, 0.0);
            ASSERT_FALSE (modes.empty());

            // Without detuning the law alone decides: F·k for a stiff plate, F·sqrt(k) for a membrane,
            // and every mode of the band is listed.
            int expectedCount = 0;
            // The limit of 400 leaves ample room. The widest search is the membrane of shape 3: at
            // 200.7 Hz and a size of 4 Hz its highest m is 158.
            for (int m = 1; m < 400; ++m)
                for (int n = 1; n < 400; ++n)
                {
                    const double k = wavenumber (g, m, n);
                    const double f = g.size * (stiffness == 1.0f ? k : std::sqrt (k));
                    expectedCount += (f >= low && f <= high) ? 1 : 0;
                }
            EXPECT_EQ (static_cast<int> (modes.size()), expectedCount)
                << "shape " << shape << ", stiffness " << stiffness;

            // The count above finds missing or surplus modes; this loop finds modes listed at the
            // wrong frequency. The relative tolerance of 1e-12 requires the record to keep its
            // frequency in double precision.
            for (const auto& r : modes)
            {
                const double k = wavenumber (g, r.m, r.n);
                const double expected = g.size * (stiffness == 1.0f ? k : std::sqrt (k));
                EXPECT_NEAR (r.frequency, expected, expected * 1e-12) << "mode " << r.m << "," << r.n;
            }
        }
    }
}

TEST (PlateModelEnumeration, LowestModeIsTheSizeAndDetuningStaysWithinItsDepth)
{
    const PlateGeometry g;
    const auto exact = enumerate (g, 1.0, 200.0, 1 << 20, 0.0);
    const auto detuned = enumerate (g, 1.0, 200.0, 1 << 20, 0.005);
    ASSERT_FALSE (exact.empty());
    // Taking front() as the lowest mode relies on an unthinned stiff plate being listed in
    // ascending order of frequency.
    EXPECT_EQ (exact.front().m, 1);
    EXPECT_EQ (exact.front().n, 1);
    EXPECT_DOUBLE_EQ (exact.front().frequency, 4.0);

    // Modes are matched by their (m, n) pair and not by position, because detuning can change the
    // order and move modes into or out of the band.
    std::map<std::pair<int, int>, double> nominal;
    for (const auto& r : exact)
        nominal[{ r.m, r.n }] = r.frequency;
    bool anyDetuned = false;
    for (const auto& r : detuned)
    {
        // A mode with a nominal frequency just above 200 Hz has no entry here but can be detuned
        // into the band: 201 Hz lowered by 0.5% is 199.995 Hz.
        const auto it = nominal.find ({ r.m, r.n });
        if (it == nominal.end())
            continue; // detuned across the band edge
        EXPECT_LE (std::abs (r.frequency / it->second - 1.0), 0.005 + 1e-12);
        anyDetuned = anyDetuned || r.frequency != it->second;
    }
    // Without this check, an enumeration that ignored the depth altogether would pass the bound
    // above.
    EXPECT_TRUE (anyDetuned);
}

TEST (PlateModelEnumeration, ABandBelowTheLowestModeIsEmpty)
{
    const PlateGeometry g; // lowest mode 4 Hz before detuning
    EXPECT_TRUE (enumerate (g, 1.0, 3.999, 8192).empty());
    EXPECT_TRUE (enumerate (g, 1.0, 3.999, 8192, 0.0).empty());
    // The upper limit of 4.1 Hz lies beyond 4.02 Hz, the highest place a detuning of 0.5% can put
    // the 4 Hz mode, so the mode is found whatever its detuning.
    EXPECT_FALSE (enumerate (g, 1.0, 4.1, 8192).empty());

    PlateGeometry membrane;
    membrane.stiffness = 0.0f;
    EXPECT_TRUE (enumerate (membrane, 0.5, 3.999, 8192).empty());

    // Through a whole build: a lowest plate too large for its band adds nothing there.
    PlateModelSpec spec;
    spec.plateCount = 2;
    // The first crossover puts the top of band 0 at 25.2 × 1.26, about 31.7 Hz. A plate whose
    // lowest mode is 40 Hz, or 39.8 Hz after the strongest detuning, has nothing to offer there,
    // while band 1 is still filled by its own plate.
    spec.crossovers = { 25.198421f, 1000.0f, 4000.0f };
    spec.geometry[0].size = 40.0f;
    const auto model = build (spec);
    EXPECT_EQ (countPerBand (*model)[0], 0);
    EXPECT_GT (countPerBand (*model)[1], 0);
}

TEST (PlateModelEnumeration, ModesCarryTheirShapeAtDriverPickupsAndWater)
{
    PlateGeometry g;
    g.waterX = 0.9f; // the partner point sits on the near side of a pool close to the edge
    const auto modes = enumerate (g, 20.0, 400.0, 1 << 20, 0.0);
    ASSERT_FALSE (modes.empty());
    for (const auto& r : modes)
    {
        // In this shape m goes with x and n with y; swapping them would still pass for modes with
        // m equal to n. Driver and pickup gains keep the sign of the shape, so two pickups can
        // hear a mode in opposite phase, whereas the two water couplings are its square and never
        // negative.
        const auto shapeAt
            = [&r] (double x, double y) { return std::sin (pi * r.n * y) * std::sin (pi * r.m * x); };
        EXPECT_FLOAT_EQ (r.driverGain, static_cast<float> (shapeAt (g.driverX, g.driverY)));
        EXPECT_FLOAT_EQ (r.pickupLeft, static_cast<float> (shapeAt (g.pickLX, g.pickLY)));
        EXPECT_FLOAT_EQ (r.pickupRight, static_cast<float> (shapeAt (g.pickRX, g.pickRY)));
        EXPECT_NEAR (r.waterCoupling, std::pow (shapeAt (g.waterX, g.waterY), 2.0), 1e-6);
        // The partner point lies 0.18 from the pool. Here it is at 0.72, since 0.9 + 0.18 would
        // fall outside the plate.
        EXPECT_NEAR (r.partnerCoupling,
                     std::pow (shapeAt (static_cast<double> (0.9f - 0.18f), g.waterY), 2.0), 1e-6);
        EXPECT_EQ (r.band, 0);
    }
}

TEST (PlateModelEnumeration, ANonPositiveBudgetYieldsNothing)
{
    PlateGeometry membrane;
    membrane.stiffness = 0.0f;
    // Both kinds of plate are tried because membranes are sampled while stiff plates are listed
    // and thinned. The full range holds thousands of modes for either, so an empty result can only
    // come from the budget.
    for (const int budget : { 0, -5 })
    {
        EXPECT_TRUE (enumerate (PlateGeometry {}, 20.0, 21000.0, budget).empty());
        EXPECT_TRUE (enumerate (membrane, 20.0, 21000.0, budget).empty());
    }
}

TEST (PlateModelEnumeration, ThinningKeepsTheBottomAndSamplesTheRestWithoutRepeats)
{
    const PlateGeometry g;
    // This complete list is the reference for the thinned one. Both runs use the same seed, and
    // the comparisons below need each mode to get the same detuning whatever the budget is.
    const auto all = enumerate (g, 20.0, 21000.0, 1 << 20);
    constexpr int budget = 4096;
    ASSERT_GT (static_cast<int> (all.size()), budget) << "the default plate must overflow the budget";
    ASSERT_TRUE (
        std::is_sorted (all.begin(), all.end(), [] (auto& a, auto& b) { return a.frequency < b.frequency; }));

    const auto thinned = enumerate (g, 20.0, 21000.0, budget);
    ASSERT_EQ (static_cast<int> (thinned.size()), budget);

    // The product is cut to a whole number: 4096 × 0.7 = 2867.2 keeps the lowest 2867 modes and
    // leaves 1229 slots for samples from the rest.
    const int keep = static_cast<int> (budget * 0.7);
    for (int i = 0; i < keep; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        EXPECT_EQ (thinned[idx].frequency, all[idx].frequency);
        EXPECT_EQ (thinned[idx].driverGain, all[idx].driverGain);
    }

    // Each sampled survivor stands for pool / slots candidates and appears once.
    const int slots = budget - keep, pool = static_cast<int> (all.size()) - keep;
    // Gains grow with the square root of the ratio, so that the summed power of the survivors
    // stands for that of the whole pool. A pool of 4916 candidates for 1229 slots would double
    // each sampled gain.
    const float scale = std::sqrt (static_cast<float> (pool) / static_cast<float> (slots));
    // The map points into all, which must not be changed while the map is in use.
    std::map<std::pair<int, int>, const ModeRecord*> rest;
    for (std::size_t i = static_cast<std::size_t> (keep); i < all.size(); ++i)
        rest[{ all[i].m, all[i].n }] = &all[i];
    std::map<std::pair<int, int>, int> seen;
    for (std::size_t i = static_cast<std::size_t> (keep); i < thinned.size(); ++i)
    {
        const auto key = std::pair<int, int> { thinned[i].m, thinned[i].n };
        // The assertion has to stop the test here, because looking up a missing key below would
        // insert a null pointer and then dereference it.
        ASSERT_TRUE (rest.count (key))
            << "sampled mode " << key.first << "," << key.second << " is not above the kept part";
        EXPECT_EQ (thinned[i].frequency, rest[key]->frequency);
        // Only the driver gain carries the scale. Scaling the pickups as well would apply the
        // correction twice in the path from driver to pickup.
        EXPECT_EQ (thinned[i].driverGain, rest[key]->driverGain * scale);
        EXPECT_EQ (thinned[i].pickupLeft, rest[key]->pickupLeft);
        EXPECT_EQ (++seen[key], 1);
    }

    // The reservoir reaches the top of the band, not just the first candidates after the kept part.
    const double highest = std::max_element (thinned.begin(), thinned.end(),
                                             [] (auto& a, auto& b) { return a.frequency < b.frequency; })
                               ->frequency;
    EXPECT_GT (highest, 18000.0);
}

TEST (PlateModelEnumeration, MembraneBandsAreSampledAndScaledToStandForTheRest)
{
    PlateGeometry g;
    g.stiffness = 0.0f;
    const double low = 20.0, high = 21000.0;

    // The estimated candidate count, from the band's wavenumber limits.
    const double a = g.shape;
    // Each mode is a point of a grid with spacing pi/a by pi. The modes between two squared
    // wavenumbers V and U fill a quarter ring of area pi (U - V) / 4, and dividing by the cell
    // area pi²/a gives the count W. At the default size that is over 40 million, far too many to
    // list.
    const double K = pi * pi / (a * a) + pi * pi;
    const double V = std::pow (low / g.size, 2.0) * K, U = std::pow (high / g.size, 2.0) * K;
    const double W = (U - V) * a / (4.0 * pi);
    ASSERT_GT (W, 60000.0);

    // The lower bound uses whole numbers: for a budget of 7 it is 63 / 10 = 6, so all 7 modes are
    // required, while 8192 may lose up to a tenth.
    for (const int budget : { 8192, 2048, 7 })
    {
        const auto modes = enumerate (g, low, high, budget);
        EXPECT_LE (static_cast<int> (modes.size()), budget);
        EXPECT_GT (static_cast<int> (modes.size()), budget * 9 / 10);
        // The factor comes from the budget and not from the number of modes returned, so a
        // slightly short list is not made louder to compensate. All modes are scaled, as no part
        // of a sampled membrane is kept in full.
        const float gainFactor = std::sqrt (static_cast<float> (W / budget));
        bool sorted = true;
        for (std::size_t i = 0; i < modes.size(); ++i)
        {
            const auto& r = modes[i];
            EXPECT_TRUE (r.frequency >= low && r.frequency <= high);
            const float shape = static_cast<float> (std::sin (pi * r.n * static_cast<double> (g.driverY))
                                                    * std::sin (pi * r.m * static_cast<double> (g.driverX)));
            EXPECT_FLOAT_EQ (r.driverGain, shape * gainFactor) << "mode " << r.m << "," << r.n;
            sorted = sorted && (i == 0 || modes[i - 1].frequency <= r.frequency);
        }
        // Seven random draws can come out in ascending order by chance, about once in 5040 times,
        // so the smallest budget is left out of this check.
        if (modes.size() > 10)
            EXPECT_FALSE (sorted) << "sampled modes come in draw order";
    }
}

//==============================================================================
TEST (PlateModelBuild, BudgetsSplitTheTableBetweenThePlates)
{
    // These are 8192 divided by the number of plates, rounded down. Three plates get 2730 each,
    // 8190 together, which leaves two entries of the table free.
    const int budgets[] = { 8192, 4096, 2730, 2048 };
    for (int plates = 1; plates <= 4; ++plates)
    {
        PlateModelSpec spec;
        spec.plateCount = plates;
        for (auto& g : spec.geometry)
            g.size = 2.0f; // the densest stiff plate: the top band always overflows its budget
        const auto model = build (spec);
        const int budget = budgets[plates - 1];
        const auto counts = countPerBand (*model);
        for (int b = 0; b < 4; ++b)
            EXPECT_LE (counts[static_cast<std::size_t> (b)], b < plates ? budget : 0)
                << plates << " plates, band " << b;
        // Only the top band must reach its budget exactly. The lower bands are narrower and may
        // hold fewer modes than they are allowed.
        EXPECT_EQ (counts[static_cast<std::size_t> (plates - 1)], budget) << plates << " plates";
        EXPECT_LE (model->modeCount, maxModes);
        EXPECT_EQ (model->plateCount, plates);
    }
}

TEST (PlateModelBuild, OnePlateCoversTheWholeBandAtFullWeight)
{
    PlateModelSpec spec;
    spec.plateCount = 1;
    // An exponent of 0 turns the tilt factor into 1 at every frequency, so the gains can be
    // compared exactly.
    spec.gainExponent = 0.0;
    const auto model = build (spec);
    ASSERT_EQ (model->modeCount, maxModes);

    // With the tilt off, the table's gains are the enumeration's gains untouched.
    const auto modes = enumerate (spec.geometry[0], 20.0, 21000.0, maxModes);
    std::vector<ModeRecord> sorted = modes;
    // The sampled part of the list comes in draw order, so it has to be sorted before it can be
    // compared entry by entry. The sort is stable and works on the double frequencies; sorting
    // after narrowing to float could create ties and another order.
    std::stable_sort (sorted.begin(), sorted.end(),
                      [] (auto& a, auto& b) { return a.frequency < b.frequency; });
    for (int i = 0; i < model->modeCount; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        ASSERT_EQ (model->modes.frequency[idx], static_cast<float> (sorted[idx].frequency));
        ASSERT_EQ (model->modes.driverGain[idx], sorted[idx].driverGain);
        ASSERT_EQ (model->modes.band[idx], 0);
    }
    EXPECT_GE (model->modes.frequency[0], 20.0f);
    EXPECT_LE (model->modes.frequency[static_cast<std::size_t> (maxModes - 1)], 21000.0f);
}

TEST (PlateModelBuild, TableIsSortedAndRecordsItsInputs)
{
    PlateModelSpec spec;
    spec.crossovers = { 180.0f, 900.0f, 5200.0f };
    spec.geometry[2].shape = 3.0f;
    // Plate 3 does not sound with a count of three, but its layout must be recorded all the same,
    // as the loop over all four entries checks.
    spec.geometry[3].pickRY = 0.11f;
    spec.plateCount = 3;
    const auto model = build (spec);
    ASSERT_GT (model->modeCount, 0);
    EXPECT_EQ (model->plateCount, 3);
    EXPECT_EQ (model->crossovers, spec.crossovers);
    EXPECT_EQ (model->version, 1);
    for (std::size_t k = 0; k < 4; ++k)
    {
        const auto& g = spec.geometry[k];
        EXPECT_EQ (model->bandLayout[k],
                   (std::array<float, 5> { g.shape, g.pickLX, g.pickLY, g.pickRX, g.pickRY }));
    }
    for (int i = 1; i < model->modeCount; ++i)
        ASSERT_LE (model->modes.frequency[static_cast<std::size_t> (i - 1)],
                   model->modes.frequency[static_cast<std::size_t> (i)]);

    // Each band's modes stay inside its edges, which overlap a third of an octave about each crossover.
    const double edges[4][2] = { { 20.0, 180.0 * 1.2599210498948732 },
                                 { 180.0 * 0.7937005259840997, 900.0 * 1.2599210498948732 },
                                 { 900.0 * 0.7937005259840997, 21000.0 },
                                 { 0.0, 0.0 } };
    for (int i = 0; i < model->modeCount; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const auto b = model->modes.band[idx];
        // This stops the test before an unexpected band number is used as an index into edges.
        ASSERT_LT (b, 3);
        EXPECT_GE (model->modes.frequency[idx], static_cast<float> (edges[b][0]) * 0.9999f);
        EXPECT_LE (model->modes.frequency[idx], static_cast<float> (edges[b][1]) * 1.0001f);
    }

    // Building into the same object raises its version by one, even if the spec has not changed.
    buildPlateModel (*model, spec);
    EXPECT_EQ (model->version, 2);

    // The count wraps rather than overflowing.
    model->version = std::numeric_limits<std::int32_t>::max();
    buildPlateModel (*model, spec);
    EXPECT_EQ (model->version, std::numeric_limits<std::int32_t>::min());
}

TEST (PlateModelBuild, CrossoverFadesAndTiltShapeTheDriverGains)
{
    PlateModelSpec spec;
    spec.plateCount = 2;
    spec.crossovers = { 1000.0f, 4000.0f, 8000.0f };
    const auto model = build (spec);

    // Rebuild each band on its own and compare: the gain is sqrt(weight) × (f / 1 kHz) × the plate's own
    // gain.
    std::vector<ModeRecord> bands[2];
    enumeratePlateModes (spec.geometry[0], 20.0, 1000.0 * 1.2599210498948732, 4096, 0.7, spec.seed, 0.005, 1,
                         bands[0]);
    // The second plate's seed is offset by a fixed constant, so the two plates draw different
    // detunings and samples. Limits, budget, seed and the number after the depth must mirror the
    // build, or the modes will not match.
    enumeratePlateModes (spec.geometry[1], 1000.0 * 0.7937005259840997, 21000.0, 4096, 0.7,
                         spec.seed + 0x9E3779B9u, 0.005, 2, bands[1]);
    // The band is part of the key because both plates can contain the same (m, n) at different
    // frequencies.
    std::map<std::tuple<int, int, int>, const ModeRecord*> byMode;
    for (int b = 0; b < 2; ++b)
        for (const auto& r : bands[b])
            byMode[{ b, r.m, r.n }] = &r;

    int faded = 0;
    for (int i = 0; i < model->modeCount; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const auto key
            = std::tuple<int, int, int> { model->modes.band[idx], model->modes.m[idx], model->modes.n[idx] };
        ASSERT_TRUE (byMode.count (key));
        const auto& r = *byMode[key];
        std::array<float, 4> w {};
        bandWeights (static_cast<float> (r.frequency), spec.crossovers, 2, w);
        // The weights of neighbouring bands add up to 1, so taking the square root keeps their
        // summed power constant: at the crossover each gets sqrt(0.5), about 0.71. The tilt halves
        // a mode at 500 Hz and doubles one at 2 kHz.
        const double expected = std::sqrt (w[model->modes.band[idx]]) * r.driverGain * r.frequency * 0.001;
        // The tiny absolute term keeps the tolerance above zero when the expected gain is zero.
        EXPECT_NEAR (model->modes.driverGain[idx], expected, std::abs (expected) * 1e-5 + 1e-30);
        faded += (w[model->modes.band[idx]] > 0.0f && w[model->modes.band[idx]] < 1.0f) ? 1 : 0;
    }
    // At least one mode has to lie inside the fade, or the square root of the weight would only
    // have been tested with 0 and 1.
    EXPECT_GT (faded, 0);
}

TEST (PlateModelBuild, FourMembranesFillTheTableWithoutOverflowingIt)
{
    // Each sampled band fills (nearly) its whole budget; together they stay within the capacity.
    PlateModelSpec spec;
    for (auto& g : spec.geometry)
        g.stiffness = 0.0f;
    const auto model = build (spec);
    EXPECT_LE (model->modeCount, maxModes);
    EXPECT_GT (model->modeCount, maxModes * 9 / 10);
}

TEST (PlateModelBuild, NormalisationIgnoresModesAtOrAboveTheCut)
{
    // No mode below 0.47 × the rate: nothing to measure.
    PlateModelSpec spec;
    spec.plateCount = 1;
    spec.sampleRate = 40.0; // cut at 18.8 Hz, below the lowest band edge of 20 Hz
    const auto silent = build (spec);
    EXPECT_GT (silent->modeCount, 0);
    // With nothing to measure, the level falls back to exactly 1, which the checks below use as
    // the sign that no mode was counted.
    EXPECT_EQ (silent->normalisation, 1.0f);

    // A cut exactly at the lowest mode excludes it, and with it every mode.
    const float lowest = silent->modes.frequency[0];
    // Dividing and multiplying by 0.47 again need not return the same number. The two loops move
    // the rate by single representable steps until the product meets the mode's frequency.
    double rate = lowest / 0.47;
    while (0.47 * rate < lowest)
        rate = std::nextafter (rate, 1e9);
    while (0.47 * rate > lowest)
        rate = std::nextafter (rate, 0.0);
    ASSERT_EQ (0.47 * rate, static_cast<double> (lowest)) << "no rate puts the cut exactly on the mode";
    spec.sampleRate = rate;
    EXPECT_EQ (build (spec)->normalisation, 1.0f);
    // One representable step higher lets the lowest mode in, which shows that the comparison with
    // the cut is strict.
    spec.sampleRate = std::nextafter (rate, 1e9);
    EXPECT_NE (build (spec)->normalisation, 1.0f);

    // Modes above the cut do not count: changing only the upper plate leaves the level alone at a low
    // rate whose cut lies below that plate's band, and changes it at 48 kHz.
    PlateModelSpec a;
    a.plateCount = 2;
    a.crossovers = { 4000.0f, 8000.0f, 12000.0f };
    PlateModelSpec b = a;
    b.geometry[1].driverX = 0.31f;
    b.geometry[1].pickLY = 0.77f;
    // This shows that the change to the upper plate does matter when its modes count, so that the
    // equality at the low rate means something.
    EXPECT_NE (build (a)->normalisation, build (b)->normalisation);
    a.sampleRate = b.sampleRate = 6000.0; // cut at 2820 Hz, below the upper band's 3175 Hz
    const auto na = build (a)->normalisation;
    EXPECT_EQ (na, build (b)->normalisation);
    EXPECT_GT (na, 0.0f);
    // A value other than 1 proves that modes of the lower plate were measured and that the two
    // equal results are not just the fallback.
    EXPECT_NE (na, 1.0f);
}

TEST (PlateModelBuild, EqualSpecsGiveBitIdenticalTables)
{
    struct Case
    {
        const char* name;
        int plates;
        float stiffness;
    };
    // The cases cover listing, thinning and sampling, each of which uses the seed in its own way,
    // and a stiffness between the two extremes.
    const Case cases[] = { { "four stiff plates", 4, 1.0f },
                           { "one plate, reservoir-thinned", 1, 1.0f },
                           { "one membrane, sampled", 1, 0.0f },
                           { "four membranes, sampled", 4, 0.0f },
                           { "three half-stiff plates", 3, 0.5f } };
    for (const auto& c : cases)
    {
        PlateModelSpec spec;
        spec.plateCount = c.plates;
        for (auto& g : spec.geometry)
            g.stiffness = c.stiffness;
        const auto first = build (spec);
        const auto second = build (spec);
        EXPECT_EQ (first->modeCount, second->modeCount) << c.name;
        EXPECT_EQ (first->normalisation, second->normalisation) << c.name;
        // The comparison covers the whole arrays, so entries beyond modeCount have to be identical
        // as well.
        EXPECT_EQ (std::memcmp (&first->modes, &second->modes, sizeof (PlateModel::Modes)), 0) << c.name;

        // A new seed gives a different table: the determinism is not an accident of an unused seed.
        spec.seed ^= 1u;
        const auto reseeded = build (spec);
        EXPECT_NE (std::memcmp (&first->modes, &reseeded->modes, sizeof (PlateModel::Modes)), 0) << c.name;
    }
}

} // namespace
} // namespace brevaro
