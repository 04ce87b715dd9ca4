#pragma once

// The framework's standalone window needs the plug-in's own definitions (JucePlugin_...), so this header is
// only for the standalone program's target.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace brevaro
{

/** The standalone program's window: the framework's, holding the processor, its audio devices and the
   plug-in's window below an Options bar, except that the keyboard always stays in the plug-in's window, as it
   does in a host's. Message thread only. */
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    /** The framework's window with that title and background, its settings kept in `settings` (not owned). */
    StandaloneWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings);

private:
    /** The plug-in's window, the muted input's notice and its button are made anew with the processor
        (Options > Reset). */
    void childrenChanged() override;

    static void leaveTheKeyboardToThePluginWindow (juce::Component& component);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};

} // namespace brevaro
