#pragma once

#include "editor/EditorSettings.h"
#include "editor/PaintCache.h"
#include "editor/PlateThumbnail.h"
#include "editor/PlateView.h"
#include "editor/QueuedWindowEvents.h"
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
#include <optional>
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
    /** The handle between two thumbnails that shows and edits one crossover. */
    class CrossoverDivider;
    /** The segmented "PLATES" control: one to four sounding plates. */
    class PlateCountSelector;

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

    /** The window's keyboard order, in which the canvas, which acts on no key, is where the keyboard goes by
        default: when the window is given the keyboard, and when the widget holding it is hidden, disabled or
        destroyed. Tab still moves through the widgets. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    friend struct PlateEditorTestAccess;

    void timerCallback() override;

    void buildProgramList();
    void addSectionLabel (juce::Label& label, const juce::String& text);
    void applyThemeColours();
    void drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds) const;
    void drawBackground (juce::Graphics& g) const;
    juce::Rectangle<int> designAreaInWindow (juce::Rectangle<int> designArea) const;
    void repaintDesignArea (juce::Rectangle<int> designArea);
    static void layoutKnobRow (std::unique_ptr<Knob>* knobs, juce::Rectangle<int> area, int first, int count);
    static void disableClickFocus (juce::Component& component);
    static void showKeyboardFocus (juce::Component& component);

    void showZoomMenu (juce::Point<int> screenPosition);
    void handleZoomMenuResult (int itemId);
    void setZoom (double zoom);
    void setTheme (const juce::String& themeId);
    void closeOpenPopups();

    void showAboutBox();
    void placeAboutBox();
    void startUpdateCheck();
    void updateLimitLight();
    void followHostProgram();
    void showUpdateStatus();
    // The focused band, LINK PLATES and the metal copy (FocusedBand.cpp).
    void focusBand (int band);
    void rebuildFocusedKnobs();
    static const char* bandParameterId (int kind, int band);
    void copyToLinkedPlates (int kind);
    void setLinkPlates (bool linked);
    void applyMetalToAllPlates();

    // Crossovers and the plate count (CrossoverCoordination.cpp).
    std::array<float, 3> getCrossoverFrequencies() const;
    float constrainCrossover (int index, float value) const;
    void beginCrossoverEdit (int index, bool startsEdit);
    void moveHiddenCrossoversAlong (int index);
    void refreshCrossoverRanges();
    void setActivePlateCount (int count);

    //==================================================================================================
    BrevaroProcessor& processor;
    EditorSettings themeSettings;
    kovo_ui::KovoLookAndFeel lookAndFeel;
    // Made when the pointer comes over the window and dropped when it leaves: a tooltip window asks where the
    // pointer is several times a second, each time a round trip to the display server, also while nobody
    // looks at the window.
    std::optional<juce::TooltipWindow> tooltipWindow;
    struct PointerWatcher : juce::MouseListener
    {
        explicit PointerWatcher (PlateEditor& e)
            : editor (e)
        {
        }
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent& event) override;
        PlateEditor& editor;
    };
    PointerWatcher pointerWatcher { *this };
    // Whatever the window's requests to the display server read in with their replies, a key or a click, is
    // handled at once instead of waiting for the server's next event.
    QueuedWindowEvents queuedWindowEvents;
    juce::Component canvas;
    EditorSettings zoomSettings;
    PlateView plateView;
    juce::Label titleLabel;
    juce::TextButton helpButton;
    kovo_ui::PresetStore presetStore;
    std::unique_ptr<kovo_ui::PresetBar> presetBar;
    int lastSyncedProgram = -1;
    std::uint32_t lastProgramChoices = 0; // the processor's programChoices the timer last saw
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
    std::unique_ptr<PlateCountSelector> plateCountSelector;
    juce::Label plateLabel;
    juce::Label hintLabel;
    juce::Label focusedControlsLabel;
    juce::Label globalLabel;
    std::unique_ptr<PlateThumbnail> thumbnails[4];
    std::unique_ptr<CrossoverDivider> dividers[3];
    std::unique_ptr<Knob> focusedKnobs[9];
    std::unique_ptr<Knob> globalKnobs[9];
    juce::Rectangle<int> panelBounds[4];
    juce::Rectangle<int> thumbnailBounds[4];
    int focusedBand = -1;
    int activePlateCount = 4;
    PaintCache backgroundCache;
    bool applyingLinkedChange = false;
    int linkedKnobGesture = -1; ///< the kind (0 to 2) of the focused knob the user is turning, else -1

    /** A divider's edit: the crossovers above it that it moves along (hidden when it began or since), where
        each was when the edit took it on (plain as the engine reads it, and normalised), and the plain values
        the edit last left, by which an edit that something else interrupted is told apart. */
    struct CrossoverEdit
    {
        int divider = -1;
        std::array<bool, 3> carried {};
        std::array<float, 3> plainBefore {}, normalisedBefore {}, plainAfter {};
    };
    std::optional<CrossoverEdit> crossoverEdit;
    std::unique_ptr<ContextMenuCatcher> contextMenuCatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateEditor)
};

//======================================================================================================================
/** The handle between two thumbnails that shows one crossover and edits it by drag, arrow keys or
    typing. Every value it sets passes the editor's constraint first. */
class PlateEditor::CrossoverDivider : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Binds to the crossover `parameterID`; `constrain` maps a wanted frequency to the allowed one. */
    CrossoverDivider (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                      const juce::String& name, std::function<float (float)> constrain);
    /** Ends a drag still open, so the host never sees an unbalanced gesture. */
    ~CrossoverDivider() override;

    /** Shows `hz` without writing the parameter; leaves an open text entry alone. */
    void showFrequency (float hz);
    /** Sets the value label's colours and font from the current theme. */
    void applyColours();
    /** Constrains `hz`, shows it and writes it as one complete gesture. */
    void setFrequencyFromUser (float hz);

    /** The frequency shown, in Hz. */
    float getFrequency() const noexcept { return frequency; }
    /** Whether a drag gesture is open. */
    bool isDragging() const noexcept { return dragging; }
    /** The label that shows the value and hosts the text entry. */
    juce::Label& getValueLabel() noexcept { return valueLabel; }

    /** Called after every value the divider sets and every change of its parameter. */
    std::function<void()> onChange;
    /** Called before each value the user sets is written, with true for the first value of an edit: the
        first step of a drag, or the first arrow step or typed value since the divider took the keyboard.
        Arrow steps and typed values that follow a drag or each other belong to the same edit. */
    std::function<void (bool startsEdit)> onUserEditStart;
    /** Called after each value the user sets (drag step, arrow key, typed value) is written, before onChange.
     */
    std::function<void()> onUserEdit;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;
    void visibilityChanged() override;

private:
    enum class Write
    {
        completeGesture,
        partOfGesture
    };
    /** Constrains `hz`, shows it, writes it and tells onChange. */
    void takeFrequency (float hz, Write write);
    void endDrag();
    void commitTypedText();

    std::function<float (float)> constrain;
    juce::Label valueLabel;
    juce::ParameterAttachment attachment;
    float frequency = 250.0f;
    float dragStartFrequency = 250.0f;
    bool hovering = false;
    bool dragging = false;
    bool editOpen = false; ///< later values belong to the same edit, until a press or the keyboard leaves

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverDivider)
};

//======================================================================================================================
/** The segmented "PLATES" control: four radio buttons for one to four sounding plates. */
class PlateEditor::PlateCountSelector : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Binds to "plates" and reports its current count (1 to 4) to `onChange` before returning. */
    PlateCountSelector (juce::AudioProcessorValueTreeState& state, std::function<void (int)> onChange);
    ~PlateCountSelector() override;

    /** Sets the buttons' colours and fonts from the current theme. */
    void applyColours();

    /** The choice index last received from the parameter (0 to 3). */
    int getSelectedIndex() const noexcept { return selectedIndex; }
    /** Button `index` (0 to 3), standing for index + 1 plates. */
    juce::TextButton& getButton (int index) noexcept { return buttons[juce::jlimit (0, 3, index)]; }

    /** The attachment's update handler, given the plain choice index: a non-finite value means four
        plates, others are rounded and clamped; sets the buttons and reports the count. */
    void showChoice (float choiceIndex);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::function<void (int)> onChange;
    juce::TextButton buttons[4];
    juce::ParameterAttachment attachment;
    int selectedIndex = 3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateCountSelector)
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

    /** Remembers the look-and-feel its value box and caption were last made for. */
    void lookAndFeelChanged() override;

    /** A knob put into a window that paints with another look-and-feel takes that one on at once. */
    void parentHierarchyChanged() override;

    /** A slider that sets up its value box whenever the box is made anew (a new look-and-feel replaces it): it
        writes the value again, since the old text's form was chosen for the old box and face; the box shows the
        keyboard focus as the slider does; and the keyboard stays on the box when its text field closes. */
    struct ValueSlider : juce::Slider
    {
        void lookAndFeelChanged() override;
    };

    ValueSlider slider; ///< the rotary control; owners set its tooltip and value-change callback
    juce::Label label;  ///< the caption above the slider

private:
    bool compact;
    juce::RangedAudioParameter* parameter = nullptr;
    const juce::LookAndFeel* madeFor = nullptr; ///< the look-and-feel that made the value box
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
    PaintCache surfaceCache;

    // Declared last, so that they are destroyed before the buttons they bind.
    juce::AudioProcessorValueTreeState::ButtonAttachment sidechainAttachment;
    juce::AudioProcessorValueTreeState::ButtonAttachment midiAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainPanel)
};

} // namespace brevaro
