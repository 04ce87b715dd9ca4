// Faults from a misbehaving host or upstream plug-in, through the whole processor.

#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevaro
{
namespace
{
constexpr int blockSize = 512;

/** The wet output's RMS over `blocks` blocks of noise; NaN once any output sample is not finite or above the
    ceiling of the wet path. */
double processNoise (BrevaroProcessor& processor, int blocks, juce::uint32 seed, float wildSample = 0.0f)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double sum = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        test::fillNoise (buffer.getWritePointer (0), blockSize, 0.25f,
                         seed + 2 * static_cast<juce::uint32> (b));
        test::fillNoise (buffer.getWritePointer (1), blockSize, 0.25f,
                         seed + 2 * static_cast<juce::uint32> (b) + 1);
        if (b == 0 && wildSample != 0.0f)
            buffer.setSample (0, 100, wildSample);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (c, i);
                if (!std::isfinite (x) || std::abs (x) > 1.98f)
                    return std::numeric_limits<double>::quiet_NaN();
                sum += static_cast<double> (x) * x;
            }
    }
    return std::sqrt (sum / (2.0 * blockSize * blocks));
}

TEST (BrevaroProcessorRecovery, OneWildInputSampleLeavesTheReverbHeardAndFinite)
{
    auto faulty = test::makePreparedProcessor (test::stereoToStereo);
    auto reference = test::makePreparedProcessor (test::stereoToStereo);
    ASSERT_NE (faulty, nullptr);
    ASSERT_NE (reference, nullptr);
    // All wet, and long enough for the mix to get there: the dry path passes a wild sample on as it came.
    for (auto* processor : { faulty.get(), reference.get() })
    {
        test::setParameter (*processor, "mix", 1.0f);
        processNoise (*processor, 20, 500);
    }

    const int second = 48000 / blockSize + 1;
    EXPECT_TRUE (std::isfinite (processNoise (*faulty, second, 1, 1.0e36f)));
    EXPECT_TRUE (std::isfinite (processNoise (*reference, second, 1)));

    const double level = processNoise (*faulty, second / 4, 1000);
    EXPECT_TRUE (std::isfinite (level));
    EXPECT_GE (level, 0.5 * processNoise (*reference, second / 4, 1000)) << "the reverb went silent";
}

TEST (BrevaroProcessorRecovery, PrepareWithAnUnusableRateReturnsAndPlays)
{
    for (const double rate : { std::numeric_limits<double>::quiet_NaN(), 0.0, -44100.0, 1.0e9 })
    {
        auto processor = test::makePreparedProcessor (test::stereoToStereo, 96000.0);
        ASSERT_NE (processor, nullptr);
        processor->prepareToPlay (rate, blockSize);

        const double used = processor->spectrumSampleRate.load();
        EXPECT_TRUE (used == 96000.0 || used == 768000.0) << rate << " became " << used;
        const double level = processNoise (*processor, 8, 3);
        EXPECT_TRUE (std::isfinite (level)) << rate;
        EXPECT_GT (level, 0.0) << rate;
    }
}

} // namespace
} // namespace brevaro
