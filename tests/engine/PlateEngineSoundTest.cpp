/*
 * Checks how the plate sounds by running signals through a prepared engine and measuring what
 * comes out. Two tests take the wet response to a unit impulse, pass it through double-precision
 * biquads to isolate a frequency range, and then measure either its decay time or its energy. A
 * third plays a burst followed by a long silence and inspects the raw output samples. Filter
 * design, signal lengths and time conversion share one sample rate, so changing it moves them
 * together, while sample counts written as plain numbers stay as they are.
 */
#include "engine/PlateEngine.h"
#include "support/plain/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

// Sound checks on impulse responses of the default plate. On failure the response is written to the
// test artefacts folder so it can be looked at.

namespace brevaro::test
{
namespace
{
constexpr double rate = 48000.0;

/** A cookbook band-pass (constant peak gain) run in double precision for analysis. */
struct AnalysisFilter
{
    // The factories fill the first five fields by position, already divided by a0, so the field
    // order matters. The two state values are left out there and start at zero.
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;

    // Gain is 1 at the centre whatever q is. For 1000 Hz and q 1.41, w0 is 0.1309 and alpha
    // 0.0463, which gives b0 = 0.0442 and a2 = 0.9115.
    static AnalysisFilter bandPass (double centre, double q)
    {
        const double w0 = 2.0 * std::numbers::pi * centre / rate, alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha;
        return { alpha / a0, 0.0, -alpha / a0, -2.0 * std::cos (w0) / a0, (1.0 - alpha) / a0 };
    }
    // The numerator sums to the same value as the denominator at 0 Hz, so the gain there is
    // exactly 1.
    static AnalysisFilter lowPass (double cutoff, double q)
    {
        const double w0 = 2.0 * std::numbers::pi * cutoff / rate, alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha;
        const double c = std::cos (w0);
        return { (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }
    // The numerator sums to zero at 0 Hz, so a constant offset is removed completely, and the gain
    // reaches 1 at half the sample rate.
    static AnalysisFilter highPass (double cutoff, double q)
    {
        const double w0 = 2.0 * std::numbers::pi * cutoff / rate, alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha;
        const double c = std::cos (w0);
        return { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
    }
    double process (double x)
    {
        const double y = b0 * x + z1;
        // z1 takes in z2 from the previous sample, so it has to be updated before z2 is
        // overwritten.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Runs the filters in series, sample by sample. The chain is taken by value, so the state built up
// here never leaks into another measurement.
std::vector<double> filtered (const std::vector<float>& signal, std::vector<AnalysisFilter> chain)
{
    std::vector<double> out (signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        double x = signal[i];
        for (auto& f : chain)
            x = f.process (x);
        out[i] = x;
    }
    return out;
}

// Writes one "left right" pair per line. The right channel must be at least as long as the left,
// and an existing file of the same name is replaced.
void writeArtefact (const std::string& name, const StereoSignal& signal)
{
    std::filesystem::create_directories (BREVARO_TEST_ARTIFACTS);
    std::ofstream file (std::filesystem::path (BREVARO_TEST_ARTIFACTS) / name);
    for (std::size_t i = 0; i < signal.left.size(); ++i)
        file << signal.left[i] << ' ' << signal.right[i] << '\n';
}

// The impulse goes into both channels at sample 0, so the duration must cover at least one sample.
StereoSignal impulseResponse (const EngineSettings& settings, double seconds)
{
    auto engine = makePreparedEngine (rate, settings);
    const auto length = static_cast<std::size_t> (rate * seconds);
    std::vector<float> inL (length, 0.0f), inR (length, 0.0f);
    inL[0] = inR[0] = 1.0f;
    return processStereo (*engine, inL, inR, 512);
}

/** T60 from the Schroeder backward integral of an energy envelope, fitted between -5 and -35 dB. */
double decayTime (const std::vector<double>& signal)
{
    std::vector<double> integral (signal.size());
    double sum = 0.0;
    // The test runs before the decrement, so index 0 is still visited and the unsigned counter is
    // not used after it wraps.
    for (std::size_t i = signal.size(); i-- > 0;)
    {
        sum += signal[i] * signal[i];
        integral[i] = sum;
    }
    // The signal must not be empty. For an all-zero signal the ratio below is NaN, both
    // comparisons fail and the result is -1.
    const double total = integral[0];
    double t5 = -1.0, t35 = -1.0;
    for (std::size_t i = 0; i < integral.size(); ++i)
    {
        const double db = 10.0 * std::log10 (integral[i] / total);
        if (t5 < 0.0 && db <= -5.0)
            t5 = static_cast<double> (i) / rate;
        if (t35 < 0.0 && db <= -35.0)
        {
            t35 = static_cast<double> (i) / rate;
            break;
        }
    }
    // The two crossings lie 30 dB apart, so their distance is doubled to get 60 dB. A clean 3 s
    // decay falls 20 dB per second, crosses at 0.25 s and 1.75 s, and gives 1.5 * 2 = 3 s.
    return t35 > 0.0 ? (t35 - t5) * 2.0 : -1.0;
}

double energy (const std::vector<double>& v, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += v[i] * v[i];
    return sum;
}

TEST (EngineSound, TheOneKilohertzOctaveDecaysInAboutTheDecaySetting)
{
    // Modes at 1 kHz decay in decay x J / (J + decay) (J = 500 s here); across the octave the air law
    // lengthens the lower modes by up to 3.5 % and shortens the upper ones by up to 17 %, and the
    // crossover weights blend neighbouring bands: a Schroeder fit lands within 15 % of the setting.
    for (const float decay : { 1.5f, 3.0f, 6.0f })
    {
        EngineSettings settings;
        settings.mix = 1.0f;
        settings.decay = decay;
        // At the set decay the response falls about 96 dB within this length, so cutting it off
        // hardly bends the curve at -35 dB.
        const auto ir = impulseResponse (settings, decay * 1.6);
        const auto octave = filtered (ir.left, { AnalysisFilter::bandPass (1000.0, 1.41), AnalysisFilter::bandPass (1000.0, 1.41) });
        const double t60 = decayTime (octave);
        EXPECT_NEAR (t60, decay, decay * 0.15) << "decay setting " << decay;
        // HasFailure would stay true for later settings once one had failed, so the condition is
        // repeated to write just the responses that missed.
        if (std::abs (t60 - decay) > decay * 0.15)
            writeArtefact ("impulse-response-decay-" + std::to_string (decay) + ".txt", ir);
    }
}

TEST (EngineSound, TheTailIsStereoAbove140HzAndMonoBelow)
{
    EngineSettings settings;
    settings.mix = 1.0f;
    const auto ir = impulseResponse (settings, 2.0);
    std::vector<float> mid (ir.left.size()), side (ir.left.size());
    for (std::size_t i = 0; i < mid.size(); ++i)
    {
        mid[i] = (ir.left[i] + ir.right[i]) * 0.5f;
        side[i] = (ir.left[i] - ir.right[i]) * 0.5f;
    }
    const auto lows = [] { return std::vector { AnalysisFilter::bandPass (50.0, 2.0), AnalysisFilter::bandPass (50.0, 2.0), AnalysisFilter::lowPass (70.0, 0.707) }; };
    const auto highs = [] { return std::vector { AnalysisFilter::highPass (400.0, 0.707), AnalysisFilter::highPass (400.0, 0.707) }; };
    // Skips the first 0.1 s so that the onset does not count towards the tail.
    const std::size_t from = 4800, to = mid.size();

    const double lowSide = energy (filtered (side, lows()), from, to);
    const double lowMid = energy (filtered (mid, lows()), from, to);
    const double highSide = energy (filtered (side, highs()), from, to);
    const double highMid = energy (filtered (mid, highs()), from, to);

    // The side high-pass takes about 34 dB off at 50 Hz; the analysis band lets some side energy from
    // just above it through, so the measured ratio sits near -27 dB.
    EXPECT_LT (10.0 * std::log10 (lowSide / lowMid), -20.0) << "below 140 Hz the tail is mono";
    // The side must hold more than about a quarter of the mid energy, while the limit for the lows
    // is one hundredth.
    EXPECT_GT (10.0 * std::log10 (highSide / highMid), -6.0) << "above 140 Hz the pickups differ";
    if (HasFailure())
        writeArtefact ("impulse-response-stereo.txt", ir);
}

TEST (EngineSound, ThirtySecondsOfSilenceAfterABurstLeaveNoNanInfOrSubnormal)
{
    EngineSettings settings;
    settings.mix = 1.0f;
    settings.decay = 6.0f;
    settings.water = { 0.5f, 0.5f, 0.5f, 0.5f };
    settings.drift = { 0.5f, 0.5f, 0.5f, 0.5f };
    auto engine = makePreparedEngine (rate, settings);
    const auto burst = static_cast<std::size_t> (rate * 0.5);
    std::vector<float> inL (burst), inR (burst);
    // 0.07 radians per sample is a sine of about 535 Hz.
    for (std::size_t i = 0; i < burst; ++i)
        inL[i] = inR[i] = static_cast<float> (std::sin (static_cast<double> (i) * 0.07) * 0.9);
    processStereo (*engine, inL, inR, 512);

    std::vector<float> silence (512, 0.0f), outL (512), outR (512);
    std::size_t bad = 0;
    // 2812.5 is cut to 2812 whole blocks, just under 30 s.
    const auto blocks = static_cast<int> (rate * 30.0 / 512.0);
    for (int block = 0; block < blocks; ++block)
    {
        engine->process (silence.data(), silence.data(), outL.data(), outR.data(), 512, nullptr, nullptr);
        for (int i = 0; i < 512; ++i)
            for (float x : { outL[static_cast<std::size_t> (i)], outR[static_cast<std::size_t> (i)] })
                if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                    ++bad;
    }
    EXPECT_EQ (bad, 0u);
    // Checks that the decay really ended: a voice still ringing faintly could pass the sample
    // count above.
    EXPECT_TRUE (engine->voices[static_cast<std::size_t> (engine->activeVoice)].silent)
        << "the bank should have rung out and gone to sleep";
}

} // namespace
} // namespace brevaro::test
