#pragma once

#include "engine/PlateVoice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace brevaro::test
{

/** One mode of a hand-made model. */
struct TestMode
{
    float frequency = 1000.0f;
    float driverGain = 1.0f;
    float pickupLeft = 1.0f;
    float pickupRight = 1.0f;
    std::uint16_t m = 1;
    std::uint16_t n = 1;
    std::uint8_t band = 0;
    float waterCoupling = 0.0f;
    float partnerCoupling = 0.0f;
};

/** A one-plate model holding exactly the given modes (on the heap: a model is about 230 KB). */
inline std::unique_ptr<PlateModel> makeModel (const std::vector<TestMode>& modes, int plateCount = 1)
{
    auto model = std::make_unique<PlateModel>();
    model->modeCount = static_cast<std::int32_t> (modes.size());
    model->plateCount = plateCount;
    model->normalisation = 1.0f;
    for (std::size_t i = 0; i < modes.size(); ++i)
    {
        auto& md = model->modes;
        md.frequency[i] = modes[i].frequency;
        md.driverGain[i] = modes[i].driverGain;
        md.pickupLeft[i] = modes[i].pickupLeft;
        md.pickupRight[i] = modes[i].pickupRight;
        md.m[i] = modes[i].m;
        md.n[i] = modes[i].n;
        md.band[i] = modes[i].band;
        md.waterCoupling[i] = modes[i].waterCoupling;
        md.partnerCoupling[i] = modes[i].partnerCoupling;
    }
    return model;
}

/** A real plate's table: one plate fills all 8192 modes, four plates share about 4700. */
inline std::unique_ptr<PlateModel> makePlateModel (int plateCount, double sampleRate = 48000.0)
{
    auto model = std::make_unique<PlateModel>();
    PlateModelSpec spec;
    spec.plateCount = plateCount;
    spec.sampleRate = sampleRate;
    buildPlateModel (*model, spec);
    return model;
}

/** A voice prepared, loaded and primed. */
inline std::unique_ptr<PlateVoice> makeVoice (const PlateModel& model, const VoiceParameters& parameters = {},
                                              double sampleRate = 48000.0)
{
    auto voice = std::make_unique<PlateVoice>();
    voice->prepare (sampleRate);
    voice->loadModel (model);
    voice->setParameters (parameters);
    return voice;
}

/** Renders one 64-sample control block of the given input the way the engine does: motion first. */
inline void runBlock (PlateVoice& voice, const std::array<float, 64>& input, std::array<float, 64>& left,
                      std::array<float, 64>& right)
{
    voice.updateBlock();
    voice.render (input.data(), left.data(), right.data(), 64);
}

/** The largest |y1| or |d1| of the voice's modes. */
inline float largestState (const PlateVoice& voice)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t> (voice.modeCount); ++i)
        largest = std::max ({ largest, std::fabs (voice.modes->y1[i]), std::fabs (voice.modes->d1[i]) });
    return largest;
}

/** Mode i's resonator as the textbook two-pole filter y = a1 y1 + a2 y2 + b0 x, in long double, with the
    pole's radius and angle. */
struct TwoPole
{
    long double a1 = 0, a2 = 0, radius = 0, angle = 0;
};

inline TwoPole twoPoleOf (const PlateVoice& voice, std::size_t i)
{
    const long double spring = voice.modes->spring[i], damping = voice.modes->damping[i];
    TwoPole p;
    p.a1 = 2.0L - damping - spring;
    p.a2 = damping - 1.0L;
    p.radius = std::sqrt (1.0L - damping);
    // |1 - pole|^2 = (1 - r)^2 + 4 r sin^2(angle / 2), solved for the angle without cancellation.
    const long double oneMinusR = damping / (1.0L + p.radius);
    p.angle = 2.0L * std::asin (std::sqrt ((spring - oneMinusR * oneMinusR) / (4.0L * p.radius)));
    return p;
}

/** Mode i's ring frequency in Hz, read back from its coefficients. */
inline double ringFrequency (const PlateVoice& voice, std::size_t i)
{
    return static_cast<double> (twoPoleOf (voice, i).angle) * voice.sampleRate / (2.0 * std::numbers::pi);
}

/** The amplitude mode i swings with, from its two states (exact for an undamped resonator). */
inline double modeAmplitude (const PlateVoice& voice, std::size_t i)
{
    const auto p = twoPoleOf (voice, i);
    const long double y1 = voice.modes->y1[i];
    const long double y2 = y1 - voice.modes->d1[i];
    const long double squared = (y1 * y1 - p.a1 * y1 * y2 - p.a2 * y2 * y2) / -p.a2;
    return static_cast<double> (std::sqrt (std::fabs (squared)) / std::sin (p.angle));
}

/** The decay law, written out: the metal and band scale the decay, air shortens modes above 1 kHz, modes
    below ring up to 10^0.1 longer, and very high modes are capped. Seconds to fall by 60 dB. */
inline double decayLaw (double frequency, double decay, double airFactor, double decayScale, double bandDecay)
{
    const double f = frequency;
    const double t0 = bandDecay * decayScale * decay;
    const double air
        = f >= 1000.0 ? std::pow (1000.0 / f, airFactor) : std::pow (1000.0 / std::max (f, 100.0), 0.1);
    const double cap = (5000.0 / f) * std::pow (10000.0 / f, 2.0);
    return cap * air * t0 / (cap + air * t0);
}

/** Time for an impulse response's energy to fall by 60 dB, from a straight-line fit to the
    backward-integrated energy decay curve between -5 and -35 dB. energy[j] is the response's energy in the
    j-th interval of secondsPerEntry. */
inline double decayTimeOfEnergy (const std::vector<double>& energy, double secondsPerEntry)
{
    std::vector<double> remaining (energy.size() + 1, 0.0);
    for (std::size_t t = energy.size(); t-- > 0;)
        remaining[t] = remaining[t + 1] + energy[t];

    double n = 0.0, sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    for (std::size_t t = 0; t < energy.size(); ++t)
    {
        const double level = 10.0 * std::log10 (remaining[t] / remaining[0]);
        if (level > -5.0 || level < -35.0)
            continue;
        const double seconds = double (t) * secondsPerEntry;
        n += 1.0;
        sumT += seconds;
        sumL += level;
        sumTT += seconds * seconds;
        sumTL += seconds * level;
    }
    const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT); // dB per second
    return -60.0 / slope;
}

/** The same from the response itself, sample by sample. */
inline double measuredDecayTime (const std::vector<float>& response, double sampleRate)
{
    std::vector<double> energy (response.size());
    for (std::size_t t = 0; t < response.size(); ++t)
        energy[t] = double (response[t]) * response[t];
    return decayTimeOfEnergy (energy, 1.0 / sampleRate);
}

/** Ring frequency from the zero crossings of the first length samples, interpolated between samples. */
inline double measuredFrequency (const std::vector<float>& response, double sampleRate, std::size_t length)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t t = 1; t < std::min (length, response.size()); ++t)
    {
        const double a = response[t - 1], b = response[t];
        if ((a < 0.0) == (b < 0.0) || a == b)
            continue;
        const double at = double (t - 1) + a / (a - b);
        if (first < 0.0)
            first = at;
        last = at;
        ++crossings;
    }
    return (crossings - 1) * 0.5 / ((last - first) / sampleRate);
}

} // namespace brevaro::test
