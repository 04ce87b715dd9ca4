// Where the editor's zoom and skin are remembered: the state first, then the per-user settings file, then
// defaults.

#include "CommaDecimalLocale.h"
#include "EditorTestSupport.h"

namespace brevaro::test
{
namespace
{
// Checks which zoom and which skin EditorSettings reports when the processor's state, the settings
// file and the defaults disagree. The tests put values in the state through setState() and in the
// file through the redirected folders, then ask an EditorSettings for the result. The table tests
// set both sources again for each row, so no row sees what an earlier one left. The folders member
// is built before processor and destroyed after it, so the redirection covers the processor's
// whole life.
class EditorSettingsTest : public ::testing::Test
{
protected:
    EditorSettings themeSettings() { return { &processor.apvts, "Brevaro", "kovoSteel" }; }
    EditorSettings zoomSettings() { return { &processor.apvts, "Brevaro", {} }; }

    // A void value removes the property instead of storing a void, so a row can say that the state
    // has none; an empty string is still stored.
    void setState (const char* property, const juce::var& value)
    {
        if (value.isVoid())
            processor.apvts.state.removeProperty (property, nullptr);
        else
            processor.apvts.state.setProperty (property, value, nullptr);
    }

    ScopedUserFolders folders;
    BrevaroProcessor processor;
};

struct CountingListener : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST_F (EditorSettingsTest, TheFileLivesInTheUsersConfigFolderAndHonoursXdgConfigHome)
{
    const auto settings = zoomSettings();
    EXPECT_EQ (settings.getSettingsFile(), folders.settingsFile());
    EXPECT_EQ (settings.getOptions().applicationName, "Brevaro UI");
    EXPECT_EQ (settings.getOptions().filenameSuffix, "settings");
    EXPECT_EQ (settings.getOptions().folderName, "Brevaro");
    EXPECT_EQ (settings.getOptions().storageFormat, juce::PropertiesFile::storeAsXML);

    // Without XDG_CONFIG_HOME (or with a relative one, which the XDG rules say to ignore): ~/.config.
    const auto expected = folders.home().getChildFile (".config/Brevaro/Brevaro UI.settings");
    // The cast is needed because the list's element type is deduced: a bare nullptr and the string
    // literals would give conflicting types.
    for (const char* configHome : { static_cast<const char*> (nullptr), "relative/folder", "" })
    {
        SCOPED_TRACE (configHome == nullptr ? "unset" : configHome);
        if (configHome == nullptr)
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", configHome, 1);
        // The same settings object is asked after each change of the variable, so the path has to
        // follow the environment at the time of the call.
        EXPECT_EQ (settings.getSettingsFile(), expected);
    }

    // Writing creates the folder.
    settings.setEditorZoom (1.25);
    EXPECT_TRUE (expected.existsAsFile());
}

struct ZoomCase
{
    const char* name;
    juce::var state;                      // void: no editorZoom in the state
    std::optional<juce::String> fileZoom; // nothing: no zoom key (or no file)
    double expected;
};

TEST_F (EditorSettingsTest, ZoomPrecedenceAndLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero depends on its source: in the state, zero and below count as absent, while a file's 0
    // is a number and is raised to 0.7. What is not a finite number is passed over in both, so the
    // text "wide" in the state gives way to the file's 0.85, and 1e999 in the file leaves the
    // default 1.0.
    const std::vector<ZoomCase> cases {
        { "state wins", 1.25, "1.5", 1.25 },
        { "state below the limit", 0.5, "1.5", 0.7 },
        { "state above the limit", 3.0, std::nullopt, 2.0 },
        { "file when the state has none", {}, "1.5", 1.5 },
        { "neither", {}, std::nullopt, 1.0 },
        { "file zero", {}, "0", 0.7 },
        { "file above the limit", {}, "2.5", 2.0 },
        { "state zero falls to the file", 0.0, "0.85", 0.85 },
        { "state negative falls to the file", -1.0, "1.25", 1.25 },
        { "state not a number falls to the file", nan, "1.25", 1.25 },
        { "state infinite falls to the file", std::numeric_limits<double>::infinity(), std::nullopt, 1.0 },
        { "state as text", "1.5", std::nullopt, 1.5 },
        { "state as other text", "wide", "0.85", 0.85 },
        { "file not a number", {}, "nan", 1.0 },
        { "file text", {}, "big", 1.0 },
        { "file beyond a double", {}, "1e999", 1.0 },
        { "file with a comma", {}, "1,5", 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setState ("editorZoom", c.state);
        folders.writeSettings (c.fileZoom, std::nullopt);
        EXPECT_EQ (zoomSettings().getEditorZoom(), c.expected);
    }
}

TEST_F (EditorSettingsTest, ZoomIsStoredInTheFileUnclampedAndReadBackWithinTheLimits)
{
    const auto settings = zoomSettings();
    settings.setEditorZoom (2.5);
    EXPECT_EQ (folders.readSetting ("zoom"), juce::String ("2.5"));
    EXPECT_EQ (settings.getEditorZoom(), 2.0);

    // A value that is not a number must not reach the file, so the 2.5 written earlier has to
    // survive.
    settings.setEditorZoom (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (folders.readSetting ("zoom"), juce::String ("2.5"));

    // The state is never touched by the file's operations.
    EXPECT_FALSE (processor.apvts.state.hasProperty ("editorZoom"));
}

TEST_F (EditorSettingsTest, ZoomReadsTheSameUnderACommaDecimalLocale)
{
    folders.writeSettings ("1.25", std::nullopt);
    double zoom = 0.0;
    {
        CommaDecimalLocale locale;
        if (!locale.isActive())
            GTEST_SKIP() << "no comma-decimal locale available: " << locale.reason;
        // Read inside the block and compared after it, when the locale object is gone. A parser
        // that followed the locale would stop at the point in 1.25 and give 1.
        zoom = zoomSettings().getEditorZoom();
    }
    EXPECT_EQ (zoom, 1.25);
}

struct ThemeCase
{
    const char* name;
    juce::var state;
    std::optional<juce::String> file;
    const char* defaultId;
    const char* expectedId;
    const char* expectedTheme;
};

TEST_F (EditorSettingsTest, ThemePrecedence)
{
    // An unknown id is treated by where it comes from. As the state's or the file's value,
    // "chrome" stays the reported id and only the theme falls back to kovoModern; as the default
    // it is replaced in the id too. In the state it also still hides the file's valid brasswork.
    const std::vector<ThemeCase> cases {
        { "state wins", "nightwire", "brasswork", "kovoSteel", "nightwire", "nightwire" },
        { "file when the state has none", {}, "brasswork", "kovoSteel", "brasswork", "brasswork" },
        { "empty state falls to the file", "", "brasswork", "kovoSteel", "brasswork", "brasswork" },
        { "the default", {}, std::nullopt, "kovoSteel", "kovoSteel", "kovoSteel" },
        { "an unknown state id is kept", "chrome", "brasswork", "kovoSteel", "chrome", "kovoModern" },
        { "an unknown file id is kept", {}, "chrome", "kovoSteel", "chrome", "kovoModern" },
        { "an unknown default gives the first theme",
          {},
          std::nullopt,
          "chrome",
          "kovoModern",
          "kovoModern" },
        { "no default gives the first theme", {}, std::nullopt, "", "kovoModern", "kovoModern" },
        { "ids are case-sensitive", {}, std::nullopt, "KovoSteel", "kovoModern", "kovoModern" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setState ("theme", c.state);
        folders.writeSettings (std::nullopt, c.file);
        const EditorSettings settings { &processor.apvts, "Brevaro", c.defaultId };
        EXPECT_EQ (settings.getThemeId(), c.expectedId);
        EXPECT_EQ (settings.getTheme().id, c.expectedTheme);
    }
}

TEST_F (EditorSettingsTest, SettingTheThemeIdNotifiesOnlyWhenItChangesAndLeavesTheFileAlone)
{
    const auto settings = themeSettings();
    CountingListener listener;
    processor.apvts.state.addListener (&listener);

    settings.setThemeId ("brasswork");
    EXPECT_EQ (listener.changes, 1);
    settings.setThemeId ("brasswork");
    EXPECT_EQ (listener.changes, 1);
    settings.setThemeId ("nightwire");
    EXPECT_EQ (listener.changes, 2);
    EXPECT_EQ (processor.apvts.state.getProperty ("theme").toString(), "nightwire");
    EXPECT_FALSE (folders.settingsFile().exists());

    settings.setFileThemeId ("brasswork");
    EXPECT_EQ (folders.readSetting ("theme"), juce::String ("brasswork"));
    EXPECT_EQ (listener.changes, 2);
    // The listener is a local and the processor belongs to the fixture, so without this the tree
    // would keep a pointer to a destroyed object.
    processor.apvts.state.removeListener (&listener);
}

TEST_F (EditorSettingsTest, AnUnreadableFileReadsAsEmpty)
{
    folders.settingsFile().getParentDirectory().createDirectory();
    // The text breaks off before the tag is closed. The 1.5 in it must not be picked out, so both
    // readings end at the defaults.
    folders.settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"zoom\" val=\"1.5\"");
    EXPECT_EQ (zoomSettings().getEditorZoom(), 1.0);
    EXPECT_EQ (themeSettings().getThemeId(), "kovoSteel");
}

} // namespace brevaro::test
