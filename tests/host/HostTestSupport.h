#pragma once

// Shared by the host tests: letting the host's loop run, keeping the window's per-user files out of the real
// home folder, and reading what the plug-in saved.

#include "support/juce/DesktopTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace brevaro::test
{

/** The module's one plug-in, made by JUCE's VST3 hosting at 48 kHz and 512-sample blocks as a host makes it;
    null, with the reason in `error`, when the module holds not exactly one. `formats` must outlive it. */
inline std::unique_ptr<juce::AudioPluginInstance>
createHostedInstance (juce::AudioPluginFormatManager& formats, const juce::File& bundle, juce::String& error)
{
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> descriptions;
    formats.getFormat (formats.getNumFormats() - 1)
        ->findAllTypesForFile (descriptions, bundle.getFullPathName());

    if (descriptions.size() != 1)
    {
        error = "the module describes " + juce::String (descriptions.size()) + " plug-ins, not one";
        return nullptr;
    }

    return formats.createPluginInstance (*descriptions[0], 48000.0, 512, error);
}

/** Runs the host's message loop (which also carries the plug-in's X events and timers) for a while. */
inline void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** The window's user folders point at a temporary folder for the test's life. */
class ScopedUserFolders
{
public:
    ScopedUserFolders()
    {
        folder.getFile().getChildFile ("config").createDirectory();
        oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        oldConfigHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        ::setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getFile().getChildFile ("config").getFullPathName().toRawUTF8(),
                  1);
    }

    ~ScopedUserFolders()
    {
        ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        if (oldConfigHome.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", oldConfigHome.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

private:
    juce::TemporaryFile folder;
    juce::String oldHome, oldConfigHome;
};

// The plug-in's own parameter values (plain) and program attributes, from the state the host saves with
// its project: the component's state inside the host's block is the plug-in's state block.
inline std::map<juce::String, double> savedParameters (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, double> values;
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return values;

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    const auto plugin
        = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int)componentState.getSize());
    if (plugin == nullptr)
        return values;

    for (auto* param : plugin->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    values["program"] = plugin->getIntAttribute ("brevaroProgram", -1);
    values["programSelected"] = plugin->getIntAttribute ("brevaroProgramSelected", -1);
    return values;
}

} // namespace brevaro::test
