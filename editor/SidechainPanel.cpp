/*
 * Builds the panel that switches sidechain and MIDI control on, sets the sidechain's depth with
 * four knobs, and shows the output spectrum beside two live level bars. The buttons are bound to
 * the processor's parameters through attachments, while the knobs' enabled state and the bars are
 * pulled from the processor by refreshControls. That call passes the two levels to Feedback, which
 * stores them and repaints just the tracks that changed. The panel's own background is drawn
 * through a cache, so repaints caused by its children need not redraw it.
 */
#include "editor/ColourContrast.h"
#include "editor/PanelSurface.h"
#include "editor/PlateEditor.h"

#include "kovo_ui/KovoLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace brevaro
{

namespace
{
constexpr int barCount = 2;
// Measured from the bar's name, which is 52 wide, so the track begins 4 pixels after it.
constexpr int barTrackOffset = 56;
constexpr int barTrackWidth = 144;

// The finite test has to come first, because clamp would hand a NaN straight through.
float barValue (float telemetry)
{
    // A value the audio thread could not make sense of shows as an empty bar.
    return std::isfinite (telemetry) ? std::clamp (telemetry, 0.0f, 1.0f) : 0.0f;
}

struct KnobText
{
    const char* parameterID;
    const char* caption;
    const char* title;
    const char* tooltip;
};

// The order is the knobs' order from left to right. The constructor takes the ID and caption by
// index and later the title and tooltip by the same index, so entries can only move as a whole.
constexpr KnobText knobTexts[] = {
    { "sc_whoop", "Whoop", "Sidechain Whoop",
      "How much the sidechain's level bends the plate's pitch (Whoop). Feed a kick and the tail wows up on "
      "each "
      "hit." },
    { "sc_slosh", "Slosh", "Sidechain Slosh",
      "How much the sidechain's level speeds the water Slosh rate (turn Water up on a plate to hear it)." },
    { "sc_follow", "Follow", "Sidechain Follow",
      "Follower speed: low = punchy pumps on each hit, high = a slow swell that rides a sustained "
      "sidechain." },
    { "sc_bloom", "Bloom", "Sidechain Bloom",
      "Concentrate the Whoop into the tail: higher blooms the pitch bend as the note releases, where it is "
      "most "
      "audible." },
};
} // namespace

//======================================================================================================================
PlateEditor::SidechainPanel::Feedback::~Feedback() = default;

// Both setValues and paint take the track from here, so the area marked for repainting is the area
// drawn. Bar 0 spans x 164 to 308 and bar 1 spans 384 to 528.
juce::Rectangle<int> PlateEditor::SidechainPanel::Feedback::barArea (int bar)
{
    return { 108 + 220 * bar + barTrackOffset, 10, barTrackWidth, 8 };
}

// Values are cleaned before they are compared. A raw NaN would differ from itself and so repaint
// the bar on every call.
void PlateEditor::SidechainPanel::Feedback::setValues (float newWhoop, float newSlosh)
{
    const float newValues[barCount] = { barValue (newWhoop), barValue (newSlosh) };
    float* values[barCount] = { &whoop, &slosh };

    for (int bar = 0; bar < barCount; ++bar)
    {
        if (*values[bar] != newValues[bar])
        {
            *values[bar] = newValues[bar];
            repaint (barArea (bar));
        }
    }
}

void PlateEditor::SidechainPanel::Feedback::paint (juce::Graphics& g)
{
    const auto& theme = kovo_ui::themeFor (*this);
    g.setFont (kovo_ui::themeFontFor (*this, 10.0f));
    g.setColour (theme.text);
    g.drawText ("SC PUMP", 0, 0, 100, 28, juce::Justification::centredLeft, true);

    const char* names[barCount] = { "WHOOP", "WATER" };
    const float values[barCount] = { whoop, slosh };

    for (int bar = 0; bar < barCount; ++bar)
    {
        // The same origin and spacing that barArea uses; a change here must be made there too, or
        // the names part from their tracks.
        const int x = 108 + 220 * bar;
        g.setColour (theme.text);
        g.drawText (names[bar], x, 0, 52, 28, juce::Justification::centredLeft, true);

        const auto track = barArea (bar).toFloat();
        const auto colours = barColours (theme.surface, theme.outline, theme.accent);
        g.setColour (colours.track);
        g.fillRoundedRectangle (track, 2.0f);
        g.setColour (colours.fill);
        // The fill is a share of the 144 pixel track: a value of 0.25 gives 36 pixels, and 0
        // leaves the track bare.
        g.fillRoundedRectangle (track.withWidth (std::max (0.0f, values[bar] * track.getWidth())), 2.0f);
    }
}

//======================================================================================================================
PlateEditor::SidechainPanel::SidechainPanel (BrevaroProcessor& processorToShow)
    : processor (processorToShow)
    , knobs { { processor.apvts, knobTexts[0].parameterID, knobTexts[0].caption, false },
              { processor.apvts, knobTexts[1].parameterID, knobTexts[1].caption, false },
              { processor.apvts, knobTexts[2].parameterID, knobTexts[2].caption, false },
              { processor.apvts, knobTexts[3].parameterID, knobTexts[3].caption, false } }
    , analyzer (processor)
    , sidechainAttachment (processor.apvts, "sc_on", sidechainButton)
    , midiAttachment (processor.apvts, "midi_on", midiButton)
{
    sidechainButton.setButtonText ("SIDECHAIN ON");
    sidechainButton.setTitle ("Sidechain Modulation");
    sidechainButton.setTooltip (
        "For sidechain, route a source in your host to pump Whoop + Slosh. The sidechain "
        "itself is never heard.");

    midiButton.setButtonText ("MIDI CONTROL");
    midiButton.setTitle ("MIDI Control");
    midiButton.setTooltip (
        "Play the plate with MIDI: the pitch-bend wheel bends the pitch (up and down) and the mod "
        "wheel drives the water Slosh. Works live or from a MIDI lane in your host.");

    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        knobs[i].slider.setTitle (knobTexts[i].title);
        knobs[i].slider.setTooltip (knobTexts[i].tooltip);
    }

    feedback.setTooltip (
        "Live plate motion the sidechain is driving: Whoop = pitch-bend, Water = slosh. Each stays "
        "dark when its depth or effect is off.");

    addAndMakeVisible (sidechainButton);
    addAndMakeVisible (midiButton);
    for (auto& knob : knobs)
        addAndMakeVisible (knob);
    addAndMakeVisible (feedback);

    analyzer.setComponentID ("outputAnalyzer");
    addAndMakeVisible (analyzer);

    // Gives the knobs and bars their proper state before the panel is first shown.
    refreshControls();
}

PlateEditor::SidechainPanel::~SidechainPanel() = default;

// Input bus 0 is the main input and bus 1 the sidechain. A bus can exist yet be disabled by the
// host, in which case it has no channels, so both are checked.
bool PlateEditor::SidechainPanel::isSidechainAvailable() const
{
    if (processor.getBusCount (true) < 2)
        return false;

    const auto* sidechain = processor.getBus (true, 1);
    return sidechain != nullptr && sidechain->getNumberOfChannels() > 0;
}

// Reads everything afresh and listens to nothing, so the knobs and bars are only as current as the
// last call. The buttons are left alone: the sidechain can be switched on before a source is
// routed.
void PlateEditor::SidechainPanel::refreshControls()
{
    const auto* sidechainOn = processor.apvts.getRawParameterValue ("sc_on");
    // The raw value of a switch parameter is a float, 0 or 1, hence the threshold halfway.
    const bool enabled = isSidechainAvailable() && sidechainOn != nullptr && sidechainOn->load() >= 0.5f;

    // Both calls repaint the knob only when its state actually changes.
    for (auto& knob : knobs)
    {
        knob.setEnabled (enabled);
        knob.setAlpha (enabled ? 1.0f : 0.4f);
    }

    // Each level is read on its own and nothing else is inferred from it, so relaxed loads are
    // enough. The bars are fed even while the knobs are disabled.
    feedback.setValues (processor.sidechainWhoop.load (std::memory_order_relaxed),
                        processor.sidechainSlosh.load (std::memory_order_relaxed));
}

void PlateEditor::SidechainPanel::paint (juce::Graphics& g)
{
    // The analyser and the pump bars repaint parts of this panel many times a second.
    const auto& theme = kovo_ui::themeFor (*this);
    // The key lists what the drawing below depends on. Anything further it comes to use must be
    // added, or the cached picture would stay stale after that changes.
    surfaceCache.paint (
        g, getLocalBounds(),
        { PaintCache::keyOf (theme.surface), PaintCache::keyOf (theme.outline),
          PaintCache::keyOf (theme.text), theme.fontName.hashCode64() },
        false,
        [this, &theme] (juce::Graphics& cached)
        {
            drawPanelSurface (cached, getLocalBounds().toFloat(), theme.surface, theme.outline, 6.0f);
            cached.setColour (theme.text);
            cached.setFont (kovo_ui::themeFontFor (*this, 10.5f));
            cached.drawText ("SIDECHAIN", 12, 5, 150, 16, juce::Justification::centredLeft, true);
        });
}

// Positions are fixed pixels and ignore the panel's actual size. The knobs sit 106 apart, so the
// fourth ends at 574, 18 short of the analyser.
void PlateEditor::SidechainPanel::resized()
{
    sidechainButton.setBounds (12, 36, 132, 28);
    midiButton.setBounds (12, 66, 132, 28);

    for (int i = 0; i < 4; ++i)
        knobs[i].setBounds (152 + 106 * i, 20, 104, 80);

    analyzer.setBounds (592, 14, 372, 96);
    // The height matches the 28 pixel text rows Feedback paints, whose tracks lie centred in it at
    // y 10 to 18.
    feedback.setBounds (12, 116, 964, 28);
}

} // namespace brevaro
