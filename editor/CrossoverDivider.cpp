#include "editor/PlateEditor.h"

#include "editor/ColourContrast.h"
#include "editor/FrequencyText.h"
#include "editor/TextEntryKeyboard.h"
#include "editor/ThemeFont.h"
#include "kovo_ui/KovoLookAndFeel.h"

#include <cmath>

namespace brevaro
{
namespace
{

constexpr float pixelsPerOctave = 72.0f;

/** What the lit frame asks of its colours against the unlit frame and the fill. */
constexpr double litFrameContrast = 3.0;

juce::RangedAudioParameter& crossoverParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* parameter = state.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

bool hasPlainModifier (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
}

} // namespace

PlateEditor::CrossoverDivider::CrossoverDivider (juce::AudioProcessorValueTreeState& state,
                                                 const char* parameterID, const juce::String& name,
                                                 std::function<float (float)> constrainFunction)
    : constrain (std::move (constrainFunction))
    , attachment (crossoverParameter (state, parameterID),
                  [this] (float)
                  {
                      // The editor pushes the spaced values of all three back through showFrequency.
                      if (onChange)
                          onChange();
                  })
{
    jassert (constrain != nullptr);

    setTitle (name);
    setDescription ("Drag horizontally or press Return to type the crossover frequency");
    setTooltip ("Drag left/right, or double-click to enter Hz");
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setWantsKeyboardFocus (true);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (themeFont (*this, 9.0f));
    valueLabel.setBorderSize ({ 0, 0, 0, 0 });
    valueLabel.setEditable (false, true);
    // The divider takes the keys its label's entry is opened by: a Tab stop on the closed label itself would
    // show nothing and act on no key.
    valueLabel.setWantsKeyboardFocus (false);
    // Presses and drags go to the divider; only the open text entry takes the mouse.
    valueLabel.setInterceptsMouseClicks (false, true);
    valueLabel.onTextChange = [this] { commitTypedText(); };
    valueLabel.onEditorShow = [this]
    {
        if (auto* editor = valueLabel.getCurrentTextEditor())
            editor->selectAll();
    };
    // The keyboard comes back to the divider when the entry closes, so the arrow keys and Return go on
    // working, unless the user took it elsewhere.
    valueLabel.onEditorHide = [this] { keepKeyboardAfterTextEntry (*this); };
    addAndMakeVisible (valueLabel);

    applyColours();
    attachment.sendInitialUpdate();
}

PlateEditor::CrossoverDivider::~CrossoverDivider()
{
    if (dragging)
    {
        dragging = false;
        attachment.endGesture();
    }
}

void PlateEditor::CrossoverDivider::showFrequency (float hz)
{
    // The window's timer shows the crossovers ten times a second: an unchanged value repaints nothing.
    const bool changed = hz != frequency;
    frequency = hz;

    if (!valueLabel.isBeingEdited())
        valueLabel.setText (formatFrequency (hz), juce::dontSendNotification);

    if (changed)
        repaint();
}

void PlateEditor::CrossoverDivider::applyColours()
{
    const auto& theme = kovo_ui::themeFor (*this);
    valueLabel.setColour (juce::Label::textColourId, theme.textStrong.withAlpha (0.78f));
    valueLabel.setColour (juce::Label::backgroundWhenEditingColourId, theme.surface);
    valueLabel.setColour (juce::Label::textWhenEditingColourId, theme.textStrong);
    valueLabel.setColour (juce::Label::outlineWhenEditingColourId, theme.accent);
    // A label keeps the font it was given: after a skin change it must be given the new face.
    valueLabel.setFont (themeFont (*this, 9.0f));
}

void PlateEditor::CrossoverDivider::setFrequencyFromUser (float hz)
{
    takeFrequency (hz, Write::completeGesture);
}

void PlateEditor::CrossoverDivider::takeFrequency (float hz, Write write)
{
    if (onUserEditStart)
        onUserEditStart (!editOpen);
    editOpen = true;

    const float allowed = constrain (hz);
    frequency = allowed;
    valueLabel.setText (formatFrequency (allowed), juce::dontSendNotification);
    if (write == Write::completeGesture)
        attachment.setValueAsCompleteGesture (allowed);
    else
        attachment.setValueAsPartOfGesture (allowed);

    if (onUserEdit)
        onUserEdit();

    if (onChange)
        onChange();

    repaint();
}

void PlateEditor::CrossoverDivider::mouseEnter (const juce::MouseEvent&)
{
    hovering = true;
    repaint();
}

void PlateEditor::CrossoverDivider::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    repaint();
}

void PlateEditor::CrossoverDivider::mouseDown (const juce::MouseEvent& event)
{
    // The second press of a double-click opens the text entry instead of a second gesture.
    if (event.getNumberOfClicks() > 1 || valueLabel.isBeingEdited())
        return;

    if (dragging)
        endDrag();

    dragStartFrequency = frequency;
    dragging = true;
    editOpen = false;
    attachment.beginGesture();
    repaint();
}

void PlateEditor::CrossoverDivider::mouseDrag (const juce::MouseEvent& event)
{
    if (!dragging)
        return;

    // Measured from the press, so that a drag back to the press point lands on the start value again.
    const auto dx = static_cast<float> (event.getDistanceFromDragStartX());
    takeFrequency (dragStartFrequency * std::exp2 (dx / pixelsPerOctave), Write::partOfGesture);
}

void PlateEditor::CrossoverDivider::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
        endDrag();
}

void PlateEditor::CrossoverDivider::endDrag()
{
    dragging = false;
    attachment.endGesture();

    if (onChange)
        onChange();

    repaint();
}

void PlateEditor::CrossoverDivider::visibilityChanged()
{
    // A divider hidden by a smaller plate count mid-drag would otherwise leave the host's gesture open.
    if (!isVisible() && dragging)
        endDrag();
}

void PlateEditor::CrossoverDivider::mouseDoubleClick (const juce::MouseEvent&)
{
    valueLabel.showEditor();
}

bool PlateEditor::CrossoverDivider::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
    {
        if (hasPlainModifier (key))
            return false;

        valueLabel.showEditor();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const float semitones = key.getModifiers().isShiftDown() ? 0.1f : 1.0f;
        const float direction = code == juce::KeyPress::rightKey ? 1.0f : -1.0f;
        setFrequencyFromUser (frequency * std::exp2 (direction * semitones / 12.0f));
        return true;
    }

    return false;
}

void PlateEditor::CrossoverDivider::commitTypedText()
{
    float hz = 0.0f;

    if (parseFrequency (valueLabel.getText(), hz))
        setFrequencyFromUser (hz);
    else
        valueLabel.setText (formatFrequency (frequency), juce::dontSendNotification);
}

void PlateEditor::CrossoverDivider::focusGained (FocusChangeType)
{
    repaint();
}

void PlateEditor::CrossoverDivider::focusLost (FocusChangeType)
{
    // Into its own text entry the edit goes on; anywhere else it is over.
    if (!hasKeyboardFocus (true))
        editOpen = false;

    repaint();
}

void PlateEditor::CrossoverDivider::focusOfChildComponentChanged (FocusChangeType)
{
    // The keyboard leaving from the open entry tells the divider nothing else, and it is lit while the entry
    // holds the keyboard.
    repaint();
}

void PlateEditor::CrossoverDivider::resized()
{
    valueLabel.setBounds (9, 2, std::max (0, getWidth() - 18), std::max (0, getHeight() - 4));
}

void PlateEditor::CrossoverDivider::paint (juce::Graphics& g)
{
    const auto& theme = kovo_ui::themeFor (*this);
    const bool active = hovering || dragging || hasKeyboardFocus (true);
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    g.setColour (theme.outline.brighter (active ? 0.45f : 0.22f));
    const auto cx = static_cast<float> (std::lround (w / 2.0f));
    g.fillRect (cx, 0.0f, 1.0f, 4.0f);
    g.fillRect (cx, h - 4.0f, 1.0f, 4.0f);

    const juce::Rectangle<float> pill (0.5f, 3.0f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 6.0f));
    const auto fill = active ? theme.surface.brighter (0.08f) : theme.surface;
    g.setColour (fill);
    g.fillRoundedRectangle (pill, 4.0f);

    const auto unlitFrame = theme.outline.brighter (0.28f);
    auto gripColour = unlitFrame;
    if (!active)
    {
        g.setColour (unlitFrame);
        g.drawRoundedRectangle (pill, 4.0f, 0.8f);
    }
    else
    {
        // Lit, the frame is how a keyboard user sees which divider the arrow keys move: a band along the
        // inside of the pill, in the nearest shade of the skin's accent that stands apart both from the unlit
        // frame it replaces and from the fill it borders (every skin has one; failing that, from the fill),
        // two pixels of the screen wide at least, so that at any zoom some pixel across it is wholly lit.
        const float band = std::max (2.0f, 2.0f / g.getInternalContext().getPhysicalPixelScaleFactor());
        const auto lit = nearestShadeApartFromAll ({ fill, unlitFrame }, litFrameContrast, theme.accent)
                             .value_or (nearestContrastingShade (fill, litFrameContrast, theme.accent));
        const juce::Rectangle<float> outside (0.0f, pill.getY(), w, pill.getHeight());
        const auto inside = outside.reduced (band);
        juce::Path ring;
        ring.setUsingNonZeroWinding (false);
        ring.addRoundedRectangle (outside, 4.0f);
        if (!inside.isEmpty())
            ring.addRoundedRectangle (inside, std::max (0.0f, 4.0f - band));
        g.setColour (lit);
        g.fillPath (ring);
        gripColour = lit;
    }

    g.setColour (gripColour);
    const float gripTop = pill.getCentreY() - 3.0f;
    g.fillRect (static_cast<float> (std::lround (pill.getX() + 5.0f)), gripTop, 1.0f, 6.0f);
    g.fillRect (static_cast<float> (std::lround (pill.getRight() - 5.0f)), gripTop, 1.0f, 6.0f);
}

} // namespace brevaro
