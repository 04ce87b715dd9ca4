#include "editor/PlateEditor.h"

#include "editor/ColourContrast.h"

#include <cmath>

namespace brevaro
{
namespace
{
constexpr float tickSeconds = 1.0f / 30.0f;
constexpr float silenceFloor = 0.00001f;

// One step of a one-pole follower towards target with time constant tau (seconds).
float follow (float current, float target, float tau)
{
    return std::exp (-tickSeconds / tau) * (current - target) + target;
}
} // namespace

PlateEditor::LevelMeter::LevelMeter (const juce::String& name, const juce::String& tooltip,
                                     Source levelSource)
    : meterName (name)
    , source (std::move (levelSource))
{
    setTitle (name + " level meter");
    setDescription (tooltip);
    setTooltip (tooltip);
    startTimer (33);
}

PlateEditor::LevelMeter::~LevelMeter() = default;

float PlateEditor::LevelMeter::levelToMeterFraction (float level)
{
    if (!(level > 0.0f))
        return 0.0f;
    const float dB = std::max (-100.0f, 20.0f * std::log10 (level));
    return juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f);
}

void PlateEditor::LevelMeter::timerCallback()
{
    float rms = 0.0f, peak = 0.0f;
    if (source)
        source (rms, peak);
    if (!std::isfinite (rms) || !(rms > 0.0f))
        rms = 0.0f;
    if (!std::isfinite (peak) || !(peak > 0.0f))
        peak = 0.0f;

    const float previousRms = rmsLevel;
    const float previousPeak = peakHold;

    rmsLevel = follow (rmsLevel, rms, rms > rmsLevel ? 0.05f : 0.30f);
    if (rmsLevel < silenceFloor && rms == 0.0f)
        rmsLevel = 0.0f;

    if (peak >= peakHold)
    {
        peakHold = peak;
        peakHoldSeconds = 1.0f;
    }
    else if (peakHoldSeconds > 0.0f)
    {
        peakHoldSeconds = std::max (0.0f, peakHoldSeconds - tickSeconds);
    }
    else
    {
        peakHold = follow (peakHold, peak, 0.45f);
        if (peakHold < silenceFloor && peak == 0.0f)
            peakHold = 0.0f;
    }

    // A meter at rest draws the same pixels every tick: only a change of level is worth a repaint.
    if (rmsLevel != previousRms || peakHold != previousPeak)
        repaint();
}

void PlateEditor::LevelMeter::paint (juce::Graphics& g)
{
    const auto& t = kovo_ui::themeFor (*this);
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    const float labelWidth = std::min (w, 23.0f);
    g.setColour (t.backgroundText.withAlpha (0.8f));
    g.setFont (kovo_ui::themeFontFor (*this, 9.5f));
    g.drawText (meterName, juce::Rectangle<float> (0.0f, 0.0f, labelWidth, h).toNearestInt(),
                juce::Justification::centredLeft, false);

    const juce::Rectangle<float> bar (labelWidth, 7.0f, std::max (0.0f, w - labelWidth),
                                      std::max (0.0f, h - 14.0f));
    const auto track = t.background.darker (0.35f);
    g.setColour (track);
    g.fillRoundedRectangle (bar, 2.0f);
    g.setColour (t.outline);
    g.drawRoundedRectangle (bar.getX() + 0.5f, 7.5f, std::max (0.0f, bar.getWidth() - 1.0f),
                            std::max (0.0f, bar.getHeight() - 1.0f), 2.0f, 1.0f);

    const float fraction = levelToMeterFraction (rmsLevel);
    const juce::Rectangle<float> inner (bar.getX() + 1.0f, 8.0f, std::max (0.0f, bar.getWidth() - 2.0f),
                                        std::max (0.0f, bar.getHeight() - 2.0f));
    // Both ends of the bar must read on the empty track, the dim start of a low level too.
    const juce::ColourGradient fill (nearestContrastingShade (track, 3.0, t.accent2.darker (0.12f)),
                                     inner.getX(), inner.getCentreY(),
                                     nearestContrastingShade (track, 3.0, t.accent2.brighter (0.24f)),
                                     bar.getRight(), inner.getCentreY(), false);
    const float fillEnd = inner.getX() + inner.getWidth() * fraction;
    if (fraction > 0.0f)
    {
        g.setGradientFill (fill);
        g.fillRoundedRectangle (inner.getX(), 8.0f, fillEnd - inner.getX(), inner.getHeight(), 1.5f);
    }

    const float peakFraction = levelToMeterFraction (peakHold);
    if (peakFraction > 0.0f)
    {
        // At full scale the tick would be centred on the bar's end and lose half its width past it.
        constexpr float tickWidth = 1.4f;
        const float x = juce::jlimit (bar.getX() + tickWidth / 2.0f,
                                      std::max (bar.getX(), bar.getRight() - tickWidth / 2.0f),
                                      bar.getX() + bar.getWidth() * peakFraction);
        const bool nearFullScale = 20.0f * std::log10 (peakHold) > -0.5f;
        const auto preferred = nearFullScale ? t.warning : t.backgroundText.withAlpha (0.9f);

        // The tick must read on whatever it lies over: the bar where the bar reaches it (a full bar at full
        // scale), else the empty track; across the two where a shade of its colour allows.
        const bool overBar = fraction > 0.0f && x - tickWidth / 2.0f < fillEnd;
        const auto under = overBar
            ? fill.getColourAtPosition ((x - inner.getX()) / std::max (1.0f, bar.getRight() - inner.getX()))
            : track;
        g.setColour (nearestShadeApartFromAll ({ under, track }, fineMarkContrast, preferred)
                         .value_or (nearestContrastingShade (under, fineMarkContrast, preferred)));
        g.drawLine (x, 5.0f, x, bar.getHeight() + 9.0f, tickWidth);
    }
}

} // namespace brevaro
