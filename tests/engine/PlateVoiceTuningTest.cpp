// The same settings sound the same at every session rate: a single low mode rings at its table frequency,
// falls by 60 dB in its computed decay time and carries the energy the voice estimates for it, from 20 Hz to
// 1 kHz and from 44.1 to 384 kHz. At high rates a low mode's pole sits very close to z = 1, where the
// coefficients of the plain two-pole form lose the resolution that sets the pitch and the decay.

#include "PlateVoiceTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <vector>

namespace brevaro
{
namespace
{

struct TuningRow
{
    double sampleRate = 0.0;
    float frequency = 0.0f;
    double cents = 0.0;       ///< ring frequency against the table's
    double decayRatio = 0.0;  ///< measured 60 dB time over the decay law's
    double energyRatio = 0.0; ///< impulse response energy over the voice's estimate
};

/** One mode's impulse response, rendered through the voice the way the engine does (motion, then the bank).
 */
struct Response
{
    std::vector<float> head;         ///< the left pickup's first seconds
    std::vector<double> blockEnergy; ///< energy of both pickups in each 64-sample block, from the start
};

Response impulseResponse (PlateVoice& voice, double seconds, double headSeconds)
{
    const auto blocks = static_cast<std::size_t> (seconds * voice.sampleRate) / 64 + 1;
    const auto headLength = static_cast<std::size_t> (headSeconds * voice.sampleRate);
    Response response;
    response.head.reserve (headLength + 64);
    response.blockEnergy.reserve (blocks);
    std::array<float, 64> input {}, left {}, right {};
    for (std::size_t block = 0; block < blocks; ++block)
    {
        input[0] = block == 0 ? 1.0f : 0.0f;
        left.fill (0.0f);
        right.fill (0.0f);
        test::runBlock (voice, input, left, right);
        double energy = 0.0;
        for (std::size_t t = 0; t < 64; ++t)
            energy += double (left[t]) * left[t] + double (right[t]) * right[t];
        response.blockEnergy.push_back (energy);
        if (response.head.size() < headLength)
            response.head.insert (response.head.end(), left.begin(), left.end());
    }
    return response;
}

TEST (PlateVoiceTuning, LowModesRingInTuneAndDecayOnTimeAtEveryRate)
{
    const double rates[] { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
    const float frequencies[] { 20.0f, 21.1f,  25.59f, 33.0f,  47.0f,  63.0f,
                                82.0f, 110.0f, 150.0f, 220.0f, 440.0f, 1000.0f };
    constexpr float decay = 20.0f;
    constexpr double toleranceCents = 2.0;
    constexpr double decayTolerance = 0.01;
    constexpr double energyTolerance = 0.01;

    std::vector<TuningRow> rows;
    for (const double rate : rates)
    {
        for (const float f : frequencies)
        {
            SCOPED_TRACE (::testing::Message() << f << " Hz at " << rate << " Hz");
            const auto model = test::makeModel ({ { f, 1.0f, 0.5f, -0.5f } });
            VoiceParameters p;
            p.decay = decay;
            auto voice = test::makeVoice (*model, p, rate);

            const double expectedDecay = test::decayLaw (f, decay, p.airFactor, 1.0, 1.0);
            // Long enough for the tail to fall past -70 dB: the energy sum and the decay fit miss nothing.
            // Zero crossings over the first four seconds, as an ear would compare two bounces.
            const auto response = impulseResponse (*voice, 1.2 * expectedDecay, 4.0);

            TuningRow row;
            row.sampleRate = rate;
            row.frequency = f;
            const double ring = test::measuredFrequency (response.head, rate, response.head.size());
            row.cents = 1200.0 * std::log2 (ring / f);
            row.decayRatio = test::decayTimeOfEnergy (response.blockEnergy, 64.0 / rate) / expectedDecay;

            double energy = 0.0;
            for (const double e : response.blockEnergy)
                energy += e;
            const double rolloff = double (f) * f / (double (f) * f + 1225.0);
            row.energyRatio = 0.5 * energy * rolloff * rolloff / voice->modelEnergy;
            rows.push_back (row);

            EXPECT_LT (std::fabs (row.cents), toleranceCents) << "rings at " << ring << " Hz";
            EXPECT_NEAR (row.decayRatio, 1.0, decayTolerance) << "expected " << expectedDecay << " s";
            EXPECT_NEAR (row.energyRatio, 1.0, energyTolerance);
        }
    }

    // The whole table, for comparing rates side by side.
    std::filesystem::create_directories (BREVARO_TEST_ARTIFACTS);
    std::ofstream out (std::filesystem::path (BREVARO_TEST_ARTIFACTS) / "voice-tuning.txt");
    out << "# rate Hz, mode Hz, pitch error cents, measured / computed 60 dB time, measured / estimated "
           "energy\n";
    for (const auto& row : rows)
        out << std::setprecision (8) << row.sampleRate << ' ' << row.frequency << ' ' << std::setprecision (4)
            << row.cents << ' ' << row.decayRatio << ' ' << row.energyRatio << '\n';
}

/** The default plate's impulse response as the voice rendered it before its resonators kept their pitch at
    every rate (two-pole direct form, plain loop): the first 4800 samples of the left pickup, then of the
    right, then the energy of both in each 50 ms window of the first two seconds; little-endian floats. */
struct RecordedResponse
{
    static constexpr std::size_t headLength = 4800;
    static constexpr std::size_t windowLength = 2400;
    static constexpr std::size_t windows = 40;
    std::vector<float> left, right, windowEnergy;
};

RecordedResponse loadRecordedResponse()
{
    RecordedResponse recorded;
    std::ifstream file (std::filesystem::path (BREVARO_TEST_FIXTURES) / "default_voice_impulse_48k.f32",
                        std::ios::binary);
    for (auto* part : { &recorded.left, &recorded.right, &recorded.windowEnergy })
    {
        part->resize (part == &recorded.windowEnergy ? RecordedResponse::windows
                                                     : RecordedResponse::headLength);
        file.read (reinterpret_cast<char*> (part->data()),
                   static_cast<std::streamsize> (part->size() * sizeof (float)));
    }
    if (!file)
        recorded = {};
    return recorded;
}

// Where the plain form was in tune, nothing may change: at 48 kHz the default plate's modes above about 100
// Hz were already within a fraction of a cent. Sample by sample, the first 100 ms differ from the recording
// by about -62 dB (the rounding of the two forms); over two seconds the slow drift of the few low modes that
// were out of tune moves the energy of 50 ms windows by at most about 0.16 dB.
TEST (PlateVoiceTuning, TheDefaultPlateSoundsAsBeforeWhereItWasInTune)
{
    const auto recorded = loadRecordedResponse();
    ASSERT_EQ (recorded.windowEnergy.size(), RecordedResponse::windows) << "fixture missing or short";

    const auto model = test::makePlateModel (4);
    auto voice = test::makeVoice (*model);
    const std::size_t length = RecordedResponse::windowLength * RecordedResponse::windows;
    std::vector<float> left (length, 0.0f), right (length, 0.0f), input (length, 0.0f);
    input[0] = 1.0f;
    for (std::size_t offset = 0; offset < length; offset += 64)
    {
        voice->updateBlock();
        voice->render (input.data() + offset, left.data() + offset, right.data() + offset, 64);
    }

    double difference = 0.0, signal = 0.0;
    for (std::size_t t = 0; t < RecordedResponse::headLength; ++t)
    {
        difference += std::pow (double (left[t]) - recorded.left[t], 2.0)
            + std::pow (double (right[t]) - recorded.right[t], 2.0);
        signal
            += double (recorded.left[t]) * recorded.left[t] + double (recorded.right[t]) * recorded.right[t];
    }
    EXPECT_LT (10.0 * std::log10 (difference / signal), -54.0);

    for (std::size_t w = 0; w < RecordedResponse::windows; ++w)
    {
        double energy = 0.0;
        for (std::size_t t = w * RecordedResponse::windowLength; t < (w + 1) * RecordedResponse::windowLength;
             ++t)
            energy += double (left[t]) * left[t] + double (right[t]) * right[t];
        EXPECT_NEAR (10.0 * std::log10 (energy / recorded.windowEnergy[w]), 0.0, 0.25) << "window " << w;
    }
}

} // namespace
} // namespace brevaro
