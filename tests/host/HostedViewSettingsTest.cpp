// The window's zoom and skin in the built Brevaro.vst3 as a host restores states: a project or host preset
// restored while the window is open leaves the state holding what the window shows; restored while it is
// closed, the project's own view comes back for the next window.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

using brevaro::test::findParameter;
using brevaro::test::pluginStateXml;

class HostedViewSettingsTest : public brevaro::test::HostedWindowTest
{
protected:
    juce::MemoryBlock hostState()
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state;
    }

    // The state the host saved, as a project saved in another skin and size with another mix.
    juce::MemoryBlock projectInAnotherView()
    {
        const auto saved = hostState();
        auto plugin = pluginStateXml (saved);
        EXPECT_NE (plugin, nullptr);
        if (plugin == nullptr)
            return {};
        plugin->setAttribute ("theme", "nightwire");
        plugin->setAttribute ("editorZoom", 1.5);
        for (auto* param : plugin->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "mix")
                param->setAttribute ("value", 0.25);
        return brevaro::test::withPluginStateXml (saved, *plugin);
    }
};

TEST_F (HostedViewSettingsTest, AStateRestoredWhileTheWindowIsOpenHoldsWhatTheWindowShows)
{
    const auto project = projectInAnotherView();
    ASSERT_FALSE (project.isEmpty());

    {
        auto window = openWindow();
        ASSERT_NE (window, nullptr);
        const auto shown = pluginStateXml (hostState());
        ASSERT_NE (shown, nullptr);
        const auto shownTheme = shown->getStringAttribute ("theme");
        ASSERT_NE (shownTheme, "nightwire");

        // The host restores the state within the call, reading the parameters back at once; the plug-in keeps
        // the window's zoom and skin in it while restoring, and its window reads them only as it opens.
        instance->setStateInformation (project.getData(), static_cast<int> (project.getSize()));

        EXPECT_NEAR (findParameter (*instance, "Mix")->getValue(), 0.25f, 1.0e-4f) << "the sound is restored";
        const auto after = pluginStateXml (hostState());
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (after->getStringAttribute ("theme"), shownTheme);
        EXPECT_EQ (after->getDoubleAttribute ("editorZoom"), window->getWidth() / 1000.0);
        EXPECT_EQ (window->getWidth(), 1000);
        instance->editorBeingDeleted (window.get());
    }

    // The next window opens as the last one was.
    {
        auto window = openWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getWidth(), 1000);
        instance->editorBeingDeleted (window.get());
    }

    // With no window open, the project's view is restored for the next window.
    instance->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    auto window = openWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 1500);
    EXPECT_EQ (pluginStateXml (hostState())->getStringAttribute ("theme"), "nightwire");
    instance->editorBeingDeleted (window.get());
}

} // namespace
