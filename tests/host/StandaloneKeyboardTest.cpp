// The built standalone program as a user meets it: started on a desktop with a window manager (openbox) and
// driven by the X server's own mouse and keys. However its window got the keyboard (as it opened, by a click
// on an empty part of it or on its Options bar, or back from the Options menu), the first Tab reaches the
// first widget of the plug-in's window, the preset list, and the next key acts on it: no key vanishes. Read
// on the X server's own pixels: the ring the list wears while it holds the keyboard, then the program name it
// shows.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

namespace brevaro::test
{
namespace
{

constexpr unsigned long tabKey = 0xff09, downKey = 0xff54, upKey = 0xff52, escapeKey = 0xff1b,
                        returnKey = 0xff0d;

// The plug-in's window opens at zoom 1 on fresh settings: the design canvas at its own size.
constexpr int designWidth = 1000, designHeight = 782;

/** A rectangle of the design canvas. */
struct DesignArea
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The preset list: the preset bar (764, 8, 192, 28) less its menu button and the gap before it.
constexpr DesignArea presetList { 764, 8, 160, 28 };
// Inside the list, the start of the program name, clear of the list's frame and of the ring.
constexpr DesignArea presetName { 770, 14, 100, 16 };

/** The program of this name in the folders of PATH, as the shell finds it; else an empty file. */
juce::File findOnPath (const juce::String& name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        const auto candidate
            = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name) : juce::File();
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

class StandaloneKeyboard;

struct Case
{
    const char* name;
    /** What the user does once the window shows, before the first Tab. */
    void (*before) (StandaloneKeyboard&);
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.name;
}

class StandaloneKeyboard : public ::testing::TestWithParam<Case>
{
public:
    /** Clicks a point of the program's window (its own pixels, frame and Options bar included). */
    void clickInWindow (int x, int y) { input.click ({ window.x + x, window.y + y }); }

    /** A point of the plug-in's design canvas in the program's window. */
    juce::Point<int> onCanvas (int x, int y) const { return canvas + juce::Point<int> (x, y); }

    /** Whether the server shows a popup menu of the program's. */
    static bool menuShows() { return xserver::findWindow ("menu") != 0; }

    /** What the server shows of an area of the design canvas. */
    std::vector<unsigned> shown (DesignArea design) const
    {
        return xserver::pixels (windowId, canvas.x + design.x, canvas.y + design.y, design.width,
                                design.height);
    }

    FakeUserInput input;
    std::vector<unsigned> listBefore, nameBefore; ///< the preset list and its text as the window opened

protected:
    void SetUp() override
    {
        if (const auto* why = whyNoFakeUserInput (input))
            GTEST_SKIP() << why;
        if (!windowManagerProgram.existsAsFile())
            GTEST_SKIP() << "openbox is not installed (Debian package openbox)";
        ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();

        // A desktop of the test's own: the window manager first, so that it gives the program's window the
        // keyboard when the window appears, as on a user's desktop.
        ASSERT_TRUE (windowManager.start (juce::StringArray { windowManagerProgram.getFullPathName() }, 0));
        ASSERT_TRUE (
            waitUntil ([this] { return xserver::windowManagerRuns() || !windowManager.isRunning(); }));
        ASSERT_TRUE (xserver::windowManagerRuns()) << "openbox took charge of the display";

        ASSERT_TRUE (standalone.start (juce::StringArray { program.getFullPathName() }, 0));
        ASSERT_TRUE (waitUntil (
            [this] { return (windowId = xserver::findWindow ("Brevaro")) != 0 || !standalone.isRunning(); }));
        ASSERT_NE (windowId, 0u) << "the program showed its window";
        ASSERT_TRUE (waitUntil ([this] { return xserver::hasFocusIn (windowId); }))
            << "the window manager gave the new window the keyboard";

        // The framework's frame around the plug-in's window: an even border, and above the plug-in's window
        // the title bar with the Options button and the notice that the audio input is muted.
        window = xserver::areaOnScreen (windowId);
        const int border = (window.width - designWidth) / 2;
        ASSERT_GE (border, 0) << "the plug-in's window opened at zoom 1";
        canvas = { border, window.height - designHeight - border };
        ASSERT_GT (canvas.y, border);

        // The window is made without a background of its own: until its first paint it shows what lay below
        // it, one colour or the bare screen's two-colour weave. The program name's smoothed letters show
        // more.
        ASSERT_TRUE (waitUntil (
            [this]
            {
                const auto name = shown (presetName);
                return std::set<unsigned> (name.begin(), name.end()).size() > 2;
            }))
            << "the window shows the preset list";
        listBefore = shown (presetList);
        nameBefore = shown (presetName);
    }

    void TearDown() override
    {
        // Both ended by their ids; each has gone once the server no longer shows what it made.
        standalone.kill();
        standalone.waitForProcessToFinish (-1);
        windowManager.kill();
        windowManager.waitForProcessToFinish (-1);
        EXPECT_TRUE (
            waitUntil ([] { return xserver::findWindow ("Brevaro") == 0 && !xserver::windowManagerRuns(); }));
    }

    /** The program's whole window as the server shows it, written as a picture for a person to look at. */
    void savePicture (const juce::String& name) const
    {
        const auto colours = xserver::pixels (windowId, 0, 0, window.width, window.height);
        if (colours.size() != static_cast<size_t> (window.width) * static_cast<size_t> (window.height))
            return;
        juce::Image image (juce::Image::RGB, window.width, window.height, false);
        for (int y = 0; y < window.height; ++y)
            for (int x = 0; x < window.width; ++x)
                image.setPixelAt (
                    x, y,
                    juce::Colour (colours[static_cast<size_t> (y * window.width + x)]).withAlpha (1.0f));

        const auto folder = juce::File (BREVARO_TEST_ARTIFACTS).getChildFile ("standalone");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    const juce::File program { BREVARO_STANDALONE_PATH };
    const juce::File windowManagerProgram = findOnPath ("openbox");
    const ScopedUserFolders folders; // the program's settings file in an empty home folder
    juce::ChildProcess windowManager, standalone;
    unsigned long windowId = 0;
    xserver::Area window;
    juce::Point<int> canvas;
};

TEST_P (StandaloneKeyboard, TheFirstTabReachesThePresetListAndTheNextKeyActsOnIt)
{
    GetParam().before (*this);
    if (HasFatalFailure())
        return;

    input.typeKey (tabKey);
    EXPECT_TRUE (waitUntil ([this] { return shown (presetList) != listBefore; }))
        << "the preset list wears the ring: the first Tab reached it";
    savePicture (juce::String ("keyboard-tab-") + GetParam().name);

    input.typeKey (downKey);
    EXPECT_TRUE (waitUntil ([this] { return shown (presetName) != nameBefore; }))
        << "Down on the list showed the next program";
}

const Case cases[] = {
    { "AsTheWindowOpens", [] (StandaloneKeyboard&) {} },
    // Below the SIDECHAIN panel, where nothing lies on the canvas.
    { "AfterAClickOnAnEmptyPart",
      [] (StandaloneKeyboard& test)
      {
          const auto point = test.onCanvas (500, 764);
          test.clickInWindow (point.x, point.y);
      } },
    // The framework's title bar: the Options button spans (8, 6, 60, 18) of the window, the title is centred.
    { "AfterAClickOnTheOptionsBar", [] (StandaloneKeyboard& test) { test.clickInWindow (300, 15); } },
    { "AfterTheOptionsMenu",
      [] (StandaloneKeyboard& test)
      {
          test.clickInWindow (38, 15);
          ASSERT_TRUE (waitUntil (&StandaloneKeyboard::menuShows)) << "the Options button opened its menu";
          test.input.typeKey (escapeKey);
          ASSERT_TRUE (waitUntil ([] { return !StandaloneKeyboard::menuShows(); })) << "Escape closed it";
      } },
    // Options > Reset makes the plug-in's window anew while the program holds the keyboard. A program stepped
    // first shows that the new window is there: it opens on the first program, as the window did at first.
    { "AfterTheOptionsMenuResetTheWindow",
      [] (StandaloneKeyboard& test)
      {
          test.input.typeKey (tabKey);
          test.input.typeKey (downKey);
          ASSERT_TRUE (waitUntil ([&test] { return test.shown (presetName) != test.nameBefore; }));
          test.clickInWindow (38, 15);
          ASSERT_TRUE (waitUntil (&StandaloneKeyboard::menuShows)) << "the Options button opened its menu";
          test.input.typeKey (upKey); // the menu's last item, "Reset to default state"
          test.input.typeKey (returnKey);
          ASSERT_TRUE (waitUntil ([&test] { return test.shown (presetList) == test.listBefore; }))
              << "the new window shows the first program, and nothing holds the keyboard there";
      } },
};

INSTANTIATE_TEST_SUITE_P (Standalone, StandaloneKeyboard, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          { return std::string (info.param.name); });

} // namespace
} // namespace brevaro::test
