#include "engine/PlateVoice.h"

#include "engine/ModeCoefficients.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace brevaro
{
namespace
{
constexpr float piF = std::numbers::pi_v<float>;
constexpr float twoPiF = 2.0f * std::numbers::pi_v<float>;
constexpr float silenceThreshold = 1.0e-9f;

/** The resonator that forgets its state within one sample (a1 = a2 = 0): a mode that must stay silent. */
constexpr float silencedSpring = 1.0f;
constexpr float silencedDamping = 1.0f;

/** Smoothing coefficients per 64-sample control block: 50 ms for most parameters, 100 ms for the rates. */
constexpr double parameterSmoothing = 1280.0;
constexpr double rateSmoothing = 640.0;

// A NaN fails every comparison below and lands on the lower bound; so does infinity, which a smoother would
// turn into NaN.
float atLeast (float value, float lowest) noexcept
{
    return value >= lowest && value <= std::numeric_limits<float>::max() ? value : lowest;
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float within (float value, float lowest, float highest) noexcept
{
    return value >= lowest ? (value <= highest ? value : highest) : lowest;
}

/** Keeps an orbiting pickup off the plate's edges. */
float onPlate (float position) noexcept
{
    return std::min (std::max (position, 0.02f), 0.98f);
}

std::uint32_t nextRandom (std::uint32_t& state) noexcept
{
    state = state * 1664525u + 1013904223u;
    return state;
}

float randomBipolar (std::uint32_t state) noexcept
{
    return static_cast<float> (state >> 9) * (1.0f / 4194304.0f) - 1.0f;
}

/** Steps a smoother and lets it land on its target once the distance is far below hearing. Without this, a
    smoother gliding to 0 ends on a subnormal value that rounding never shrinks further (unless the FPU
    flushes subnormals), and the motion it switches would never stop. */
void stepAndSettle (Smoother& smoother) noexcept
{
    smoother.step();
    if (std::fabs (smoother.current - smoother.target) < 1.0e-20f)
        smoother.current = smoother.target;
}

void setTargets (std::array<Smoother, 4>& smoothers, const std::array<float, 4>& values, float lowest,
                 float highest) noexcept
{
    for (std::size_t k = 0; k < 4; ++k)
        smoothers[k].target = within (values[k], lowest, highest);
}

void setTargetsAtLeast (std::array<Smoother, 4>& smoothers, const std::array<float, 4>& values,
                        float lowest) noexcept
{
    for (std::size_t k = 0; k < 4; ++k)
        smoothers[k].target = atLeast (values[k], lowest);
}

} // namespace

PlateVoice::PlateVoice()
    : modes (std::make_unique<Modes>())
{
    setSmoothingCoefficients();
}

void PlateVoice::setSmoothingCoefficients() noexcept
{
    const auto parameterCoefficient = static_cast<float> (std::exp (-parameterSmoothing / sampleRate));
    const auto rateCoefficient = static_cast<float> (std::exp (-rateSmoothing / sampleRate));
    decay.coefficient = airFactor.coefficient = parameterCoefficient;
    for (auto* bank : { &bandDecay, &bandLevel, &water, &orbit, &whoop, &drift, &pitchScale, &decayScale })
        for (auto& s : *bank)
            s.coefficient = parameterCoefficient;
    sloshRate.coefficient = orbitRate.coefficient = rateCoefficient;
}

PlateVoice::~PlateVoice() = default;

ModeBankView PlateVoice::modeBankView() const noexcept
{
    auto& md = *modes;
    return { md.spring.data(), md.damping.data(),    md.b0.data(),          md.y1.data(),
             md.d1.data(),     md.pickupLeft.data(), md.pickupRight.data(), modeCount };
}

void PlateVoice::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    setSmoothingCoefficients();

    // The motion constants are per control block; scaling their exponents keeps their times in seconds.
    const double q = 48000.0 / sampleRate;
    const double driftPole = std::pow (0.99989, q);
    driftCoefficient = static_cast<float> (driftPole);
    whoopAttack = static_cast<float> (std::pow (0.992, q));
    whoopRelease = static_cast<float> (std::pow (0.9967, q));
    sloshDecay = static_cast<float> (std::pow (0.983, q));
    // 4545.70455920309 = 1 / (1 - 0.99989^2): the walks spread equally at every rate.
    driftAmplitude
        = static_cast<float> (0.013 * std::sqrt ((1.0 - driftPole * driftPole) * 4545.70455920309));

    orbitPhase = 0.0f;
    orbitCos = 1.0f;
    orbitSin = 0.0f;
    anyWhoop = false;
    outputPowerSum = 0.0;
    outputSampleCount = 0;
    whoopLevel = 0.0f;
    whoopEnvelope = 0.0f;
    driftWalkA = driftWalkB = 0.0f;
    randomState = 0xC0FFEE;
    sloshExcitation = 0.0f;
    sloshPositionA = sloshVelocityA = sloshPositionB = sloshVelocityB = 0.0f;
    waterSloshX = 0.5f;
    waterSloshY = 0.75f;
    primed = false;
    modes->y1.fill (0.0f);
    modes->d1.fill (0.0f);
    forgetSweptInputs (maxModes); // they were computed for the old rate
    updateCursor = 0;
    silent = false;
    inputPeak = 0.0f;
}

void PlateVoice::loadModes (const PlateModel& model) noexcept
{
    auto& md = *modes;
    const auto& src = model.modes;
    modeCount = std::clamp (static_cast<int> (model.modeCount), 0, maxModes);
    const auto count = static_cast<std::size_t> (modeCount);

    std::copy_n (src.frequency.begin(), count, md.frequency.begin());
    std::copy_n (src.driverGain.begin(), count, md.driverGain.begin());
    std::copy_n (src.waterCoupling.begin(), count, md.waterCoupling.begin());
    std::copy_n (src.partnerCoupling.begin(), count, md.partnerCoupling.begin());
    std::copy_n (src.m.begin(), count, md.m.begin());
    std::copy_n (src.n.begin(), count, md.n.begin());
    for (auto* pickups : { &md.modelPickupLeft, &md.pickupLeft, &md.pickupLeftTarget })
        std::copy_n (src.pickupLeft.begin(), count, pickups->begin());
    for (auto* pickups : { &md.modelPickupRight, &md.pickupRight, &md.pickupRightTarget })
        std::copy_n (src.pickupRight.begin(), count, pickups->begin());
    for (std::size_t i = 0; i < count; ++i)
        md.band[i] = src.band[i] < 4 ? src.band[i] : std::uint8_t { 0 };
    std::fill_n (md.y1.begin(), count, 0.0f);
    std::fill_n (md.d1.begin(), count, 0.0f);
    forgetSweptInputs (modeCount);

    bandLayout = model.bandLayout;
    crossovers = model.crossovers;
    plateCount = std::clamp (static_cast<int> (model.plateCount), 1, 4);
    updateCursor = 0;
    silent = false;
}

void PlateVoice::recomputeAllModes() noexcept
{
    energyAccumulator = 0.0;
    const auto constants = sweepConstants();
    for (int first = 0; first < modeCount; first += sweepLength)
        sweep (first, std::min (sweepLength, modeCount - first), constants);
    modelEnergy = energyAccumulator;
    energyAccumulator = 0.0;
}

void PlateVoice::loadModel (const PlateModel& model) noexcept
{
    loadModes (model);
    if (primed)
        recomputeAllModes();
}

void PlateVoice::loadModelForCrossfade (const PlateModel& model) noexcept
{
    loadModes (model);
    auto& md = *modes;
    const auto count = static_cast<std::size_t> (modeCount);
    std::fill_n (md.spring.begin(), count, silencedSpring);
    std::fill_n (md.damping.begin(), count, silencedDamping);
    std::fill_n (md.b0.begin(), count, 0.0f);
    energyAccumulator = 0.0;
    const auto normalisation = static_cast<double> (model.normalisation);
    modelEnergy = normalisation * normalisation;
}

void PlateVoice::setParameters (const VoiceParameters& p) noexcept
{
    const VoiceParameters defaults;
    decay.target = finiteOr (p.decay, defaults.decay);
    airFactor.target = finiteOr (p.airFactor, defaults.airFactor);
    setTargetsAtLeast (pitchScale, p.pitchScale, 0.01f);
    setTargetsAtLeast (decayScale, p.decayScale, 0.01f);
    setTargetsAtLeast (bandDecay, p.bandDecay, 0.01f);
    setTargetsAtLeast (bandLevel, p.bandLevel, 0.0f);
    setTargets (water, p.water, 0.0f, 1.0f);
    sloshRate.target = within (p.sloshRate, 0.05f, 4.0f);
    setTargets (orbit, p.orbit, 0.0f, 1.0f);
    orbitRate.target = within (p.orbitRate, 0.0f, 6.0f);
    setTargets (whoop, p.whoop, 0.0f, 1.0f);
    setTargets (drift, p.drift, 0.0f, 1.0f);

    if (primed)
        return;

    decay.snap();
    airFactor.snap();
    for (auto* bank : { &bandDecay, &bandLevel, &water, &orbit, &whoop, &drift, &pitchScale, &decayScale })
        for (auto& s : *bank)
            s.snap();
    sloshRate.snap();
    orbitRate.snap();

    anyWhoop = false;
    for (std::size_t k = 0; k < 4; ++k)
    {
        logBandDecay[k] = std::log (bandDecay[k].current);
        anyWhoop = anyWhoop || whoop[k].current > 0.0f;
    }
    primed = true;
    recomputeAllModes();
    updateCursor = 0;
}

void PlateVoice::forgetSweptInputs (int count) noexcept
{
    auto& md = *modes;
    std::fill_n (md.weighedFrequency.begin(), count, std::numeric_limits<float>::quiet_NaN());
    std::fill_n (md.sweptLogDecay.begin(), count, std::numeric_limits<double>::quiet_NaN());
    std::fill_n (md.sweptFrequency.begin(), count, std::numeric_limits<double>::quiet_NaN());
}

PlateVoice::SweepConstants PlateVoice::sweepConstants() const noexcept
{
    SweepConstants constants;
    for (std::size_t k = 0; k < 4; ++k)
        constants.bandDecayFactor[k] = std::exp (static_cast<double> (logBandDecay[k]));

    // bandWeights fades each crossover over two thirds of an octave centred on it. Away from those fades (a
    // margin wider than the rounding of its logarithm, and where it does not raise the frequency to 1 Hz)
    // each fade is exactly 0 or 1, and the weights follow without a logarithm or a cosine.
    const int fades = std::clamp (plateCount, 1, 4) - 1;
    for (std::size_t i = 0; i < static_cast<std::size_t> (fades); ++i)
    {
        const float below = crossovers[i] * (0.7937005f * 0.9999f);
        const float above = crossovers[i] * (1.2599211f * 1.0001f);
        const bool usable = std::isfinite (above) && below >= 1.0f;
        constants.fadeBelow[i] = usable ? below : std::numeric_limits<float>::quiet_NaN();
        constants.fadeAbove[i] = usable ? above : std::numeric_limits<float>::quiet_NaN();
    }
    constants.fades = fades;

    // Where each orbiting band's pickups are this block (x then y, left then right), kept off the edges.
    for (std::size_t b = 0; b < 4; ++b)
    {
        const float amount = orbit[b].current;
        constants.orbiting[b] = amount > 0.0f;
        if (!constants.orbiting[b])
            continue;
        const auto& layout = bandLayout[b];
        const float dx = amount * orbitCos * 0.18f / std::max (layout[PlateModel::layoutShape], 0.1f);
        const float dy = amount * orbitSin * 0.18f;
        constants.pickupPositions[b] = { onPlate (layout[PlateModel::layoutPickLX] + dx),
                                         onPlate (layout[PlateModel::layoutPickLY] + dy),
                                         onPlate (layout[PlateModel::layoutPickRX] - dx),
                                         onPlate (layout[PlateModel::layoutPickRY] - dy) };
    }
    return constants;
}

void PlateVoice::weightsAt (float frequency, const SweepConstants& constants,
                            std::array<float, 4>& weights) const noexcept
{
    std::array<float, 3> s { 0.0f, 0.0f, 0.0f };
    for (std::size_t i = 0; i < static_cast<std::size_t> (constants.fades); ++i)
    {
        if (frequency > constants.fadeAbove[i])
            s[i] = 1.0f;
        else if (!(frequency < constants.fadeBelow[i])) // inside a fade, or a NaN
        {
            bandWeights (frequency, crossovers, plateCount, weights);
            return;
        }
    }
    switch (constants.fades)
    {
        case 0:
            weights = { 1.0f, 0.0f, 0.0f, 0.0f };
            break;
        case 1:
            weights = { 1.0f - s[0], s[0], 0.0f, 0.0f };
            break;
        case 2:
            weights = { 1.0f - s[0], s[0] - s[1], s[1], 0.0f };
            break;
        default:
            weights = { 1.0f - s[0], s[0] - s[1], s[1] - s[2], s[2] };
            break;
    }
}

void PlateVoice::updateMode (int i) noexcept
{
    sweep (i, 1, sweepConstants());
}

void PlateVoice::sweep (int first, int count, const SweepConstants& constants) noexcept
{
    // Three passes: what is cheap per mode, then the exponentials and sines of every mode that needs them,
    // side by side, then the input gains and the energy sum in mode order.
    int pending = 0;
    for (int s = 0; s < count; ++s)
        sweepScratch.sounding[static_cast<std::size_t> (s)] = beginMode (first + s, constants, pending);

    if (pending > 0)
    {
        auto& sc = sweepScratch;
        const ModeCoefficientInputs in { sc.frequency.data(), sc.decayBase.data(),
                                         static_cast<double> (airFactor.current), sampleRate, pending };
        const ModeCoefficientOutputs out { sc.spring.data(), sc.damping.data(), sc.powerGain.data(),
                                           sc.rolloff.data() };
        computeModeCoefficients (kernel, in, out);
        auto& md = *modes;
        for (std::size_t j = 0; j < static_cast<std::size_t> (pending); ++j)
        {
            const auto idx = static_cast<std::size_t> (sc.index[j]);
            md.spring[idx] = sc.spring[j];
            md.damping[idx] = sc.damping[j];
            md.sweptPowerGain[idx] = sc.powerGain[j];
            md.sweptRolloff[idx] = sc.rolloff[j];
            md.sweptFrequency[idx] = sc.frequency[j];
            md.sweptDecayBase[idx] = sc.decayBase[j];
            md.sweptAirFactor[idx] = airFactor.current;
        }
    }

    for (int s = 0; s < count; ++s)
        if (sweepScratch.sounding[static_cast<std::size_t> (s)])
            finishMode (first + s);
}

bool PlateVoice::beginMode (int i, const SweepConstants& constants, int& pending) noexcept
{
    auto& md = *modes;
    const auto idx = static_cast<std::size_t> (i);

    if (!std::isfinite (md.y1[idx]) || !std::isfinite (md.d1[idx]))
        md.y1[idx] = md.d1[idx] = 0.0f;

    const std::uint32_t b = md.band[idx];
    const auto bi = static_cast<std::size_t> (b);
    const std::uint32_t m = md.m[idx];
    const std::uint32_t n = md.n[idx];

    // Pickups: both circle the same way, half a turn apart. (Their sines stay those of the standard library:
    // the pickup gains are products of two, where the last bits of a vectorised sine would add up.)
    if (constants.orbiting[bi])
    {
        const auto& at = constants.pickupPositions[bi];
        const auto mf = static_cast<float> (m);
        const auto nf = static_cast<float> (n);
        md.pickupLeftTarget[idx] = std::sin (piF * mf * at[0]) * std::sin (piF * nf * at[1]);
        md.pickupRightTarget[idx] = std::sin (piF * mf * at[2]) * std::sin (piF * nf * at[3]);
    }
    else
    {
        md.pickupLeft[idx] = md.pickupLeftTarget[idx] = md.modelPickupLeft[idx];
        md.pickupRight[idx] = md.pickupRightTarget[idx] = md.modelPickupRight[idx];
    }

    double f = static_cast<double> (md.frequency[idx]) * static_cast<double> (pitchScale[bi].current);

    // The weights depend on nothing but this frequency and the model's crossovers.
    auto& w = md.weights[idx];
    if (const auto weighedAt = static_cast<float> (f); weighedAt != md.weighedFrequency[idx])
    {
        weightsAt (weighedAt, constants, w);
        md.weighedFrequency[idx] = weighedAt;
    }

    // Water lowers the modes under the pool by up to 9 %; the slosh moves the weight between the pool and
    // its partner point.
    const float pool = md.waterCoupling[idx];
    const float partner = md.partnerCoupling[idx];
    if (pool > 0.0f || partner > 0.0f)
    {
        float u = 0.0f;
        for (std::size_t k = 0; k < 4; ++k)
            u += w[k] * water[k].current;
        if (u > 0.0f)
            f *= 1.0f - ((1.0f - waterSloshX) * pool + waterSloshX * partner) * waterSloshY * (u * 0.09f);
    }

    // Each mode has its own fixed pair of weights on the two walks, so drift moves the modes apart.
    if (const float amount = drift[bi].current; amount > 0.0f)
    {
        std::uint32_t h = (n * 0x85EBCA77u) ^ (m * 0x9E3779B1u) ^ (b * 0xC2B2AE3Du);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        const double weightB = static_cast<double> (h >> 16) / 65535.0 - 0.5;
        const double weightA = static_cast<double> (h & 0xFFFFu) / 65535.0 - 0.5;
        f *= 1.0 + (weightB * driftWalkB + weightA * driftWalkA) * amount * 0.012;
    }

    const double g = static_cast<double> (whoop[bi].current) * whoopEnvelope;
    if (g > 0.0 || whoopInput != 0.0f)
        f *= 1.0 + g * 0.08 + whoopInput * 0.05;

    if (f >= 0.47 * sampleRate)
    {
        md.spring[idx] = silencedSpring;
        md.damping[idx] = silencedDamping;
        md.b0[idx] = 0.0f;
        md.y1[idx] = md.d1[idx] = 0.0f;
        md.sweptFrequency[idx] = std::numeric_limits<double>::quiet_NaN();
        return false;
    }

    // Decay time: the crossover-weighted geometric mean of the band decays; air shortens the modes above
    // 1 kHz, the modes below ring up to 10^0.1 longer, and J caps the very high modes. Most modes lie in one
    // band only, whose mean is that band's own factor (the sum below would add exact zeros to its logarithm).
    double decayBase = 0.0;
    const auto unitBand = std::find (w.begin(), w.end(), 1.0f);
    if (unitBand != w.end() && std::count (w.begin(), w.end(), 0.0f) == 3)
    {
        decayBase = constants.bandDecayFactor[static_cast<std::size_t> (unitBand - w.begin())];
    }
    else
    {
        double logDecay = 0.0;
        for (std::size_t k = 0; k < 4; ++k)
            logDecay += static_cast<double> (w[k]) * logBandDecay[k];
        if (logDecay != md.sweptLogDecay[idx])
        {
            md.sweptDecayMean[idx] = std::exp (logDecay);
            md.sweptLogDecay[idx] = logDecay;
        }
        decayBase = md.sweptDecayMean[idx];
    }
    const double t0 = decayBase * decayScale[bi].current * decay.current;

    // The coefficients depend on nothing but f, t0, the air factor and the rate: while those stay as the
    // last sweep left them (a plate at rest), the exponentials and the sine are not evaluated again.
    if (f != md.sweptFrequency[idx] || t0 != md.sweptDecayBase[idx]
        || airFactor.current != md.sweptAirFactor[idx])
    {
        const auto j = static_cast<std::size_t> (pending++);
        sweepScratch.index[j] = i;
        sweepScratch.frequency[j] = f;
        sweepScratch.decayBase[j] = t0;
    }
    return true;
}

void PlateVoice::finishMode (int i) noexcept
{
    auto& md = *modes;
    const auto idx = static_cast<std::size_t> (i);
    const auto& w = md.weights[idx];
    float level = 0.0f;
    for (std::size_t k = 0; k < 4; ++k)
        level += w[k] * bandLevel[k].current;
    const float b0 = level * md.driverGain[idx];
    md.b0[idx] = b0;

    // Expected output power for unit white input: the filter's power gain, a gentle low-frequency roll-off
    // and the current pickup gains.
    const double power = md.sweptPowerGain[idx];
    if (power > 0.0 && std::isfinite (power))
    {
        const double rolloff = md.sweptRolloff[idx];
        const double left = md.pickupLeft[idx];
        const double right = md.pickupRight[idx];
        const double b0d = b0;
        energyAccumulator += 0.5 * b0d * b0d * power * rolloff * rolloff * (left * left + right * right);
    }
}

void PlateVoice::render (const float* input, float* outLeft, float* outRight, int count) noexcept
{
    if (count <= 0)
        return;

    float peak = 0.0f;
    for (int t = 0; t < count; ++t)
        peak = std::max (peak, std::fabs (input[t]));
    inputPeak = std::max (inputPeak, peak);

    if (silent)
    {
        if (peak == 0.0f)
            return;
        silent = false;
    }

    const ModeBankView bank = modeBankView();
    float left[modeBankChunk];
    float right[modeBankChunk];
    for (int offset = 0; offset < count; offset += modeBankChunk)
    {
        const int chunk = std::min (modeBankChunk, count - offset);
        runModeBank (kernel, bank, input + offset, left, right, chunk);
        for (int t = 0; t < chunk; ++t)
        {
            outLeft[offset + t] += left[t];
            outRight[offset + t] += right[t];
        }
        if (anyWhoop)
        {
            for (int t = 0; t < chunk; ++t)
                outputPowerSum
                    += static_cast<double> (right[t]) * right[t] + static_cast<double> (left[t]) * left[t];
            outputSampleCount += chunk;
        }
    }
}

void PlateVoice::updateBlock() noexcept
{
    // 1. Smoothing.
    stepAndSettle (decay);
    stepAndSettle (airFactor);
    bool anyWater = false, anyOrbit = false, anyWhoopNow = false, anyDrift = false;
    for (std::size_t k = 0; k < 4; ++k)
    {
        stepAndSettle (bandDecay[k]);
        logBandDecay[k] = std::log (bandDecay[k].current);
        for (auto* bank : { &bandLevel, &water, &orbit, &whoop, &drift, &pitchScale, &decayScale })
            stepAndSettle ((*bank)[k]);
        anyWater = anyWater || water[k].current > 0.0f;
        anyOrbit = anyOrbit || orbit[k].current > 0.0f;
        anyWhoopNow = anyWhoopNow || whoop[k].current > 0.0f;
        anyDrift = anyDrift || drift[k].current > 0.0f;
    }
    stepAndSettle (sloshRate);
    stepAndSettle (orbitRate);

    const auto blockSeconds = static_cast<float> (64.0 / sampleRate);

    // 2. Drift: two slow random walks, moving only while some band drifts.
    if (anyDrift)
    {
        const float r1 = randomBipolar (nextRandom (randomState));
        const float r2 = randomBipolar (nextRandom (randomState));
        driftWalkA = std::clamp (driftCoefficient * driftWalkA + driftAmplitude * r1, -1.0f, 1.0f);
        driftWalkB = std::clamp (driftCoefficient * driftWalkB + driftAmplitude * r2, -1.0f, 1.0f);
    }

    // 3. Whoop follows how hard the plate is driven: output level relative to the level at unit input.
    if (anyWhoopNow || whoopEnvelope > 0.0f)
    {
        float level = 0.0f;
        if (outputSampleCount > 0 && modelEnergy > 0.0)
            level = static_cast<float> (std::min (
                std::sqrt ((0.5 / outputSampleCount) * outputPowerSum) / std::sqrt (modelEnergy), 8.0));
        whoopLevel = level + (whoopLevel - level) * (level > whoopLevel ? whoopAttack : whoopRelease);
        // NaN (output power summed from an overflowing bank) restarts the detector from rest.
        if (!(whoopLevel >= 1.0e-6f))
            whoopLevel = 0.0f;
        whoopEnvelope = whoopLevel / (whoopLevel + 0.3f);
    }

    // 4.
    anyWhoop = anyWhoopNow;
    outputPowerSum = 0.0;
    outputSampleCount = 0;

    // 5. Orbit: the heard pickup gains glide toward the orbiting positions updateMode computes.
    if (anyOrbit)
    {
        orbitPhase += twoPiF * orbitRate.current * blockSeconds;
        if (orbitPhase >= twoPiF)
            orbitPhase -= twoPiF;
        orbitCos = std::cos (orbitPhase);
        orbitSin = std::sin (orbitPhase);

        auto& md = *modes;
        float* left = md.pickupLeft.data();
        float* right = md.pickupRight.data();
        const float* leftTarget = md.pickupLeftTarget.data();
        const float* rightTarget = md.pickupRightTarget.data();
        for (int i = 0; i < modeCount; ++i)
        {
            left[i] += (leftTarget[i] - left[i]) * 0.05f;
            right[i] += (rightTarget[i] - right[i]) * 0.05f;
        }
    }

    // 6. Water slosh: two coupled damped oscillators pushed by the held input peak.
    if (anyWater)
    {
        const float e = inputPeak > sloshExcitation ? inputPeak : sloshExcitation * sloshDecay;
        sloshExcitation = e;
        const float d = std::min (e, 1.0f);
        const float l = sloshRate.current;
        const float u = 1.0f + sloshInput;
        const float stiffness = (l * l) * (u * u);
        const float speed = l * u;

        sloshVelocityA += blockSeconds
            * (157.91368f * stiffness * d - 39.47842f * stiffness * sloshPositionA
               - 0.62831855f * speed * sloshVelocityA);
        sloshPositionA = std::clamp (sloshPositionA + blockSeconds * sloshVelocityA, -1.5f, 1.5f);

        sloshVelocityB += blockSeconds
            * (16.213787f * stiffness * d - 5.404596f * stiffness * sloshPositionB
               - 0.37196457f * speed * sloshVelocityB);
        sloshPositionB = std::clamp (sloshPositionB + blockSeconds * sloshVelocityB, -1.0f, 1.0f);

        if (!std::isfinite (sloshPositionA) || !std::isfinite (sloshVelocityA)
            || !std::isfinite (sloshPositionB) || !std::isfinite (sloshVelocityB))
        {
            sloshPositionA = sloshVelocityA = sloshPositionB = sloshVelocityB = 0.0f;
            sloshExcitation = 0.0f;
            waterSloshX = 0.5f;
            waterSloshY = 0.75f;
        }
        else
        {
            waterSloshX = 0.5f + 0.5f * std::clamp (sloshPositionA, -1.0f, 1.0f);
            waterSloshY = 0.75f + 0.25f * sloshPositionB;
        }
    }

    // 7. The sweep: a full pass over 8192 modes takes 32 control blocks.
    const auto constants = sweepConstants();
    for (int remaining = std::min (modeCount, sweepLength); remaining > 0;)
    {
        if (updateCursor >= modeCount)
            updateCursor = 0;
        const int count = std::min (remaining, modeCount - updateCursor);
        sweep (updateCursor, count, constants);
        remaining -= count;
        updateCursor += count;
        if (updateCursor >= modeCount)
        {
            updateCursor = 0;
            modelEnergy = energyAccumulator;
            energyAccumulator = 0.0;
        }
    }

    // 8. Silence: once the bank has rung out with no input, render skips it until input returns.
    if (!silent && inputPeak == 0.0f && modeCount > 0)
    {
        auto& md = *modes;
        if (modeStatesBelow (modeBankView(), silenceThreshold))
        {
            std::fill_n (md.y1.begin(), modeCount, 0.0f);
            std::fill_n (md.d1.begin(), modeCount, 0.0f);
            silent = true;
        }
    }

    // 9.
    inputPeak = 0.0f;
}

} // namespace brevaro
