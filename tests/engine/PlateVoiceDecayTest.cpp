// The sound of a single mode: its impulse response rings at the mode's frequency and falls by 60 dB in the
// decay time the plate's decay law gives it.

#include "PlateVoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace brevaro
{
namespace
{

struct DecayCase
{
    double sampleRate;
    float frequency;
    float decay;
    float airFactor;
    float decayScale;
    float bandDecay;
};

/** The decay law, written out: the metal and band scale the decay, air shortens modes above 1 kHz, modes
    below ring up to 10^0.1 longer, and very high modes are capped. */
double expectedDecayTime (const DecayCase& c)
{
    const double f = c.frequency;
    const double t0 = double (c.bandDecay) * c.decayScale * c.decay;
    const double air = f >= 1000.0 ? std::pow (1000.0 / f, double (c.airFactor))
                                   : std::pow (1000.0 / std::max (f, 100.0), 0.1);
    const double cap = (5000.0 / f) * std::pow (10000.0 / f, 2.0);
    return cap * air * t0 / (cap + air * t0);
}

/** Time for the impulse response's energy to fall by 60 dB, from a straight-line fit to the
   backward-integrated energy decay curve between -5 and -35 dB. */
double measuredDecayTime (const std::vector<float>& response, double sampleRate)
{
    std::vector<double> remaining (response.size() + 1, 0.0);
    for (std::size_t t = response.size(); t-- > 0;)
        remaining[t] = remaining[t + 1] + double (response[t]) * response[t];

    double n = 0.0, sumT = 0.0, sumL = 0.0, sumTT = 0.0, sumTL = 0.0;
    for (std::size_t t = 0; t < response.size(); ++t)
    {
        const double level = 10.0 * std::log10 (remaining[t] / remaining[0]);
        if (level > -5.0 || level < -35.0)
            continue;
        const double seconds = double (t) / sampleRate;
        n += 1.0;
        sumT += seconds;
        sumL += level;
        sumTT += seconds * seconds;
        sumTL += seconds * level;
    }
    const double slope = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT); // dB per second
    return -60.0 / slope;
}

/** Ring frequency from the zero crossings, interpolated between samples. */
double measuredFrequency (const std::vector<float>& response, double sampleRate, std::size_t length)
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

TEST (PlateVoiceDecay, AModeFallsBySixtyDecibelsInItsDecayTime)
{
    const DecayCase cases[] {
        { 48000.0, 110.0f, 1.5f, 0.55f, 1.0f, 1.0f },   { 48000.0, 1000.0f, 3.0f, 0.55f, 1.0f, 1.0f },
        { 48000.0, 4000.0f, 3.0f, 0.1f, 1.8f, 1.0f },   { 48000.0, 12000.0f, 6.0f, 1.0f, 1.0f, 2.0f },
        { 96000.0, 1000.0f, 2.0f, 0.55f, 0.45f, 1.0f }, { 44100.0, 300.0f, 0.5f, 0.55f, 1.0f, 0.5f },
        { 192000.0, 60.0f, 0.8f, 0.55f, 0.22f, 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message()
                      << c.frequency << " Hz at " << c.sampleRate << ", decay " << c.decay << ", air factor "
                      << c.airFactor << ", metal " << c.decayScale << ", band " << c.bandDecay);
        const auto model = test::makeModel ({ { c.frequency, 1.0f, 0.5f, -0.5f } });
        VoiceParameters p;
        p.decay = c.decay;
        p.airFactor = c.airFactor;
        p.decayScale = { c.decayScale, 1.0f, 1.0f, 1.0f };
        p.bandDecay = { c.bandDecay, 1.0f, 1.0f, 1.0f };
        auto voice = test::makeVoice (*model, p, c.sampleRate);

        const double expected = expectedDecayTime (c);
        const auto length = static_cast<std::size_t> (expected * 1.5 * c.sampleRate) / 64 * 64 + 64;
        std::vector<float> left (length, 0.0f), right (length, 0.0f), input (length, 0.0f);
        input[0] = 1.0f;
        for (std::size_t offset = 0; offset < length; offset += 64)
        {
            voice->updateBlock();
            voice->render (input.data() + offset, left.data() + offset, right.data() + offset, 64);
        }

        const double measured = measuredDecayTime (left, c.sampleRate);
        EXPECT_NEAR (measured / expected, 1.0, 0.01)
            << "measured " << measured << " s, expected " << expected << " s";
        // The single-precision a1 places a pole angle theta only to within about 3e-8 / theta: a few
        // tenths of a percent for a low mode at a high sample rate (0.55 % at 60 Hz and 192 kHz).
        const double theta = 2.0 * std::numbers::pi * c.frequency / c.sampleRate;
        const double frequency = measuredFrequency (left, c.sampleRate, length / 3);
        EXPECT_NEAR (frequency / c.frequency, 1.0, 0.001 + 6.0e-8 / (theta * theta))
            << "rings at " << frequency << " Hz";
        EXPECT_EQ (right[100], -left[100]); // each pickup hears the mode with its own gain

        if (HasFailure())
        {
            std::ofstream out (std::string (BREVARO_TEST_ARTIFACTS) + "/voice-decay-"
                               + std::to_string (int (c.frequency)) + ".txt");
            for (std::size_t t = 0; t < length; t += 16)
                out << t / c.sampleRate << ' ' << left[t] << '\n';
        }
    }
}

} // namespace
} // namespace brevaro
