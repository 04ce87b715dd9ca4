// Time of one plate model build, the work the builder thread does on every change of structure, beside a
// straightforward reference build (every listed mode evaluated in full, records sorted with a stable
// sort) so the figures read as a speed-up. The reference also checks that the fast build's table is
// bit-identical to it: see the "identical" counter.

#include "engine/PlateModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using namespace brevaro;

namespace reference
{
// Builds the same mode table in two independent ways and times each of them. In the reference,
// build calls enumerate once per plate; enumerate asks Band which modes fall into the plate's
// frequency range and thins them out when they exceed the budget. build then weights, merges and
// sorts the records, fills the model and sums the expected power into one normalisation value. The
// random draws and hashes are part of the result, so their seeds and order must stay as they are
// for the two tables to match.
constexpr double pi = std::numbers::pi;
constexpr double piSquared = pi * pi;

std::uint32_t nextLcg (std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// One plate's search range with its derived constants. The initialisers read earlier members, so g
// must stay ahead of A, c and F, and A ahead of K. K scales the wavenumber so that mode (1, 1) has
// k = 1 and, before detuning, exactly the frequency F.
struct Band
{
    const PlateGeometry& g;
    double low, high;
    std::uint32_t seed;
    double detuneDepth;
    std::uint32_t bandNumber;
    std::vector<ModeRecord>& out;
    double A = g.shape, c = g.stiffness, F = g.size;
    double K = piSquared / (A * A) + piSquared;
    // Stepping back above 0.77 keeps the second point on the plate: 0.77 gives 0.95, while 0.80
    // gives 0.62.
    float partnerX = g.waterX > 0.77f ? g.waterX - 0.18f : g.waterX + 0.18f;

    // Computes the detuned frequency of one mode and appends a record only if it lies within low
    // to high, both included. The detuning is a hash of band, seed, m and n, so it does not depend
    // on the order in which modes are tried.
    bool tryAddMode (int m, int n, float gainFactor) const
    {
        std::uint32_t h = (bandNumber * 83492791u) ^ seed ^ (static_cast<std::uint32_t> (m) * 73856093u)
            ^ (static_cast<std::uint32_t> (n) * 19349663u);
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
        // The top 24 bits become a value from -1 up to just below 1, so detuneDepth is the largest
        // relative shift.
        const double u = static_cast<double> (h >> 8) * (1.0 / 8388608.0) - 1.0;
        const double md = m, nd = n;
        const double k = piSquared * (md * md / (A * A) + nd * nd) / K;
        const double frequency = std::sqrt ((c * k + (1.0 - c)) * k) * F * (1.0 + u * detuneDepth);
        // Written as a negation so that a NaN frequency is rejected too.
        if (!(low <= frequency && frequency <= high))
            return false;
        ModeRecord r;
        r.frequency = frequency;
        // The sine product is rounded to float before the gain is applied; multiplying in double
        // instead could change the last bit and break the match.
        r.driverGain = static_cast<float> (std::sin (pi * nd * g.driverY) * std::sin (pi * md * g.driverX))
            * gainFactor;
        r.pickupLeft = static_cast<float> (std::sin (pi * nd * g.pickLY) * std::sin (pi * md * g.pickLX));
        r.pickupRight = static_cast<float> (std::sin (pi * nd * g.pickRY) * std::sin (pi * md * g.pickRX));
        const double a = std::sin (pi * nd * g.waterY);
        const double water = a * std::sin (pi * md * g.waterX), partner = a * std::sin (pi * md * partnerX);
        r.waterCoupling = static_cast<float> (water * water);
        r.partnerCoupling = static_cast<float> (partner * partner);
        r.m = static_cast<std::uint16_t> (m);
        r.n = static_cast<std::uint16_t> (n);
        out.push_back (r);
        return true;
    }

    // Solves c*k*k + (1 - c)*k = (f / F) squared for k, the inverse of the formula in tryAddMode
    // without detuning. For f = F the root is 1 + c, which gives k = 1. Below a stiffness of 1e-6
    // the division by 2c would break down, so the limit k = ratio squared is used.
    double wavenumberFor (double f) const
    {
        const double ratio = f / F;
        if (c >= 1e-6)
            return (std::sqrt ((1.0 - c) * (1.0 - c) + 4.0 * c * (ratio * ratio)) - (1.0 - c)) / (2.0 * c);
        return ratio * ratio;
    }
};

bool byFrequency (const ModeRecord& a, const ModeRecord& b)
{
    return a.frequency < b.frequency;
}

void enumerate (const PlateGeometry& plate, double low, double high, int budget, double keepFraction,
                std::uint32_t seed, double detuneDepth, int bandNumber, std::vector<ModeRecord>& out)
{
    if (budget <= 0)
        return;
    std::vector<ModeRecord> candidates;
    const Band band {
        plate, low, high, seed, detuneDepth, static_cast<std::uint32_t> (bandNumber), candidates
    };
    const double A = band.A, K = band.K;
    const double kLow = std::max (1.0, band.wavenumberFor (low)), kHigh = band.wavenumberFor (high);
    if (!(kHigh > 1.0) || !(kHigh * K > kLow * K))
        return;
    // W estimates how many modes the band holds: those below U fill a quarter ellipse in the (m,
    // n) plane with area A * U / (4 * pi), and the part below kLow is taken off.
    const double U = kHigh * K, W = (U - kLow * K) * A / (4.0 * pi);
    const auto mMax = static_cast<std::int64_t> (std::ceil (A * std::sqrt (U) / pi));
    if (W > 60000)
    {
        const auto nMax = static_cast<std::int64_t> (std::ceil (std::sqrt (U) / pi));
        std::uint32_t state = seed ^ 0x6D2B79F5u;
        // Each drawn mode stands for W / budget modes, so its gain grows by the square root to
        // preserve the total power.
        const float gainFactor = std::sqrt (static_cast<float> (W / budget));
        std::int64_t tries = 0;
        int accepted = 0;
        candidates.reserve (static_cast<std::size_t> (budget));
        // Limits the draws to 50 per budgeted mode, so the loop ends even if few of them hit the
        // band.
        while (++tries < 50 * static_cast<std::int64_t> (budget))
        {
            // Maps 32 random bits to 1..range through the high half of the product: with range 10,
            // a draw of 2^31 gives 6. A range of 0 returns 1 without advancing the state.
            const auto draw = [&state] (std::int64_t range)
            {
                return range == 0
                    ? 1
                    : 1
                        + static_cast<int> (
                            (std::uint64_t { nextLcg (state) } * static_cast<std::uint64_t> (range)) >> 32);
            };
            const int m = draw (mMax);
            const int n = draw (nMax);
            accepted += band.tryAddMode (m, n, gainFactor) ? 1 : 0;
            if (accepted >= budget)
                break;
        }
        out.insert (out.end(), candidates.begin(), candidates.end());
        return;
    }
    for (std::int64_t m = 1; m <= mMax; ++m)
    {
        const double t = static_cast<double> (m) * static_cast<double> (m) / (A * A);
        // The limits on n squared for this m. With lo = 5 and hi = 10.5, n runs from 2 to 4, and
        // tryAddMode makes the exact decision. A wider range would change the table, because
        // detuning can carry further modes into the band.
        const double hi = kHigh * (1.0 + 1.0 / (A * A)) - t, lo = kLow * (1.0 + 1.0 / (A * A)) - t;
        if (hi < 1.0)
            continue;
        const auto nStart = lo > 1.0
            ? std::max<std::int64_t> (1, static_cast<std::int64_t> (std::floor (std::sqrt (lo))))
            : 1;
        for (auto n = nStart; n <= static_cast<std::int64_t> (std::ceil (std::sqrt (hi))); ++n)
            band.tryAddMode (static_cast<int> (m), static_cast<int> (n), 1.0f);
    }
    std::stable_sort (candidates.begin(), candidates.end(), byFrequency);
    const auto count = static_cast<std::int64_t> (candidates.size());
    if (count <= budget)
    {
        out.insert (out.end(), candidates.begin(), candidates.end());
        return;
    }
    // The lowest modes are kept as they are and the rest compete for the remaining slots. For
    // example, budget 8192, keepFraction 0.5 and 20000 candidates give keep 4096, slots 4096 and
    // pool 15904.
    const auto keep = static_cast<std::int64_t> (budget * keepFraction);
    out.insert (out.end(), candidates.begin(), candidates.begin() + keep);
    const std::int64_t slots = budget - keep, pool = count - keep;
    std::vector<std::int64_t> chosen (static_cast<std::size_t> (slots));
    for (std::int64_t s = 0; s < slots; ++s)
        chosen[static_cast<std::size_t> (s)] = keep + s;
    std::uint32_t state = seed;
    // Reservoir sampling: candidate j replaces a random slot with probability slots / (j + 1), so
    // the whole pool has equal chances. The generator advances for every j, whether or not the
    // candidate is taken.
    for (std::int64_t j = slots; j < pool; ++j)
    {
        const std::uint64_t r = (static_cast<std::uint64_t> (j + 1) * nextLcg (state)) >> 32;
        if (r < static_cast<std::uint64_t> (slots))
            chosen[static_cast<std::size_t> (r)] = keep + j;
    }
    // Makes up for the power of the dropped modes; 15904 candidates for 4096 slots give a factor
    // of about 1.97.
    const float scale = std::sqrt (static_cast<float> (pool) / static_cast<float> (slots));
    for (const auto index : chosen)
    {
        ModeRecord r = candidates[static_cast<std::size_t> (index)];
        r.driverGain *= scale;
        out.push_back (r);
    }
}

void build (PlateModel& model, const PlateModelSpec& spec)
{
    const int v = std::clamp (static_cast<int> (spec.plateCount), 1, 4);
    std::vector<ModeRecord> combined, bandModes;
    combined.reserve (maxModes);
    for (int i = 0; i < v; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        // Inner edges reach a third of an octave past the crossover, so neighbouring plates
        // overlap: at 1000 Hz the upper one starts near 794 Hz and the lower one ends near 1260
        // Hz.
        const double low
            = i == 0 ? 20.0 : static_cast<double> (spec.crossovers[idx - 1]) * 0.7937005259840997;
        const double high
            = i == v - 1 ? 21000.0 : static_cast<double> (spec.crossovers[idx]) * 1.2599210498948732;
        bandModes.clear();
        enumerate (spec.geometry[idx], low, high, maxModes / v, spec.keepFraction,
                   spec.seed - static_cast<std::uint32_t> (i) * 0x61C88647u, spec.detuneDepth, i + 1,
                   bandModes);
        std::array<float, 4> w {};
        for (auto r : bandModes)
        {
            bandWeights (static_cast<float> (r.frequency), spec.crossovers, v, w);
            // The weight acts on power, hence the square root; clamping at 0 prevents a NaN.
            r.driverGain = std::sqrt (std::max (w[idx], 0.0f)) * r.driverGain;
            if (spec.gainExponent != 0.0)
                r.driverGain
                    = r.driverGain * static_cast<float> (std::pow (r.frequency * 0.001, spec.gainExponent));
            r.band = static_cast<std::uint8_t> (i);
            combined.push_back (r);
        }
    }
    // Equal frequencies stay in plate order, then in the order enumerate produced them.
    std::stable_sort (combined.begin(), combined.end(), byFrequency);
    const int count = std::min (static_cast<int> (combined.size()), maxModes);
    model.modeCount = count;
    model.version += 1;
    model.plateCount = v;
    model.crossovers = spec.crossovers;
    auto& modes = model.modes;
    double sum = 0.0;
    const double sampleRate = spec.sampleRate;
    for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
    {
        const auto& r = combined[i];
        modes.frequency[i] = static_cast<float> (r.frequency);
        modes.driverGain[i] = r.driverGain;
        modes.pickupLeft[i] = r.pickupLeft;
        modes.pickupRight[i] = r.pickupRight;
        modes.waterCoupling[i] = r.waterCoupling;
        modes.partnerCoupling[i] = r.partnerCoupling;
        modes.m[i] = r.m;
        modes.n[i] = r.n;
        modes.band[i] = r.band;

        // Reads back the rounded float, so the sum rests on the stored frequency.
        const double f = modes.frequency[i];
        // Modes this close to half the sample rate stay in the table but add nothing to the sum.
        // At 44100 Hz the limit is 20727 Hz.
        if (!(f < 0.47 * sampleRate))
            continue;
        const double I
            = f >= 1000.0 ? std::pow (1000.0 / f, 0.55) : std::pow (1000.0 / std::max (f, 100.0), 0.1);
        const double J = (5000.0 / f) * ((10000.0 / f) * (10000.0 / f));
        const double T = 3.0 * I * J / (J + 3.0 * I);
        const double L = T * sampleRate;
        // The per-sample factor that decays to one thousandth, or -60 dB, after L samples; r2
        // below is its square.
        const double rr = std::exp (-6.907755278982137 / L);
        const double a1 = 2.0 * rr * std::cos (2.0 * pi * f / sampleRate);
        const double r2 = std::exp (-13.815510557964274 / L);
        // Steady-state output variance of a two-pole resonator driven by white noise of unit
        // variance.
        const double P = (1.0 + r2) / (((1.0 + r2) * (1.0 + r2) - a1 * a1) * (1.0 - r2));
        const double Uw = f * f / (f * f + 1225.0);
        const double pl = modes.pickupLeft[i], pr = modes.pickupRight[i], dg = modes.driverGain[i];
        sum += 0.5 * P * (Uw * Uw) * (pl * pl + pr * pr) * (dg * dg);
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        const auto& g = spec.geometry[k];
        model.bandLayout[k] = { g.shape, g.pickLX, g.pickLY, g.pickRX, g.pickRY };
    }
    // An empty or silent table gets 1 instead of 0.
    model.normalisation = sum > 0.0 ? static_cast<float> (std::sqrt (sum)) : 1.0f;
}
} // namespace reference

PlateModelSpec defaultFourPlates()
{
    return {};
}

PlateModelSpec onePlate()
{
    PlateModelSpec spec;
    spec.plateCount = 1;
    return spec;
}

PlateModelSpec oneMembrane()
{
    PlateModelSpec spec;
    spec.plateCount = 1;
    spec.geometry[0].stiffness = 0.0f; // far above the sampling threshold
    return spec;
}

PlateModelSpec densestListedPlate()
{
    // The largest, longest plate just stiff enough to stay below the sampling threshold (about 60,000
    // candidates): the most work the exhaustive listing ever does.
    PlateModelSpec spec;
    spec.plateCount = 1;
    spec.geometry[0].size = 2.0f;
    spec.geometry[0].shape = 3.0f;
    // At 21000 Hz this gives k of about 22911 and W of about 59,930, so a slightly lower stiffness
    // would switch enumerate to random drawing.
    spec.geometry[0].stiffness = 0.21f;
    return spec;
}

// Compares every byte of the mode arrays, including entries past modeCount. Version, crossovers
// and bandLayout are not compared.
bool sameTable (const PlateModel& a, const PlateModel& b)
{
    return a.modeCount == b.modeCount && a.normalisation == b.normalisation
        && std::memcmp (&a.modes, &b.modes, sizeof (PlateModel::Modes)) == 0;
}

using BuildFunction = void (*) (PlateModel&, const PlateModelSpec&);

void runBuilds (benchmark::State& state, PlateModelSpec (*makeSpec)(), BuildFunction build,
                BuildFunction other)
{
    const auto spec = makeSpec();
    auto model = std::make_unique<PlateModel>();
    for (auto _ : state)
    {
        build (*model, spec);
        benchmark::DoNotOptimize (model->normalisation);
    }
    auto otherModel = std::make_unique<PlateModel>();
    // Runs once, outside the timed loop, only to provide the table for the comparison.
    other (*otherModel, spec);
    state.counters["modes"] = model->modeCount;
    state.counters["identical"] = sameTable (*model, *otherModel) ? 1 : 0;
    state.SetItemsProcessed (state.iterations() * model->modeCount);
}

void build (benchmark::State& state, PlateModelSpec (*makeSpec)())
{
    runBuilds (state, makeSpec, buildPlateModel, reference::build);
}

void referenceBuild (benchmark::State& state, PlateModelSpec (*makeSpec)())
{
    runBuilds (state, makeSpec, reference::build, buildPlateModel);
}

BENCHMARK_CAPTURE (build, defaultFourPlates, defaultFourPlates)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (referenceBuild, defaultFourPlates, defaultFourPlates)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, onePlate, onePlate)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (referenceBuild, onePlate, onePlate)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, oneMembrane, oneMembrane)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (referenceBuild, oneMembrane, oneMembrane)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (build, densestListedPlate, densestListedPlate)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (referenceBuild, densestListedPlate, densestListedPlate)->Unit (benchmark::kMillisecond);

} // namespace
