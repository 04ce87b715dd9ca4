// Every factory program played as a user would: pink noise through the processor, then silence while the
// plates ring out. One test case per program, so CTest can run them side by side.

#include "processor/BrevaroProcessor.h"
#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int noiseSeconds = 10;
constexpr int silenceSeconds = 20;
constexpr int secondLength = static_cast<int> (sampleRate);
constexpr float noiseRms = 0.1f; // -20 dBFS, a loud but ordinary mix bus
constexpr float outputCeiling = 1.98f;
constexpr double decayedLevel = -100.0; // dBFS: a tail this quiet has died away
constexpr double decayedDrop = 60.0;    // dB below the tail's first second

// Pink noise (equal energy per octave, like programme material) from a fixed seed: a sum of one-pole
// low-passes of white noise that follows 1/f within about half a decibel across the audio band.
std::vector<float> makePinkNoise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples (static_cast<std::size_t> (numSamples));
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double sum = 0.0;
    for (auto& sample : samples)
    {
        const double white = 2.0 * random.nextDouble() - 1.0;
        b0 = 0.99886 * b0 + white * 0.0555179;
        b1 = 0.99332 * b1 + white * 0.0750759;
        b2 = 0.96900 * b2 + white * 0.1538520;
        b3 = 0.86650 * b3 + white * 0.3104856;
        b4 = 0.55000 * b4 + white * 0.5329522;
        b5 = -0.7616 * b5 - white * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362;
        b6 = white * 0.115926;
        sample = static_cast<float> (pink);
        sum += pink * pink;
    }
    const auto gain = static_cast<float> (noiseRms / std::sqrt (sum / numSamples));
    for (auto& sample : samples)
        sample *= gain;
    return samples;
}

struct StereoNoise
{
    std::vector<float> left = makePinkNoise (noiseSeconds * secondLength, 1);
    std::vector<float> right = makePinkNoise (noiseSeconds * secondLength, 2);
};

const StereoNoise& pinkNoise()
{
    static const StereoNoise noise;
    return noise;
}

// What a render showed, gathered per stretch of audio.
struct Measure
{
    double sumOfSquares = 0.0;
    long long samples = 0;
    float peak = 0.0f;
    long long nonFinite = 0;
    long long subnormal = 0;

    void add (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = data[i];
                if (!std::isfinite (x))
                {
                    ++nonFinite;
                    continue;
                }
                if (std::fpclassify (x) == FP_SUBNORMAL)
                    ++subnormal;
                peak = std::max (peak, std::abs (x));
                sumOfSquares += static_cast<double> (x) * x;
                ++samples;
            }
        }
    }

    double rms() const
    {
        return samples > 0 ? std::sqrt (sumOfSquares / static_cast<double> (samples)) : 0.0;
    }
};

double toDecibels (double rms)
{
    return 20.0 * std::log10 (std::max (rms, 1.0e-12));
}

class FactoryProgramRender : public ::testing::TestWithParam<int>
{
};

TEST_P (FactoryProgramRender, PlaysNoiseAtABoundedLevelAndRingsOut)
{
    const int program = GetParam();
    const std::string name = factoryPresets[static_cast<std::size_t> (program)].name;
    const auto& noise = pinkNoise();

    BrevaroProcessor processor;
    processor.setCurrentProgram (program);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    Measure whole, playing;
    for (int start = 0; start < noiseSeconds * secondLength; start += blockSize)
    {
        const int n = std::min (blockSize, noiseSeconds * secondLength - start);
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, noise.left.data() + start, n);
        buffer.copyFrom (1, 0, noise.right.data() + start, n);
        processor.processBlock (buffer, midi);
        whole.add (buffer);
        if (start >= secondLength) // past the first second, once the plates have filled
            playing.add (buffer);
    }

    // The tail is rendered second by second until it has shown its decay: far below where it started and
    // at the edge of what any converter reproduces. The longest programs need the full stretch.
    std::vector<Measure> tail;
    while (static_cast<int> (tail.size()) < silenceSeconds)
    {
        Measure second;
        for (int start = 0; start < secondLength; start += blockSize)
        {
            const int n = std::min (blockSize, secondLength - start);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            processor.processBlock (buffer, midi);
            whole.add (buffer);
            second.add (buffer);
        }
        tail.push_back (second);
        const double level = toDecibels (second.rms());
        if (level < decayedLevel && level < toDecibels (tail.front().rms()) - decayedDrop)
            break;
    }

    std::string tailLevels;
    for (const auto& second : tail)
        tailLevels += juce::String (toDecibels (second.rms()), 1).toStdString() + " ";
    const std::string summary = "\"" + name + "\": output RMS while playing "
        + juce::String (playing.rms(), 4).toStdString() + " ("
        + juce::String (toDecibels (playing.rms()), 1).toStdString() + " dBFS), peak "
        + juce::String (whole.peak, 3).toStdString() + "; tail per second (dBFS): " + tailLevels;
    std::cout << "[ program  ] " << program << " " << summary << "\n";
    RecordProperty ("outputRms", juce::String (playing.rms(), 6).toStdString());
    SCOPED_TRACE (summary);

    EXPECT_EQ (0, whole.nonFinite);
    EXPECT_EQ (0, whole.subnormal);
    EXPECT_LT (whole.peak, outputCeiling);

    // Audible while the noise plays, and the plates carry on once it stops (past any pre-delay).
    EXPECT_GT (toDecibels (playing.rms()), -40.0);
    EXPECT_GT (toDecibels (tail.front().rms()), -60.0);

    // Then the ring dies away: no second louder than the one before (a little modulation allowed), and
    // the last far below the first.
    for (std::size_t i = 1; i < tail.size(); ++i)
        EXPECT_LE (toDecibels (tail[i].rms()), toDecibels (tail[i - 1].rms()) + 1.0) << "second " << i;
    const double last = toDecibels (tail.back().rms());
    EXPECT_LT (last, decayedLevel);
    EXPECT_LT (last, toDecibels (tail.front().rms()) - decayedDrop);
}

INSTANTIATE_TEST_SUITE_P (AllPrograms, FactoryProgramRender, ::testing::Range (0, numFactoryPresets),
                          [] (const ::testing::TestParamInfo<int>& info)
                          {
                              // Test names: the program number and its name without blanks.
                              std::string name = factoryPresets[static_cast<std::size_t> (info.param)].name;
                              name.erase (std::remove (name.begin(), name.end(), ' '), name.end());
                              return (info.param < 10 ? "0" : "") + std::to_string (info.param) + "_" + name;
                          });
} // namespace
} // namespace brevaro
