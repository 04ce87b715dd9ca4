#include "engine/PlateModel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

// Every formula here is evaluated in the order and precision the saved sound depends on; this file is
// compiled without multiply-add contraction so the tables are identical on every CPU and compiler.

namespace brevaro
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double piSquared = pi * pi;
constexpr float piF = std::numbers::pi_v<float>;
constexpr double twoToMinus23 = 1.0 / 8388608.0;
constexpr double thirdOctaveDown = 0.7937005259840997;
constexpr double thirdOctaveUp = 1.2599210498948732;
constexpr int samplingThreshold = 60000;

std::uint32_t nextLcg (std::uint32_t& state) noexcept
{
    state = state * 1664525u + 1013904223u;
    return state;
}

/** floor(value * range / 2^32) for a 32-bit random value: a uniform draw in 0 .. range - 1. */
std::uint32_t scaleDraw (std::uint32_t value, std::uint64_t range) noexcept
{
    return static_cast<std::uint32_t> ((static_cast<std::uint64_t> (value) * range) >> 32);
}

/** The constants one plate's modes share while its band is enumerated. */
struct PlateEvaluator
{
    const PlateGeometry& g;
    double low, high;
    std::uint32_t seed;
    double detuneDepth;
    std::uint32_t bandNumber;
    std::vector<ModeRecord>& out;

    double A = g.shape;
    double c = g.stiffness;
    double F = g.size;
    double K = piSquared / (A * A) + piSquared;
    float partnerX = g.waterX > 0.77f ? g.waterX - 0.18f : g.waterX + 0.18f;

    double detune (std::uint32_t m, std::uint32_t n) const noexcept
    {
        std::uint32_t h = (bandNumber * 83492791u) ^ seed ^ (m * 73856093u) ^ (n * 19349663u);
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        h *= 0x846CA68Bu;
        h ^= h >> 16;
        return static_cast<double> (h >> 8) * twoToMinus23 - 1.0;
    }

    double frequencyOf (int m, int n) const noexcept
    {
        const double md = m, nd = n;
        const double k = piSquared * (md * md / (A * A) + nd * nd) / K;
        const double u = detune (static_cast<std::uint32_t> (m), static_cast<std::uint32_t> (n));
        return std::sqrt ((c * k + (1.0 - c)) * k) * F * (1.0 + u * detuneDepth);
    }

    bool inBand (double frequency) const noexcept { return low <= frequency && frequency <= high; }

    bool tryAddMode (int m, int n, float gainFactor) const
    {
        const double frequency = frequencyOf (m, n);
        if (! inBand (frequency))
            return false;

        out.push_back (makeRecord (m, n, frequency, gainFactor));
        return true;
    }

    /** A mode index's sines at the positions along one side: a mode's shape at a point is the
        product of its x and y sines there, so modes sharing an index can share them. */
    struct Sines
    {
        double driver, left, right, water, partner;
    };

    Sines sinesAlongX (int m) const noexcept
    {
        const double md = m;
        return { std::sin (pi * md * g.driverX), std::sin (pi * md * g.pickLX), std::sin (pi * md * g.pickRX),
                 std::sin (pi * md * g.waterX), std::sin (pi * md * partnerX) };
    }

    Sines sinesAlongY (int n) const noexcept
    {
        const double nd = n;
        const double water = std::sin (pi * nd * g.waterY);
        return { std::sin (pi * nd * g.driverY), std::sin (pi * nd * g.pickLY), std::sin (pi * nd * g.pickRY),
                 water, water };
    }

    /** The full record of a mode already known to lie in the band. */
    ModeRecord makeRecord (int m, int n, double frequency, float gainFactor) const noexcept
    {
        return makeRecord (m, n, frequency, gainFactor, sinesAlongX (m), sinesAlongY (n));
    }

    ModeRecord makeRecord (int m, int n, double frequency, float gainFactor, const Sines& x,
                           const Sines& y) const noexcept
    {
        ModeRecord r;
        r.frequency = frequency;
        r.driverGain = static_cast<float> (y.driver * x.driver) * gainFactor;
        r.pickupLeft = static_cast<float> (y.left * x.left);
        r.pickupRight = static_cast<float> (y.right * x.right);
        const double water = y.water * x.water;
        const double partner = y.partner * x.partner;
        r.waterCoupling = static_cast<float> (water * water);
        r.partnerCoupling = static_cast<float> (partner * partner);
        r.m = static_cast<std::uint16_t> (m);
        r.n = static_cast<std::uint16_t> (n);
        r.band = 0;
        return r;
    }

    /** Wavenumber whose mode frequency (before detuning) equals f. */
    double wavenumberFor (double f) const noexcept
    {
        const double ratio = f / F;
        if (c >= 1e-6)
            return (std::sqrt ((1.0 - c) * (1.0 - c) + 4.0 * c * (ratio * ratio)) - (1.0 - c)) / (2.0 * c);
        return ratio * ratio;
    }
};

/** A listed mode before its gains are known: most candidates of a dense band are thinned away, and
    their shapes at the driver, pickups and pool (nine sines each) are never needed. */
struct Candidate
{
    double frequency;
    std::int32_t m, n;
};

/** Ascending frequency; equal frequencies keep the order in which the band lists them (m, then n),
    so an in-place sort gives the same order as a stable sort without its temporary buffer. */
struct ByFrequencyThenListing
{
    bool operator() (const Candidate& a, const Candidate& b) const noexcept
    {
        if (a.frequency != b.frequency)
            return a.frequency < b.frequency;
        return a.m != b.m ? a.m < b.m : a.n < b.n;
    }
};

/** Sines of each mode index, computed the first time a surviving mode needs them. */
class SineCache
{
public:
    SineCache (const PlateEvaluator& e, std::size_t mCount, std::size_t nCount)
        : eval (e)
        , alongX (mCount + 1)
        , alongY (nCount + 1)
        , hasX (mCount + 1, 0)
        , hasY (nCount + 1, 0)
    {
    }

    ModeRecord record (const Candidate& c)
    {
        const auto m = static_cast<std::size_t> (c.m), n = static_cast<std::size_t> (c.n);
        if (! hasX[m])
        {
            alongX[m] = eval.sinesAlongX (c.m);
            hasX[m] = 1;
        }
        if (! hasY[n])
        {
            alongY[n] = eval.sinesAlongY (c.n);
            hasY[n] = 1;
        }
        return eval.makeRecord (c.m, c.n, c.frequency, 1.0f, alongX[m], alongY[n]);
    }

private:
    const PlateEvaluator& eval;
    std::vector<PlateEvaluator::Sines> alongX, alongY;
    std::vector<char> hasX, hasY;
};

} // namespace

void bandWeights (float frequency, const std::array<float, 3>& crossovers, int plateCount,
                  std::array<float, 4>& weights) noexcept
{
    const int p = std::clamp (plateCount, 1, 4);
    std::array<float, 3> s { 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < p - 1; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const float h = std::clamp ((std::log2 (std::max (frequency, 1.0f)) - (std::log2 (crossovers[idx]) - 1.0f / 3.0f)) * 1.5f,
                                    0.0f, 1.0f);
        s[idx] = 0.5f - 0.5f * std::cos (piF * h);
    }

    switch (p)
    {
        case 1: weights = { 1.0f, 0.0f, 0.0f, 0.0f }; break;
        case 2: weights = { 1.0f - s[0], s[0], 0.0f, 0.0f }; break;
        case 3: weights = { 1.0f - s[0], s[0] - s[1], s[1], 0.0f }; break;
        default: weights = { 1.0f - s[0], s[0] - s[1], s[1] - s[2], s[2] }; break;
    }
}

void enumeratePlateModes (const PlateGeometry& plate, double low, double high, int budget, double keepFraction,
                          std::uint32_t seed, double detuneDepth, int bandNumber, std::vector<ModeRecord>& out)
{
    if (budget <= 0)
        return;

    const PlateEvaluator eval { plate, low, high, seed, detuneDepth, static_cast<std::uint32_t> (bandNumber), out };
    const double A = eval.A, K = eval.K;

    const double kLow = eval.wavenumberFor (low);
    const double kHigh = eval.wavenumberFor (high);
    if (! (kHigh > 1.0))
        return;

    const double kLowClamped = std::max (1.0, kLow);
    const double V = kLowClamped * K;
    const double U = kHigh * K;
    if (! (U > V))
        return;

    const double W = (U - V) * A / (4.0 * pi);
    const auto mMax = static_cast<std::int64_t> (std::ceil (A * std::sqrt (U) / pi));

    if (W > samplingThreshold)
    {
        // Membrane-like plates have too many candidates to list: draw them at random instead, each
        // drawn mode standing for W / budget candidates.
        const auto nMax = static_cast<std::int64_t> (std::ceil (std::sqrt (U) / pi));
        std::uint32_t state = seed ^ 0x6D2B79F5u;
        const float gainFactor = std::sqrt (static_cast<float> (W / budget));
        const std::int64_t maxTries = 50 * static_cast<std::int64_t> (budget);
        std::int64_t tries = 0;
        int accepted = 0;
        out.reserve (out.size() + static_cast<std::size_t> (budget));
        for (;;)
        {
            if (++tries >= maxTries)
                break;
            const int m = mMax == 0 ? 1 : 1 + static_cast<int> (scaleDraw (nextLcg (state), static_cast<std::uint64_t> (mMax)));
            const int n = nMax == 0 ? 1 : 1 + static_cast<int> (scaleDraw (nextLcg (state), static_cast<std::uint64_t> (nMax)));
            if (eval.tryAddMode (m, n, gainFactor))
                ++accepted;
            if (accepted >= budget)
                break;
        }
        return;
    }

    // The estimate W runs close to the true count; the margin spares most regrowth of the list.
    std::vector<Candidate> listed;
    listed.reserve (static_cast<std::size_t> ((W <= samplingThreshold ? W : 0.0) * 1.05) + 64);
    std::int64_t nMaxListed = 1;
    const double invA2 = 1.0 / (A * A);
    for (std::int64_t m = 1; m <= mMax; ++m)
    {
        const double md = static_cast<double> (m);
        const double t = md * md / (A * A);
        const double hi = kHigh * (1.0 + invA2) - t;
        if (hi < 1.0)
            continue;
        const double lo = kLowClamped * (1.0 + invA2) - t;
        const auto nStart = lo > 1.0 ? std::max<std::int64_t> (1, static_cast<std::int64_t> (std::floor (std::sqrt (lo)))) : 1;
        const auto nEnd = static_cast<std::int64_t> (std::ceil (std::sqrt (hi)));
        nMaxListed = std::max (nMaxListed, nEnd);
        for (auto n = nStart; n <= nEnd; ++n)
        {
            const double frequency = eval.frequencyOf (static_cast<int> (m), static_cast<int> (n));
            if (eval.inBand (frequency))
                listed.push_back ({ frequency, static_cast<std::int32_t> (m), static_cast<std::int32_t> (n) });
        }
    }

    std::sort (listed.begin(), listed.end(), ByFrequencyThenListing {});

    SineCache sines (eval, static_cast<std::size_t> (mMax), static_cast<std::size_t> (nMaxListed));
    const auto record = [&sines] (const Candidate& c) { return sines.record (c); };
    const auto count = static_cast<std::int64_t> (listed.size());
    if (count <= budget)
    {
        for (const auto& c : listed)
            out.push_back (record (c));
        return;
    }

    // Keep the bottom of the band whole (it is what the ear hears as the plate's pitch) and
    // reservoir-sample the rest, scaling the survivors to stand for the ones dropped.
    const auto keep = std::clamp (static_cast<std::int64_t> (budget * keepFraction), std::int64_t { 0 },
                                  static_cast<std::int64_t> (budget));
    for (std::int64_t i = 0; i < keep; ++i)
        out.push_back (record (listed[static_cast<std::size_t> (i)]));

    const std::int64_t slots = budget - keep;
    const std::int64_t pool = count - keep;
    if (slots <= 0)
        return;

    std::vector<std::int64_t> chosen (static_cast<std::size_t> (slots));
    for (std::int64_t s = 0; s < slots; ++s)
        chosen[static_cast<std::size_t> (s)] = keep + s;

    std::uint32_t state = seed;
    for (std::int64_t j = slots; j < pool; ++j)
    {
        const std::uint64_t r = (static_cast<std::uint64_t> (j + 1) * nextLcg (state)) >> 32;
        if (r < static_cast<std::uint64_t> (slots))
            chosen[static_cast<std::size_t> (r)] = keep + j;
    }

    const float scale = std::sqrt (static_cast<float> (pool) / static_cast<float> (slots));
    for (const auto index : chosen)
    {
        ModeRecord r = record (listed[static_cast<std::size_t> (index)]);
        r.driverGain *= scale;
        out.push_back (r);
    }
}

void buildPlateModel (PlateModel& model, const PlateModelSpec& spec)
{
    const int v = std::clamp (static_cast<int> (spec.plateCount), 1, 4);
    const int budget = maxModes / v;

    std::vector<ModeRecord> combined;
    combined.reserve (static_cast<std::size_t> (maxModes));

    for (int i = 0; i < v; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const double low = i == 0 ? 20.0 : static_cast<double> (spec.crossovers[idx - 1]) * thirdOctaveDown;
        const double high = i == v - 1 ? 21000.0 : static_cast<double> (spec.crossovers[idx]) * thirdOctaveUp;
        const std::uint32_t seed = spec.seed - static_cast<std::uint32_t> (i) * 0x61C88647u;

        // The band's records go straight into the combined list and are weighted where they land.
        const auto bandStart = combined.size();
        enumeratePlateModes (spec.geometry[idx], low, high, budget, spec.keepFraction, seed, spec.detuneDepth, i + 1,
                             combined);

        std::array<float, 4> w {};
        for (auto r = combined.begin() + static_cast<std::ptrdiff_t> (bandStart); r != combined.end(); ++r)
        {
            bandWeights (static_cast<float> (r->frequency), spec.crossovers, v, w);
            r->driverGain = std::sqrt (std::max (w[idx], 0.0f)) * r->driverGain;
            if (spec.gainExponent != 0.0)
                r->driverGain = r->driverGain * static_cast<float> (std::pow (r->frequency * 0.001, spec.gainExponent));
            r->band = static_cast<std::uint8_t> (i);
        }
    }

    // A stable sort by frequency, done on (frequency, place) keys: equal frequencies keep their place
    // in the list, and the records themselves never move.
    std::vector<std::pair<double, std::uint32_t>> order (combined.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = { combined[i].frequency, static_cast<std::uint32_t> (i) };
    std::sort (order.begin(), order.end(), [] (const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });

    const int count = static_cast<int> (std::min<std::size_t> (combined.size(), static_cast<std::size_t> (maxModes)));
    model.modeCount = count;
    // Counted in unsigned arithmetic so that it wraps instead of overflowing.
    model.version = static_cast<std::int32_t> (static_cast<std::uint32_t> (model.version) + 1u);
    model.plateCount = v;
    model.crossovers = spec.crossovers;

    auto& modes = model.modes;
    for (int i = 0; i < count; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const auto& r = combined[order[idx].second];
        modes.frequency[idx] = static_cast<float> (r.frequency);
        modes.driverGain[idx] = r.driverGain;
        modes.pickupLeft[idx] = r.pickupLeft;
        modes.pickupRight[idx] = r.pickupRight;
        modes.waterCoupling[idx] = r.waterCoupling;
        modes.partnerCoupling[idx] = r.partnerCoupling;
        modes.m[idx] = r.m;
        modes.n[idx] = r.n;
        modes.band[idx] = r.band;
    }

    for (std::size_t k = 0; k < 4; ++k)
    {
        const auto& g = spec.geometry[k];
        model.bandLayout[k] = { g.shape, g.pickLX, g.pickLY, g.pickRX, g.pickRY };
    }

    // Loudness of the table for white noise at the reference decay (3 s, air 0.55, metal scale 1),
    // so that a plate change does not change the level.
    const double sampleRate = spec.sampleRate;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const auto idx = static_cast<std::size_t> (i);
        const double f = modes.frequency[idx];
        if (! (f < 0.47 * sampleRate))
            continue;

        const double I = f >= 1000.0 ? std::pow (1000.0 / f, 0.55) : std::pow (1000.0 / std::max (f, 100.0), 0.1);
        const double J = (5000.0 / f) * ((10000.0 / f) * (10000.0 / f));
        const double T = 3.0 * I * J / (J + 3.0 * I);
        const double L = T * sampleRate;
        const double r = std::exp (-6.907755278982137 / L);
        const double a1 = 2.0 * r * std::cos (2.0 * pi * f / sampleRate);
        const double r2 = std::exp (-13.815510557964274 / L);
        const double P = (1.0 + r2) / (((1.0 + r2) * (1.0 + r2) - a1 * a1) * (1.0 - r2));
        const double Uw = f * f / (f * f + 1225.0);
        const double pl = modes.pickupLeft[idx], pr = modes.pickupRight[idx], dg = modes.driverGain[idx];
        sum += 0.5 * P * (Uw * Uw) * (pl * pl + pr * pr) * (dg * dg);
    }

    const auto root = static_cast<float> (std::sqrt (sum));
    model.normalisation = sum > 0.0 && std::isfinite (root) ? root : 1.0f;
}

} // namespace brevaro
