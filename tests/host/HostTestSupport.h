#pragma once

// Shared by the host tests: letting the host's loop run, keeping the window's per-user files out of the real
// home folder, and reading what the plug-in saved.

#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"
#include "support/juce/ScopedUserFolders.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace brevaro::test
{

/** The plug-ins the VST3 module at bundle describes, as JUCE's VST3 hosting (added to formats) reads them. */
inline juce::OwnedArray<juce::PluginDescription> describeModule (juce::AudioPluginFormatManager& formats,
                                                                 const juce::File& bundle)
{
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> descriptions;
    formats.getFormat (formats.getNumFormats() - 1)
        ->findAllTypesForFile (descriptions, bundle.getFullPathName());
    return descriptions;
}

/** The module's one plug-in, made by JUCE's VST3 hosting at 48 kHz and 512-sample blocks as a host makes it;
    null, with the reason in `error`, when the module holds not exactly one. `formats` must outlive it. */
inline std::unique_ptr<juce::AudioPluginInstance>
createHostedInstance (juce::AudioPluginFormatManager& formats, const juce::File& bundle, juce::String& error)
{
    const auto descriptions = describeModule (formats, bundle);

    if (descriptions.size() != 1)
    {
        error = "the module describes " + juce::String (descriptions.size()) + " plug-ins, not one";
        return nullptr;
    }

    return formats.createPluginInstance (*descriptions[0], 48000.0, 512, error);
}

/** The hosted plug-in's parameter with this display name, or null. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance,
                                                     const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

/** Counts the change gestures a host sees begin and end on one of the hosted plug-in's parameters. */
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~GestureCounter() override { parameter.removeListener (this); }

    GestureCounter (const GestureCounter&) = delete;
    GestureCounter& operator= (const GestureCounter&) = delete;

    int begins = 0, ends = 0;

private:
    void parameterValueChanged (int, float) override { }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
};

/** Tests of the built module as a host loads it: the module must describe exactly one plug-in, of which each
    test makes instances as a host does (48 kHz, 512-sample blocks). */
class HostedModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pluginBundle.isDirectory()) << pluginBundle.getFullPathName();
        descriptions = describeModule (formats, pluginBundle);
        ASSERT_EQ (descriptions.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*descriptions[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    const juce::File pluginBundle { BREVARO_VST3_PATH };
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

/** The plug-in's own X window in a host's window for it, once the server shows it there, else 0: the host's
    window holds the host's embedding window, which holds the plug-in's. */
inline unsigned long shownPluginWindow (juce::Component& view)
{
    const auto windows = xserver::windowsAt (nativeWindowOf (view), 1, 1);
    return windows.size() >= 3 ? windows[2] : 0;
}

/** Runs the host's loop (which also carries the plug-in's X events and timers) until the server shows the
    plug-in's window in the host's: from then on the pointer's clicks there reach the plug-in. Returns that
    window, or 0 at the hang guard. */
inline unsigned long waitForThePluginWindow (juce::Component& view)
{
    unsigned long shown = 0;
    dispatchUntil ([&] { return (shown = shownPluginWindow (view)) != 0; });
    return shown;
}

/** A test of the built plug-in's window inside a host, driven by the X server's own mouse and keyboard: skips
    where there is no display or no XTEST, keeps the window's per-user files out of the real home folder, and
    makes the hosted instance before the test begins. */
class HostedWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto* why = whyNoFakeUserInput (input))
            GTEST_SKIP() << why;
        ignoreXErrors();

        instance = createHostedInstance (formats, pluginBundle, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void TearDown() override
    {
        instance.reset();
        // What the closing plug-in posted runs while the test's own user folders are still there.
        pumpMessages();
    }

    /** The instance's window in a window of its own at the desktop's top left, as a host's plug-in window
        holds it, once the server shows the plug-in's window in it; null when the instance made none. */
    std::unique_ptr<juce::AudioProcessorEditor> openWindow()
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
        if (window != nullptr)
        {
            window->setTopLeftPosition (0, 0);
            window->addToDesktop (0);
            window->setVisible (true);
            pluginWindow = waitForThePluginWindow (*window);
            EXPECT_NE (pluginWindow, 0u) << "the server shows the plug-in's window in the host's";
        }
        return window;
    }

    /** Clicks the plug-in's window where a control that takes the keyboard sits, and runs the host's loop
        until the server gives the plug-in's window the keyboard: keys typed from then on reach the plug-in,
        after the click. False at the hang guard. */
    bool clickForTheKeyboard (juce::Point<int> screen)
    {
        input.click (screen);
        return dispatchUntil ([this] { return xserver::hasFocusIn (pluginWindow); });
    }

    const juce::File pluginBundle { BREVARO_VST3_PATH };
    FakeUserInput input;
    const ScopedUserFolders folders;
    juce::AudioPluginFormatManager formats;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    unsigned long pluginWindow = 0; ///< the plug-in's X window in the one openWindow() made last
};

// The plug-in's own state XML inside a state the host saved: the component's state inside the host's block
// begins with the plug-in's state block (the wrapper appends data of its own after it). Null when unreadable.
inline std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& hostState)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int)componentState.getSize());
}

// A host's saved state with the plug-in's state XML replaced and the wrapper's own data kept, as the host
// would restore a project saved with that plug-in state.
inline juce::MemoryBlock withPluginStateXml (const juce::MemoryBlock& hostState,
                                             const juce::XmlElement& plugin)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    // The plug-in's block: "VC2!", its text size, the text and a terminating zero.
    const auto oldBlockSize = std::min (componentState.getSize(),
                                        9
                                            + static_cast<size_t> (juce::ByteOrder::littleEndianInt (
                                                static_cast<const char*> (componentState.getData()) + 4)));
    juce::MemoryBlock replaced;
    juce::AudioProcessor::copyXmlToBinary (plugin, replaced);
    replaced.append (static_cast<const char*> (componentState.getData()) + oldBlockSize,
                     componentState.getSize() - oldBlockSize);

    component->deleteAllTextElements();
    component->addTextElement (replaced.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}

// The plug-in's own parameter values (plain) and program attributes, from the state the host saves with
// its project.
inline std::map<juce::String, double> savedParameters (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, double> values;
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto plugin = pluginStateXml (hostState);
    if (plugin == nullptr)
        return values;

    for (auto* param : plugin->getChildWithTagNameIterator ("PARAM"))
        values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    values["program"] = plugin->getIntAttribute ("brevaroProgram", -1);
    values["programSelected"] = plugin->getIntAttribute ("brevaroProgramSelected", -1);
    return values;
}

} // namespace brevaro::test
