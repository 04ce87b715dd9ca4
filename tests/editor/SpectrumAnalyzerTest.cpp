#include "editor/SpectrumAnalyzer.h"
#include "EditorTestSupport.h"
#include "support/plain/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brevaro
{
namespace
{

constexpr int blockSize = SpectrumAnalyzer::fftSize;
constexpr int numBands = SpectrumAnalyzer::numBands;

float toDecibels (float displayLevel)
{
    return -90.0f + 90.0f * displayLevel;
}

/** The processor's output as the analyser sees it: samples pushed into the spectrum hand-off. */
class OutputFeed
{
public:
    OutputFeed (BrevaroProcessor& processorToFeed, double sampleRateToUse)
        : processor (processorToFeed)
        , sampleRate (sampleRateToUse)
    {
        processor.spectrumSampleRate.store (sampleRate);
    }

    /** A sine of the given frequency and amplitude in the left, right or both channels from now on. */
    void setTone (double frequency, float amplitude, bool left, bool right)
    {
        toneFrequency = frequency;
        toneAmplitude = amplitude;
        toneLeft = left;
        toneRight = right;
    }

    void push (int samples)
    {
        for (int i = 0; i < samples; ++i, ++position)
        {
            const auto value
                = static_cast<float> (toneAmplitude
                                      * std::sin (2.0 * std::numbers::pi * toneFrequency
                                                  * static_cast<double> (position) / sampleRate));
            processor.pushSpectrumSample (toneLeft ? value : 0.0f, toneRight ? value : 0.0f);
        }
    }

    /** Pushes until one more whole block has been handed over (the hand-off happens with the first sample
        after a full block). */
    void pushBlock() { push (blockSize + (position == 0 ? 1 : 0)); }

    double sampleRate;

private:
    BrevaroProcessor& processor;
    std::int64_t position = 0;
    double toneFrequency = 1000.0;
    float toneAmplitude = 0.0f;
    bool toneLeft = true;
    bool toneRight = false;
};

int loudestBand (const SpectrumAnalyzer& analyzer)
{
    const auto& levels = analyzer.getLevels();
    return static_cast<int> (std::max_element (levels.begin(), levels.end()) - levels.begin());
}

class SpectrumAnalyzerTest : public ::testing::Test
{
protected:
    BrevaroProcessor processor;
};

//======================================================================================================================
struct BandBinsCase
{
    double sampleRate;
    int band;
    int first; // 1 and 0 (no bins): read at the band's centre frequency
    int last;
};

TEST (SpectrumAnalyzerBands, BandsReadTheBinsCentredInThemOrNarrowerOnesTheirCentre)
{
    const BandBinsCase cases[] = {
        { 44100.0, 0, 1, 0 },      { 44100.0, 40, 17, 17 },    { 44100.0, 41, 18, 19 },
        { 44100.0, 95, 865, 928 }, { 48000.0, 0, 1, 0 },       { 48000.0, 38, 1, 0 },
        { 48000.0, 39, 15, 15 },   { 48000.0, 41, 17, 17 },    { 48000.0, 95, 795, 853 },
        { 192000.0, 60, 16, 17 },  { 192000.0, 95, 199, 213 }, { 32000.0, 95, 956, 1023 },
        { 4000.0, 95, 970, 1023 },
    };

    for (const auto& c : cases)
    {
        const auto bins = SpectrumAnalyzer::bandBins (c.sampleRate, c.band);
        EXPECT_EQ (bins.first, c.first) << c.sampleRate << " Hz, band " << c.band;
        EXPECT_EQ (bins.last, c.last) << c.sampleRate << " Hz, band " << c.band;
    }
}

TEST (SpectrumAnalyzerBands, AboveTheNarrowBandsEveryBinUpToTheTopIsReadByOneBand)
{
    for (double sampleRate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        int previousLast = -1;

        for (int band = 0; band < numBands; ++band)
        {
            const auto bins = SpectrumAnalyzer::bandBins (sampleRate, band);
            const float centre = SpectrumAnalyzer::bandCentre (sampleRate, band);

            if (bins.readsAtCentre())
            {
                EXPECT_LT (previousLast, 0)
                    << sampleRate << " Hz: band " << band << " is narrow above wide ones";
                continue;
            }

            EXPECT_GE (bins.first, 1);
            EXPECT_GE (bins.last, bins.first);
            EXPECT_LE (bins.last, blockSize / 2);
            if (previousLast >= 0)
                EXPECT_EQ (bins.first, previousLast + 1) << sampleRate << " Hz, band " << band;
            previousLast = bins.last;

            // The band's bins lie around its centre: not all below it, not all above.
            const double binWidth = sampleRate / blockSize;
            EXPECT_LE ((bins.first - 0.5) * binWidth, centre) << sampleRate << " Hz, band " << band;
            EXPECT_GE ((bins.last + 0.5) * binWidth, centre) << sampleRate << " Hz, band " << band;
        }

        EXPECT_NEAR (SpectrumAnalyzer::bandCentre (sampleRate, numBands - 1)
                         * std::pow (SpectrumAnalyzer::topFrequency (sampleRate) / 20.0f, 0.5f / numBands),
                     SpectrumAnalyzer::topFrequency (sampleRate), 1.0f)
            << sampleRate << ": the last band ends at the top";
    }
}

//======================================================================================================================
TEST_F (SpectrumAnalyzerTest, BinCentredFullScaleSineReadsZeroDecibelsInItsBand)
{
    for (double sampleRate : { 44100.0, 48000.0, 192000.0 })
    {
        SpectrumAnalyzer analyzer (processor);
        OutputFeed feed (processor, sampleRate);
        const int bin = 100;
        feed.setTone (bin * sampleRate / blockSize, 1.0f, true, false);
        feed.pushBlock();
        analyzer.step (0.0);

        const int band = loudestBand (analyzer);
        const auto bins = SpectrumAnalyzer::bandBins (sampleRate, band);
        EXPECT_LE (bins.first, bin);
        EXPECT_GE (bins.last, bin);
        EXPECT_NEAR (toDecibels (analyzer.getLevels()[static_cast<size_t> (band)]), 0.0f, 0.2f) << sampleRate;
    }
}

TEST_F (SpectrumAnalyzerTest, TheSameSineInBothChannelsClampsAtTheTop)
{
    SpectrumAnalyzer analyzer (processor);
    OutputFeed feed (processor, 48000.0);
    feed.setTone (100 * 48000.0 / blockSize, 1.0f, true, true);
    feed.pushBlock();
    analyzer.step (0.0);
    EXPECT_FLOAT_EQ (analyzer.getLevels()[static_cast<size_t> (loudestBand (analyzer))], 1.0f);
}

TEST_F (SpectrumAnalyzerTest, SilenceLeavesEveryBandEmpty)
{
    SpectrumAnalyzer analyzer (processor);
    OutputFeed feed (processor, 48000.0);
    feed.pushBlock();
    analyzer.step (0.0);

    for (int band = 0; band < numBands; ++band)
    {
        EXPECT_EQ (analyzer.getLevels()[static_cast<size_t> (band)], 0.0f) << band;
        EXPECT_EQ (analyzer.getPeaks()[static_cast<size_t> (band)], 0.0f) << band;
    }
}

TEST_F (SpectrumAnalyzerTest, MinusFortyDecibelsIsDrawnFiveNinthsUpThePlot)
{
    SpectrumAnalyzer analyzer (processor);
    analyzer.setSize (372, 96);
    OutputFeed feed (processor, 48000.0);
    feed.setTone (200 * 48000.0 / blockSize, 0.01f, true, false);
    feed.pushBlock();
    analyzer.step (0.0);

    const int band = loudestBand (analyzer);
    EXPECT_NEAR (toDecibels (analyzer.getLevels()[static_cast<size_t> (band)]), -40.0f, 0.2f);

    // The plot is (6, 18, 360, 72); -40 dB stands 50/90 of its height above the bottom, at y 50.
    const auto plot = analyzer.getPlotArea();
    ASSERT_EQ (plot, juce::Rectangle<float> (6.0f, 18.0f, 360.0f, 72.0f));
    const int column
        = juce::roundToInt (plot.getX() + plot.getWidth() * SpectrumAnalyzer::bandPosition (band));

    const auto image = analyzer.createComponentSnapshot (analyzer.getLocalBounds(), true, 1.0f);
    const auto background = image.getPixelAt (column, 30);
    int topmostInk = -1;

    for (int y = 20; y < 88 && topmostInk < 0; ++y)
    {
        const auto pixel = image.getPixelAt (column, y);
        const int difference = std::abs (pixel.getRed() - background.getRed())
            + std::abs (pixel.getGreen() - background.getGreen())
            + std::abs (pixel.getBlue() - background.getBlue());
        if (difference > 60)
            topmostInk = y;
    }

    EXPECT_NEAR (topmostInk, 50, 2);
}

TEST_F (SpectrumAnalyzerTest, PeaksHoldTheLoudestLevelAndFallAStepPerTick)
{
    SpectrumAnalyzer analyzer (processor);
    OutputFeed feed (processor, 48000.0);
    feed.setTone (100 * 48000.0 / blockSize, 0.5f, true, false);
    feed.pushBlock();
    analyzer.step (0.0);

    const auto band = static_cast<size_t> (loudestBand (analyzer));
    const float loud = analyzer.getLevels()[band];
    ASSERT_GT (loud, 0.9f);
    EXPECT_NEAR (analyzer.getPeaks()[band], loud - 0.012f, 1.0e-6f);

    // Silence arrives: the curve falls by a third of the way each block, the peak line a fixed step per tick.
    feed.setTone (1000.0, 0.0f, true, false);
    float expectedLevel = loud;

    for (int tick = 1; tick <= 10; ++tick)
    {
        feed.pushBlock();
        analyzer.step (43.0 * tick);
        expectedLevel *= 0.65f;
        EXPECT_NEAR (analyzer.getLevels()[band], expectedLevel, 1.0e-3f) << tick;
        EXPECT_NEAR (analyzer.getPeaks()[band], loud - 0.012f * static_cast<float> (tick + 1), 1.0e-5f)
            << tick;
    }

    for (int tick = 11; tick < 100; ++tick)
        analyzer.step (43.0 * tick);

    EXPECT_EQ (analyzer.getPeaks()[band], 0.0f);
}

//======================================================================================================================
struct PaceCase
{
    double sampleRate;
    int hostBlock; // samples per audio callback
};

// The timer (33 ms) and the hand-overs (2048 samples) run at different paces; a tick without a new block must
// not pull a steady tone down.
TEST_F (SpectrumAnalyzerTest, ASteadyToneDrawsASteadyCurveAtAnyPace)
{
    const PaceCase cases[] = { { 44100.0, 512 }, { 48000.0, 128 }, { 48000.0, 4096 }, { 96000.0, 1024 } };

    for (const auto& c : cases)
    {
        BrevaroProcessor freshProcessor;
        SpectrumAnalyzer analyzer (freshProcessor);
        OutputFeed feed (freshProcessor, c.sampleRate);
        feed.setTone (1000.0, 0.5f, true, true);

        const double callbackMs = 1000.0 * c.hostBlock / c.sampleRate;
        double nextCallback = 0.0;
        float lowest = 1.0f;
        float highest = 0.0f;
        int band = -1;

        for (int tick = 1; tick <= 150; ++tick) // five seconds
        {
            const double now = tick * 1000.0 / 30.0;

            for (; nextCallback <= now; nextCallback += callbackMs)
                feed.push (c.hostBlock);

            analyzer.step (now);

            if (tick == 40)
                band = loudestBand (analyzer);

            if (tick > 40)
            {
                const float level = analyzer.getLevels()[static_cast<size_t> (band)];
                lowest = std::min (lowest, level);
                highest = std::max (highest, level);
            }
        }

        EXPECT_LT (90.0f * (highest - lowest), 0.5f)
            << c.sampleRate << " Hz with host blocks of " << c.hostBlock << ": the curve pulses between "
            << toDecibels (lowest) << " and " << toDecibels (highest) << " dB";
    }
}

TEST_F (SpectrumAnalyzerTest, WhenTheAudioStopsTheCurveSinksAndComesToRest)
{
    SpectrumAnalyzer analyzer (processor);
    OutputFeed feed (processor, 48000.0);
    feed.setTone (1000.0, 1.0f, true, false);
    feed.pushBlock();
    analyzer.step (0.0);
    const auto band = static_cast<size_t> (loudestBand (analyzer));
    const float loud = analyzer.getLevels()[band];

    // Within one block's duration nothing sinks; after it, the curve sinks by a tenth per tick.
    analyzer.step (33.0);
    EXPECT_EQ (analyzer.getLevels()[band], loud);
    analyzer.step (66.0);
    EXPECT_NEAR (analyzer.getLevels()[band], 0.9f * loud, 1.0e-6f);

    bool changed = true;
    int tick = 3;
    for (; changed && tick < 200; ++tick)
        changed = analyzer.step (33.0 * tick);

    EXPECT_LT (tick, 100) << "an idle analyser keeps repainting";
    for (int i = 0; i < numBands; ++i)
    {
        EXPECT_EQ (analyzer.getLevels()[static_cast<size_t> (i)], 0.0f);
        EXPECT_EQ (analyzer.getPeaks()[static_cast<size_t> (i)], 0.0f);
    }
}

//======================================================================================================================
struct ToneCase
{
    double sampleRate;
    double frequency;
};

int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
        + std::abs (a.getBlue() - b.getBlue());
}

// A steady sine must peak on its grid line as drawn: each band's point at the band's centre, and the bands
// narrower than a bin (the lows) read there rather than at a bin that lies off the band.
TEST_F (SpectrumAnalyzerTest, ASteadySinePeaksOnItsGridLine)
{
    const ToneCase cases[] = { { 44100.0, 100.0 }, { 44100.0, 1000.0 }, { 44100.0, 10000.0 },
                               { 48000.0, 100.0 }, { 48000.0, 1000.0 }, { 48000.0, 10000.0 },
                               { 96000.0, 100.0 }, { 96000.0, 1000.0 }, { 96000.0, 10000.0 } };

    // Large, so that a quarter of a band is 3 pixels across and a tenth of a decibel a pixel high.
    constexpr int bandPixels = 12;
    const auto area = juce::Rectangle<int> (0, 0, 12 + numBands * bandPixels, 24 + 900);

    for (const auto& c : cases)
    {
        BrevaroProcessor freshProcessor;
        SpectrumAnalyzer analyzer (freshProcessor);
        analyzer.setBounds (area);
        OutputFeed feed (freshProcessor, c.sampleRate);
        feed.setTone (c.frequency, 0.1f, true, false); // -20 dB, clear of the scale's top

        for (int i = 0; i < 4; ++i)
        {
            feed.pushBlock();
            analyzer.step (40.0 * i);
        }

        const auto image = test::render (analyzer);
        if (c.sampleRate == 48000.0)
            test::writePng (image, "spectrum-analyzer-sine-" + juce::String (c.frequency, 0) + "-hz");
        const auto plot = analyzer.getPlotArea().toNearestInt();
        const auto background = image.getPixelAt (plot.getX() + 2, plot.getY() + 1);

        // The grid lines are all the plot's top row holds; the one drawn for this frequency is the nearest.
        std::vector<int> gridColumns;
        for (int x = plot.getX(); x < plot.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, plot.getY() + 1), background) > 8)
                gridColumns.push_back (x);

        const float expected
            = plot.getX() + plot.getWidth() * analyzer.gridPosition (static_cast<float> (c.frequency));
        ASSERT_FALSE (gridColumns.empty());
        const int gridColumn = *std::min_element (
            gridColumns.begin(), gridColumns.end(),
            [expected] (int a, int b) { return std::abs (a - expected) < std::abs (b - expected); });
        ASSERT_LT (std::abs (gridColumn + 0.5f - expected), 2.0f) << "no grid line drawn for " << c.frequency;

        // The curve's peak: the columns where its ink reaches highest.
        const auto isGrid = [&gridColumns] (int x)
        { return std::find (gridColumns.begin(), gridColumns.end(), x) != gridColumns.end(); };
        float peakX = -1.0f;

        for (int y = plot.getY() + 2; y < plot.getBottom() && peakX < 0.0f; ++y)
        {
            int inked = 0;
            int sum = 0;
            for (int x = plot.getX(); x < plot.getRight(); ++x)
                if (!isGrid (x) && colourDistance (image.getPixelAt (x, y), background) > 60)
                {
                    ++inked;
                    sum += x;
                }
            if (inked > 0)
                peakX = static_cast<float> (sum) / static_cast<float> (inked) + 0.5f;
        }

        EXPECT_NEAR (peakX, gridColumn + 0.5f, 0.25f * bandPixels)
            << c.frequency << " Hz at " << c.sampleRate << " Hz sampling: the peak stands "
            << (peakX - gridColumn - 0.5f) / bandPixels << " bands from the grid line";
    }
}

// Where the curve ends below 20 kHz (half the sample rate), the marks follow its scale, and one beyond the
// end is not drawn at all.
TEST (SpectrumAnalyzerGrid, AMarkBeyondTheCurvesEndIsNotDrawn)
{
    for (double sampleRate : { 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        BrevaroProcessor processor;
        SpectrumAnalyzer analyzer (processor);
        OutputFeed feed (processor, sampleRate);
        feed.pushBlock();
        analyzer.step (0.0);

        const float top = SpectrumAnalyzer::topFrequency (sampleRate);
        EXPECT_FLOAT_EQ (analyzer.gridPosition (top), 1.0f);
        EXPECT_EQ (analyzer.gridPosition (20000.0f) < 0.0f, top < 20000.0f) << sampleRate;
    }
}

//======================================================================================================================
class SpectrumAnalyzerOnScreenTest : public SpectrumAnalyzerTest
{
protected:
    void SetUp() override
    {
        if (!test::hasDisplay())
            GTEST_SKIP() << "no X display (ctest runs this under xvfb-run)";

        screen.place (analyzer, { 14, 12, 372, 96 });
        screen.show (400, 120);
    }

    SpectrumAnalyzer analyzer { processor };
    test::DesktopWindow screen;
};

TEST_F (SpectrumAnalyzerOnScreenTest, TheTooltipIsFoundUnderTheMouse)
{
    // The tooltip window asks the desktop which component lies under the mouse, so it must be hit-testable.
    EXPECT_EQ (screen.window.getComponentAt (200, 60), &analyzer);
    EXPECT_TRUE (analyzer.getTooltip().startsWith ("Live output spectrum"));
}

TEST_F (SpectrumAnalyzerOnScreenTest, TheStepAllocatesNothing)
{
    // Over the analyser: its paints show when the window has painted what it was asked to.
    test::PaintProbe probe;
    screen.place (probe, analyzer.getBounds());

    OutputFeed feed (processor, 48000.0);
    feed.setTone (1000.0, 0.5f, true, true);

    // A step that changes the display asks the window for a repaint, and the window keeps the areas still to
    // paint in a list of its own on the heap: it grows the list when an area arrives in an empty list of no
    // room, and trims its room when a second request for the same area arrives before the paint. That is the
    // window's bookkeeping, whose state depends on when the X server let the last paint happen, not the
    // step's. So every round of steps starts once the window has painted all it was asked, and the counted
    // round repeats a round the list has already been sized for.
    const auto paintWhatWasAsked = [&]
    {
        const int paintsBefore = probe.paints;
        probe.repaint();
        return test::dispatchUntil ([&] { return probe.paints > paintsBefore; });
    };

    struct Allocations
    {
        std::size_t withBlock = 0;
        std::size_t withoutBlock = 0;
        std::size_t lastSize = 0;
    };

    // A block arrives, then a tick without one; both change the display.
    const auto stepWithAndWithoutABlock = [&] (double now)
    {
        feed.pushBlock();
        Allocations counted;
        {
            test::AllocationGuard guard;
            analyzer.step (now);
            counted.withBlock = guard.allocations();
        }
        {
            test::AllocationGuard guard;
            analyzer.step (now + 200.0);
            counted.withoutBlock = guard.allocations();
        }
        counted.lastSize = test::AllocationGuard::lastAllocationSize();
        return counted;
    };

    ASSERT_TRUE (paintWhatWasAsked());
    stepWithAndWithoutABlock (0.0);
    ASSERT_TRUE (paintWhatWasAsked());
    const auto counted = stepWithAndWithoutABlock (1000.0);

    EXPECT_EQ (counted.withBlock, 0u) << "last allocation: " << counted.lastSize << " bytes";
    EXPECT_EQ (counted.withoutBlock, 0u) << "last allocation: " << counted.lastSize << " bytes";
}

} // namespace
} // namespace brevaro
