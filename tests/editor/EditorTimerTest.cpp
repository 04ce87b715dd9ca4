/*
 * Drives the editor's periodic work by hand and checks what the window then shows. Tests change
 * the processor or click a control, call tick(), which runs the editor's timer callback directly,
 * and read the limit light, the preset bar, the update status or the about box. Button clicks
 * arrive as messages, so a wait or a pump has to come between a click and its result. The update
 * tests run a real checker against a loopback server, whose gate can hold a reply back; the about
 * box tests need a display and are skipped without one.
 */
#include "EditorTestSupport.h"

#include "editor/AboutPanel.h"
#include "processor/LoopbackHttpServer.h"
#include "support/plain/WaitUntil.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

using test::EditorFixture;
using test::hasDisplay;
using test::presetList;
using test::pumpMessages;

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
    // Each tick multiplies the level by 0.72: 0.72 x 0.72 = 0.5184, and so on down to 0.027 at the
    // eleventh. The twelfth would be 0.0194 but is expected to be 0, so the fade ends instead of
    // creeping towards zero.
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
    // The light is at 0.5184 here, after two fading ticks. Even slight limiting, a gain of 0.9,
    // must bring it back to 1, since the level does not follow how deep the limiting goes.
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

    // The order holds program numbers by list position. Strictly less also means that no two
    // neighbours are equal apart from case, so the order has no ties.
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

    // Program 22 stands first in the sorted list, at position 0. A bar that took the program
    // number for a list position would show the last name, "Waterphone Ghost", here.
    processor.setCurrentProgram (22);
    tick();
    EXPECT_EQ (shownPreset(), "Alloy Stack");
}

TEST_F (EditorTimerTest, ChoosingAFactoryPresetInTheBarSelectsItsProgram)
{
    openEditor();
    auto* list = presetList (*access().presetBar());
    ASSERT_NE (list, nullptr);

    // List position 0 has to be turned into program 22 through the sorted order. The synchronous
    // notification runs the list's change handlers inside this call, so the program can be checked
    // at once.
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

    // The fields are written directly, past setCurrentProgram(), to get a program number that
    // differs from the shown one while no program counts as selected. The bar has to heed
    // programSelected and not the number alone.
    processor.currentProgram = 0;
    processor.programSelected = false;
    tick();
    EXPECT_EQ (shownPreset(), "Bright Sheen");
}

TEST_F (EditorTimerTest, ASavedPresetInTheBarStaysUntilAProgramIsChosen)
{
    processor.setCurrentProgram (7);
    openEditor();
    ASSERT_TRUE (access().presetStore().savePreset ("mine", false).wasOk());
    access().presetBar()->rebuildList();
    auto* list = presetList (*access().presetBar());
    ASSERT_NE (list, nullptr);

    // Saved presets follow the factory list in the bar.
    list->setSelectedItemIndex (list->getNumItems() - 1, juce::sendNotificationSync);
    ASSERT_EQ (access().presetBar()->getCurrentPresetName(), "mine");

    // The preset's own program number, restored with it, is no choice of a program.
    tick();
    tick();
    EXPECT_EQ (shownPreset(), "mine");

    processor.setCurrentProgram (0);
    tick();
    EXPECT_EQ (shownPreset(), "Default Plate");
}

//======================================================================================================================
class UpdateStatusTest : public EditorTimerTest
{
protected:
    // With hold, the header goes in first and the body waits in rest until openGate(); without it,
    // both go in first and rest is empty. Content-Length counts the body either way, 19 for the
    // feed that names 1.1.0, so the client knows that a held reply is incomplete.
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
        // Each try ticks first, because a tick brings the button up to date. Wait for the request
        // before calling this: while the click is still an undelivered message the button is
        // enabled, and the wait would end at its first try.
        auto& button = access().checkUpdatesButton();
        return test::dispatchUntil (
            [&]
            {
                tick();
                return button.isEnabled();
            });
    }

    juce::String statusText() { return access().updateStatusLabel().getText(); }

    // The checker takes its address from the server, so the server comes first. The editor keeps a
    // bare pointer to the checker; TearDown() closes the editor before these members are
    // destroyed.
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
    // The rows run in one window with one checker, so a check has to be repeatable after success
    // and after failure. The 500 row names a newer version, 9.0, and still has to fail: a failing
    // status outweighs the body.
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

/** A checker whose thread, once its check has reported, waits at a gate before it returns: a thread the system
    has not yet run to its end. */
class LingeringChecker : public UpdateChecker
{
public:
    using UpdateChecker::UpdateChecker;

    ~LingeringChecker() override
    {
        // The order matters: the thread may be waiting at the gate, and waiting for its end
        // without a time limit before opening the gate would never finish. It has to happen in
        // this destructor because run() uses gate, which is gone once the destructor has finished.
        release();
        waitForThreadToExit (-1);
    }

    void release() { gate.signal(); }

    void run() override
    {
        UpdateChecker::run();
        gate.wait();
    }

private:
    // Manual reset: once signalled, the gate stays open. The check that the test starts after
    // release() therefore runs straight through, and the destructor's second release() changes
    // nothing.
    juce::WaitableEvent gate { true };
};

TEST_F (UpdateStatusTest, TheButtonComesBackOnceAClickCanStartACheck)
{
    LingeringChecker lingering { juce::URL (server.urlFor ("/updates/brevaro/latest.json")) };
    openEditor();
    access().useUpdateChecker (lingering);

    useFeed (R"({"latest": "1.0.2"})");
    access().checkUpdatesButton().triggerClick();
    ASSERT_TRUE (test::dispatchUntil ([&] { return server.getRequestCount() >= 1; }));
    ASSERT_TRUE (test::waitUntil ([&] { return lingering.getStatus().status != UpdateChecker::checking; }));
    // The result is already reported but the thread still runs, so this tick has to show the text
    // and keep the button off. Enabling it by the status alone would offer a click that does
    // nothing.
    tick();
    EXPECT_EQ (statusText(), "Up to date");
    EXPECT_FALSE (access().checkUpdatesButton().isEnabled()) << "a click now would start nothing";

    lingering.release();
    ASSERT_TRUE (waitForTheCheck());
    access().checkUpdatesButton().triggerClick();
    EXPECT_TRUE (test::dispatchUntil ([&] { return server.getRequestCount() >= 2; }));
    ASSERT_TRUE (waitForTheCheck());
    // The checker is a local and is destroyed when the test returns, before TearDown(), so the
    // editor that points to it has to be closed here.
    closeEditor();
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
        // Dismissing takes effect through a later message, so the wait lets the next openBox()
        // find a new box and not this one. The reference must not be used afterwards.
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

    /** The colour of the box's frame, between its outline and the panel, as the window shows it. */
    juce::Colour frameColour (juce::CallOutBox& box)
    {
        auto* panel = panelIn (box);
        // Takes the point 2.5 units left of the panel at half the box's height; a panel at x = 20
        // gives 17.5. It is turned into editor coordinates because the box can carry a transform,
        // and the picture at scale 1 has one pixel per editor unit.
        const float x = panel != nullptr ? static_cast<float> (panel->getX()) - 2.5f : 0.0f;
        const auto inEditor = editor->getLocalPoint (&box, juce::Point<float> (x, box.getHeight() / 2.0f));
        return test::render (*editor).getPixelAt (juce::roundToInt (inEditor.x),
                                                  juce::roundToInt (inEditor.y));
    }

    void zoomTo (size_t step)
    {
        access().handleZoomMenuResult (PlateEditor::zoomItemBase + static_cast<int> (step));
    }

    /** Checks, in the editor's coordinates, that the box lies inside the window beside the help button
       without covering it, with its arrow reaching the button's edge at the middle of the side that faces the
       box. */
    void expectBesideTheHelpButton (juce::CallOutBox& box, const juce::String& where)
    {
        auto& button = access().helpButton();
        const auto buttonArea = editor->getLocalArea (&button, button.getLocalBounds().toFloat());
        const auto boxArea = box.getBounds().toFloat().transformedBy (box.getTransform());
        const float scale = static_cast<float> (editor->getWidth()) / PlateEditor::designWidth;

        EXPECT_TRUE (editor->getLocalBounds().toFloat().contains (boxArea))
            << where << ": " << boxArea.toString() << " in " << editor->getLocalBounds().toString();
        EXPECT_FALSE (boxArea.intersects (buttonArea))
            << where << ": " << boxArea.toString() << " covers " << buttonArea.toString();

        // The arrow is the only part of the box's outline that reaches out to its edge: two design pixels
        // away from the button the box is solid at the button's middle and empty a few pixels to either side.
        const float away = 2.0f * scale, aside = 5.0f * scale;
        // The side is found from the gap between the two areas. With the box below the button, the
        // tip lies just under the middle of the button's lower edge and along runs sideways. At
        // twice the design width, away is 4 and aside is 10.
        juce::Point<float> tip, along;
        if (buttonArea.getBottom() <= boxArea.getY())
            tip = { buttonArea.getCentreX(), buttonArea.getBottom() + away }, along = { aside, 0.0f };
        else if (buttonArea.getY() >= boxArea.getBottom())
            tip = { buttonArea.getCentreX(), buttonArea.getY() - away }, along = { aside, 0.0f };
        else if (buttonArea.getRight() <= boxArea.getX())
            tip = { buttonArea.getRight() + away, buttonArea.getCentreY() }, along = { 0.0f, aside };
        else
            tip = { buttonArea.getX() - away, buttonArea.getCentreY() }, along = { 0.0f, aside };

        // hitTest() works in the box's own coordinates and follows its outline rather than its
        // rectangle, which is how the arrow can be told from the empty space beside it.
        const auto solid = [&] (juce::Point<float> inEditor)
        {
            const auto local = box.getLocalPoint (editor.get(), inEditor);
            return box.hitTest (juce::roundToInt (local.x), juce::roundToInt (local.y));
        };
        EXPECT_TRUE (solid (tip)) << where << ": no arrow at " << tip.toString();
        EXPECT_FALSE (solid (tip - along)) << where << ": the box reaches the button beside the arrow";
        EXPECT_FALSE (solid (tip + along)) << where << ": the box reaches the button beside the arrow";

        // The panel scales with the window like everything else in it.
        if (auto* panel = panelIn (box))
        {
            const auto panelArea = editor->getLocalArea (panel, panel->getLocalBounds().toFloat());
            EXPECT_NEAR (panelArea.getWidth(), AboutPanel::panelWidth * scale, 0.01f) << where;
            EXPECT_NEAR (panelArea.getHeight(), AboutPanel::panelHeight * scale, 0.01f) << where;
        }
        else
        {
            ADD_FAILURE() << where << ": no panel in the box";
        }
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
        EXPECT_LE (test::colourDistance (frameColour (*box), theme.surface), 2) << themeId;
        closeBox (*box);
    }

    // Opened in neonGrid86, the last theme of the loop, and then switched while open, so the
    // colours must change in a box that already exists.
    auto* box = openBox();
    ASSERT_NE (box, nullptr);
    access().setTheme ("kovoSteel");
    pumpMessages();
    EXPECT_EQ (panelIn (*box)->titleLabel.findColour (juce::Label::textColourId),
               kovo_ui::findTheme ("kovoSteel").textStrong);
    EXPECT_LE (test::colourDistance (frameColour (*box), kovo_ui::findTheme ("kovoSteel").surface), 2);
    test::snapshot (*editor, "about-box");
}

TEST_F (AboutBoxTest, TheBoxOpensBesideTheHelpButtonAtEveryZoom)
{
    openEditor();
    showOnDesktop();

    for (const auto* themeId : { "kovoSteel", "neonGrid86" })
    {
        access().setTheme (themeId);
        for (size_t step = 0; step < PlateEditor::zoomSteps.size(); ++step)
        {
            const double zoom = PlateEditor::zoomSteps[step];
            zoomTo (step);
            auto* box = openBox();
            ASSERT_NE (box, nullptr) << zoom;
            pumpMessages();
            expectBesideTheHelpButton (*box, juce::String (themeId) + " at zoom " + juce::String (zoom));

            if (zoom == 0.7 || zoom == 1.0 || zoom == 2.0)
                test::snapshot (*editor,
                                "about-box-" + juce::String (themeId) + "-zoom-"
                                    + juce::String (juce::roundToInt (zoom * 100)));
            closeBox (*box);
        }
    }
}

TEST_F (AboutBoxTest, TheBoxStaysAtTheHelpButtonWhileZooming)
{
    openEditor();
    showOnDesktop();
    // The safe pointer turns null when the box is deleted, so each round can tell whether the same
    // box is still there.
    juce::Component::SafePointer<juce::CallOutBox> box (openBox());
    ASSERT_NE (box.getComponent(), nullptr);

    // The steps jump up and down instead of rising evenly, so the box is moved and scaled both
    // ways. Index 5 needs zoomSteps to have at least six entries.
    for (const size_t step : { 2, 5, 0, 4, 1, 3 })
    {
        zoomTo (step);
        pumpMessages();
        ASSERT_NE (box.getComponent(), nullptr);
        expectBesideTheHelpButton (
            *box, "zoomed to " + juce::String (PlateEditor::zoomSteps[step]) + " while open");
    }

    // A size between the steps, as the window's corner gives it.
    editor->setSize (1131, juce::roundToInt (1131 * 0.782));
    // The window is now 1131 by 884, as 1131 x 0.782 = 884.4.
    pumpMessages();
    ASSERT_NE (box.getComponent(), nullptr);
    expectBesideTheHelpButton (*box, "resized to 1131 px while open");

    // Closing the window with the box open leaves nothing behind.
    closeEditor();
    pumpMessages();
    EXPECT_EQ (box.getComponent(), nullptr);
}

} // namespace
} // namespace brevaro
