#include "EditorTestSupport.h"

#include "editor/AboutPanel.h"
#include "processor/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

using test::EditorFixture;
using test::hasDisplay;
using test::pumpMessages;

juce::ComboBox* presetList (kovo_ui::PresetBar& bar)
{
    for (auto* child : bar.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return box;
    return nullptr;
}

class EditorTimerTest : public EditorFixture
{
protected:
    juce::String shownPreset()
    {
        auto* bar = access().presetBar();
        auto* list = bar != nullptr ? presetList (*bar) : nullptr;
        return list != nullptr ? list->getText() : juce::String ("<no list>");
    }

    void tick() { access().timerCallback(); }
};

//======================================================================================================================
TEST_F (EditorTimerTest, TheLimitLightLightsWhileTheLimiterWorksAndThenFades)
{
    openEditor();
    auto* light = access().limitLed();
    ASSERT_NE (light, nullptr);

    processor.limiterGain = 0.5f;
    tick();
    EXPECT_FLOAT_EQ (light->level, 1.0f);

    processor.limiterGain = 1.0f;
    const float fading[] = { 0.72f,   0.5184f, 0.3732f, 0.2687f, 0.1935f, 0.1393f,
                             0.1003f, 0.0722f, 0.052f,  0.0374f, 0.027f,  0.0f };

    for (size_t i = 0; i < std::size (fading); ++i)
    {
        tick();
        EXPECT_NEAR (light->level, fading[i], 5.0e-4f) << "tick " << i + 1;
    }

    tick();
    EXPECT_EQ (light->level, 0.0f);

    // Limiting again in the middle of a fade lights it fully at once.
    processor.limiterGain = 0.2f;
    tick();
    processor.limiterGain = 1.0f;
    tick();
    tick();
    processor.limiterGain = 0.9f;
    tick();
    EXPECT_FLOAT_EQ (light->level, 1.0f);
}

//======================================================================================================================
TEST_F (EditorTimerTest, TheFactoryListIsSortedByNameWithoutRegardToCase)
{
    openEditor();
    const auto& order = access().programOrder();
    ASSERT_EQ (order.size(), 23u);
    EXPECT_EQ (order.front(), 22); // "Alloy Stack"
    EXPECT_EQ (order[7], 0);       // "Default Plate"
    EXPECT_EQ (order.back(), 9);   // "Waterphone Ghost"

    for (size_t p = 1; p < order.size(); ++p)
        EXPECT_LT (
            processor.getProgramName (order[p - 1]).compareIgnoreCase (processor.getProgramName (order[p])),
            0);
}

TEST_F (EditorTimerTest, ThePresetBarFollowsProgramChangesFromTheHostWithinOneTick)
{
    processor.setCurrentProgram (5);
    openEditor();
    EXPECT_EQ (shownPreset(), "Membrane Wash");

    processor.setCurrentProgram (0);
    tick();
    EXPECT_EQ (shownPreset(), "Default Plate");

    processor.setCurrentProgram (22);
    tick();
    EXPECT_EQ (shownPreset(), "Alloy Stack");
}

TEST_F (EditorTimerTest, ChoosingAFactoryPresetInTheBarSelectsItsProgram)
{
    openEditor();
    auto* list = presetList (*access().presetBar());
    ASSERT_NE (list, nullptr);

    list->setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentProgram(), 22);
    tick();
    EXPECT_EQ (shownPreset(), "Alloy Stack");
}

TEST_F (EditorTimerTest, AProgramThatIsNoLongerInEffectLeavesTheBarAlone)
{
    processor.setCurrentProgram (3);
    openEditor();
    EXPECT_EQ (shownPreset(), "Bright Sheen");

    processor.currentProgram = 0;
    processor.programSelected = false;
    tick();
    EXPECT_EQ (shownPreset(), "Bright Sheen");
}

TEST_F (EditorTimerTest, ASavedPresetInTheBarIsNotReplacedByTheHostsProgram)
{
    openEditor();
    ASSERT_TRUE (access().presetStore().savePreset ("mine", false).wasOk());
    access().presetBar()->rebuildList();
    auto* list = presetList (*access().presetBar());
    ASSERT_NE (list, nullptr);

    // Saved presets follow the factory list in the bar.
    list->setSelectedItemIndex (list->getNumItems() - 1, juce::sendNotificationSync);
    ASSERT_EQ (access().presetBar()->getCurrentPresetName(), "mine");

    processor.setCurrentProgram (0);
    tick();
    EXPECT_EQ (shownPreset(), "mine");
}

//======================================================================================================================
class UpdateStatusTest : public EditorTimerTest
{
protected:
    void useFeed (std::string body, const char* status = "200 OK", bool hold = false)
    {
        test::LoopbackHttpServer::Reply reply;
        reply.first = std::string ("HTTP/1.1 ") + status
            + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string (body.size())
            + "\r\nConnection: close\r\n\r\n";
        reply.hold = hold;
        reply.rest = body;
        if (!hold)
        {
            reply.first += reply.rest;
            reply.rest.clear();
        }
        server.setReply (reply);
    }

    /** Ticks until the check has ended (the button is enabled again). */
    bool waitForTheCheck()
    {
        auto& button = access().checkUpdatesButton();
        return test::dispatchUntil (
            [&]
            {
                tick();
                return button.isEnabled();
            },
            10000);
    }

    juce::String statusText() { return access().updateStatusLabel().getText(); }

    test::LoopbackHttpServer server;
    UpdateChecker checker { juce::URL (server.urlFor ("/updates/brevaro/latest.json")) };
};

TEST_F (UpdateStatusTest, ShowsWhatTheFeedSaysAndDisablesTheButtonWhileChecking)
{
    openEditor();
    access().useUpdateChecker (checker);
    tick();
    EXPECT_EQ (statusText(), "");
    EXPECT_TRUE (access().checkUpdatesButton().isEnabled());

    useFeed (R"({"latest": "1.1.0"})", "200 OK", true);
    access().checkUpdatesButton().triggerClick();
    ASSERT_TRUE (test::dispatchUntil ([&] { return server.getRequestCount() >= 1; }));
    EXPECT_EQ (statusText(), "Checking...");
    tick();
    EXPECT_FALSE (access().checkUpdatesButton().isEnabled());
    EXPECT_EQ (statusText(), "Checking...");

    // A second click while the check runs starts nothing new.
    access().checkUpdatesButton().triggerClick();
    pumpMessages();
    EXPECT_EQ (statusText(), "Checking...");

    server.openGate();
    ASSERT_TRUE (waitForTheCheck());
    EXPECT_EQ (statusText(), "Update available: 1.1.0");
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST_F (UpdateStatusTest, UpToDateAndFailedChecks)
{
    openEditor();
    access().useUpdateChecker (checker);

    struct Case
    {
        std::string body;
        const char* status;
        const char* text;
    };
    const Case cases[] = {
        { R"({"latest": "1.0.2"})", "200 OK", "Up to date" },
        { R"({"latest": "0.9"})", "200 OK", "Up to date" },
        { "not json", "200 OK", "Update check failed" },
        { R"({"latest": "9.0"})", "500 Internal Server Error", "Update check failed" },
        { R"({"latest": "2.0.0"})", "200 OK", "Update available: 2.0.0" },
    };

    for (const auto& c : cases)
    {
        useFeed (c.body, c.status);
        const int requests = server.getRequestCount();
        access().checkUpdatesButton().triggerClick();
        ASSERT_TRUE (test::dispatchUntil ([&] { return server.getRequestCount() > requests; })) << c.body;
        ASSERT_TRUE (waitForTheCheck()) << c.body;
        EXPECT_EQ (statusText(), c.text) << c.body << " with " << c.status;
    }
}

//======================================================================================================================
class AboutBoxTest : public EditorTimerTest
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "no X display (ctest runs this under xvfb-run)";
    }

    juce::CallOutBox* findBox()
    {
        for (auto* child : editor->getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                return box;
        return nullptr;
    }

    /** Clicks the help button and waits for the box (the click arrives as a message). */
    juce::CallOutBox* openBox()
    {
        access().helpButton().triggerClick();
        test::dispatchUntil ([this] { return findBox() != nullptr; });
        return findBox();
    }

    void closeBox (juce::CallOutBox& box)
    {
        box.dismiss();
        test::dispatchUntil ([this] { return findBox() == nullptr; });
    }

    static AboutPanel* panelIn (juce::CallOutBox& box)
    {
        for (auto* child : box.getChildren())
            if (auto* panel = dynamic_cast<AboutPanel*> (child))
                return panel;
        return nullptr;
    }

    /** The point of the help button the box's arrow aims at, in the editor. */
    juce::Rectangle<int> helpArea()
    {
        auto& button = access().helpButton();
        return editor->getLocalArea (&button, button.getLocalBounds());
    }
};

TEST_F (AboutBoxTest, TheBoxOpensInTheSkinOfTheWindowAndFollowsASkinChange)
{
    openEditor();
    showOnDesktop();
    access().setTheme ("kovoSteel");

    for (const auto* themeId : { "kovoSteel", "neonGrid86" })
    {
        const auto& theme = kovo_ui::findTheme (themeId);
        access().setTheme (themeId);
        auto* box = openBox();
        ASSERT_NE (box, nullptr);
        auto* panel = panelIn (*box);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->titleLabel.findColour (juce::Label::textColourId), theme.textStrong) << themeId;
        EXPECT_EQ (panel->descriptionLabel.findColour (juce::Label::textColourId), theme.text) << themeId;
        closeBox (*box);
    }

    auto* box = openBox();
    ASSERT_NE (box, nullptr);
    access().setTheme ("kovoSteel");
    pumpMessages();
    EXPECT_EQ (panelIn (*box)->titleLabel.findColour (juce::Label::textColourId),
               kovo_ui::findTheme ("kovoSteel").textStrong);
    test::snapshot (*editor, "about-box");
}

TEST_F (AboutBoxTest, TheBoxStaysAtTheHelpButtonWhileZooming)
{
    openEditor();
    showOnDesktop();
    juce::Component::SafePointer<juce::CallOutBox> box (openBox());
    ASSERT_NE (box.getComponent(), nullptr);

    for (double zoom : { 1.0, 1.5, 0.7, 2.0 })
    {
        editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
        pumpMessages();
        ASSERT_NE (box.getComponent(), nullptr);

        // The box stays inside the window and at the button, wherever the zoom puts the button.
        const auto button = helpArea();
        const auto bounds = box->getBounds();
        EXPECT_TRUE (editor->getLocalBounds().contains (bounds)) << zoom;
        EXPECT_TRUE (bounds.expanded (6).intersects (button))
            << zoom << ": " << bounds.toString() << " vs " << button.toString();
    }

    // Closing the window with the box open leaves nothing behind.
    closeEditor();
    pumpMessages();
    EXPECT_EQ (box.getComponent(), nullptr);
}

} // namespace
} // namespace brevaro
