#pragma once

// Shared by the host tests: letting the host's loop run, keeping the window's per-user files out of the real
// home folder, and reading what the plug-in saved.

#include "support/juce/DesktopTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <map>

namespace brevaro::test
{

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
