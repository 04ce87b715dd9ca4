// The processor's factory programs, as hosts and the preset bar reach them.

#include "processor/BrevaroProcessor.h"

#include "processor/FactoryPresets.h"

namespace brevaro
{
namespace
{
bool isFactoryProgram (int index) noexcept
{
    return index >= 0 && index < numFactoryPresets;
}

// Each change is its own gesture so that hosts record it (and automation in latch or touch mode
// follows it) as a user change rather than a stray value.
void setAsGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
} // namespace

int BrevaroProcessor::getNumPrograms()
{
    return numFactoryPresets;
}

int BrevaroProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void BrevaroProcessor::setCurrentProgram (int index)
{
    if (!isFactoryProgram (index))
        return;

    // Exchanged rather than locked: the editor's timer and a concurrent save read either the old or the new
    // value of each.
    currentProgram.exchange (index);
    programSelected.exchange (true);

    // A program is defined on top of the defaults, so every parameter goes back to its default first;
    // otherwise what a program sounds like would depend on what was set before it.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            setAsGesture (*ranged, ranged->getDefaultValue());

    for (const auto& value : factoryPresets[static_cast<std::size_t> (index)])
    {
        auto* parameter = apvts.getParameter (value.parameterID);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        setAsGesture (*parameter, range.convertTo0to1 (range.snapToLegalValue (value.value)));
    }
}

const juce::String BrevaroProcessor::getProgramName (int index)
{
    if (!isFactoryProgram (index))
        return {};

    return factoryPresets[static_cast<std::size_t> (index)].name;
}

void BrevaroProcessor::changeProgramName (int, const juce::String&) { }

} // namespace brevaro
