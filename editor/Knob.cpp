#include "editor/PlateEditor.h"

#include "editor/FrequencyText.h"
#include "editor/TextEntryKeyboard.h"

namespace brevaro
{

PlateEditor::Knob::Knob (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                         const juce::String& labelText, bool isCompact)
    : compact (isCompact)
{
    parameter = state.getParameter (parameterID);
    if (parameter != nullptr)
    {
        attachment
            = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);

        // The box shows the parameter's own text ("35.000 Hz") wherever the skin's face lets it fit whole. A
        // wide face does not leave room for three decimals and a unit in 58 px; there the box writes the
        // value as short as the frequency texts ("35 Hz") rather than squeeze or cut it. Hosts see the
        // parameter's text either way.
        slider.textFromValueFunction = [this, ownText = slider.textFromValueFunction] (double value)
        {
            auto text = ownText (value);
            if (kovo_ui::fitsValueBox (slider, text + slider.getTextValueSuffix()))
                return text;
            return formatShortNumber (static_cast<float> (value));
        };

        // The parameter's own reading takes whatever number starts the text, 0 when there is none, and
        // ignores any unit after it: a mistyped value would move the knob to its minimum and "20 ms" in a
        // seconds knob would mean 20 s. The box reads typed text as the dividers do instead, and a text it
        // cannot read leaves the knob as it was; the slider then shows the value again. (The slider has
        // already taken off the box's own unit suffix.)
        slider.valueFromTextFunction = [this, unit = parameter->getLabel()] (const juce::String& text)
        {
            double value = 0.0;
            return parseKnobValue (text, unit, value) ? value : slider.getValue();
        };
    }

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, compact ? 50 : 58, compact ? 16 : 18);
    slider.setTitle (labelText);
    slider.setDescription (labelText + " parameter");
    slider.setTooltip (labelText);
    slider.setMouseDragSensitivity (180);

    // Seconds, milliseconds and hertz read better with their unit; multipliers and plain amounts stay bare.
    if (parameter != nullptr)
    {
        const auto unit = parameter->getLabel();
        if (unit == "s" || unit == "ms" || unit == "Hz")
            slider.setTextValueSuffix (" " + unit);
    }
    addAndMakeVisible (slider);

    label.setText (labelText.toUpperCase(), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (10.0f, juce::Font::bold));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    madeFor = &getLookAndFeel();
    applyColours();
}

PlateEditor::Knob::~Knob()
{
    // The attachment opened the host's gesture at the press and ends it only at the release. A knob destroyed
    // in between (the focused knobs are rebuilt when the focused band changes, also under the pointer, and a
    // closed window takes all knobs) never gets that release: its gesture ends here instead.
    const bool dragging = attachment != nullptr && slider.getThumbBeingDragged() >= 0;
    attachment.reset();
    if (dragging)
        parameter->endChangeGesture();
}

void PlateEditor::Knob::resized()
{
    const int h = std::min (compact ? 13 : 15, getHeight());
    label.setBounds (0, 0, getWidth(), h);
    slider.setBounds (0, h, getWidth(), getHeight() - h);
    // The box's width decides which text fits it.
    slider.updateText();
}

void PlateEditor::Knob::lookAndFeelChanged()
{
    madeFor = &getLookAndFeel();
}

void PlateEditor::Knob::parentHierarchyChanged()
{
    // The slider makes its value box with the look-and-feel it has when it is built, which for a knob built
    // before it is put into the window is the framework's (outlined box, white text), and being added to a
    // parent tells no component that its look-and-feel changed.
    if (getParentComponent() == nullptr || &getLookAndFeel() == madeFor)
        return;

    sendLookAndFeelChange();
    applyColours();
}

void PlateEditor::Knob::ValueSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();

    // The framework has just made the value box anew.
    for (auto* child : getChildren())
    {
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->setHasFocusOutline (hasFocusOutline());

            // A text field that closes while it holds the keyboard (Return, Escape, or a new value from the
            // host or a program rewriting the box) gives the keyboard away to nobody, and a Tab with nobody
            // holding the keyboard goes nowhere: the keyboard comes back to the box instead, so Tab moves on
            // from there. A field that closes because the keyboard went elsewhere leaves it there.
            box->onEditorHide = [safeBox = juce::Component::SafePointer<juce::Label> (box)]
            {
                if (safeBox != nullptr)
                    keepKeyboardAfterTextEntry (*safeBox);
            };
        }
    }

    updateText();
}

void PlateEditor::Knob::applyColours()
{
    label.setColour (juce::Label::textColourId, kovo_ui::themeFor (*this).textStrong);
    // A new skin may bring a face in which the value's text no longer fits, or fits again.
    slider.updateText();
}

} // namespace brevaro
