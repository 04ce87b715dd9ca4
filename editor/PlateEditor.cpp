/*
 * Builds the plug-in's window and keeps its size, skin and preset display in step with the
 * processor. Widgets are placed in fixed design units on one canvas, whose transform scales them
 * to the window's width, and the cached background is drawn at the same scale beneath them. The
 * constructor creates the widgets, moves them onto the canvas and only then sizes the window,
 * because sizing runs resized(), which lays them out and records the zoom. Zoom and skin are
 * shared with the processor's state, so stateLock guards the blocks that read and write that state
 * directly. The destructor takes things down in a fixed order, with the look-and-feel detached
 * last.
 */
#include "editor/PlateEditor.h"

#include "editor/ColourContrast.h"
#include "editor/PanelSurface.h"
#include "editor/PlateThumbnail.h"

#include <cmath>

namespace brevaro
{
namespace
{
// Key of the zoom property in the processor's state tree. resized() reads it back through
// storedZoom and writes it when the window's zoom has changed.
const juce::Identifier editorZoomProperty { "editorZoom" };

constexpr const char* productName = "Brevaro";
constexpr const char* defaultThemeId = "kovoSteel";

// One row of the table below. The pointers refer to string literals, which live as long as the
// program, so nothing here has to be freed or copied.
struct GlobalKnobSpec
{
    const char* parameterID;
    const char* label;
    const char* tooltip;
};

// Row order is screen order: row k becomes globalKnobs[k], and resized() lays those out from left
// to right. Adding a row means changing the array size here, the room in globalKnobs and the count
// of 9 passed to layoutKnobRow together.
constexpr GlobalKnobSpec globalKnobSpecs[9] {
    { "decay", "Decay", "How long the plates ring out - the reverb tail length, in seconds." },
    { "air", "Air",
      "How long the highs ring compared with the mids. Up is airy and shimmering, down is darker and "
      "warmer." },
    { "inGain", "Drive",
      "How hard the input drives the plates. Higher is a thicker, more saturated resonance." },
    { "tilt", "Tilt",
      "Spectral tilt of the wet signal. Left is warmer and darker, right is brighter, flat in the centre." },
    { "predelay", "Pre-Delay",
      "Delay before the reverb begins, up to 250 ms - space between the dry sound and its tail." },
    { "wetLoCut", "Low Cut",
      "Rolls low rumble off the reverb input. Raise it to keep the tail clear of mud and boom." },
    { "mix", "Mix", "Wet / dry balance. This is your reverb amount." },
    { "sloshRate", "Slosh Rate", "How fast the water moves when the sound stirs it." },
    { "orbitRate", "Orbit Rate", "How fast the pickups circle." },
};

// Begins with a colon because the constructor appends it to each meter's own wording, giving
// "Input feeding the plates: the filled bar is...".
const char* const meterTooltipTail
    = ": the filled bar is average (RMS) level and the thin tick is the recent peak, "
      "on a -60 to 0 dBFS scale. A red tick means the peak went above -0.5 dBFS.";

// A function of its own so that the lock can be held while the constructor's initialiser list
// runs. It reads from themeSettings, so that member has to be declared before lookAndFeel in the
// class: members are initialised in order of declaration.
kovo_ui::Theme readOpeningTheme (BrevaroProcessor& processor, const EditorSettings& settings)
{
    const juce::ScopedLock lock (processor.stateLock);
    return settings.getTheme();
}

// The zoom a stored editorZoom value stands for, or a negative number when it is missing or not a number.
double storedZoom (const juce::var& value)
{
    if (value.isVoid())
        return -1.0;
    // A state rebuilt from XML holds its properties as text, so a string is parsed: "1.25" gives
    // 1.25. Infinity and NaN are turned into -1 on the next line, so the caller compares finite
    // numbers only.
    const auto number = value.isString() ? value.toString().getDoubleValue() : static_cast<double> (value);
    return std::isfinite (number) ? number : -1.0;
}
} // namespace

// The order of the body matters: widgets first, then the first focus, the move onto the canvas,
// the context-menu layer on top, the colours, the size and at last the timer. A new widget belongs
// before the move, or it will stay on the window itself and not scale with the zoom.
PlateEditor::PlateEditor (BrevaroProcessor& p)
    : AudioProcessorEditor (p)
    , processor (p)
    , themeSettings { &p.apvts, productName, defaultThemeId }
    , lookAndFeel (readOpeningTheme (p, themeSettings))
    , zoomSettings { &p.apvts, productName, {} }
    , plateView (p.apvts)
    , presetStore (p, productName)
    , updateChecker (&p.updateChecker)
{
    double zoom = 1.0;
    {
        // The stored zoom has to be copied out here, before the window gets a size: the sizing
        // calls further down run resized(), which overwrites the stored value with the zoom of
        // whatever size it is given.
        const juce::ScopedLock lock (processor.stateLock);
        themeSettings.setThemeId (themeSettings.getThemeId());
        zoom = zoomSettings.getEditorZoom();
        // Raised under stateLock for as long as this window exists; the destructor lowers it under
        // the same lock.
        processor.windowHoldsViewSettings = true;
    }

    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (canvas);
    // The canvas lets clicks on its bare areas through to what lies beneath, while the widgets on
    // it still receive theirs.
    canvas.setInterceptsMouseClicks (false, true);
    // Makes the canvas able to hold the keyboard, which createKeyboardFocusTraverser relies on
    // when it names the canvas as the resting place for focus.
    canvas.setWantsKeyboardFocus (true);

    // Header.
    titleLabel.setText ("Brevaro", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    helpButton.setButtonText ("?");
    helpButton.setComponentID ("helpButton");
    helpButton.setTitle ("About Brevaro");
    helpButton.setDescription ("About Brevaro and contact information");
    helpButton.setTooltip ("About Brevaro, and how to reach us.");
    helpButton.onClick = [this] { showAboutBox(); };
    addAndMakeVisible (helpButton);

    buildProgramList();

    checkUpdatesButton.setButtonText ("Check for Updates");
    checkUpdatesButton.setTitle ("Check for updates");
    checkUpdatesButton.setTooltip ("Check online whether a newer version of Brevaro exists");
    checkUpdatesButton.onClick = [this] { startUpdateCheck(); };
    addAndMakeVisible (checkUpdatesButton);

    updateStatusLabel.setFont (juce::Font (10.5f, juce::Font::plain));
    updateStatusLabel.setJustificationType (juce::Justification::centredLeft);
    updateStatusLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (updateStatusLabel);

    // The meter fetches its levels through this callback. The two relaxed loads are independent,
    // so rms and peak may come from different moments, which does no harm to a display. The
    // callback captures this window, so the destructor deletes both meters before the window's own
    // members go.
    inputMeter
        = std::make_unique<LevelMeter> ("IN", juce::String ("Input feeding the plates") + meterTooltipTail,
                                        [this] (float& rms, float& peak)
                                        {
                                            rms = processor.inputRms.load (std::memory_order_relaxed);
                                            peak = processor.inputPeak.load (std::memory_order_relaxed);
                                        });
    addAndMakeVisible (*inputMeter);
    outputMeter
        = std::make_unique<LevelMeter> ("OUT", juce::String ("Final output after the mix") + meterTooltipTail,
                                        [this] (float& rms, float& peak)
                                        {
                                            rms = processor.outputRms.load (std::memory_order_relaxed);
                                            peak = processor.outputPeak.load (std::memory_order_relaxed);
                                        });
    addAndMakeVisible (*outputMeter);

    limitLed = std::make_unique<LimitLed>();
    limitLed->setTooltip (
        "Wet safety limiter. Dark = not affecting your sound (normal). Amber = clamping a runaway "
        "resonant build-up on the reverb bus.");
    addAndMakeVisible (*limitLed);

    // The engine's water slosh and pickup orbit of the voice being heard, read without a lock: a stale or
    // torn value shows for one frame at most.
    plateView.setSloshSource (
        [this] (float& x, float& y)
        {
            x = processor.waterSloshX.load (std::memory_order_relaxed);
            y = processor.waterSloshY.load (std::memory_order_relaxed);
        });
    plateView.setOrbitSource ([this] { return processor.orbitPhase.load (std::memory_order_relaxed); });

    addSectionLabel (bandPlatesLabel, "BAND PLATES");
    addSectionLabel (plateLabel, "PLATE");
    addSectionLabel (focusedControlsLabel, "FOCUSED CONTROLS");
    addSectionLabel (globalLabel, "GLOBAL");

    linkToggle.setButtonText ("LINK PLATES");
    linkToggle.setTitle ("Link plate edits");
    linkToggle.setDescription ("Apply geometry and placement changes to all four plates");
    linkToggle.setTooltip (
        "Link the four plates so size, shape, and placement move together. Water, Orbit, Whoop, "
        "Drift, level, and decay trims stay independent.");
    // Linking starts off in each new window. The state is set silently and before onClick is
    // attached, so setLinkPlates does not run during construction.
    linkToggle.setToggleState (false, juce::dontSendNotification);
    linkToggle.onClick = [this] { setLinkPlates (linkToggle.getToggleState()); };
    addAndMakeVisible (linkToggle);

    static constexpr const char* thumbnailTooltips[4]
        = { "Low plate - click to focus and edit it.", "Low-mid plate - click to focus and edit it.",
            "Hi-mid plate - click to focus and edit it.", "High plate - click to focus and edit it." };
    for (int band = 0; band < 4; ++band)
    {
        // The callbacks below capture band by value: a reference to the loop variable would dangle
        // once the loop ends, long before the first click.
        thumbnails[band] = std::make_unique<PlateThumbnail> (processor.apvts, band);
        thumbnails[band]->setTooltip (thumbnailTooltips[band]);
        thumbnails[band]->onClick = [this, band] { focusBand (band); };
        addAndMakeVisible (*thumbnails[band]);
    }

    static constexpr const char* crossoverIds[3] = { "xover1", "xover2", "xover3" };
    static constexpr const char* crossoverNames[3]
        = { "Low to lo-mid boundary", "Lo-mid to hi-mid boundary", "Hi-mid to high boundary" };
    for (int j = 0; j < 3; ++j)
    {
        // Divider j stands between plates j and j + 1, so four plates need three. Each one passes
        // a requested frequency through constrainCrossover together with its own index, and
        // reports edits back with that index.
        dividers[j] = std::make_unique<CrossoverDivider> (processor.apvts, crossoverIds[j], crossoverNames[j],
                                                          [this, j] (float hz)
                                                          { return constrainCrossover (j, hz); });
        dividers[j]->onChange = [this] { refreshCrossoverRanges(); };
        dividers[j]->onUserEditStart = [this, j] (bool startsEdit) { beginCrossoverEdit (j, startsEdit); };
        dividers[j]->onUserEdit = [this, j] { moveHiddenCrossoversAlong (j); };
        addAndMakeVisible (*dividers[j]);
    }
    refreshCrossoverRanges();

    // Reports the current plate count at once, so the thumbnails and dividers above must exist.
    plateCountSelector = std::make_unique<PlateCountSelector> (
        processor.apvts, [this] (int count) { setActivePlateCount (count); });
    addAndMakeVisible (*plateCountSelector);

    hintLabel.setText ("drag driver / pickups / water pool", juce::dontSendNotification);
    hintLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    hintLabel.setJustificationType (juce::Justification::centred);
    hintLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hintLabel);
    addAndMakeVisible (plateView);

    for (size_t k = 0; k < std::size (globalKnobSpecs); ++k)
    {
        const auto& spec = globalKnobSpecs[k];
        globalKnobs[k] = std::make_unique<Knob> (processor.apvts, spec.parameterID, spec.label, false);
        globalKnobs[k]->slider.setTooltip (spec.tooltip);
        addAndMakeVisible (*globalKnobs[k]);
    }

    applyMetalButton.setButtonText ("Apply metal to all plates");
    applyMetalButton.setTitle ("Apply metal to all plates");
    applyMetalButton.setDescription ("Copy the focused plate's metal onto all four plates.");
    applyMetalButton.setTooltip ("Copy the focused plate's metal onto all four plates.");
    applyMetalButton.onClick = [this] { applyMetalToAllPlates(); };
    addAndMakeVisible (applyMetalButton);

    sidechainPanel = std::make_unique<SidechainPanel> (processor);
    addAndMakeVisible (*sidechainPanel);

    // Comes ahead of the move below, so that a widget added to the editor by this call ends up on
    // the canvas with the others.
    focusBand (0);

    // Everything but the canvas and the tooltip window moves onto the canvas, in the order added, so that it
    // scales with the zoom.
    const auto children = getChildren(); // a copy: moving a child changes the list
    for (auto* child : children)
    {
        if (child == &canvas)
            continue;
        canvas.addAndMakeVisible (child);
    }

    // Moving made every child visible: the dividers of bands the plate count silences stay hidden, or they
    // could be dragged.
    for (int j = 0; j < 3; ++j)
        dividers[j]->setVisible (j + 1 < activePlateCount);

    // Added after the move, so it stays a direct child of the window, unscaled and above the
    // canvas. resized() therefore gives it the window's real pixel size and not design units.
    contextMenuCatcher = std::make_unique<ContextMenuCatcher> (*this);
    contextMenuCatcher->setMouseClickGrabsKeyboardFocus (false);
    addAndMakeVisible (*contextMenuCatcher);

    // Needs the widgets above to exist, since it stores colours in each of them.
    applyThemeColours();

    setResizable (true, true);
    setResizeLimits (juce::roundToInt (designWidth * EditorSettings::minimumZoom),
                     static_cast<int> (designHeight * EditorSettings::minimumZoom),
                     juce::roundToInt (designWidth * EditorSettings::maximumZoom),
                     juce::roundToInt (designHeight * EditorSettings::maximumZoom));
    // A fixed ratio lets one factor, window width over design width, serve both axes. The canvas
    // transform, the background and the stored zoom are all worked out from the width alone.
    getConstrainer()->setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);

    // Uses the zoom copied at the top of the constructor. With the widgets in place, the resized()
    // this sets off lays out the complete window.
    setSize (juce::roundToInt (designWidth * zoom), juce::roundToInt (designHeight * zoom));

    // Walks the component tree as it stands now, so it has to follow the last widget added; a
    // widget created later keeps the framework's default click behaviour unless this is run on it.
    disableClickFocus (*this);
    // Starts from the canvas's children, not from the canvas, so that the canvas itself gets no
    // focus ring.
    for (auto* child : canvas.getChildren())
        showKeyboardFocus (*child);
    sendLookAndFeelChange();
    // The second argument asks for the events of nested children too; without it the watcher would
    // miss the pointer whenever it is over a widget.
    addMouseListener (&pointerWatcher, true);
    // Started last, so that the first tick, 100 ms from now, finds a finished window.
    startTimer (100);
}

// Takes the window apart from the outside in: first what could call back into it (timer, pointer
// watcher), then what it leaves for the next window, then open popups, widgets and callbacks.
// lookAndFeel must still be alive while closeOpenPopups looks for the components that use it.
PlateEditor::~PlateEditor()
{
    stopTimer();
    // The watcher goes before the tooltip window: in the other order, a pointer event in between
    // could create the tooltip window again.
    removeMouseListener (&pointerWatcher);
    tooltipWindow.reset();

    // A window that was never given a size would otherwise store a zoom of 0.
    if (getWidth() > 0)
        zoomSettings.setEditorZoom (getWidth() / static_cast<double> (designWidth));
    {
        const juce::ScopedLock lock (processor.stateLock);
        processor.windowHoldsViewSettings = false;
    }

    closeOpenPopups();

    // The next window shows the saved preset this one shows, unless something else is loaded meanwhile.
    if (presetBar != nullptr)
        processor.shownUserPreset
            = { presetBar->getCurrentPresetName(), lastProgramChoices, processor.stateRestores.load() };

    // These hold references to the processor or callbacks that capture this window, so they are
    // deleted while both are whole. The preset bar can go only now, after its current name has
    // been read above.
    sidechainPanel.reset();
    plateCountSelector.reset();
    inputMeter.reset();
    outputMeter.reset();
    presetBar.reset();

    // These buttons are members and outlive this body, so their callbacks, which capture this
    // window, are emptied to keep a late click from reaching a half-destroyed object.
    applyMetalButton.onClick = nullptr;
    checkUpdatesButton.onClick = nullptr;
    helpButton.onClick = nullptr;
    linkToggle.onClick = nullptr;
    for (auto& thumbnail : thumbnails)
        if (thumbnail != nullptr)
            thumbnail->onClick = nullptr;

    // lookAndFeel is a member and is destroyed before the component base class, which would
    // otherwise be left with a pointer to a dead object.
    setLookAndFeel (nullptr);
}

//======================================================================================================================
void PlateEditor::buildProgramList()
{
    // Builds two tables that undo each other: programOrder turns a place in the sorted list into a
    // program number, programPosition turns the number back into a place. With programs 0, 1, 2
    // named Cave, Arch, Bell, programOrder is 1, 2, 0 and programPosition is 2, 0, 1. The preset
    // bar deals in places and the processor in program numbers, so each crossing between them
    // needs one of the tables.
    const int n = processor.getNumPrograms();
    programOrder.resize (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        programOrder[static_cast<size_t> (i)] = i;
    // Case is ignored. Programs with equal names may land in either order, which is harmless
    // because programPosition is filled from the sorted result.
    std::sort (programOrder.begin(), programOrder.end(),
               [this] (int a, int b)
               { return processor.getProgramName (a).compareIgnoreCase (processor.getProgramName (b)) < 0; });

    programPosition.assign (static_cast<size_t> (n), 0);
    kovo_ui::PresetBar::Config config;
    for (size_t position = 0; position < programOrder.size(); ++position)
    {
        programPosition[static_cast<size_t> (programOrder[position])] = static_cast<int> (position);
        config.factoryNames.add (processor.getProgramName (programOrder[position]));
    }
    // The bar reports a place in the sorted list, so it is translated before the processor sees
    // it. A place outside the list is ignored.
    config.onFactorySelected = [this] (int position)
    {
        if (position >= 0 && position < static_cast<int> (programOrder.size()))
            processor.setCurrentProgram (programOrder[static_cast<size_t> (position)]);
    };

    presetBar = std::make_unique<kovo_ui::PresetBar> (presetStore, std::move (config));

    // Until a program has been selected, no factory preset is marked in the bar and
    // lastSyncedProgram keeps its earlier value.
    if (processor.programSelected.load())
    {
        const int program = processor.getCurrentProgram();
        if (program >= 0 && program < static_cast<int> (programPosition.size()))
            presetBar->selectFactoryPreset (programPosition[static_cast<size_t> (program)]);
        lastSyncedProgram = program;
    }
    // Compared just below with the count the previous window left behind, and handed on by the
    // destructor to the next window in the same way.
    lastProgramChoices = processor.programChoices.load();

    // The saved preset the last window showed is still in effect when no program was chosen and no state
    // restored since: the program its state carried is no choice of the user's.
    const auto& shown = processor.shownUserPreset;
    // Runs after the factory selection above, so that a saved preset still in effect is the one
    // the bar ends up showing.
    if (shown.name.isNotEmpty() && shown.programChoices == lastProgramChoices
        && shown.stateRestores == processor.stateRestores.load())
        presetBar->selectSavedPreset (shown.name);

    presetBar->setComponentID ("presetBar");
    addAndMakeVisible (*presetBar);
}

// Section labels ignore the mouse, so that a click on one reaches whatever lies beneath it.
void PlateEditor::addSectionLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (10.5f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

// Visits the component and everything below it. The exemptions apply to the component alone: the
// children of an exempt one are still visited, and lose click focus unless they are exempt
// themselves.
void PlateEditor::disableClickFocus (juce::Component& component)
{
    // Text fields keep taking focus so that typing into them works, and so do the crossover dividers, whose
    // arrow keys and text entry would otherwise never get the keyboard (a host forwards no keys to a window
    // that did not take the focus).
    if (dynamic_cast<juce::TextEditor*> (&component) == nullptr
        && dynamic_cast<CrossoverDivider*> (&component) == nullptr)
        component.setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : component.getChildren())
        disableClickFocus (*child);
}

// Walks the tree like disableClickFocus, with one difference: at a crossover divider it stops, so
// nothing inside a divider gets a ring either.
void PlateEditor::showKeyboardFocus (juce::Component& component)
{
    // Every widget that can hold the keyboard shows the look-and-feel's ring while it does. Text fields show
    // their caret and frame instead, and a crossover divider lights its own frame, as it does under the
    // pointer; the canvas, where the keyboard rests when no widget holds it, acts on no key, and a ring
    // around the whole window would only suggest it did.
    if (dynamic_cast<CrossoverDivider*> (&component) != nullptr)
        return;
    if (dynamic_cast<juce::TextEditor*> (&component) == nullptr)
        component.setHasFocusOutline (true);

    for (auto* child : component.getChildren())
        showKeyboardFocus (*child);
}

// Directs keyboard focus that has nowhere to go to the canvas, while the ordinary tab order stays
// the framework's own.
std::unique_ptr<juce::ComponentTraverser> PlateEditor::createKeyboardFocusTraverser()
{
    // The framework gives the keyboard that a widget loses by going away to the first widget of its container
    // that takes keys, which here is the preset list: the arrow keys meant for a divider would load programs.
    struct Traverser : juce::KeyboardFocusTraverser
    {
        explicit Traverser (juce::Component& c)
            : canvas (c)
        {
        }

        juce::Component* getDefaultComponent (juce::Component* parent) override
        {
            // Answers with the canvas for the window itself and for containers at any depth inside
            // the canvas. For the canvas as parent neither test holds, so the framework picks the
            // first widget there, and the keyboard can still get from the canvas to the widgets. A
            // canvas that is not showing cannot take focus, hence the first check.
            if (canvas.isShowing() && (parent == canvas.getParentComponent() || canvas.isParentOf (parent)))
                return &canvas;
            return KeyboardFocusTraverser::getDefaultComponent (parent);
        }

        juce::Component& canvas;
    };

    return std::make_unique<Traverser> (canvas);
}

//======================================================================================================================
void PlateEditor::applyThemeColours()
{
    // The colours are stored in each widget, so they do not follow a change of theme by
    // themselves: setTheme has to call this again. Slots that may still be empty are checked for
    // null first.
    const auto& t = kovo_ui::themeFor (*this);

    titleLabel.setColour (juce::Label::textColourId, t.backgroundText);
    helpButton.setColour (juce::TextButton::buttonColourId, t.surface);
    helpButton.setColour (
        juce::TextButton::textColourOffId,
        pickContrastingColour (t.surface, 4.5, t.accent.brighter (0.35f), { t.textStrong }));
    checkUpdatesButton.setColour (juce::TextButton::buttonColourId, t.surface);
    checkUpdatesButton.setColour (juce::TextButton::textColourOffId, t.text);
    updateStatusLabel.setColour (juce::Label::textColourId, t.backgroundTextDim);
    // Thin small text: dimmed only where it keeps enough contrast to read.
    hintLabel.setColour (juce::Label::textColourId,
                         pickContrastingColour (t.surface, thinTextContrast,
                                                t.text.withAlpha (static_cast<juce::uint8> (199)),
                                                { t.text }));
    for (auto* label : { &bandPlatesLabel, &plateLabel, &focusedControlsLabel, &globalLabel })
        label->setColour (juce::Label::textColourId, t.text);

    for (auto& thumbnail : thumbnails)
        if (thumbnail != nullptr)
            thumbnail->refreshColours();
    if (plateCountSelector != nullptr)
        plateCountSelector->applyColours();
    for (auto& divider : dividers)
        if (divider != nullptr)
            divider->applyColours();

    applyMetalButton.setColour (juce::TextButton::buttonColourId, t.surface);
    applyMetalButton.setColour (juce::TextButton::textColourOffId, t.text);

    if (sidechainPanel != nullptr)
    {
        for (auto& knob : sidechainPanel->knobs)
            knob.applyColours();
        sidechainPanel->repaint();
    }

    for (auto& knob : globalKnobs)
        if (knob != nullptr)
            knob->applyColours();
    for (auto& knob : focusedKnobs)
        if (knob != nullptr)
            knob->applyColours();
}

//======================================================================================================================
void PlateEditor::resized()
{
    // Everything below the canvas transform is in design units and is the same at each zoom; only
    // the context-menu layer is sized in window pixels. The null checks let a size change arrive
    // before the widgets have been created.
    const int width = getWidth();
    const int height = getHeight();

    if (contextMenuCatcher != nullptr)
        contextMenuCatcher->setBounds (0, 0, width, height);

    // While the window has no size (during construction) a scale would be singular and the zoom meaningless.
    if (width <= 0 || height <= 0)
        return;

    // The canvas keeps its design size for good and only its transform changes. At half the design
    // width the scale is 0.5, and a widget at x = 200 appears at pixel 100.
    canvas.setBounds (0, 0, designWidth, designHeight);
    canvas.setTransform (juce::AffineTransform::scale (static_cast<float> (width) / designWidth));

    // Header.
    titleLabel.setBounds (16, 4, 176, 36);
    helpButton.setBounds (966, 11, 22, 22);
    placeAboutBox();
    checkUpdatesButton.setBounds (196, 10, 128, 24);
    updateStatusLabel.setBounds (332, 8, 146, 28);
    if (inputMeter != nullptr)
        inputMeter->setBounds (486, 10, 100, 24);
    if (outputMeter != nullptr)
        outputMeter->setBounds (594, 10, 100, 24);
    if (limitLed != nullptr)
        limitLed->setBounds (702, 10, 56, 24);
    if (presetBar != nullptr)
        presetBar->setBounds (764, 8, 192, 28);

    // Panels: band plates, plate view, focused controls, global controls.
    panelBounds[0] = { 12, 52, 976, 136 };
    // The panels stand 8 units apart: the top one ends at 52 + 136 = 188, the middle row runs from
    // 196 to 472, the bottom one from 480 to 588, and the sidechain panel follows at 596. paint()
    // puts these bounds into its cache key, so moving a panel renews the background.
    panelBounds[1] = { 12, 196, 572, 276 };
    panelBounds[2] = { 592, 196, 396, 276 };
    panelBounds[3] = { 12, 480, 976, 108 };

    bandPlatesLabel.setBounds (24, 56, 92, 16);
    linkToggle.setBounds (120, 54, 124, 20);
    if (plateCountSelector != nullptr)
        plateCountSelector->setBounds (254, 54, 139, 20);

    for (int i = 0; i < 4; ++i)
    {
        // The step of 242 is the card's width of 234 plus a gap of 8, so the fourth card ends at
        // 980. The first gap runs from 254 to 262, so the first divider, 72 wide, is placed at 258
        // - 36 = 222. drawBackground uses these bounds too, for the link bracket.
        thumbnailBounds[i] = { 20 + 242 * i, 77, 234, 100 };
        if (thumbnails[i] != nullptr)
            thumbnails[i]->setBounds (thumbnailBounds[i]);
    }

    // Each divider is centred on the gap between its two thumbnails.
    for (int j = 0; j < 3; ++j)
        if (dividers[j] != nullptr)
            dividers[j]->setBounds ((thumbnailBounds[j].getRight() + thumbnailBounds[j + 1].getX()) / 2 - 36,
                                    173, 72, 22);

    plateLabel.setBounds (34, 199, 190, 18);
    applyMetalButton.setBounds (330, 197, 238, 22);
    plateView.setBounds (20, 218, 556, 224);
    hintLabel.setBounds (24, 444, 548, 20);
    focusedControlsLabel.setBounds (604, 201, 180, 16);
    globalLabel.setBounds (24, 485, 100, 16);

    layoutKnobRow (focusedKnobs, { 600, 220, 380, 72 }, 0, 3);
    layoutKnobRow (focusedKnobs, { 600, 300, 380, 72 }, 3, 3);
    layoutKnobRow (focusedKnobs, { 600, 380, 380, 72 }, 6, 3);
    layoutKnobRow (globalKnobs, { 20, 502, 960, 80 }, 0, 9);

    if (sidechainPanel != nullptr)
        sidechainPanel->setBounds (12, 596, 976, 150);

    // Every size change lands in the state, within the zoom limits whatever size the host forced.
    const double zoom = juce::jlimit (EditorSettings::minimumZoom, EditorSettings::maximumZoom,
                                      width / static_cast<double> (designWidth));
    const juce::ScopedLock lock (processor.stateLock);
    // The property is written only when it differs, so that a layout at an unchanged size does not
    // notify the state's listeners. A missing value reads as -1, which no permitted zoom equals,
    // so it gets written. The null undo manager keeps resizing out of the undo history.
    const double stored = storedZoom (processor.apvts.state.getProperty (editorZoomProperty));
    if (!juce::approximatelyEqual (stored, zoom))
        processor.apvts.state.setProperty (editorZoomProperty, zoom, nullptr);
}

// Places count knobs side by side, beginning with knobs[first]. The last one takes what the
// integer division leaves over, so the row fills its area: 380 units for 3 knobs give 126, 126 and
// 128. An empty slot keeps its place as a gap.
void PlateEditor::layoutKnobRow (std::unique_ptr<Knob>* knobs, juce::Rectangle<int> area, int first,
                                 int count)
{
    if (count <= 0)
        return;

    const int w = area.getWidth() / count;
    for (int i = 0; i < count; ++i)
    {
        auto& knob = knobs[first + i];
        if (knob == nullptr)
            continue;
        const int knobWidth = i == count - 1 ? area.getWidth() - w * (count - 1) : w;
        knob->setBounds (area.getX() + w * i, area.getY(), knobWidth, area.getHeight());
    }
}

//======================================================================================================================
void PlateEditor::PointerWatcher::mouseEnter (const juce::MouseEvent&)
{
    // The tooltip window exists only while the pointer is in this window. The pointer enters each
    // child separately, so this runs many times per visit, and the check keeps the tooltip window
    // from being rebuilt each time. The 600 is the delay in milliseconds before a tip appears.
    if (!editor.tooltipWindow.has_value())
        editor.tooltipWindow.emplace (&editor, 600);
}

// The event may come from a nested, scaled child and carry that child's coordinates, so both sides
// are compared in screen coordinates.
void PlateEditor::PointerWatcher::mouseExit (const juce::MouseEvent& event)
{
    // Going from one child to the next leaves one and enters the other: only leaving the window counts.
    if (!editor.getScreenBounds().contains (event.getScreenPosition()))
        editor.tooltipWindow.reset();
}

//======================================================================================================================
void PlateEditor::paint (juce::Graphics& g)
{
    const auto& t = kovo_ui::themeFor (*this);
    if (getWidth() <= 0)
    {
        g.fillAll (t.background);
        return;
    }

    // The animated views repaint small areas many times a second, and this is drawn beneath each of them.
    PaintCache::Key key { PaintCache::keyOf (t.background), PaintCache::keyOf (t.header),
                          PaintCache::keyOf (t.outline),    PaintCache::keyOf (t.surface),
                          PaintCache::keyOf (t.accent),     focusedBand,
                          linkToggle.getToggleState(),      activePlateCount };
    // Whatever drawBackground reads has to be in this key, or the cache would go on showing an
    // outdated picture. The band accent is added only for a valid index, the same condition under
    // which drawBackground uses it.
    if (focusedBand >= 0 && focusedBand < 4)
        key.push_back (PaintCache::keyOf (t.bandAccents[static_cast<size_t> (focusedBand)]));
    for (const auto& bounds : thumbnailBounds)
        key.insert (key.end(), { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() });
    for (const auto& bounds : panelBounds)
        key.insert (key.end(), { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() });

    // The framework leaves the areas of opaque widgets out of what lies beneath them only where their parent
    // is not scaled. The canvas is scaled at every zoom but 100 %, and the background would then be copied
    // under each of the plate view's and the analyser's many repaints as well.
    juce::Graphics::ScopedSaveState outsideOpaqueViews (g);
    // Only untransformed children qualify: the area found below is a bounding box, and for a
    // rotated child it would be larger than what the child really covers, leaving unpainted
    // corners.
    for (const auto* child : canvas.getChildren())
        if (child->isVisible() && child->isOpaque() && !child->isTransformed())
        {
            // Rounded inwards, so that only pixels the child covers completely are left out: an
            // area from 10.4 to 90.6 excludes pixels 11 up to 90. The partly covered pixels at its
            // edges still need the background beneath them.
            const auto area = getLocalArea (child, child->getLocalBounds().toFloat());
            g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom (
                static_cast<int> (std::ceil (area.getX())), static_cast<int> (std::ceil (area.getY())),
                static_cast<int> (std::floor (area.getRight())),
                static_cast<int> (std::floor (area.getBottom()))));
        }

    backgroundCache.paint (g, getLocalBounds(), std::move (key), true,
                           [this] (juce::Graphics& cached) { drawBackground (cached); });
}

// Paints into the cache, not straight to the window. The fill comes before the transform and so
// covers the whole picture; what follows is in design units, at the same scale as the canvas,
// which keeps the panels lined up with the widgets above them. New input used here must also go
// into the key in paint().
void PlateEditor::drawBackground (juce::Graphics& g) const
{
    const auto& t = kovo_ui::themeFor (*this);

    g.fillAll (t.background);
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (getWidth()) / designWidth));

    g.setColour (t.header);
    g.fillRect (0, 0, designWidth, 44);
    g.setColour (t.outline);
    g.fillRect (0, 43, designWidth, 1);

    for (const auto& bounds : panelBounds)
        drawPanel (g, bounds);

    if (focusedBand >= 0 && focusedBand < 4)
    {
        g.setColour (t.bandAccents[static_cast<size_t> (focusedBand)]);
        g.fillRoundedRectangle (24.0f, 202.0f, 4.0f, 10.0f, 1.0f);
    }

    if (linkToggle.getToggleState())
    {
        // In the strip between the LINK PLATES row and the cards: any higher, the toggle and the plate-count
        // selector would cover most of the bracket.
        const int top = linkToggle.getBottom();
        g.setColour (
            nearestContrastingShade (t.surface, 3.0, t.accent.withAlpha (static_cast<juce::uint8> (166))));
        const auto centreX
            = [this] (int i) { return thumbnailBounds[i].getX() + thumbnailBounds[i].getWidth() / 2; };
        // The bracket spans the active plates only. With three of them last is 2, and the line
        // runs from the first card's centre at 137 to the third's at 621. With one plate the
        // centres coincide, so there is no horizontal line, just a single tick.
        const int last = juce::jlimit (0, 3, activePlateCount - 1);
        if (centreX (last) > centreX (0))
            g.fillRect (centreX (0), top, centreX (last) - centreX (0), 1);
        // Each tick drops from the line to one unit inside its card, so no gap shows between them:
        // the toggle ends at 74 and the cards start at 77, which makes a tick 4 units high.
        for (int i = 0; i <= last; ++i)
            g.fillRect (centreX (i), top, 1, thumbnailBounds[i].getY() + 1 - top);
    }

    // The rail the crossover dividers sit on: they are 22 high and start at 173, so their middle
    // is at 184.
    g.setColour (t.outline.brighter (0.12f));
    g.fillRect (thumbnailBounds[0].getX(), 184, thumbnailBounds[3].getRight() - thumbnailBounds[0].getX(), 1);
}

void PlateEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    const auto& t = kovo_ui::themeFor (*this);
    drawPanelSurface (g, bounds.toFloat(), t.surface, t.outline, 6.0f);
}

// Rounds outwards, so that partly touched pixels are included. At a scale of 0.75, a square of 5
// units at 10 covers 7.5 to 11.25 and comes back as pixels 7 to 12.
juce::Rectangle<int> PlateEditor::designAreaInWindow (juce::Rectangle<int> designArea) const
{
    return designArea.toFloat().transformedBy (canvas.getTransform()).getSmallestIntegerContainer();
}

void PlateEditor::repaintDesignArea (juce::Rectangle<int> designArea)
{
    // Design pixels are scaled by the canvas: repainting them unscaled would leave stale pixels below zoom 1.
    repaint (designAreaInWindow (designArea));
}

//======================================================================================================================
void PlateEditor::mouseDown (const juce::MouseEvent& event)
{
    // JUCE counts a right click as a popup click, and on macOS a Ctrl-click as well. Other clicks
    // do nothing here.
    if (event.mods.isPopupMenu())
        showZoomMenu (event.getScreenPosition());
}

void PlateEditor::showZoomMenu (juce::Point<int> screenPosition)
{
    // Each entry's id is a base plus its index in the list it came from, and handleZoomMenuResult
    // subtracts the base again. The two id ranges must not overlap, and neither may contain 0,
    // which JUCE reports when the menu is dismissed.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("Zoom");

    const double current = getWidth() / static_cast<double> (designWidth);
    // The tick allows a difference of 0.01 because the window's width is rounded to whole pixels
    // and rarely gives a step exactly. A window dragged to a size between two steps shows no tick.
    for (size_t i = 0; i < zoomSteps.size(); ++i)
        menu.addItem (zoomItemBase + static_cast<int> (i),
                      juce::String (juce::roundToInt (zoomSteps[i] * 100.0)) + "%", true,
                      std::abs (zoomSteps[i] - current) < 0.01);

    // The id is copied under the lock so that the lock is free again before the menu is built and
    // shown.
    juce::String currentThemeId;
    {
        const juce::ScopedLock lock (processor.stateLock);
        currentThemeId = themeSettings.getThemeId();
    }
    juce::PopupMenu skins;
    const auto& allThemes = kovo_ui::themes();
    for (size_t i = 0; i < allThemes.size(); ++i)
        skins.addItem (themeItemBase + static_cast<int> (i), allThemes[i].displayName, true,
                       allThemes[i].id == currentThemeId);
    menu.addSubMenu ("Skin", skins, true);

    // The menu answers later, when the window may already be closed; the safe pointer is null by
    // then and the answer is dropped.
    juce::Component::SafePointer<PlateEditor> safeThis (this);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        [safeThis] (int itemId)
        {
            if (auto* editor = safeThis.getComponent())
                editor->handleZoomMenuResult (itemId);
        });
}

void PlateEditor::handleZoomMenuResult (int itemId)
{
    if (itemId >= zoomItemBase && itemId < zoomItemBase + static_cast<int> (zoomSteps.size()))
    {
        setZoom (zoomSteps[static_cast<size_t> (itemId - zoomItemBase)]);
        return;
    }

    // A dismissed menu gives 0, which makes this index negative, so nothing happens.
    const int themeIndex = itemId - themeItemBase;
    if (themeIndex >= 0 && themeIndex < static_cast<int> (kovo_ui::themes().size()))
        setTheme (kovo_ui::themes()[static_cast<size_t> (themeIndex)].id);
}

// Resizing comes first: it runs resized(), which records a zoom worked back from whole pixels. The
// exact value asked for is handed to the settings afterwards, so the rounded one does not replace
// it.
void PlateEditor::setZoom (double zoom)
{
    setBounds (getX(), getY(), juce::roundToInt (designWidth * zoom), juce::roundToInt (designHeight * zoom));
    zoomSettings.setEditorZoom (zoom);
}

// The theme is looked up by the id the settings give back after the change, not by the argument,
// and copied out so that the repainting happens without the lock. lookAndFeel must receive it
// before applyThemeColours runs, since the widgets' colours are taken from the theme in force for
// this window.
void PlateEditor::setTheme (const juce::String& themeId)
{
    kovo_ui::Theme theme;
    {
        const juce::ScopedLock lock (processor.stateLock);
        themeSettings.setThemeId (themeId);
        themeSettings.setFileThemeId (themeId);
        theme = kovo_ui::findTheme (themeSettings.getThemeId());
    }

    lookAndFeel.setTheme (std::move (theme));
    applyThemeColours();
    sendLookAndFeelChange();
    repaint();
}

void PlateEditor::closeOpenPopups()
{
    // The about box lives inside a framework callback object that deletes it once its modal state ends; it
    // must not be deleted here. Ended now and taken off this window, it is gone by the next message.
    if (auto* box = aboutBox.getComponent())
    {
        // Ending the modal state does not delete the box on the spot, so it can still be hidden
        // and removed in the two lines that follow.
        box->exitModalState (0);
        box->setVisible (false);
        removeChildComponent (box);
    }

    // Menus and dialogs opened from this window (the zoom menu, the preset list, the preset dialogs) hold on
    // to its look-and-feel, which must not go while they are open; their callbacks check that the window is
    // alive.
    juce::Array<juce::Component*> holders;
    // Searches the open top-level windows and everything in them, since this window may itself sit
    // inside one of them. Components are only collected here and closed afterwards, because
    // closing them changes the lists being walked. In this window just the menus among its direct
    // children count: its other widgets share the look-and-feel by right and go with the window.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& component)
    {
        if (&component == this)
        {
            for (auto* child : component.getChildren())
                if (child->getName() == "menu")
                    holders.add (child);
            return;
        }
        // A component without a look-and-feel of its own reports its parent's, so the first match
        // on the way down is the outermost user, and what lies inside it need not be searched.
        if (&component.getLookAndFeel() == &lookAndFeel)
        {
            holders.add (&component);
            return;
        }
        for (auto* child : component.getChildren())
            visit (*child);
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i))
            visit (*component);

    for (auto* holder : holders)
        if (holder->getName() == "menu")
        {
            // Closes all open JUCE menus at once, so a single call is enough however many were
            // found.
            juce::PopupMenu::dismissAllActiveMenus();
            break;
        }

    for (auto* holder : holders)
    {
        // The false asks whether the component is modal at all, not just whether it is the
        // frontmost one, so a dialog beneath another is ended too.
        if (holder->isCurrentlyModal (false))
            holder->exitModalState (0);
        // Puts the component back on its parent's or the default look-and-feel, as it may live on
        // for a moment after lookAndFeel is destroyed.
        holder->setLookAndFeel (nullptr);
    }
}

// The caller takes ownership of the returned window, as is usual for JUCE editors. The processor
// must outlive it, because the window keeps a reference and still writes to it in its destructor.
juce::AudioProcessorEditor* createPlateEditor (BrevaroProcessor& processor)
{
    return new PlateEditor (processor);
}

} // namespace brevaro
