// The user's presets as the window's preset bar meets them: a loaded preset brings its sound but leaves the
// window's zoom and skin alone, a program the host chooses replaces a saved preset shown in the bar, and the
// presets live beside the window's settings, where the old folder's stay listed.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

using test::EditorFixture;
using test::presetList;

class WindowPresetsTest : public EditorFixture
{
protected:
    void setPlain (const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float plain (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Picks a saved preset in the bar's list, as a user does.
    void choose (const juce::String& name)
    {
        auto* bar = access().presetBar();
        bar->rebuildList();
        auto* list = presetList (*bar);
        for (int i = 0; i < list->getNumItems(); ++i)
            if (list->getItemText (i) == name)
                list->setSelectedItemIndex (i, juce::sendNotificationSync);
        ASSERT_EQ (bar->getCurrentPresetName(), name);
    }

    juce::String shown() { return presetList (*access().presetBar())->getText(); }
};

TEST_F (WindowPresetsTest, ALoadedPresetBringsItsSoundButNotItsSkinOrZoom)
{
    // The preset is saved from a window in another skin and size, and so carries them in its state.
    openEditor();
    access().setTheme ("neonGrid86");
    access().handleZoomMenuResult (PlateEditor::zoomItemBase + 1); // 85%
    setPlain ("mix", 0.3f);
    setPlain ("band1Size", 0.2f);
    ASSERT_TRUE (access().presetStore().savePreset ("Theirs", false).wasOk());
    const auto file = access().presetStore().getPresetFile ("Theirs").loadFileAsString();
    ASSERT_TRUE (file.contains ("<State>")) << "the file keeps its format";

    access().setTheme ("brasswork");
    access().handleZoomMenuResult (PlateEditor::zoomItemBase + 3); // 125%
    setPlain ("mix", 0.9f);
    setPlain ("band1Size", 0.8f);

    choose ("Theirs");

    EXPECT_NEAR (plain ("mix"), 0.3f, 1.0e-4f) << "the preset's sound is loaded";
    EXPECT_NEAR (plain ("band1Size"), 0.2f, 1.0e-4f);
    EXPECT_EQ (editor->getWidth(), 1250);
    EXPECT_EQ (kovo_ui::themeFor (*editor).id, "brasswork");
    EXPECT_EQ (stateProperty ("theme").toString(), "brasswork") << "the Skin menu ticks what is shown";
    EXPECT_EQ (static_cast<double> (stateProperty ("editorZoom")), 1.25);

    // What the host saves, and so the next window, keeps the user's own view.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml
        = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("theme"), "brasswork");
    EXPECT_EQ (xml->getDoubleAttribute ("editorZoom"), 1.25);

    closeEditor();
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1250);
    EXPECT_EQ (kovo_ui::themeFor (*editor).id, "brasswork");
}

TEST_F (WindowPresetsTest, AStateRestoredWhileTheWindowIsOpenKeepsWhatTheWindowShows)
{
    // A host project saved with another skin and size.
    processor.apvts.state.setProperty ("theme", "nightwire", nullptr);
    processor.apvts.state.setProperty ("editorZoom", 1.5, nullptr);
    setPlain ("mix", 0.25f);
    juce::MemoryBlock project;
    processor.getStateInformation (project);
    processor.apvts.state.removeProperty ("theme", nullptr);
    processor.apvts.state.removeProperty ("editorZoom", nullptr);
    setPlain ("mix", 0.6f);

    openEditor();
    const auto shownTheme = kovo_ui::themeFor (*editor).id;
    ASSERT_NE (shownTheme, "nightwire");
    processor.setStateInformation (project.getData(), static_cast<int> (project.getSize()));

    EXPECT_NEAR (plain ("mix"), 0.25f, 1.0e-4f);
    EXPECT_EQ (stateProperty ("theme").toString(), kovo_ui::themeFor (*editor).id);
    EXPECT_EQ (static_cast<double> (stateProperty ("editorZoom")), editor->getWidth() / 1000.0);

    // Without a window the project's view comes back with it, for the next window to open in.
    closeEditor();
    processor.setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    EXPECT_EQ (stateProperty ("theme").toString(), "nightwire");
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (kovo_ui::themeFor (*editor).id, "nightwire");
}

TEST_F (WindowPresetsTest, AProgramTheHostChoosesReplacesASavedPresetInTheBar)
{
    // Saved while program 5 was in effect: loading it restores that program number, which is no choice.
    processor.setCurrentProgram (5);
    openEditor();
    ASSERT_TRUE (access().presetStore().savePreset ("mine", false).wasOk());
    processor.setCurrentProgram (3);
    access().timerCallback();
    choose ("mine");
    for (int tick = 0; tick < 3; ++tick)
        access().timerCallback();
    EXPECT_EQ (shown(), "mine");

    // The host chooses the very program the preset was saved on: the bar shows it.
    processor.setCurrentProgram (5);
    access().timerCallback();
    EXPECT_EQ (shown(), "Membrane Wash");
    EXPECT_TRUE (access().presetBar()->getCurrentPresetName().isEmpty());

    choose ("mine");
    access().timerCallback();
    processor.setCurrentProgram (0);
    access().timerCallback();
    EXPECT_EQ (shown(), "Default Plate");
}

TEST_F (WindowPresetsTest, PickingThePresetShownFromTheListLoadsItAgain)
{
    // With the X server's own mouse, as a user goes back to a preset after editing it.
    test::FakeUserInput input;
    if (const auto* why = test::whyNoFakeUserInput (input))
        GTEST_SKIP() << why;

    openEditor();
    showOnDesktop();
    editor->setTopLeftPosition (0, 0);
    setPlain ("mix", 0.3f);
    ASSERT_TRUE (access().presetStore().savePreset ("wide", false).wasOk());

    const auto pick = [this, &input] (const juce::String& entry)
    {
        input.click (presetList (*access().presetBar())->getScreenBounds().getCentre());
        EXPECT_TRUE (test::clickMenuItem (input, entry)) << entry;
    };

    choose ("wide");
    setPlain ("mix", 0.9f);
    pick ("wide");
    EXPECT_NEAR (plain ("mix"), 0.3f, 1.0e-4f) << "the saved preset is loaded again";
    EXPECT_EQ (shown(), "wide");

    pick ("Default Plate");
    ASSERT_NEAR (plain ("mix"), 0.35f, 1.0e-4f);
    setPlain ("mix", 0.9f);
    pick ("Default Plate");
    EXPECT_NEAR (plain ("mix"), 0.35f, 1.0e-4f) << "the factory program is applied again";
    EXPECT_EQ (shown(), "Default Plate");
}

TEST_F (WindowPresetsTest, AReopenedWindowShowsThePresetInEffectUntilSomethingElseIsLoaded)
{
    // "wide" is saved while "Default Plate" is the program selected, so its state carries that program.
    openEditor();
    setPlain ("mix", 0.3f);
    ASSERT_TRUE (access().presetStore().savePreset ("wide", false).wasOk());
    ASSERT_TRUE (access().presetStore().savePreset ("dark", false).wasOk());
    const auto reopen = [this]
    {
        closeEditor();
        openEditor();
        for (int tick = 0; tick < 3; ++tick)
            access().timerCallback();
        return shown();
    };

    setPlain ("mix", 0.9f);
    choose ("wide");
    EXPECT_EQ (reopen(), "wide") << "the window shows what plays, as it did before it was closed";
    EXPECT_EQ (access().presetBar()->getCurrentPresetName(), "wide") << "Save, Rename and Delete act on it";
    test::snapshot (*access().presetBar(), "preset-bar-reopened-on-a-saved-preset");
    EXPECT_EQ (reopen(), "wide");

    // Hosts see the program as before: the state's program and flag, and no preset name in the state.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.programSelected.load());
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_FALSE (state.toString().contains ("wide"));

    // Something else loaded while the window is closed: a program the host chooses, a state it restores.
    closeEditor();
    processor.setCurrentProgram (3);
    openEditor();
    EXPECT_EQ (shown(), "Bright Sheen");

    choose ("dark");
    closeEditor();
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    openEditor();
    EXPECT_EQ (shown(), "Default Plate") << "the restored state's program";
    EXPECT_TRUE (access().presetBar()->getCurrentPresetName().isEmpty());

    // A preset shown as the window closed that has gone since (deleted from another window) is not shown.
    choose ("wide");
    closeEditor();
    ASSERT_TRUE (kovo_ui::PresetStore (processor, "Brevaro").deletePreset ("wide").wasOk());
    openEditor();
    EXPECT_EQ (shown(), "");
    EXPECT_TRUE (access().presetBar()->getCurrentPresetName().isEmpty());
}

TEST_F (WindowPresetsTest, TheListShowsWhatAnotherInstanceSavedRenamedOrDeletedEachTimeItOpens)
{
    // Two instances on one per-user folder (two tracks, or the standalone and a host): what the other one's
    // store does shows in this window's list the next time the user opens it, with the X server's mouse.
    test::FakeUserInput input;
    if (const auto* why = test::whyNoFakeUserInput (input))
        GTEST_SKIP() << why;

    openEditor();
    showOnDesktop();
    editor->setTopLeftPosition (0, 0);
    ASSERT_TRUE (access().presetStore().savePreset ("mine", false).wasOk());
    choose ("mine");

    BrevaroProcessor otherInstance { &createPlateEditor };
    kovo_ui::PresetStore otherStore (otherInstance, "Brevaro");

    // The entries of the open list as the desktop shows them, once it shows them.
    const auto openTheList = [this, &input]
    {
        input.click (presetList (*access().presetBar())->getScreenBounds().getCentre());
        juce::StringArray entries;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& component)
        {
            if (component.isShowing() && juce::String (typeid (component).name()).contains ("ItemComponent"))
                if (auto* handler = component.getAccessibilityHandler())
                    entries.add (handler->getTitle());
            for (auto* child : component.getChildren())
                collect (*child);
        };
        test::dispatchUntil (
            [&]
            {
                entries.clear();
                auto& desktop = juce::Desktop::getInstance();
                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    collect (*desktop.getComponent (i));
                return entries.contains ("Default Plate");
            });
        input.typeKey (0xff1b); // Escape closes it
        test::dispatchUntil ([] { return test::findMenuItem ("Default Plate") == nullptr; });
        return entries;
    };
    const auto savedEntries = [] (const juce::StringArray& entries)
    {
        juce::StringArray saved;
        for (int i = entries.indexOf ("Saved") + 1; i > 0 && i < entries.size(); ++i)
            if (entries[i].isNotEmpty()) // separators have no title
                saved.add (entries[i]);
        return saved.joinIntoString (", ");
    };

    struct Step
    {
        const char* what;
        std::function<juce::Result()> act;
        juce::StringArray listed;
        const char* shown;
    };
    const Step steps[] {
        { "saved",
          [&] { return otherStore.savePreset ("From Another Track", false); },
          { "From Another Track", "mine" },
          "mine" },
        { "saved over",
          [&] { return otherStore.savePreset ("From Another Track", true); },
          { "From Another Track", "mine" },
          "mine" },
        { "renamed",
          [&] { return otherStore.renamePreset ("From Another Track", "Another Name"); },
          { "Another Name", "mine" },
          "mine" },
        { "deleted", [&] { return otherStore.deletePreset ("Another Name"); }, { "mine" }, "mine" },
        { "renamed the one shown here",
          [&] { return otherStore.renamePreset ("mine", "ours"); },
          { "ours" },
          "" },
        { "deleted the last one", [&] { return otherStore.deletePreset ("ours"); }, {}, "" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String ("the other instance ") + step.what);
        ASSERT_TRUE (step.act().wasOk());
        const auto entries = openTheList();
        ASSERT_TRUE (entries.contains ("Default Plate")) << "the list opened";
        EXPECT_EQ (savedEntries (entries), step.listed.joinIntoString (", "));
        EXPECT_EQ (entries.contains ("Saved"), !step.listed.isEmpty());
        EXPECT_EQ (shown(), juce::String (step.shown)) << "a preset gone from the folder is not shown";
        EXPECT_EQ (access().presetBar()->getCurrentPresetName(), juce::String (step.shown));
    }
}

TEST_F (WindowPresetsTest, PresetsFollowXdgConfigHomeAndTheOldFolderStaysListed)
{
    openEditor();
    auto& store = access().presetStore();
    EXPECT_EQ (store.getPresetFolder(), folders.configHome().getChildFile ("KovoAudio/Brevaro/Presets"))
        << "beside the window's settings file";
    EXPECT_EQ (folders.settingsFile().getParentDirectory().getParentDirectory(), folders.configHome());

    // A preset an earlier version saved in ~/.config, and one of the same name in both folders.
    setPlain ("mix", 0.15f);
    ASSERT_TRUE (store.savePreset ("Old", false).wasOk());
    ASSERT_TRUE (store.savePreset ("Both", false).wasOk());
    const auto oldFolder = folders.home().getChildFile (".config/KovoAudio/Brevaro/Presets");
    ASSERT_TRUE (oldFolder.createDirectory().wasOk());
    ASSERT_TRUE (store.getPresetFile ("Old").moveFileTo (oldFolder.getChildFile ("Old.kovopreset")));
    ASSERT_TRUE (store.getPresetFile ("Both").copyFileTo (oldFolder.getChildFile ("Both.kovopreset")));
    setPlain ("mix", 0.55f);
    ASSERT_TRUE (store.savePreset ("Both", true).wasOk());

    EXPECT_EQ (store.getPresetNames(), juce::StringArray ({ "Both", "Old" }));

    setPlain ("mix", 0.9f);
    choose ("Old");
    EXPECT_NEAR (plain ("mix"), 0.15f, 1.0e-4f);
    choose ("Both");
    EXPECT_NEAR (plain ("mix"), 0.55f, 1.0e-4f) << "the new folder's preset wins";

    // Renamed, the old folder's preset moves into the new one.
    ASSERT_TRUE (store.renamePreset ("Old", "Older").wasOk());
    EXPECT_TRUE (store.getPresetFolder().getChildFile ("Older.kovopreset").existsAsFile());
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ({ "Both", "Older" }));
}

} // namespace
} // namespace brevaro
