#pragma once

#include "editor/PaintCache.h"
#include "kovo_ui/Theme.h"
#include "processor/BrevaroProcessor.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace brevaro
{

/** The live spectrum of the processor's output: a filled curve of 96 logarithmic bands from 20 Hz up to
    20 kHz (or half the sample rate, when that is lower) on a -90 to 0 dB scale, left and right combined, and
   a line that holds each band's recent peak and then falls. Each band's point stands at the band's centre
   frequency on the axis, so a tone peaks where the grid marks its frequency.

    Every 33 ms it takes the newest 2048-sample block the audio thread handed over, windows and transforms it,
    and reduces it to the bands. Between blocks the curve holds; it sinks only once no block has come for
    longer than blocks have been taking to arrive, so a steady tone draws a steady curve. It repaints only
    when what it shows changed. Message thread only; the step allocates nothing. */
class SpectrumAnalyzer : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    static constexpr int numBands = 96;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int timerIntervalMs = 33;

    /** The lowest frequency shown, Hz. */
    static constexpr float lowestFrequency = 20.0f;

    /** The FFT bins a band reads: those whose centre frequencies lie in it, first to last inclusive. A band
        narrower than one bin reads none (`last` < `first`): it is read at its centre frequency instead. */
    struct BinRange
    {
        int first = 1;
        int last = 1;

        /** Whether the band is read at its centre frequency rather than from bins. */
        bool readsAtCentre() const noexcept { return last < first; }
    };

    /** An analyser of the processor's output, which must outlive it; its timer runs from here on. */
    explicit SpectrumAnalyzer (BrevaroProcessor& processor);
    ~SpectrumAnalyzer() override;

    /** Frame, frequency grid, title, the curve with its fill and the peak line, in the current theme. */
    void paint (juce::Graphics& g) override;

    /** One analysis step at the given time on the millisecond counter (the timer passes the present); returns
        whether the display changed, in which case it has asked for a repaint. Allocates nothing. */
    bool step (double nowMilliseconds) noexcept;

    /** The band curve's top frequency at a sample rate: 20 kHz, or half the rate below 40 kHz (rates below
        8 kHz count as 8 kHz). */
    static float topFrequency (double sampleRate) noexcept;

    /** The bins that band `band` (0 to 95) reads at a sample rate. */
    static BinRange bandBins (double sampleRate, int band) noexcept;

    /** The centre frequency of band `band` (0 to 95) at a sample rate, Hz: the bands split 20 Hz to the top
        frequency into 96 equal steps of the logarithmic axis. */
    static float bandCentre (double sampleRate, int band) noexcept;

    /** Where band `band`'s point stands across the plot, 0 at the left edge and 1 at the right: at its centre
        frequency, half a band in from the edges for the first and the last. */
    static float bandPosition (int band) noexcept;

    /** Where a frequency lies across the plot, 0 at the left edge and 1 at the right, on the curve's scale
       for the sample rate of the blocks last analysed; negative when the curve does not reach it. */
    float gridPosition (float frequencyHz) const noexcept;

    /** The curve, band by band, 0 (-90 dB or less) to 1 (0 dB). */
    const std::array<float, numBands>& getLevels() const noexcept { return levels; }

    /** The held peaks, band by band, on the curve's scale. */
    const std::array<float, numBands>& getPeaks() const noexcept { return peaks; }

    /** The plot area inside the frame, in the analyser's own coordinates. */
    juce::Rectangle<float> getPlotArea() const noexcept;

private:
    void timerCallback() override;
    void setSampleRate (double sampleRate) noexcept;
    void readCentres (std::array<float, numBands>& magnitudes) const noexcept;
    void analyse() noexcept;
    void drawGrid (juce::Graphics& g, const kovo_ui::Theme& theme, juce::Colour labelColour) const;

    BrevaroProcessor& processor;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { static_cast<size_t> (fftSize),
                                                 juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, fftSize> blockLeft {};
    std::array<float, fftSize> blockRight {};
    std::array<float, 2 * fftSize> fftLeft {};
    std::array<float, 2 * fftSize> fftRight {};
    std::array<float, numBands> levels {};
    std::array<float, numBands> peaks {};

    // The band table follows the sample rate of the blocks, recomputed only when it changes.
    double analysedSampleRate = 0.0;
    float scaleLogRatio = 1.0f; // ln (top / 20): the curve's width in natural-log units of frequency
    std::array<BinRange, numBands> bins {};
    // The bands narrower than a bin come first (0 to centreBands - 1); each is read at its centre by a
    // single-frequency transform with this coefficient (2 cos of the centre's angle per sample).
    int centreBands = 0;
    std::array<double, numBands> centreCoefficients {};

    // When blocks arrived, to tell a gap between blocks from the end of the audio.
    bool hadBlock = false;
    double lastBlockTime = 0.0;
    double blockInterval = 0.0;

    // Kept between paints so that drawing reuses their storage.
    juce::Path curvePath;
    juce::Path fillPath;
    juce::Path peakPath;
    PaintCache gridCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumAnalyzer)
};

} // namespace brevaro
