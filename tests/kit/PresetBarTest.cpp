#include "kovo_ui/PresetBar.h"
#include "kit/PresetTestSupport.h"
#include "kovo_ui/KovoLookAndFeel.h"
#include "support/juce/AnotherProgram.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using brevaro::test::hasDisplay;
using brevaro::test::pumpMessages;
using brevaro::test::readBytes;
using brevaro::test::StateTestProcessor;
using brevaro::test::TemporaryFolder;
using brevaro::test::writeBytes;
using kovo_ui::PresetBar;
using kovo_ui::PresetStore;

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body:
// inside a helper it would end only the helper and the test would run on. It comes first in a
// test, before any window is made.
#define SKIP_WITHOUT_DISPLAY()                                                                               \
    if (!hasDisplay())                                                                                       \
    GTEST_SKIP() << "no X display: menus and dialogs are desktop windows (ctest runs this under xvfb-run)"

// One line of an open menu as openMenu() read it. The title and state are copies and can be kept
// after the menu has closed.
struct MenuEntry
{
    juce::String title;
    bool enabled;
    // Belongs to the menu's window, not to this entry, so it may be used only while that menu is
    // still open.
    juce::Component* component;
};

// Fixture shared by all the tests. GoogleTest builds a new one for each test, so the preset
// folder, the recorded callbacks and the bar never carry over from one test to the next.
class PresetBarTest : public ::testing::Test
{
protected:
    // The look and feel is set on the parent because JUCE components without one of their own take
    // it from their parent; the bar therefore gets it as soon as createBar() adds it.
    void SetUp() override
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (400, 300);
    }

    // Runs after a failed assertion as well, so it accepts any state a test can stop in: dialogs
    // still open, no bar, or a parent that never became a window.
    void TearDown() override
    {
        // Dialogs go first, while the bar they may answer to still exists; then the bar goes,
        // while its parent and store are still alive.
        closeModalWindows();
        bar.reset();

        if (parent.isOnDesktop())
            parent.removeFromDesktop();

        parent.setLookAndFeel (nullptr);
    }

    // Builds the bar from whatever the store holds at this moment. Presets saved later appear only
    // after the bar rebuilds its list, which is why tests save first or call rebuildList(). It can
    // be called again after bar.reset() for a fresh bar on the same store.
    void createBar (bool withErrorHandler = true)
    {
        PresetBar::Config config;
        config.factoryNames = juce::StringArray ("Alpha", "Beta", "Gamma");
        // Records the position handed to the owner, which counts from 0: choosing Beta, id 2 in
        // the list, adds 1 here.
        config.onFactorySelected = [this] (int position) { factoryCalls.push_back (position); };

        // With no handler set, the bar shows its failures in a warning box instead; passing false
        // is how a test reaches that box.
        if (withErrorHandler)
            config.onError = [this] (const juce::String& message) { errors.add (message); };

        bar = std::make_unique<PresetBar> (store, std::move (config));
        parent.addAndMakeVisible (*bar);
        bar->setBounds (0, 0, 192, 28);
    }

    // Menus and dialogs need the bar inside a real window.
    void showWindow()
    {
        brevaro::test::ignoreXErrors();
        // No style flags means no title bar or border is asked for, so the parent's own bounds are
        // those of the window.
        parent.addToDesktop (0);
        parent.setVisible (true);
        pumpMessages();
    }

    // Finds the list by its type among the bar's direct children, since the tests hold no direct
    // reference to it. It searches afresh on each call and so stays right after the bar has been
    // replaced, but a bar must exist. The exception makes a missing box a test failure rather than
    // a null reference.
    juce::ComboBox& combo() const
    {
        for (auto* child : bar->getChildren())
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                return *box;

        throw std::runtime_error ("no combo box");
    }

    // Same search as combo(), for the button that opens the save, rename and delete menu.
    PresetBar::MenuButton& menuButton() const
    {
        for (auto* child : bar->getChildren())
            if (auto* button = dynamic_cast<PresetBar::MenuButton*> (child))
                return *button;

        throw std::runtime_error ("no menu button");
    }

    // The list as the user sees it: "#heading", "---" for a separator, "id:name" for an item.
    static juce::StringArray listing (const juce::ComboBox& box)
    {
        juce::StringArray entries;

        // The iterator starts before the first item, so next() has to run before each getItem().
        // Headings and separators are items of the same menu, which is why they are told apart
        // here before an id is printed.
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
                entries.add ("---");
            else if (item.isSectionHeader)
                entries.add ("#" + item.text);
            else
                entries.add (juce::String (item.itemID) + ":" + item.text);
        }

        return entries;
    }

    juce::StringArray listing() const { return listing (combo()); }

    // The synchronous notification makes the bar handle the choice before this returns, so a test
    // can check the outcome on its next line. JUCE sends no notification when the id is already
    // the one selected, so this cannot pick the shown entry a second time; that takes a real click
    // on the list.
    void choose (int id) { combo().setSelectedId (id, juce::sendNotificationSync); }

    // Looks among the parent's children, not the desktop's windows, and wants the window to be
    // modal, so a menu that has already been dismissed but not yet removed is not taken for an
    // open one. The false argument accepts it anywhere in the modal stack, not just in front.
    juce::Component* findMenuWindow() const
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == "menu" && child->isCurrentlyModal (false))
                return child;

        return nullptr;
    }

    // Opens the bar's menu (inside the window, where the kit parents menus) and reads its items through the
    // accessibility tree, as a screen reader would. An open menu closes itself once another program's window
    // has the focus, as windows of tests running in parallel take it: so the window takes the focus first,
    // and nothing else is dispatched once the menu is there.
    std::vector<MenuEntry> openMenu()
    {
        // triggerClick() only posts the click, so no menu exists when it returns; the overload
        // below dispatches messages until there is one.
        return openMenu ([this] { menuButton().triggerClick(); });
    }

    // Works for any menu that `open` brings up: the bar's own menu, or the drop-down list after a
    // mouse click. The menu is left open, so the caller must either choose an entry or close it.
    // An empty result means that no menu appeared in time.
    std::vector<MenuEntry> openMenu (const std::function<void()>& open)
    {
        parent.toFront (true);
        open();
        std::vector<MenuEntry> entries;

        if (!brevaro::test::dispatchUntil ([this] { return findMenuWindow() != nullptr; }))
            return entries;

        if (auto* window = findMenuWindow())
        {
            // A disabled item is left out of the accessibility tree (its role is "ignored") but keeps its
            // title; separators have none.
            for (auto* item : window->getChildren())
            {
                auto* handler = item->getAccessibilityHandler();

                if (handler == nullptr || handler->getTitle().isEmpty())
                    continue;

                // The press action is what choosing an entry invokes, so an entry counts as
                // enabled only if that action is there to be invoked.
                const bool enabled = handler->getRole() == juce::AccessibilityRole::menuItem
                    && handler->getActions().contains (juce::AccessibilityActionType::press);
                entries.push_back ({ handler->getTitle(), enabled, item });
            }
        }

        return entries;
    }

    // Opens the menu and presses the entry with exactly this title, dots included, as in "Save
    // As...". A missing or disabled entry fails the test, but the fatal assertions return only
    // from this helper, so the calling test goes on; callers therefore check that the expected
    // dialog is there before they use it.
    void chooseFromMenu (const juce::String& title)
    {
        for (const auto& entry : openMenu())
        {
            if (entry.title == title)
            {
                ASSERT_TRUE (entry.enabled) << title;
                entry.component->getAccessibilityHandler()->getActions().invoke (
                    juce::AccessibilityActionType::press);
                // The menu hands over its result through the message queue, so the action, or the
                // dialog it opens, follows only once messages are dispatched. That also closes the
                // menu and ends the life of the entries' components, hence the immediate return.
                pumpMessages();
                return;
            }
        }

        FAIL() << "no menu item " << title;
    }

    // The frontmost modal component if it is an alert, otherwise null: nothing being modal and a
    // menu being in front both give null. Tests use it both to reach a dialog and to prove that
    // none is open.
    static juce::AlertWindow* modalAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    // Presses the button with this text and dispatches messages until the bar has had its answer.
    // The alert may be gone afterwards, so callers must not touch it again and ask modalAlert()
    // for whatever dialog follows.
    static void answer (juce::AlertWindow& alert, const juce::String& buttonName)
    {
        alert.triggerButtonClick (buttonName);
        pumpMessages();
    }

    // A picture of a window as it is drawn, for a person to look at (a test artefact).
    static void writeSnapshot (juce::Component& component, const juce::String& name)
    {
        const auto folder = juce::File (BREVARO_TEST_ARTIFACTS).getChildFile ("kit");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        // A JUCE file stream opened on an existing file writes at its end, so an old picture has
        // to be removed first or the new one would land behind it.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (
            component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), stream);
    }

    // Dismisses dialogs and menus from the front backwards with result 0, JUCE's value for a
    // cancelled one. Messages are pumped after each so that it can leave the modal stack before
    // the next is looked at. The limit of ten rounds keeps a window that refuses to go from
    // hanging the run.
    static void closeModalWindows()
    {
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            pumpMessages();
        }
    }

    // Order matters from here on: the store is constructed from the processor and the folder, so
    // both must be declared before it. Destruction runs the other way round, with the bar, which
    // uses nearly everything above it, going first.
    TemporaryFolder root;
    StateTestProcessor processor;
    PresetStore store { processor, "Brevaro", root.folder };
    kovo_ui::KovoLookAndFeel lookAndFeel { kovo_ui::fallbackTheme() };
    juce::Component parent;
    // Positions passed to onFactorySelected, oldest first. Its length shows whether the owner was
    // called at all, which matters for the silent paths such as restoring a selection after a
    // failed load.
    std::vector<int> factoryCalls;
    // Messages passed to onError, oldest first; it stays empty when the bar was created without a
    // handler.
    juce::StringArray errors;
    std::unique_ptr<PresetBar> bar;
};

// With an empty store there is neither a separator nor a "Saved" heading. Selected id 0 is JUCE's
// value for nothing selected, which is also why the entries start at 1.
TEST_F (PresetBarTest, ListsFactoryPresetsAloneWhenNoneAreSaved)
{
    createBar();

    EXPECT_EQ (listing(), juce::StringArray ("#Factory", "1:Alpha", "2:Beta", "3:Gamma"));
    EXPECT_EQ (combo().getSelectedId(), 0);
    EXPECT_EQ (combo().getTextWhenNothingSelected(), "Presets");
    EXPECT_EQ (combo().getTooltip(), "Load a factory or saved preset");
    EXPECT_EQ (menuButton().getName(), "Presets menu");
    EXPECT_EQ (menuButton().getTooltip(), "Save, rename or delete a preset");
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
}

// The names are saved out of order and in mixed case to show that the list sorts without regard to
// case: Banana falls between apple and cherry and gets id 1001, where a plain character comparison
// would put it first.
TEST_F (PresetBarTest, ListsSavedPresetsUnderTheirOwnHeading)
{
    for (const auto* name : { "cherry", "apple", "Banana" })
        ASSERT_TRUE (store.savePreset (name, false).wasOk());

    createBar();
    EXPECT_EQ (listing(),
               juce::StringArray ("#Factory", "1:Alpha", "2:Beta", "3:Gamma", "---", "#Saved", "1000:apple",
                                  "1001:Banana", "1002:cherry"));

    // Without factory names only the saved part is listed.
    PresetBar savedOnly (store, {});

    // combo() searches only the fixture's bar, so the list of this second bar has to be found
    // here.
    for (auto* child : savedOnly.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            EXPECT_EQ (listing (*box),
                       juce::StringArray ("#Saved", "1000:apple", "1001:Banana", "1002:cherry"))
                << "no separator at the top";
}

// The bar does not touch the processor for a factory preset: it passes position 1 for id 2 and
// leaves the loading to its owner, so restoreCount stays 0. The current preset name covers saved
// presets only and remains empty.
TEST_F (PresetBarTest, ChoosingAFactoryPresetCallsTheOwner)
{
    createBar();
    choose (2);

    EXPECT_EQ (factoryCalls, std::vector<int> { 1 });
    EXPECT_EQ (combo().getText(), "Beta");
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
    EXPECT_EQ (processor.restoreCount, 0);
}

TEST_F (PresetBarTest, ChoosingASavedPresetLoadsIt)
{
    processor.setPlain ("mix", 0.8f);
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    // The parameter is put back to its default after saving, so the 0.8 found further down can
    // only have come from loading the file.
    processor.resetToDefaults();

    createBar();
    choose (2);
    choose (1000);

    EXPECT_EQ (bar->getCurrentPresetName(), "apple");
    EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.8f);
    // Still the single call from choosing Beta: loading a saved preset does not go through the
    // factory callback.
    EXPECT_EQ (factoryCalls, std::vector<int> { 1 });
    EXPECT_TRUE (errors.isEmpty());

    // Back to a factory preset: the saved one is no longer in effect.
    choose (3);
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
    EXPECT_EQ (factoryCalls, (std::vector<int> { 1, 2 }));
}

TEST_F (PresetBarTest, APresetCopiedInUnderAnUncleanNameLoadsFromTheList)
{
    processor.setPlain ("mix", 0.8f);
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    // The file is moved, not copied, so it is the only saved preset and takes id 1000. Its name
    // has two spaces in a row, and the bar must look it up exactly as listed: a tidied name would
    // lead to a file that does not exist.
    ASSERT_TRUE (store.getPresetFile ("apple").moveFileTo (
        store.getPresetFolder().getChildFile ("My  apple.kovopreset")));
    processor.resetToDefaults();

    createBar();
    choose (1000);

    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("; ");
    EXPECT_EQ (bar->getCurrentPresetName(), "My  apple");
    EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.8f);
    EXPECT_EQ (
        listing(),
        juce::StringArray ("#Factory", "1:Alpha", "2:Beta", "3:Gamma", "---", "#Saved", "1000:My  apple"));
}

// Covers two kinds of failure, a file that is gone and a file that cannot be read, and the two
// kinds of selection to fall back to. The starting ids are 1000 apple, 1001 Banana and 1002
// cherry.
TEST_F (PresetBarTest, FailedLoadReportsAndRestoresThePreviousSelection)
{
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    ASSERT_TRUE (store.savePreset ("Banana", false).wasOk());
    ASSERT_TRUE (store.savePreset ("cherry", false).wasOk());
    createBar();

    // After a factory preset: a preset deleted behind the bar's back.
    choose (2);
    // The bar is not told about this, so its list still offers Banana as 1001. The failed load
    // makes it rebuild the list, and cherry moves up from 1002 to 1001.
    store.getPresetFile ("Banana").deleteFile();
    choose (1001);

    EXPECT_EQ (errors, juce::StringArray ("That preset no longer exists."));
    EXPECT_EQ (listing(),
               juce::StringArray ("#Factory", "1:Alpha", "2:Beta", "3:Gamma", "---", "#Saved", "1000:apple",
                                  "1001:cherry"));
    // The earlier factory choice is shown again without being applied again; the last check of
    // this test finds the owner still called only once.
    EXPECT_EQ (combo().getSelectedId(), 2);
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());

    // After a saved preset: a file that is no preset stays listed, the saved preset stays selected.
    choose (1001);
    ASSERT_EQ (bar->getCurrentPresetName(), "cherry");
    // The file still exists, so unlike the deleted one it keeps its place in the list: three
    // factory and two saved entries make the five counted below, where headings and the separator
    // do not count.
    writeBytes (store.getPresetFile ("apple"), "garbage");
    choose (1000);

    EXPECT_EQ (errors[1], "That preset file is not a valid Kovo preset.");
    EXPECT_EQ (combo().getText(), "cherry");
    EXPECT_EQ (bar->getCurrentPresetName(), "cherry");
    EXPECT_EQ (combo().getNumItems(), 5);
    EXPECT_EQ (factoryCalls, std::vector<int> { 1 });
}

// The same failure as a missing file above, but with no onError to take the message. The box is
// then a desktop window, so this path needs a display and some message pumping before it can be
// found.
TEST_F (PresetBarTest, FailedLoadWithoutAnErrorHandlerShowsAWarningBox)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar (false);
    showWindow();

    store.getPresetFile ("apple").deleteFile();
    choose (1000);
    pumpMessages();

    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Presets");
    EXPECT_EQ (alert->getDescription(), "Presets. That preset no longer exists.");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alert->getNumButtons(), 1);
}

TEST_F (PresetBarTest, SelectFactoryPresetShowsItWithoutCallingBack)
{
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar();
    choose (1000);
    ASSERT_EQ (bar->getCurrentPresetName(), "apple");

    // Positions count from 0, so 2 is Gamma, whose list id is 3. The call is for an owner that has
    // changed the preset by itself, so calling the owner back would be wrong; factoryCalls must
    // stay empty.
    bar->selectFactoryPreset (2);
    EXPECT_EQ (combo().getText(), "Gamma");
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
    EXPECT_TRUE (factoryCalls.empty());

    // Outside the list: the saved preset is cleared and the position recorded, the selection stays.
    choose (1000);
    bar->selectFactoryPreset (7);
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
    EXPECT_EQ (combo().getSelectedId(), 1000);
    // Rebuilding is what makes the recorded position visible: 7 matches no entry of a list of
    // three and no saved preset is current, so the selection drops to 0.
    bar->rebuildList();
    EXPECT_EQ (combo().getSelectedId(), 0);
    EXPECT_TRUE (factoryCalls.empty());
}

// Setting the same id on the list from code sends no notification in JUCE, so choose() would prove
// nothing here; the list is opened with a real click instead.
TEST_F (PresetBarTest, PickingTheEntryShownLoadsItAgain)
{
    // Picking the entry shown is how a user goes back to a preset after editing it, so it loads like any
    // other.
    brevaro::test::FakeUserInput input;
    if (const auto* why = brevaro::test::whyNoFakeUserInput (input))
        GTEST_SKIP() << why;

    // The list opens to a click of the X server's mouse; the entry is picked through the menu's accessibility
    // tree, which ends in the menu's own result as a click on it does.
    const auto pick = [this, &input] (const juce::String& title)
    {
        // The click goes to the middle of the list's box in screen coordinates, so the bar must
        // already be in a visible window.
        for (const auto& entry :
             openMenu ([this, &input] { input.click (combo().getScreenBounds().getCentre()); }))
        {
            if (entry.title == title)
            {
                entry.component->getAccessibilityHandler()->getActions().invoke (
                    juce::AccessibilityActionType::press);
                pumpMessages();
                return;
            }
        }
        ADD_FAILURE() << "the list offers no " << title;
    };

    processor.setPlain ("mix", 0.8f);
    ASSERT_TRUE (store.savePreset ("wide", false).wasOk());
    createBar();
    showWindow();

    pick ("wide");
    ASSERT_EQ (bar->getCurrentPresetName(), "wide");
    ASSERT_EQ (processor.restoreCount, 1);

    // Stands for the user's edit. Going back to 0.8 after the second pick shows that the file was
    // really read again and not merely that the entry stayed selected.
    processor.setPlain ("mix", 0.1f);
    pick ("wide");
    EXPECT_EQ (processor.restoreCount, 2) << "the preset shown is loaded again";
    EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.8f);
    EXPECT_EQ (combo().getText(), "wide");

    // The first pick changes the selection, the second does not, and the owner must hear of both:
    // position 1 twice.
    pick ("Beta");
    pick ("Beta");
    EXPECT_EQ (factoryCalls, (std::vector<int> { 1, 1 })) << "the factory preset shown is applied again";
    EXPECT_EQ (combo().getText(), "Beta");
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("; ");
}

TEST_F (PresetBarTest, MenuOffersSaveRenameAndDeleteOnlyForASavedPreset)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar();
    showWindow();

    // Reads the whole menu as one list of strings, so that order, wording and state are compared
    // together.
    const auto titlesAndStates = [this]
    {
        juce::StringArray result;

        for (const auto& entry : openMenu())
            result.add (entry.title + (entry.enabled ? "" : " (disabled)"));

        // openMenu() leaves the menu open. Without closing it, the next call could find this old
        // window and read its states instead of the new ones.
        closeModalWindows();
        return result;
    };

    const juce::StringArray disabled { "Save (disabled)", "Save As...", "Rename... (disabled)",
                                       "Delete... (disabled)" };
    EXPECT_EQ (titlesAndStates(), disabled) << "nothing in effect";

    choose (1);
    EXPECT_EQ (titlesAndStates(), disabled) << "a factory preset in effect";

    choose (1000);
    EXPECT_EQ (titlesAndStates(), juce::StringArray ("Save", "Save As...", "Rename...", "Delete..."));
}

TEST_F (PresetBarTest, SaveFromTheMenuRewritesTheCurrentPreset)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar();
    showWindow();
    choose (1000);

    // Changed after the preset was loaded, so the file still holds the old value until Save
    // rewrites it. Resetting and then loading through the store, not the bar, reads back what was
    // really written.
    processor.setPlain ("decay", 11.0f);
    chooseFromMenu ("Save");
    processor.resetToDefaults();
    ASSERT_TRUE (store.loadPreset ("apple").wasOk());
    EXPECT_FLOAT_EQ (processor.getPlain ("decay"), 11.0f);
    EXPECT_EQ (bar->getCurrentPresetName(), "apple");

    // A failed save reaches the user.
    processor.stateOverride = juce::MemoryBlock();
    // The empty block set above takes the place of the processor's state, so there is nothing to
    // write. The bar must pass the store's message on to onError instead of dropping it.
    chooseFromMenu ("Save");
    EXPECT_EQ (errors, juce::StringArray ("The plug-in returned no state to save."));
}

TEST_F (PresetBarTest, SaveAsNamesCleansAndSelectsTheNewPreset)
{
    SKIP_WITHOUT_DISPLAY();
    createBar();
    showWindow();
    // A factory preset is in effect beforehand, so the selection has to move from Beta to the new
    // entry, and the name field has no current saved name to offer.
    choose (2);

    chooseFromMenu ("Save As...");
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save preset");
    EXPECT_EQ (dialog->getDescription(), "Save preset. Name this preset:");
    EXPECT_EQ (dialog->getAlertType(), juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (dialog->getNumButtons(), 2);
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "");
    // Character 0 means the field shows its text in clear rather than masking it.
    EXPECT_EQ (dialog->getTextEditor ("name")->getPasswordCharacter(), 0);

    // Outer spaces are trimmed and the characters ":" and "?" dropped, which leaves "MyPreset".
    // The file, the current name and the list must all use that cleaned form.
    dialog->getTextEditor ("name")->setText ("  My:Preset?  ");
    answer (*dialog, "Save");

    EXPECT_EQ (modalAlert(), nullptr);
    EXPECT_TRUE (store.getPresetFile ("MyPreset").existsAsFile());
    EXPECT_EQ (bar->getCurrentPresetName(), "MyPreset");
    EXPECT_EQ (combo().getText(), "MyPreset");
    EXPECT_TRUE (errors.isEmpty());
}

TEST_F (PresetBarTest, SaveAsWithAnInvalidNameOrCancelSavesNothing)
{
    SKIP_WITHOUT_DISPLAY();
    createBar();
    showWindow();

    chooseFromMenu ("Save As...");
    ASSERT_NE (modalAlert(), nullptr);
    // Nothing is left of this name once it is cleaned, so the bar reports it and saves nothing.
    modalAlert()->getTextEditor ("name")->setText (" . . ");
    answer (*modalAlert(), "Save");
    EXPECT_EQ (errors, juce::StringArray ("Please enter a valid preset name."));

    chooseFromMenu ("Save As...");
    ASSERT_NE (modalAlert(), nullptr);
    // A perfectly valid name this time, so that an empty store afterwards is due to Cancel and not
    // to the name.
    modalAlert()->getTextEditor ("name")->setText ("Kept Out");
    answer (*modalAlert(), "Cancel");

    EXPECT_TRUE (store.getPresetNames().isEmpty());
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
    EXPECT_EQ (modalAlert(), nullptr);
}

TEST_F (PresetBarTest, SaveAsOverAnExistingPresetAsksFirst)
{
    SKIP_WITHOUT_DISPLAY();
    processor.setPlain ("mix", 0.1f);
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    // The file as written with mix at 0.1. The value is then changed to 0.9, so an overwrite must
    // alter these bytes and a cancelled one must not.
    const auto before = readBytes (store.getPresetFile ("apple"));
    createBar();
    showWindow();
    choose (1);
    processor.setPlain ("mix", 0.9f);

    // Goes through the name dialog and returns whatever alert follows it: the overwrite question,
    // or null if the preset was saved without one or the dialog never opened.
    const auto saveAs = [this] (const juce::String& name) -> juce::AlertWindow*
    {
        chooseFromMenu ("Save As...");
        auto* dialog = modalAlert();

        if (dialog == nullptr)
            return nullptr;

        dialog->getTextEditor ("name")->setText (name);
        answer (*dialog, "Save");
        return modalAlert();
    };

    // Cleans to "apple". The check for an existing preset must use the cleaned name, since the raw
    // text matches no file and would lead to an overwrite without a question.
    auto* confirm = saveAs (" app:le ");
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Overwrite preset");
    EXPECT_EQ (confirm->getDescription(),
               "Overwrite preset. A preset named \"apple\" already exists. Overwrite it?");
    EXPECT_EQ (confirm->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    answer (*confirm, "Cancel");

    // Cancelling leaves everything as it was before the dialog: the file's bytes, the factory
    // selection and the empty current name.
    EXPECT_EQ (readBytes (store.getPresetFile ("apple")), before);
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
    EXPECT_EQ (combo().getSelectedId(), 1);

    confirm = saveAs ("apple");
    ASSERT_NE (confirm, nullptr);
    answer (*confirm, "Overwrite");

    EXPECT_NE (readBytes (store.getPresetFile ("apple")), before);
    EXPECT_EQ (bar->getCurrentPresetName(), "apple");
    EXPECT_EQ (combo().getText(), "apple");
    EXPECT_TRUE (errors.isEmpty());
}

// A rename has to carry the current selection along although the entry's id may change: apple was
// 1000, but as Pear it sorts after Banana and becomes 1001.
TEST_F (PresetBarTest, RenameMovesTheCurrentPreset)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    ASSERT_TRUE (store.savePreset ("Banana", false).wasOk());
    createBar();
    showWindow();
    choose (1000);

    chooseFromMenu ("Rename...");
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Rename preset");
    EXPECT_EQ (dialog->getDescription(), "Rename preset. New name for \"apple\":");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "apple");
    dialog->getTextEditor ("name")->setText (" Pe:ar ");
    answer (*dialog, "Rename");

    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("Banana", "Pear"));
    EXPECT_EQ (bar->getCurrentPresetName(), "Pear");
    EXPECT_EQ (combo().getText(), "Pear");
    EXPECT_EQ (listing(),
               juce::StringArray ("#Factory", "1:Alpha", "2:Beta", "3:Gamma", "---", "#Saved", "1000:Banana",
                                  "1001:Pear"));

    // Onto another preset's name: refused, nothing changes. (On this file system names keep their case, so
    // "banana" is a name of its own.)
    chooseFromMenu ("Rename...");
    ASSERT_NE (modalAlert(), nullptr);
    modalAlert()->getTextEditor ("name")->setText ("banana");
    answer (*modalAlert(), "Rename");
    chooseFromMenu ("Rename...");
    ASSERT_NE (modalAlert(), nullptr);
    modalAlert()->getTextEditor ("name")->setText ("Banana");
    answer (*modalAlert(), "Rename");

    // Two renames, one message: "banana" went through and only the second, onto the existing
    // "Banana", was refused. The current preset is therefore "banana" and not "Pear".
    EXPECT_EQ (errors, juce::StringArray ("A preset named \"Banana\" already exists."));
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("Banana", "banana"));
    EXPECT_EQ (bar->getCurrentPresetName(), "banana");
}

TEST_F (PresetBarTest, NameDialogsTakeTypingAtOnce)
{
    // Real keys through the X server, as a user types them: the name field has the keyboard when either
    // dialog opens, with its text selected, so typing replaces it and Return confirms.
    brevaro::test::FakeUserInput input;
    if (const auto* why = brevaro::test::whyNoFakeUserInput (input))
        GTEST_SKIP() << why;

    constexpr unsigned long returnKey = 0xff0d;
    const auto type = [&input] (const char* text)
    {
        for (const auto* c = text; *c != 0; ++c)
            input.typeKey (static_cast<unsigned long> (*c)); // lower-case letters are their own keysyms
    };
    // Polled while messages are dispatched, at moments when the dialog may not be there, hence the
    // null checks ahead of the focus query.
    const auto nameFieldHasTheKeyboard = []
    {
        auto* dialog = modalAlert();
        return dialog != nullptr && dialog->getTextEditor ("name") != nullptr
            && dialog->getTextEditor ("name")->hasKeyboardFocus (false);
    };

    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar();
    showWindow();
    choose (1000);

    struct Case
    {
        const char* menuItem;
        const char* initialText;
        const char* typed;
        juce::StringArray presetsAfter;
    };

    // The rows depend on each other: the first saves "wide" and makes it current, and the second
    // renames that same preset, so its field starts with "wide" and the store ends with apple and
    // pear.
    const Case cases[] { { "Save As...", "", "wide", { "apple", "wide" } },
                         { "Rename...", "wide", "pear", { "apple", "pear" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menuItem);
        chooseFromMenu (c.menuItem);
        ASSERT_NE (modalAlert(), nullptr);
        // The focus arrives through the X server some time after the dialog is created, so it is
        // waited for; keys sent earlier could end up elsewhere.
        EXPECT_TRUE (brevaro::test::dispatchUntil (nameFieldHasTheKeyboard))
            << "the keyboard is on "
            << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                    ? juce::Component::getCurrentlyFocusedComponent()->getName()
                    : juce::String ("nothing"));

        auto* field = modalAlert()->getTextEditor ("name");
        writeSnapshot (*modalAlert(),
                       juce::String ("name-dialog-") + (c.initialText[0] == 0 ? "save-as" : "rename"));
        EXPECT_EQ (field->getText(), juce::String (c.initialText));
        // The range runs from 0 to the length of the text, 0 to 4 for "wide". For the empty Save
        // As field it is the empty range at 0.
        EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()))
            << "the text is selected, so typing replaces it";

        type (c.typed);
        input.typeKey (returnKey);
        // The result is not checked here because the next line reports a dialog that is still
        // open.
        brevaro::test::dispatchUntil ([] { return modalAlert() == nullptr; });

        EXPECT_EQ (modalAlert(), nullptr);
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("; ");
        EXPECT_EQ (store.getPresetNames(), c.presetsAfter);
        EXPECT_EQ (bar->getCurrentPresetName(), juce::String (c.typed));
        EXPECT_EQ (combo().getText(), juce::String (c.typed));
    }
}

TEST_F (PresetBarTest, ANameTypedSurvivesAVisitToAnotherProgram)
{
    // Real keys and clicks through the X server: the user types into a name dialog, another program takes the
    // keyboard while the dialog stays open, and a click back into the field puts the caret where it lands,
    // so that what is typed next joins the name there instead of replacing it.
    brevaro::test::FakeUserInput input;
    if (const auto* why = brevaro::test::whyNoFakeUserInput (input))
        GTEST_SKIP() << why;
    const auto screen = brevaro::test::xserver::screenArea();
    // A small window in the bottom left corner of the screen: on a screen 768 pixels high its top
    // edge is at 648.
    brevaro::test::AnotherProgram otherProgram (0, screen.height - 120, 160, 120);
    if (!otherProgram.isAvailable())
        GTEST_SKIP() << "no second connection to the X display";

    constexpr unsigned long returnKey = 0xff0d;
    const auto type = [&input] (const juce::String& text)
    {
        for (const auto c : text)
            input.typeKey (static_cast<unsigned long> (c)); // lower-case letters are their own keysyms
    };

    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar();
    showWindow();
    choose (1000);

    // Which end of the typed text the returning click lands on, and so where the second piece of
    // typing is expected to go.
    enum class Click
    {
        afterTheText,
        beforeTheText
    };
    struct Case
    {
        const char* menuItem;
        const char* typedFirst;
        Click click;
        const char* typedAfter;
        const char* saved;
    };
    // Each row starts from the preset the one before it left current. Typing "xyz" after "abc"
    // gives "abcxyz", before it "xyzabc"; the last row then renames "xyzabc" to "pears".
    const Case cases[] { { "Save As...", "abc", Click::afterTheText, "xyz", "abcxyz" },
                         { "Save As...", "abc", Click::beforeTheText, "xyz", "xyzabc" },
                         { "Rename...", "pear", Click::afterTheText, "s", "pears" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.menuItem) + " typing " + c.typedFirst + ", then " + c.typedAfter
                      + (c.click == Click::afterTheText ? " after" : " before") + " the text");
        chooseFromMenu (c.menuItem);
        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        // Waiting for the focus before typing matters here because the keys go to whichever window
        // has the keyboard, not to the field directly.
        ASSERT_TRUE (brevaro::test::dispatchUntil ([field] { return field->hasKeyboardFocus (false); }));

        // Typing replaces the text selected when the dialog opened.
        type (c.typedFirst);
        ASSERT_TRUE (brevaro::test::dispatchUntil ([&] { return field->getText() == c.typedFirst; }))
            << field->getText();

        ASSERT_TRUE (otherProgram.takeKeyboard());
        ASSERT_TRUE (brevaro::test::dispatchUntil ([field] { return !field->hasKeyboardFocus (false); }))
            << "the window is told it lost the keyboard";
        ASSERT_EQ (modalAlert(), dialog) << "the dialog stays open";

        // Right of the text, or on the field's left edge, before the first letter.
        const auto fieldArea = field->getScreenBounds();
        // The two points lie 6 pixels inside the right edge and 2 inside the left one. The names
        // are short, so the right-hand point is beyond the text and the caret goes to its end.
        input.click (c.click == Click::afterTheText
                         ? juce::Point<int> (fieldArea.getRight() - 6, fieldArea.getCentreY())
                         : juce::Point<int> (fieldArea.getX() + 2, fieldArea.getCentreY()));
        ASSERT_TRUE (brevaro::test::dispatchUntil (
            [&]
            {
                // Both views have to agree: JUCE's idea of the focused field and the X server's
                // idea of the focused window. Typing while only one of them has changed could lose
                // keys.
                return field->hasKeyboardFocus (false)
                    && brevaro::test::xserver::hasFocusIn (brevaro::test::nativeWindowOf (*dialog));
            }))
            << "the click gives the dialog the keyboard back";
        ASSERT_TRUE (brevaro::test::dispatchUntil ([&] { return !otherProgram.hasKeyboard(); }));

        const int caret = c.click == Click::afterTheText ? field->getTotalNumChars() : 0;
        // An empty selection is the point of the test: were the text selected again, as it is when
        // the dialog opens, the next letters would replace the name.
        EXPECT_TRUE (field->getHighlightedRegion().isEmpty())
            << "selected: " << field->getHighlightedRegion().getStart() << " to "
            << field->getHighlightedRegion().getEnd();
        EXPECT_EQ (field->getCaretPosition(), caret);

        type (c.typedAfter);
        input.typeKey (returnKey);
        // Waits for the dialog to be replaced as well as closed, so that an unexpected follow-up,
        // such as an overwrite question, is reported by the next check at once and not after a
        // timeout.
        ASSERT_TRUE (brevaro::test::dispatchUntil ([dialog] { return modalAlert() != dialog; }));
        // The message reads the alert's text, which is sound because GoogleTest evaluates it only
        // if the check fails, and then the alert is not null.
        ASSERT_EQ (modalAlert(), nullptr) << "no further question: " << modalAlert()->getDescription();

        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("; ");
        EXPECT_EQ (bar->getCurrentPresetName(), juce::String (c.saved));
        EXPECT_TRUE (store.presetExists (c.saved)) << store.getPresetNames().joinIntoString (", ");
    }
}

TEST_F (PresetBarTest, DeleteAsksAndThenSelectsNothing)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar();
    showWindow();
    // A factory preset is chosen before the saved one so that there is an earlier selection the
    // bar could wrongly return to after the deletion.
    choose (2);
    choose (1000);

    chooseFromMenu ("Delete...");
    auto* confirm = modalAlert();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Delete preset");
    EXPECT_EQ (confirm->getDescription(),
               "Delete preset. Delete the preset \"apple\"? This cannot be undone.");
    EXPECT_EQ (confirm->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    answer (*confirm, "Cancel");
    EXPECT_TRUE (store.presetExists ("apple"));
    EXPECT_EQ (bar->getCurrentPresetName(), "apple");

    chooseFromMenu ("Delete...");
    ASSERT_NE (modalAlert(), nullptr);
    answer (*modalAlert(), "Delete");

    EXPECT_FALSE (store.presetExists ("apple"));
    EXPECT_TRUE (bar->getCurrentPresetName().isEmpty());
    EXPECT_EQ (combo().getSelectedId(), 0) << "the factory preset chosen before is not restored";
    EXPECT_EQ (listing(), juce::StringArray ("#Factory", "1:Alpha", "2:Beta", "3:Gamma"));

    // Deleted behind the bar's back while the question was open.
    ASSERT_TRUE (store.savePreset ("Banana", false).wasOk());
    // The preset was saved straight through the store, so the bar has to be told to list it; being
    // the only saved one, it gets id 1000.
    bar->rebuildList();
    choose (1000);
    chooseFromMenu ("Delete...");
    // The question was asked while the file existed, so only the answer can discover that it has
    // gone, and that must end in a message instead of passing as a successful deletion.
    store.getPresetFile ("Banana").deleteFile();
    ASSERT_NE (modalAlert(), nullptr);
    answer (*modalAlert(), "Delete");
    EXPECT_EQ (errors, juce::StringArray ("That preset no longer exists."));
}

TEST_F (PresetBarTest, EveryDialogOpensWhollyOnTheScreen)
{
    // The window at the screen's corners, its bar at its top right on a canvas scaled by the window's zoom as
    // in the plug-in's window, on a display at scale 1 and 2: each dialog of the bar, as the X server shows
    // it, lies inside the screen.
    SKIP_WITHOUT_DISPLAY();
    namespace xserver = brevaro::test::xserver;
    const auto screen = xserver::screenArea();
    ASSERT_GT (screen.width, 0);

    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar (false); // failures in the framework's warning box, one of the dialogs
    juce::Component canvas;
    canvas.setSize (400, 300);
    // Moves the bar from the parent to the canvas, since a JUCE component has one parent at a
    // time. The fixture still owns the bar; the canvas, a local, unhooks it when the test ends.
    canvas.addAndMakeVisible (*bar);
    bar->setBounds (canvas.getWidth() - 200, 8, 192, 28);
    parent.addAndMakeVisible (canvas);

    auto& desktop = juce::Desktop::getInstance();
    // The scale factor applies to the whole process. Resetting it in a destructor covers the
    // assertions below that return early, which would otherwise leave later tests running at scale
    // 2.
    struct RestoreScale
    {
        ~RestoreScale() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
    } restoreScale;

    // Each opens one dialog (from the menu, as a user does) and leaves it open.
    const auto saveAsNamed = [this] (const juce::String& name)
    {
        chooseFromMenu ("Save As...");
        if (auto* dialog = modalAlert())
        {
            dialog->getTextEditor ("name")->setText (name);
            answer (*dialog, "Save");
        }
    };
    struct Dialog
    {
        const char* title;
        std::function<void()> open;
    };
    // Each row reaches one of the bar's five dialogs. "apple" exists already and so brings up the
    // overwrite question; "..." cleans to nothing and so brings up the warning box, titled
    // "Presets", because this bar has no error handler.
    const Dialog dialogs[] { { "Save preset", [&] { chooseFromMenu ("Save As..."); } },
                             { "Overwrite preset", [&] { saveAsNamed ("apple"); } },
                             { "Presets", [&] { saveAsNamed ("..."); } },
                             { "Rename preset", [&] { chooseFromMenu ("Rename..."); } },
                             { "Delete preset", [&] { chooseFromMenu ("Delete..."); } } };

    struct View
    {
        float displayScale, zoom;
    };
    for (const auto view :
         { View { 1.0f, 1.0f }, View { 1.0f, 0.7f }, View { 1.0f, 2.0f }, View { 2.0f, 1.0f } })
    {
        // Taking the window down for each view makes showWindow() create a new one under the scale
        // and size set below.
        if (parent.isOnDesktop())
            parent.removeFromDesktop();
        desktop.setGlobalScaleFactor (view.displayScale);
        canvas.setTransform (juce::AffineTransform::scale (view.zoom));
        // The window grows with the canvas it holds: zoom 0.7 gives 280 x 210 and zoom 2 gives 800
        // x 600.
        parent.setSize (juce::roundToInt (400 * view.zoom), juce::roundToInt (300 * view.zoom));

        // In the display's units: the screen's pixels divided by its scale.
        const juce::Point<int> size { parent.getWidth(), parent.getHeight() };
        // At scale 2 a screen 1280 pixels wide is 640 units wide, so the 400 unit window goes to x
        // = 240 for the bottom right corner.
        const int screenWidth = juce::roundToInt (static_cast<float> (screen.width) / view.displayScale);
        const int screenHeight = juce::roundToInt (static_cast<float> (screen.height) / view.displayScale);
        ASSERT_TRUE (size.x < screenWidth && size.y < screenHeight);
        const juce::Point<int> corners[] { { 0, 0 }, { screenWidth - size.x, screenHeight - size.y } };

        for (const auto corner : corners)
        {
            SCOPED_TRACE ("display scale " + juce::String (view.displayScale) + ", zoom "
                          + juce::String (view.zoom) + ", window at " + corner.toString());
            parent.setTopLeftPosition (corner);
            // Only the first corner of a view opens the window; for the second the existing window
            // is moved.
            if (!parent.isOnDesktop())
                showWindow();
            // The X server reports pixels while the corner is in units, so it is multiplied by the
            // scale: 240 units at scale 2 must show up as 480. Moves take effect with a delay, and
            // a dialog opened too soon would be placed by the old position.
            ASSERT_TRUE (brevaro::test::dispatchUntil (
                [&]
                {
                    const auto area = xserver::areaOnScreen (brevaro::test::nativeWindowOf (parent));
                    return area.x == juce::roundToInt (static_cast<float> (corner.x) * view.displayScale)
                        && area.y == juce::roundToInt (static_cast<float> (corner.y) * view.displayScale);
                }))
                << "the window is where it was put";
            // A saved preset must be current, or Rename and Delete would be disabled in the menu.
            // The dialogs are only dismissed, never confirmed, so it stays current through all of
            // them.
            choose (1000);

            for (const auto& dialog : dialogs)
            {
                SCOPED_TRACE (dialog.title);
                dialog.open();
                auto* window = modalAlert();
                ASSERT_NE (window, nullptr);
                EXPECT_EQ (window->getName(), dialog.title);
                // The position is read only once the X server shows the window, because before
                // that it need not be the final one.
                ASSERT_TRUE (brevaro::test::waitUntilViewable (*window));

                const auto area = xserver::areaOnScreen (brevaro::test::nativeWindowOf (*window));
                EXPECT_TRUE (area.x >= screen.x && area.y >= screen.y
                             && area.x + area.width <= screen.x + screen.width
                             && area.y + area.height <= screen.y + screen.height)
                    << "the dialog lies at (" << area.x << ", " << area.y << ") with size " << area.width
                    << " x " << area.height << " on a screen of " << screen.width << " x " << screen.height;

                // Dismissing with result 0 changes no preset, so the next dialog starts from the
                // same state.
                closeModalWindows();
            }
        }
    }
}

TEST_F (PresetBarTest, AnswersArriveSafelyAfterTheBarIsGone)
{
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    createBar();
    showWindow();
    choose (1000);

    chooseFromMenu ("Save As...");
    auto* dialog = modalAlert();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Orphan");
    // The bar goes while its dialog is still open. The alert outlives it, and the answer that
    // follows must find out that its receiver is gone and do nothing: no crash and no file called
    // "Orphan".
    bar.reset();
    answer (*dialog, "Save");
    EXPECT_FALSE (store.presetExists ("Orphan"));

    createBar();
    choose (1000);
    chooseFromMenu ("Delete...");
    ASSERT_NE (modalAlert(), nullptr);
    // The same for the delete question, where an answer that still took effect would cost the user
    // a preset.
    bar.reset();
    answer (*modalAlert(), "Delete");
    EXPECT_TRUE (store.presetExists ("apple"));
    EXPECT_TRUE (errors.isEmpty());
}

TEST_F (PresetBarTest, LayoutGivesTheMenuButtonASquareOf24To40Pixels)
{
    createBar();

    struct LayoutCase
    {
        int width, height;
        juce::Rectangle<int> button, box;
    };

    // The button is as wide as it is high, held to 24 to 40 and never wider than the bar; it sits
    // at the right and keeps the full height. The list gets the rest less a gap of 4, but not less
    // than 0. For 192 x 28 the button is 28 wide at x = 164 and the list 160; for 26 x 20 the list
    // would come to -2 and becomes 0.
    const LayoutCase cases[] {
        { 192, 20, { 168, 0, 24, 20 }, { 0, 0, 164, 20 } },
        { 192, 28, { 164, 0, 28, 28 }, { 0, 0, 160, 28 } },
        { 192, 60, { 152, 0, 40, 60 }, { 0, 0, 148, 60 } },
        { 26, 20, { 2, 0, 24, 20 }, { 0, 0, 0, 20 } },
        { 20, 30, { 0, 0, 20, 30 }, { 0, 0, 0, 30 } },
    };

    for (const auto& c : cases)
    {
        bar->setSize (c.width, c.height);
        EXPECT_EQ (menuButton().getBounds(), c.button) << c.width << " x " << c.height;
        EXPECT_EQ (combo().getBounds(), c.box) << c.width << " x " << c.height;
    }
}

TEST_F (PresetBarTest, MenuButtonDrawsThreeDotsInTheThemeColours)
{
    const auto& theme = lookAndFeel.getTheme();
    // A button of its own, outside any bar or window. It is painted by a direct call with the two
    // states as arguments, so neither a display nor a mouse is needed.
    PresetBar::MenuButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setSize (40, 40);

    const auto render = [&button] (bool highlighted, bool down)
    {
        // The image starts out fully transparent, so a pixel with alpha 0 is one the button did
        // not paint.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    };

    // Compares each channel, alpha included, with a tolerance of 3 to allow for rounding when
    // colours are blended.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3
            && std::abs (a.getBlue() - b.getBlue()) <= 3 && std::abs (a.getAlpha() - b.getAlpha()) <= 3;
    };

    // d = 5.2: dots centred at y = 9.6, 20 and 30.4 on x = 20, face between them.
    const auto plain = render (false, false);
    // With dots 5.2 across, the top one covers y from 7 to 12.2 and the middle one from 17.4 to
    // 22.6, so the pixel at y = 9 is well inside a dot and the one at y = 14 lies clear of both.
    EXPECT_TRUE (near (plain.getPixelAt (20, 20), theme.text));
    EXPECT_TRUE (near (plain.getPixelAt (20, 9), theme.text));
    EXPECT_TRUE (near (plain.getPixelAt (20, 30), theme.text));
    EXPECT_TRUE (near (plain.getPixelAt (20, 14), theme.surface));
    EXPECT_TRUE (near (plain.getPixelAt (20, 25), theme.surface));
    EXPECT_TRUE (near (plain.getPixelAt (10, 20), theme.surface));
    EXPECT_TRUE (near (plain.getPixelAt (1, 20), theme.surface.overlaidWith (theme.outline)));
    EXPECT_EQ (plain.getPixelAt (0, 20).getAlpha(), 0) << "a pixel of margin";

    // The face is tinted with the outline colour, at 0.2 when highlighted and 0.35 when pressed.
    // Pressed wins when both are set, and the two strengths are not added. The sample at x = 10
    // lies on the face, away from the dots.
    const auto overlay
        = [&theme] (float alpha) { return theme.surface.overlaidWith (theme.outline.withAlpha (alpha)); };
    EXPECT_TRUE (near (render (true, false).getPixelAt (10, 20), overlay (0.2f)));
    EXPECT_TRUE (near (render (false, true).getPixelAt (10, 20), overlay (0.35f)));
    EXPECT_TRUE (near (render (true, true).getPixelAt (10, 20), overlay (0.35f)));

    button.setLookAndFeel (nullptr);
}

} // namespace
