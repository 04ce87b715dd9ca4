#pragma once

#include "editor/EditorSettings.h"
#include "editor/PlateView.h"
#include "editor/SpectrumAnalyzer.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "kovo_ui/PresetBar.h"
#include "kovo_ui/PresetStore.h"
#include "processor/BrevaroProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace brevaro
{

/** The plug-in window: every widget laid out on a fixed 1000 x 782 design canvas that is scaled as a whole by
    the zoom (0.7 to 2.0). Owns the look-and-feel carrying the current skin, paints the background, header and
    panels, and keeps the window's zoom in the processor's state. A right click anywhere but in a text field
    opens the zoom and skin menu. Message thread only. */
class PlateEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    /** Width and height of the design canvas. */
    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 782;

    /** The zoom steps the menu offers, in menu order. */
    static constexpr std::array<double, 6> zoomSteps { 0.7, 0.85, 1.0, 1.25, 1.5, 2.0 };

    /** Menu item ids: zoom step i is zoomItemBase + i, theme i of kovo_ui::themes() themeItemBase + i. */
    static constexpr int zoomItemBase = 0x5A00;
    static constexpr int themeItemBase = 0x5400;

    /** A labelled rotary control bound to one parameter. */
    class Knob;
    /** A horizontal RMS bar with a peak tick, fed by a level source. */
    class LevelMeter;
    /** The safety limiter's light. */
    class LimitLed;
    /** The transparent layer that catches right clicks for the zoom and skin menu. */
    class ContextMenuCatcher;
    /** The SIDECHAIN strip at the bottom: switches, sidechain knobs, pump bars and the output analyser. */
    class SidechainPanel;

    /** Builds the whole window on the processor, which must outlive it; the timer runs when this returns. */
    explicit PlateEditor (BrevaroProcessor& processor);

    /** Stores the window's zoom in the settings file and closes what the window opened. */
    ~PlateEditor() override;

    /** A right click on the window itself opens the zoom and skin menu. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Background, header strip, panels, the focused band's accent bar, the link bracket, the crossover rail.
     */
    void paint (juce::Graphics& g) override;

    /** Scales the canvas to the window, places every widget on it and stores the zoom in the state. */
    void resized() override;

private:
    friend struct PlateEditorTestAccess;

    void timerCallback() override;

    void buildProgramList();
    void addSectionLabel (juce::Label& label, const juce::String& text);
    void applyThemeColours();
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds) const;
    juce::Rectangle<int> designAreaInWindow (juce::Rectangle<int> designArea) const;
    void repaintDesignArea (juce::Rectangle<int> designArea);
    static void layoutKnobRow (std::unique_ptr<Knob>* knobs, juce::Rectangle<int> area, int first, int count);
    static void disableClickFocus (juce::Component& component);

    void showZoomMenu (juce::Point<int> screenPosition);
    void handleZoomMenuResult (int itemId);
    void setZoom (double zoom);
    void setTheme (const juce::String& themeId);
    void closeOpenPopups();

    void showAboutBox();
    void startUpdateCheck();
    void updateLimitLight();
    void followHostProgram();
    void showUpdateStatus();

    //==================================================================================================
    BrevaroProcessor& processor;
    EditorSettings themeSettings;
    kovo_ui::KovoLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    juce::Component canvas;
    EditorSettings zoomSettings;
    PlateView plateView;
    juce::Label titleLabel;
    juce::TextButton helpButton;
    kovo_ui::PresetStore presetStore;
    std::unique_ptr<kovo_ui::PresetBar> presetBar;
    int lastSyncedProgram = -1;
    std::vector<int> programOrder;
    std::vector<int> programPosition;
    juce::Component::SafePointer<juce::Component> aboutBox;
    juce::TextButton checkUpdatesButton;
    juce::Label updateStatusLabel;
    UpdateChecker* updateChecker; // the processor's; tests point it at a local feed
    std::unique_ptr<LevelMeter> inputMeter;
    std::unique_ptr<LevelMeter> outputMeter;
    std::unique_ptr<LimitLed> limitLed;
    juce::TextButton applyMetalButton;
    std::unique_ptr<SidechainPanel> sidechainPanel;
    juce::Label bandPlatesLabel;
    juce::ToggleButton linkToggle;
    juce::Label plateLabel;
    juce::Label hintLabel;
    juce::Label focusedControlsLabel;
    juce::Label globalLabel;
    std::unique_ptr<Knob> focusedKnobs[9];
    std::unique_ptr<Knob> globalKnobs[9];
    juce::Rectangle<int> panelBounds[4];
    juce::Rectangle<int> thumbnailBounds[4];
    int focusedBand = -1;
    int activePlateCount = 4;
    bool applyingLinkedChange = false;
    std::unique_ptr<ContextMenuCatcher> contextMenuCatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateEditor)
};

/** The processor's editor factory in the plug-in and the standalone program: a new PlateEditor. */
juce::AudioProcessorEditor* createPlateEditor (BrevaroProcessor& processor);

//======================================================================================================================
class PlateEditor::Knob : public juce::Component
{
public:
    /** A knob for the parameter with this ID (unbound when the state has none), captioned with the label in
       upper case; compact is the smaller layout of the focused band's knobs. */
    Knob (juce::AudioProcessorValueTreeState& state, const char* parameterID, const juce::String& label,
          bool compact);

    /** Unbinds the slider before it goes. */
    ~Knob() override;

    /** Caption on top, the rotary control and its value box below. */
    void resized() override;

    /** Takes the caption's colour from the theme that paints this knob; called again after a skin change. */
    void applyColours();

    juce::Slider slider; ///< the rotary control; owners set its tooltip and value-change callback
    juce::Label label;   ///< the caption above the slider

private:
    bool compact;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

//======================================================================================================================
class PlateEditor::LevelMeter : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    /** Where a meter gets its levels: linear RMS and peak of the latest block. */
    using Source = std::function<void (float& rms, float& peak)>;

    /** A meter named name (drawn at its left) that polls source every 33 ms. */
    LevelMeter (const juce::String& name, const juce::String& tooltip, Source source);
    ~LevelMeter() override;

    /** One step of the ballistics (a tick counts as 1/30 s); repaints when what the meter shows changed. */
    void timerCallback() override;

    /** Name, bar, RMS fill and peak tick in the colours of the theme that paints the meter. */
    void paint (juce::Graphics& g) override;

    /** The smoothed RMS level the bar shows (linear). */
    float getRmsLevel() const noexcept { return rmsLevel; }
    /** The held peak the tick shows (linear). */
    float getPeakHold() const noexcept { return peakHold; }

    /** A linear level on the meter's scale: -60 dBFS and below is 0, 0 dBFS and above is 1. */
    static float levelToMeterFraction (float level);

private:
    juce::String meterName;
    Source source;
    float rmsLevel = 0.0f;
    float peakHold = 0.0f;
    float peakHoldSeconds = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

//======================================================================================================================
class PlateEditor::LimitLed : public juce::Component, public juce::SettableTooltipClient
{
public:
    LimitLed() = default;
    ~LimitLed() override;

    /** An amber light, lit by level, with the word LIMIT beside it. */
    void paint (juce::Graphics& g) override;

    float level = 0.0f; ///< 0 dark to 1 fully lit; the editor's timer sets it and repaints

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimitLed)
};

//======================================================================================================================
class PlateEditor::ContextMenuCatcher : public juce::Component
{
public:
    /** A catcher for the editor that owns it. */
    explicit ContextMenuCatcher (PlateEditor& owner);
    ~ContextMenuCatcher() override;

    /** Opens the zoom and skin menu for a right click. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** True only for a right click that is not over a text field: every other click and move passes through.
     */
    bool hitTest (int x, int y) override;

private:
    PlateEditor& owner;
    bool probing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContextMenuCatcher)
};

//======================================================================================================================
class PlateEditor::SidechainPanel : public juce::Component
{
public:
    /** The SC PUMP strip: how hard the sidechain drives whoop and the water slosh right now. */
    class Feedback : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        Feedback() = default;
        ~Feedback() override;

        /** The caption and the WHOOP and WATER bars. */
        void paint (juce::Graphics& g) override;

        /** Takes new bar values (clamped to 0..1) and repaints only the bars whose fill changed. */
        void setValues (float newWhoop, float newSlosh);

        /** Where bar i (0 WHOOP, 1 WATER) is drawn, track and fill. */
        static juce::Rectangle<int> barArea (int bar);

        float whoop = 0.0f; ///< WHOOP bar, 0..1
        float slosh = 0.0f; ///< WATER bar, 0..1

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feedback)
    };

    /** The panel for the processor's sidechain and MIDI parameters, refreshed once at the end. */
    explicit SidechainPanel (BrevaroProcessor& processor);
    ~SidechainPanel() override;

    /** Enables the four knobs only while the host routes a sidechain and SIDECHAIN ON is set, and moves the
        sidechain telemetry into the pump bars; repaints only what changed. The editor's timer calls it. */
    void refreshControls();

    /** Whether the host has the sidechain input enabled. */
    bool isSidechainAvailable() const;

    /** The framed panel and its heading. */
    void paint (juce::Graphics& g) override;

    /** Switches, knobs, analyser and pump strip. */
    void resized() override;

    BrevaroProcessor& processor;        ///< whose parameters, buses and telemetry the panel shows
    juce::ToggleButton sidechainButton; ///< "SIDECHAIN ON"
    juce::ToggleButton midiButton;      ///< "MIDI CONTROL"
    Knob knobs[4];             ///< Whoop, Slosh, Follow, Bloom; the editor recolours them on a skin change
    Feedback feedback;         ///< the SC PUMP bars
    SpectrumAnalyzer analyzer; ///< the output spectrum

private:
    // Declared last, so that they are destroyed before the buttons they bind.
    juce::AudioProcessorValueTreeState::ButtonAttachment sidechainAttachment;
    juce::AudioProcessorValueTreeState::ButtonAttachment midiAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainPanel)
};

} // namespace brevaro
