// The sound of a single mode: its impulse response rings at the mode's frequency and falls by 60 dB in the
// decay time the plate's decay law gives it.

#include "PlateVoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace brevaro
{
namespace
{

// One combination of sample rate, mode frequency and decay settings. The last two factors are
// applied to the first band only.
struct DecayCase
{
    double sampleRate;
    float frequency;
    float decay;
    float airFactor;
    float decayScale;
    float bandDecay;
};

double expectedDecayTime (const DecayCase& c)
{
    return test::decayLaw (c.frequency, c.decay, c.airFactor, c.decayScale, c.bandDecay);
}

TEST (PlateVoiceDecay, AModeFallsBySixtyDecibelsInItsDecayTime)
{
    // The cases span 60 Hz to 12 kHz and 44.1 to 192 kHz, with both band factors tried above and
    // below 1.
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
        // The pickup gains of 0.5 and -0.5 make the right channel the exact negative of the left.
        const auto model = test::makeModel ({ { c.frequency, 1.0f, 0.5f, -0.5f } });
        VoiceParameters p;
        p.decay = c.decay;
        p.airFactor = c.airFactor;
        p.decayScale = { c.decayScale, 1.0f, 1.0f, 1.0f };
        p.bandDecay = { c.bandDecay, 1.0f, 1.0f, 1.0f };
        auto voice = test::makeVoice (*model, p, c.sampleRate);

        const double expected = expectedDecayTime (c);
        // One and a half decay times cover a fall of about 90 dB. The length is cut to whole
        // blocks of 64 and one more is added, so the render loop never runs past the vectors:
        // 72000 samples become 72064.
        const auto length = static_cast<std::size_t> (expected * 1.5 * c.sampleRate) / 64 * 64 + 64;
        std::vector<float> left (length, 0.0f), right (length, 0.0f), input (length, 0.0f);
        // A single sample of 1 excites the mode; everything after it is free ringing.
        input[0] = 1.0f;
        for (std::size_t offset = 0; offset < length; offset += 64)
        {
            // Each block of 64 samples gets its control update before it is rendered.
            voice->updateBlock();
            voice->render (input.data() + offset, left.data() + offset, right.data() + offset, 64);
        }

        const double measured = test::measuredDecayTime (left, c.sampleRate);
        // Comparing the ratio with 1 gives the same 1% tolerance to short and long decays.
        EXPECT_NEAR (measured / expected, 1.0, 0.01)
            << "measured " << measured << " s, expected " << expected << " s";
        const double frequency = test::measuredFrequency (left, c.sampleRate, length / 3);
        EXPECT_NEAR (frequency / c.frequency, 1.0, 1.0e-4) << "rings at " << frequency << " Hz";
        EXPECT_EQ (right[100], -left[100]); // each pickup hears the mode with its own gain

        // After a failure the left channel is written as pairs of time and value, every 16th
        // sample, for plotting. HasFailure covers the whole test, so the cases after a failed one
        // are written too.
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
