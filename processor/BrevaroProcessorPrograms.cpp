// The processor's factory programs, as hosts and the preset bar reach them.

#include "processor/BrevaroProcessor.h"

#include "processor/FactoryPresets.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    // A program chosen after a restore is the newer word: the restore has nothing left to tell the host.
    restoreAwaitingBlock.store (false);

    // Exchanged rather than locked: the editor's timer and a concurrent save read either the old or the new
    // value of each.
    currentProgram.exchange (index);
    programSelected.exchange (true);
    programChoices.fetch_add (1);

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

    rememberProgramValues();
}

void BrevaroProcessor::rememberProgramValues()
{
    const auto& parameters = getParameters();
    for (int i = 0; i < std::min (parameters.size(), numParameters); ++i)
        programValues[static_cast<std::size_t> (i)].store (parameters[i]->getValue(),
                                                           std::memory_order_relaxed);

    // Set only now: a block that started during the announcements may not have seen them all.
    programAwaitingBlock.store (true, std::memory_order_release);
}

void BrevaroProcessor::keepRestoredValuesForTheNextBlock()
{
    if (!programAwaitingBlock.load (std::memory_order_acquire))
        return;

    // Only what differs from the program: its own values are what the host is about to hear anyway, and every
    // value announced again costs the audio thread a listener lock.
    const auto& parameters = getParameters();
    bool anyDiffers = false;
    for (int i = 0; i < std::min (parameters.size(), numParameters); ++i)
    {
        const auto slot = static_cast<std::size_t> (i);
        const float restored = parameters[i]->getValue();
        const bool differs = restored != programValues[slot].load (std::memory_order_relaxed);
        restoredValues[slot].store (differs ? restored : std::numeric_limits<float>::quiet_NaN(),
                                    std::memory_order_relaxed);
        anyDiffers = anyDiffers || differs;
    }
    restoreAwaitingBlock.store (anyDiffers, std::memory_order_release);
}

void BrevaroProcessor::settleRestoreAfterProgram()
{
    if (programAwaitingBlock.load (std::memory_order_relaxed))
        programAwaitingBlock.store (false, std::memory_order_relaxed);

    if (!restoreAwaitingBlock.load (std::memory_order_relaxed)
        || !restoreAwaitingBlock.exchange (false, std::memory_order_acquire))
        return;

    const auto& parameters = getParameters();
    for (int i = 0; i < std::min (parameters.size(), numParameters); ++i)
    {
        const auto slot = static_cast<std::size_t> (i);
        const float restored = restoredValues[slot].exchange (std::numeric_limits<float>::quiet_NaN(),
                                                              std::memory_order_relaxed);
        if (std::isnan (restored))
            continue;

        // The parameter holds the restored value, or the program's when the host has just applied the edits
        // it queued; any other value the host set after the restore, and it is newer than both.
        auto* parameter = parameters[i];
        const float now = parameter->getValue();
        if (now != restored && now != programValues[slot].load (std::memory_order_relaxed))
            continue;

        // Takes the parameter's listener lock: the one lock this block takes, once per value.
        parameter->setValueNotifyingHost (restored);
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
