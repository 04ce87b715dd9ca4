#include "editor/SpectrumAnalyzer.h"

#include "editor/ColourContrast.h"
#include "editor/PanelSurface.h"
#include "kovo_ui/KovoLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace brevaro
{

namespace
{
constexpr int highestBin = SpectrumAnalyzer::fftSize / 2;
constexpr float floorDb = -90.0f;

// Per tick while no audio arrives the curve sinks by this factor, and every tick the peaks fall by the step.
constexpr float curveSinkFactor = 0.9f;
constexpr float peakFallStep = 0.012f;
constexpr float curveRiseSmoothing = 0.35f;

// Below this a sinking band reads as empty (a tenth of a pixel at the largest zoom), so an idle analyser
// comes to rest instead of repainting ever smaller values.
constexpr float restLevel = 1.0e-3f;

// The longest gap between blocks taken as the pace of the audio; a longer one means the audio stopped.
constexpr double longestBlockIntervalMs = 250.0;
constexpr double blockIntervalMemory = 0.9;

double usableSampleRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) ? std::max (sampleRate, 8000.0) : 48000.0;
}

struct GridMark
{
    float frequency;
    const char* label;
    bool line;
};

constexpr GridMark gridMarks[] = {
    { 20.0f, "20", false },    { 100.0f, "100", true },    { 1000.0f, "1k", true },
    { 10000.0f, "10k", true }, { 20000.0f, "20k", false },
};
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer (BrevaroProcessor& processorToShow)
    : processor (processorToShow)
{
    setSampleRate (processor.spectrumSampleRate.load (std::memory_order_relaxed));

    // The analyser takes no action on clicks, but it stays hit-testable: the tooltip window only finds
    // components under the mouse that accept it.
    setTooltip ("Live output spectrum (post-processing). Lows are on the left, highs are on the right, and "
                "height shows level from -90 to 0 dB with left and right combined. The upper line holds each "
                "peak briefly, then falls.");
    // It lies on the sidechain panel's plain surface and paints the corners around its frame itself, so the
    // panel and the window draw nothing beneath its thirty frames a second.
    setOpaque (true);
    startTimer (timerIntervalMs);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopTimer();
}

float SpectrumAnalyzer::topFrequency (double sampleRate) noexcept
{
    return std::min (static_cast<float> (usableSampleRate (sampleRate)) / 2.0f, 20000.0f);
}

float SpectrumAnalyzer::bandPosition (int band) noexcept
{
    return (static_cast<float> (band) + 0.5f) / static_cast<float> (numBands);
}

float SpectrumAnalyzer::bandCentre (double sampleRate, int band) noexcept
{
    return lowestFrequency * std::pow (topFrequency (sampleRate) / lowestFrequency, bandPosition (band));
}

SpectrumAnalyzer::BinRange SpectrumAnalyzer::bandBins (double sampleRate, int band) noexcept
{
    const float binWidth = static_cast<float> (usableSampleRate (sampleRate)) / static_cast<float> (fftSize);
    const float ratio = topFrequency (sampleRate) / lowestFrequency;
    const float low = lowestFrequency * std::pow (ratio, static_cast<float> (band) / numBands);
    const float high = lowestFrequency * std::pow (ratio, static_cast<float> (band + 1) / numBands);

    // A band narrower than a bin would read a bin centred off the band, up to half a bin (several bands in
    // the lows) from where the band is drawn.
    if (high - low < binWidth)
        return { 1, 0 };

    BinRange range;
    range.first = std::clamp (static_cast<int> (std::ceil (low / binWidth)), 1, highestBin);
    range.last = std::min (static_cast<int> (std::ceil (high / binWidth)) - 1, highestBin);
    range.last = std::max (range.last, range.first);
    return range;
}

void SpectrumAnalyzer::setSampleRate (double sampleRate) noexcept
{
    if (sampleRate == analysedSampleRate)
        return;

    analysedSampleRate = sampleRate;
    scaleLogRatio = std::log (topFrequency (sampleRate) / lowestFrequency);
    centreBands = 0;

    // Bands widen towards the highs while bins keep their width, so the bands read at their centres are the
    // lowest ones.
    for (int band = 0; band < numBands; ++band)
    {
        const auto index = static_cast<size_t> (band);
        bins[index] = bandBins (sampleRate, band);

        if (bins[index].readsAtCentre())
        {
            centreBands = band + 1;
            centreCoefficients[index] = 2.0
                * std::cos (2.0 * std::numbers::pi * bandCentre (sampleRate, band)
                            / usableSampleRate (sampleRate));
        }
    }
}

float SpectrumAnalyzer::gridPosition (float frequencyHz) const noexcept
{
    if (!(frequencyHz > 0.0f))
        return -1.0f;

    const float position = std::log (frequencyHz / lowestFrequency) / scaleLogRatio;

    // A mark the curve does not reach (20 kHz at 32 kHz sampling) would label the wrong place.
    if (position > 1.0001f)
        return -1.0f;

    return std::clamp (position, 0.0f, 1.0f);
}

juce::Rectangle<float> SpectrumAnalyzer::getPlotArea() const noexcept
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const float plotHeight = std::max (0.0f, h - 12.0f);
    const float titleSpace = std::min (plotHeight, 12.0f);
    return { 6.0f, 6.0f + titleSpace, std::max (0.0f, w - 12.0f), plotHeight - titleSpace };
}

void SpectrumAnalyzer::readCentres (std::array<float, numBands>& magnitudes) const noexcept
{
    // Goertzel's recurrence over the windowed blocks, the bands side by side so that the inner loop runs in
    // vector lanes. In double precision: near 20 Hz the coefficient lies so close to 2 that single precision
    // would read the band at another frequency.
    std::array<double, numBands> left1 {}, left2 {}, right1 {}, right2 {};
    const auto count = static_cast<size_t> (centreBands);

    for (size_t n = 0; n < static_cast<size_t> (fftSize); ++n)
    {
        const double left = fftLeft[n];
        const double right = fftRight[n];

        for (size_t band = 0; band < count; ++band)
        {
            const double coefficient = centreCoefficients[band];
            const double nextLeft = left + coefficient * left1[band] - left2[band];
            const double nextRight = right + coefficient * right1[band] - right2[band];
            left2[band] = left1[band];
            left1[band] = nextLeft;
            right2[band] = right1[band];
            right1[band] = nextRight;
        }
    }

    // The squared magnitudes of left and right added: the same combination as hypot of the bins.
    for (size_t band = 0; band < count; ++band)
    {
        const double coefficient = centreCoefficients[band];
        const double power = left1[band] * left1[band] + left2[band] * left2[band]
            - coefficient * left1[band] * left2[band] + right1[band] * right1[band]
            + right2[band] * right2[band] - coefficient * right1[band] * right2[band];
        magnitudes[band] = static_cast<float> (std::sqrt (std::max (power, 0.0)));
    }
}

void SpectrumAnalyzer::analyse() noexcept
{
    for (auto [block, work] :
         { std::pair { blockLeft.data(), fftLeft.data() }, std::pair { blockRight.data(), fftRight.data() } })
    {
        std::copy (block, block + fftSize, work);
        std::fill (work + fftSize, work + 2 * fftSize, 0.0f);
        window.multiplyWithWindowingTable (work, static_cast<size_t> (fftSize));
    }

    std::array<float, numBands> centreMagnitudes {};
    readCentres (centreMagnitudes);
    fft.performFrequencyOnlyForwardTransform (fftLeft.data());
    fft.performFrequencyOnlyForwardTransform (fftRight.data());

    for (size_t band = 0; band < static_cast<size_t> (numBands); ++band)
    {
        float magnitude = centreMagnitudes[band];

        for (int k = bins[band].first; k <= bins[band].last; ++k)
            magnitude = std::max (
                magnitude, std::hypot (fftLeft[static_cast<size_t> (k)], fftRight[static_cast<size_t> (k)]));

        // With the window normalised to a sum of fftSize, a full-scale sine peaks at fftSize / 2.
        const float level = magnitude / static_cast<float> (highestBin);
        const float db = level > 0.0f ? std::max (floorDb, 20.0f * std::log10 (level)) : floorDb;
        const float value = std::clamp ((db - floorDb) / -floorDb, 0.0f, 1.0f);

        auto& shown = levels[band];
        shown = value > shown ? value : shown + curveRiseSmoothing * (value - shown);
        peaks[band] = std::max (peaks[band], shown);
    }
}

bool SpectrumAnalyzer::step (double now) noexcept
{
    bool got = false;

    // A block handed over while the previous one is copied replaces it: the newest one wins.
    while (processor.pullSpectrumBlock (blockLeft.data(), blockRight.data()))
        got = true;

    const auto levelsBefore = levels;
    const auto peaksBefore = peaks;
    const float scaleBefore = scaleLogRatio;

    if (got)
    {
        setSampleRate (processor.spectrumSampleRate.load (std::memory_order_relaxed));
        analyse();

        // The pace is the longest recent gap between blocks (forgotten slowly): with large host buffers, or
        // ticks and blocks beating against each other, gaps alternate between one and several ticks.
        if (hadBlock && now > lastBlockTime)
            blockInterval = std::max (std::min (now - lastBlockTime, longestBlockIntervalMs),
                                      blockIntervalMemory * blockInterval);

        hadBlock = true;
        lastBlockTime = now;
    }
    else
    {
        // Timer ticks and block hand-overs run at different paces (33 ms against 43 ms at 48 kHz, or in
        // bursts with large host buffers), so a tick without a block is usually just early. The curve sinks
        // only once no block came for longer than a block takes, or than blocks have recently been taking,
        // with half a tick to spare for the timer's own jitter.
        const double blockDuration = 1000.0 * fftSize / usableSampleRate (analysedSampleRate);
        const double patience = std::max (blockDuration, blockInterval) + 0.5 * timerIntervalMs;

        if (!hadBlock || now - lastBlockTime > patience)
        {
            for (auto& level : levels)
            {
                level *= curveSinkFactor;
                if (level < restLevel)
                    level = 0.0f;
            }
        }
    }

    for (auto& peak : peaks)
        peak = std::max (0.0f, peak - peakFallStep);

    const bool changed = levels != levelsBefore || peaks != peaksBefore || scaleLogRatio != scaleBefore;

    if (changed)
        repaint();

    return changed;
}

void SpectrumAnalyzer::timerCallback()
{
    step (juce::Time::getMillisecondCounterHiRes());
}

void SpectrumAnalyzer::drawGrid (juce::Graphics& g, const kovo_ui::Theme& theme,
                                 juce::Colour labelColour) const
{
    g.fillAll (theme.surface);
    drawPanelSurface (g, getLocalBounds().toFloat(), theme.background, theme.outline, 4.0f);

    const auto plot = getPlotArea();
    g.setFont (kovo_ui::themeFontFor (*this, 8.5f));

    for (const auto& mark : gridMarks)
    {
        const float position = gridPosition (mark.frequency);
        if (position < 0.0f)
            continue;

        const float x = plot.getX() + plot.getWidth() * position;
        const int column = static_cast<int> (x);

        if (mark.line && plot.getHeight() > 0.0f)
        {
            g.setColour (theme.outline.withAlpha (0.5f));
            g.fillRect (static_cast<float> (column), plot.getY(), 1.0f, plot.getHeight());
        }

        const bool high = mark.frequency >= 10000.0f;
        g.setColour (labelColour);
        g.drawText (mark.label, column + (high ? -26 : 2),
                    static_cast<int> (std::floor (plot.getBottom())) - 10, 24, 10,
                    high ? juce::Justification::right : juce::Justification::left, true);
    }

    g.setColour (theme.backgroundText);
    g.setFont (kovo_ui::themeFontFor (*this, 9.0f));
    g.drawText ("OUTPUT", 6, 2, 120, 12, juce::Justification::left, true);
}

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    const auto& theme = kovo_ui::themeFor (*this);
    const auto plot = getPlotArea();
    const auto labelColour
        = pickContrastingColour (theme.background, 4.5, theme.backgroundTextDim, { theme.backgroundText });
    const auto curveColour = pickContrastingColour (theme.background, 3.0, theme.accent,
                                                    { theme.accent2, theme.backgroundText });

    // The frame, grid and labels change only with the skin, the size and the sample rate; the curve moves on
    // every tick.
    gridCache.paint (g, getLocalBounds(),
                     { PaintCache::keyOf (theme.surface), PaintCache::keyOf (theme.background),
                       PaintCache::keyOf (theme.outline), PaintCache::keyOf (labelColour),
                       PaintCache::keyOf (theme.backgroundText), theme.fontName.hashCode64(),
                       PaintCache::keyOf (scaleLogRatio) },
                     true, [&] (juce::Graphics& cached) { drawGrid (cached, theme, labelColour); });

    curvePath.clear();
    peakPath.clear();

    // Each band's point stands at its centre; the first and last bands' levels reach out flat to the plot's
    // edges, which are their outer edges.
    for (int band = -1; band <= numBands; ++band)
    {
        const auto index = static_cast<size_t> (std::clamp (band, 0, numBands - 1));
        const float x = band < 0 ? plot.getX()
            : band == numBands   ? plot.getRight()
                                 : plot.getX() + plot.getWidth() * bandPosition (band);
        const float levelY = plot.getBottom() - plot.getHeight() * levels[index];
        const float peakY = plot.getBottom() - plot.getHeight() * peaks[index];

        if (band < 0)
        {
            curvePath.startNewSubPath (x, levelY);
            peakPath.startNewSubPath (x, peakY);
        }
        else
        {
            curvePath.lineTo (x, levelY);
            peakPath.lineTo (x, peakY);
        }
    }

    fillPath = curvePath;
    fillPath.lineTo (plot.getRight(), plot.getBottom());
    fillPath.lineTo (plot.getX(), plot.getBottom());
    fillPath.closeSubPath();

    g.setColour (curveColour.withAlpha (0.18f));
    g.fillPath (fillPath);
    g.setColour (curveColour);
    g.strokePath (curvePath, juce::PathStrokeType (1.4f));
    g.setColour (theme.backgroundText.withAlpha (0.55f));
    g.strokePath (peakPath, juce::PathStrokeType (1.0f));
}

} // namespace brevaro
