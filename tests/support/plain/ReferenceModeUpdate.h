/*
 * Rebuilds one mode's coefficients, input gain, pickup targets and energy from a voice that it
 * only reads. The mode's frequency comes first: it is scaled by pitch, then bent by water, drift
 * and whoop in turn. The result decides whether the mode is muted, then sets its decay time and,
 * through that, the resonator. The energy comes last because it needs the finished coefficients
 * and gains.
 */
#pragma once

#include "engine/PlateVoice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace brevaro::test
{

/** What one mode's update gives, written out the straightforward way: every formula evaluated for the mode
    on its own from the voice's current parameters and motion, nothing shared between modes or kept from an
    earlier sweep. The voice's sweep is checked against it and benchmarked beside it. */
struct ReferenceMode
{
    bool muted = false;             ///< at or above 0.47 x the sample rate
    float spring = 1.0f;            ///< resonator coefficients (silenced when muted)
    float damping = 1.0f;           ///< ...
    float b0 = 0.0f;                ///< input gain
    bool orbiting = false;          ///< the band orbits: the targets move, the heard gains glide
    float pickupLeftTarget = 0.0f;  ///< pickup targets
    float pickupRightTarget = 0.0f; ///< ...
    double energy = 0.0;            ///< what the mode adds to the energy sum
};

inline ReferenceMode referenceModeUpdate (const PlateVoice& voice, int i)
{
    constexpr float piF = std::numbers::pi_v<float>;
    const auto& md = *voice.modes;
    const auto idx = static_cast<std::size_t> (i);
    // Keeps a moved pickup off the edges, where the sine shapes fall to zero: 1.3 becomes 0.98.
    const auto onPlate = [] (float position) { return std::min (std::max (position, 0.02f), 0.98f); };

    ReferenceMode out;
    const std::uint32_t b = md.band[idx];
    const auto bi = static_cast<std::size_t> (b);
    const std::uint32_t m = md.m[idx];
    const std::uint32_t n = md.n[idx];

    float heardLeft = md.modelPickupLeft[idx], heardRight = md.modelPickupRight[idx];
    out.pickupLeftTarget = heardLeft;
    out.pickupRightTarget = heardRight;
    if (const float amount = voice.orbit[bi].current; amount > 0.0f)
    {
        const auto& layout = voice.bandLayout[bi];
        // The left pickup adds this offset and the right subtracts it, so they move in opposite
        // directions.
        const float dx = amount * voice.orbitCos * 0.18f / std::max (layout[PlateModel::layoutShape], 0.1f);
        const float dy = amount * voice.orbitSin * 0.18f;
        const auto mf = static_cast<float> (m);
        const auto nf = static_cast<float> (n);
        out.orbiting = true;
        out.pickupLeftTarget = std::sin (piF * mf * onPlate (layout[PlateModel::layoutPickLX] + dx))
            * std::sin (piF * nf * onPlate (layout[PlateModel::layoutPickLY] + dy));
        out.pickupRightTarget = std::sin (piF * mf * onPlate (layout[PlateModel::layoutPickRX] - dx))
            * std::sin (piF * nf * onPlate (layout[PlateModel::layoutPickRY] - dy));
        // The energy follows the gains heard now, not the targets they are still gliding towards.
        heardLeft = md.pickupLeft[idx];
        heardRight = md.pickupRight[idx];
    }

    double f = static_cast<double> (md.frequency[idx]) * static_cast<double> (voice.pitchScale[bi].current);
    std::array<float, 4> w {};
    // Taken after pitch scaling but before the bends below, so water, drift and whoop leave the
    // band mix for decay and level unchanged.
    bandWeights (static_cast<float> (f), voice.crossovers, voice.plateCount, w);

    const float pool = md.waterCoupling[idx];
    const float partner = md.partnerCoupling[idx];
    if (pool > 0.0f || partner > 0.0f)
    {
        float u = 0.0f;
        for (std::size_t k = 0; k < 4; ++k)
            u += w[k] * voice.water[k].current;
        // With u, waterSloshY and the mixed coupling all 1, 1000 Hz drops to 910 Hz.
        if (u > 0.0f)
            f *= 1.0f
                - ((1.0f - voice.waterSloshX) * pool + voice.waterSloshX * partner) * voice.waterSloshY
                    * (u * 0.09f);
    }

    if (const float amount = voice.drift[bi].current; amount > 0.0f)
    {
        // A hash with unsigned wraparound gives each m, n and band the same two weights on every
        // call, so drift needs no stored state. Each weight lies in -0.5 to 0.5; with both walks
        // and the amount at 1, the shift is at most 1.2 %.
        std::uint32_t h = (n * 0x85EBCA77u) ^ (m * 0x9E3779B1u) ^ (b * 0xC2B2AE3Du);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        const double weightB = static_cast<double> (h >> 16) / 65535.0 - 0.5;
        const double weightA = static_cast<double> (h & 0xFFFFu) / 65535.0 - 0.5;
        f *= 1.0 + (weightB * voice.driftWalkB + weightA * voice.driftWalkA) * amount * 0.012;
    }

    const double g = static_cast<double> (voice.whoop[bi].current) * voice.whoopEnvelope;
    if (g > 0.0 || voice.whoopInput != 0.0f)
        f *= 1.0 + g * 0.08 + voice.whoopInput * 0.05;

    if (f >= 0.47 * voice.sampleRate)
    {
        // The defaults do the silencing: in referenceRender, damping 1, spring 1 and b0 0 give d =
        // -y1, so y is 0 after one sample and d after two.
        out.muted = true;
        return out;
    }

    // Averaging logarithms gives a weighted geometric mean: decays of 1 and 4 at weights of 0.5
    // give 2. Every band decay must be above zero.
    double logDecay = 0.0;
    for (std::size_t k = 0; k < 4; ++k)
        logDecay += static_cast<double> (w[k]) * std::log (voice.bandDecay[k].current);
    const double t0 = std::exp (logDecay) * voice.decayScale[bi].current * voice.decay.current;
    // Both branches give 1 at 1000 Hz, so the decay has no jump there.
    const double airDecay = f >= 1000.0 ? std::pow (1000.0 / f, static_cast<double> (voice.airFactor.current))
                                        : std::pow (1000.0 / std::max (f, 100.0), 0.1);
    const double cap = (5000.0 / f) * (10000.0 / f) * (10000.0 / f);
    const double it0 = airDecay * t0;
    // A smooth minimum that stays below both: 4 and 4 give 2.
    const double decayTime = cap * it0 / (cap + it0);

    const double length = decayTime * voice.sampleRate;
    // Makes r to the power length equal 0.001. expm1 keeps the digits that 1 - exp would lose when
    // r is close to 1.
    const double oneMinusR = -std::expm1 (-6.907755278982137 / length);
    const double r = 1.0 - oneMinusR;
    const double halfAngleSine = std::sin (std::numbers::pi * f / voice.sampleRate);
    // Equals 1 - 2r cos(2 pi f / sampleRate) + r * r, in a form that avoids cancellation at low
    // frequencies.
    out.spring = static_cast<float> (oneMinusR * oneMinusR + 4.0 * r * halfAngleSine * halfAngleSine);
    out.damping = static_cast<float> (oneMinusR * (1.0 + r));
    float level = 0.0f;
    for (std::size_t k = 0; k < 4; ++k)
        level += w[k] * voice.bandLevel[k].current;
    out.b0 = level * md.driverGain[idx];

    const double k = out.damping;
    const double c = out.spring;
    // Sum of the squared impulse response of the resonator at unit input gain, using the
    // coefficients as rounded to float.
    const double power = (2.0 - k) / (k * c * (4.0 - 2.0 * k - c));
    if (power > 0.0 && std::isfinite (power))
    {
        const double f2 = f * f;
        const double rolloff = f2 / (f2 + 1225.0);
        const double left = heardLeft;
        const double right = heardRight;
        const double b0d = out.b0;
        out.energy = 0.5 * b0d * b0d * power * rolloff * rolloff * (left * left + right * right);
    }
    return out;
}

} // namespace brevaro::test
