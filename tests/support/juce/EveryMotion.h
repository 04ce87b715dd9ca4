#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brevaro::test
{

/** Every motion the plug-in has, switched on in a parameter state: water, orbit, whoop and drift on all four
    plates, the slosh and orbit rates up, the sidechain pumping whoop and slosh, and MIDI control. The window
    then animates everything it can, as a busy session does. */
inline void switchEveryMotionOn (juce::AudioProcessorValueTreeState& state)
{
    const auto set = [&state] (const juce::String& id, float normalised)
    {
        if (auto* parameter = state.getParameter (id))
            parameter->setValueNotifyingHost (normalised);
    };

    for (int band = 1; band <= 4; ++band)
        for (const char* name : { "Water", "Orbit", "Whoop", "Drift" })
            set ("band" + juce::String (band) + name, 0.8f);

    for (const char* id : { "sc_on", "midi_on" })
        set (id, 1.0f);
    for (const char* id : { "sc_whoop", "sc_slosh", "sloshRate", "orbitRate" })
        set (id, 0.7f);
}

} // namespace brevaro::test
