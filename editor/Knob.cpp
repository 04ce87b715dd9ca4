#include "editor/PlateEditor.h"

#include "editor/FrequencyText.h"

namespace brevaro
{

PlateEditor::Knob::Knob (juce::AudioProcessorValueTreeState& state, const char* parameterID,
                         const juce::String& labelText, bool isCompact)
    : compact (isCompact)
{
    auto* parameter = state.getParameter (parameterID);
    if (parameter != nullptr)
    {
        attachment
            = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);

        // The parameters write every value to three decimals ("35.000"), more than a small box holds in a
        // wide face and more than anyone reads off a knob; the box shows what the frequency texts show.
        // Typed values still go through the parameter's own reading.
        slider.textFromValueFunction
            = [] (double value) { return formatShortNumber (static_cast<float> (value)); };
        slider.updateText();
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

    applyColours();
}

PlateEditor::Knob::~Knob()
{
    attachment.reset();
}

void PlateEditor::Knob::resized()
{
    const int h = std::min (compact ? 13 : 15, getHeight());
    label.setBounds (0, 0, getWidth(), h);
    slider.setBounds (0, h, getWidth(), getHeight() - h);
}

void PlateEditor::Knob::applyColours()
{
    label.setColour (juce::Label::textColourId, kovo_ui::themeFor (*this).textStrong);
}

} // namespace brevaro
