/*
 * Binds one set of nine knobs to whichever plate is focused, and copies settings from that plate
 * to the others. Changing the focus destroys the knobs and builds new ones on the new band's
 * parameters. While linking is on, a user's turn of a geometry knob is written to the other three
 * bands, guarded by the kind of knob being dragged and a flag against re-entry. The metal is
 * copied separately, on request.
 */
#include "editor/PlateEditor.h"

#include "editor/PlateThumbnail.h"

namespace brevaro
{
namespace
{

// The text of one knob. A row's index is the knob's kind and must match the same row of
// focusedKnobIds, or a knob would carry one label and move another parameter.
struct FocusedKnobSpec
{
    const char* suffix;
    const char* label;
    const char* tooltip;
};

// Kinds 0 to 2 (the plate's geometry) are the ones LINK PLATES copies.
constexpr FocusedKnobSpec focusedKnobSpecs[9] = {
    { "Size", "Size", "Plate size for this band. Larger plates ring lower and longer." },
    { "Stiffness", "Stiffness",
      "Plate stiffness for this band. More stiffness makes the tone brighter and more bell-like." },
    { "Shape", "Shape",
      "Plate shape (aspect) for this band. Squarer vs longer changes the modal spread and character." },
    { "Decay", "Decay x",
      "Decay multiplier for this band - scales this plate's tail length relative to the global Decay." },
    { "Level", "Level x", "Level of this band's plate in the wet mix." },
    { "Water", "Water",
      "How much water sits on this plate - more water gives deeper input-driven pitch bends." },
    { "Orbit", "Orbit",
      "Sets the pickups circling their mounts - swirling stereo movement sampled from the real plate." },
    { "Whoop", "Whoop", "Loud hits bend this plate sharp, gliding back down with the tail - gong-style." },
    { "Drift", "Drift",
      "Lets the plate age - modes wander slowly within a hair's breadth, never quite the same twice." },
};

// Kinds below this number are linked, so a newly linked kind has to sit in the leading rows of
// both tables.
constexpr int linkedKinds = 3;

// Every ID spelled out, so that the knobs bind by string literal without building names.
constexpr const char* focusedKnobIds[9][4] = {
    { "band1Size", "band2Size", "band3Size", "band4Size" },
    { "band1Stiffness", "band2Stiffness", "band3Stiffness", "band4Stiffness" },
    { "band1Shape", "band2Shape", "band3Shape", "band4Shape" },
    { "band1Decay", "band2Decay", "band3Decay", "band4Decay" },
    { "band1Level", "band2Level", "band3Level", "band4Level" },
    { "band1Water", "band2Water", "band3Water", "band4Water" },
    { "band1Orbit", "band2Orbit", "band3Orbit", "band4Orbit" },
    { "band1Whoop", "band2Whoop", "band3Whoop", "band4Whoop" },
    { "band1Drift", "band2Drift", "band3Drift", "band4Drift" },
};

constexpr const char* materialIds[4] = { "band1Material", "band2Material", "band3Material", "band4Material" };

} // namespace

// Out-of-range arguments still give a valid ID: an unknown kind becomes 0 and the band is clamped,
// so kind 12 with band 7 yields "band4Size".
const char* PlateEditor::bandParameterId (int kind, int band)
{
    const int k = kind >= 0 && kind < 9 ? kind : 0;
    return focusedKnobIds[k][juce::jlimit (0, 3, band)];
}

void PlateEditor::focusBand (int band)
{
    // A band beyond the active plates is ignored and the present focus stays.
    if (band < 0 || band >= activePlateCount)
        return;

    // Done before the early return below, so that thumbnails get their highlight even when the
    // focused band has not changed.
    for (int i = 0; i < 4; ++i)
        if (thumbnails[i] != nullptr)
            thumbnails[i]->setFocused (i == band);

    if (band == focusedBand)
        return;

    // Must be set before the rebuild, which takes the knobs' parameter IDs from it.
    focusedBand = band;
    plateLabel.setText ("PLATE - " + juce::String (PlateThumbnail::bandLabels[static_cast<size_t> (band)]),
                        juce::dontSendNotification);
    plateView.setBand (band);
    rebuildFocusedKnobs();
    repaintDesignArea (panelBounds[1]);
}

void PlateEditor::rebuildFocusedKnobs()
{
    // A knob destroyed in mid-drag may never report its drag end. A kind left over here would let
    // later host or preset changes pass for the user's turn and be copied.
    linkedKnobGesture = -1;

    for (auto& knob : focusedKnobs)
        knob.reset();

    for (int k = 0; k < 9; ++k)
    {
        const auto& spec = focusedKnobSpecs[k];
        auto knob
            = std::make_unique<Knob> (processor.apvts, bandParameterId (k, focusedBand), spec.label, true);
        knob->slider.setTooltip (spec.tooltip);

        if (k < linkedKinds)
        {
            // Only the user's own turns are copied: the slider also moves when a program, a preset, a
            // restored state or the host's automation changes the parameter, and copying those would
            // overwrite the other plates' own geometry. Every user edit of a slider (drag, wheel, typed
            // value, double-click reset) runs between its drag start and end.
            knob->slider.onDragStart = [this, k] { linkedKnobGesture = k; };
            knob->slider.onDragEnd = [this] { linkedKnobGesture = -1; };
            knob->slider.onValueChange = [this, k] { copyToLinkedPlates (k); };
        }

        canvas.addAndMakeVisible (*knob);
        knob->applyColours();
        // Like every other child: a click on a knob leaves the keyboard focus where it was.
        disableClickFocus (*knob);
        showKeyboardFocus (*knob);
        // Until this point the slot is null, so copyToLinkedPlates would find no knob and copy
        // nothing during the set-up above.
        focusedKnobs[k] = std::move (knob);
    }

    // The new knobs have no bounds until the editor is laid out again.
    resized();
}

void PlateEditor::copyToLinkedPlates (int kind)
{
    // The gesture must be for this very kind: with Size (0) held, a change of Shape (2) arriving
    // from the host is not copied.
    if (!linkToggle.getToggleState() || applyingLinkedChange || linkedKnobGesture != kind)
        return;

    auto* knob = focusedKnobs[kind].get();

    if (knob == nullptr)
        return;

    const auto value = static_cast<float> (knob->slider.getValue());
    // Set for the whole loop and restored on every way out, so a slider change set off by these
    // writes cannot start another copy.
    const juce::ScopedValueSetter<bool> applying (applyingLinkedChange, true);

    // Runs over all four bands, not just the active ones, so plates not in use take the value too.
    for (int band = 0; band < 4; ++band)
    {
        if (band == focusedBand)
            continue;

        if (auto* parameter = processor.apvts.getParameter (bandParameterId (kind, band)))
        {
            // The slider gives the value in the parameter's own units. It is snapped and
            // normalised with the target's range, since the host takes 0 to 1.
            const auto& range = parameter->getNormalisableRange();
            // Each target gets its own gesture, so the host sees a complete edit for every
            // parameter written.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
            parameter->endChangeGesture();
        }
    }
}

void PlateEditor::setLinkPlates (bool linked)
{
    // Only the display changes here. Turning the link on copies nothing by itself; the other
    // plates follow at the next turn of a linked knob.
    plateView.setLinked (linked);

    for (auto& thumbnail : thumbnails)
        if (thumbnail != nullptr)
            thumbnail->setLinked (linked);

    repaintDesignArea (panelBounds[0]);
}

void PlateEditor::applyMetalToAllPlates()
{
    // Keeps the index into materialIds within its four entries.
    if (focusedBand < 0 || focusedBand > 3)
        return;

    auto* source = processor.apvts.getParameter (materialIds[focusedBand]);

    if (source == nullptr)
        return;

    // Already normalised, and handed on without conversion, so the copy relies on the four
    // material parameters sharing the same range.
    const float value = source->getValue();

    for (int band = 0; band < 4; ++band)
    {
        if (band == focusedBand)
            continue;

        if (auto* parameter = processor.apvts.getParameter (materialIds[band]))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (value);
            parameter->endChangeGesture();
        }
    }
}

} // namespace brevaro
