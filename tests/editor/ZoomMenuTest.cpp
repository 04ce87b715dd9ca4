// The right click that opens the zoom and skin menu over the whole window, and the menu itself.

#include "EditorTestSupport.h"

namespace brevaro::test
{
namespace
{
// Drives the editor through its real hit testing and mouse handling, then reads the menu back
// through accessibility handlers, so titles, ticks and presses need no knowledge of the menu's own
// classes.
class ZoomMenuTest : public EditorFixture
{
protected:
    void TearDown() override
    {
        // The modifiers are global to the process, and a failed assertion can return while a
        // button is still held, so they are cleared here for the next test.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        EditorFixture::TearDown();
        // Menus are desktop windows of their own and can outlive the editor; pumping afterwards
        // lets their deferred deletion run before the next test looks for menus.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
    }

    // Replaces the whole set of held buttons and keys, so 0 releases everything. Hit testing
    // depends on this state, so it has to be set before asking which component lies at a point.
    static void pressButtons (int flags)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }

    // The centre of a widget in the window's coordinates, through the canvas scale.
    juce::Point<int> centreOf (juce::Component& widget)
    {
        return editor->getLocalArea (&widget, widget.getLocalBounds()).getCentre();
    }

    // The open menu windows on the desktop, the newest last.
    static juce::Array<juce::Component*> menuWindows()
    {
        juce::Array<juce::Component*> windows;
        auto& desktop = juce::Desktop::getInstance();
        // A dismissed menu stays on the desktop, hidden, until messages are dispatched; the
        // visibility check leaves it out of the count.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
                windows.add (c);
        return windows;
    }

    // The title and tick are copies taken when the menu was read, but the component still belongs
    // to the menu window, so an entry can be pressed only while that window exists.
    struct Entry
    {
        juce::String title;
        bool ticked;
        juce::Component* component;
    };

    // A menu's items as a screen reader reads them.
    static std::vector<Entry> entriesOf (juce::Component& window)
    {
        std::vector<Entry> entries;
        // Children without an accessible title are skipped, so the lists that the tests compare
        // hold titled rows only, in child order.
        for (auto* item : window.getChildren())
            if (auto* handler = item->getAccessibilityHandler();
                handler != nullptr && handler->getTitle().isNotEmpty())
                entries.push_back ({ handler->getTitle(), handler->getCurrentState().isChecked(), item });
        return entries;
    }

    // Right-clicks the window at a point as the framework delivers it: to whatever is under the pointer.
    void rightClick (juce::Point<int> position)
    {
        editor->toFront (true);
        // Pressed before the lookup below, because the catcher is found at a point only while the
        // right button is down.
        pressButtons (juce::ModifierKeys::rightButtonModifier);
        auto* target = editor->getComponentAt (position);
        ASSERT_NE (target, nullptr);
        const auto local = target->getLocalPoint (editor.get(), position).toFloat();
        // The event takes its buttons from the global modifiers just set, which is what makes it a
        // right click; both positions are in the target's own coordinates, as mouseDown expects.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), local,
                                      juce::ModifierKeys::currentModifiers, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      target, target, juce::Time::getCurrentTime(), local,
                                      juce::Time::getCurrentTime(), 1, false);
        target->mouseDown (event);
        // Released after the handler has run, so that later lookups see the widgets again and not
        // the catcher.
        pressButtons (0);
    }

    // Gives the rows of the newest menu, or an empty list when none appears in time. Earlier menus
    // must be dismissed first, since one still visible would end the wait at once and could be
    // read in place of the new one.
    std::vector<Entry> openMenuAt (juce::Point<int> position)
    {
        rightClick (position);
        if (!dispatchUntil ([] { return !menuWindows().isEmpty(); }))
            return {};
        return entriesOf (*menuWindows().getLast());
    }

    // Uses the accessibility press action instead of a simulated click. The result arrives through
    // the message loop, so callers wait for its effect with dispatchUntil.
    static void press (const Entry& entry)
    {
        entry.component->getAccessibilityHandler()->getActions().invoke (
            juce::AccessibilityActionType::press);
    }
};
} // namespace

TEST_F (ZoomMenuTest, OnlyARightClickOutsideTextFieldsIsCaughtAtAnyZoom)
{
    auto& e = openEditor();
    e.setVisible (true); // as a host shows it; hidden components take no clicks
    auto a = access();
    auto* catcher = a.contextMenuCatcher();
    auto& knob = *a.globalKnob (6);

    for (const double zoom : { 1.0, 0.7, 1.5 })
    {
        SCOPED_TRACE (zoom);
        // The unscaled window is 1000 by 782, so 0.7 gives 700 by 547 (547.4 rounded) and 1.5
        // gives 1500 by 1173.
        e.setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
        const auto overKnob = centreOf (knob.slider);
        const auto overLabel = centreOf (a.globalLabel());
        // The point scales with the window to stay on the same spot of background: (500, 700)
        // becomes (350, 490) at 0.7 and (750, 1050) at 1.5.
        const auto overBackground
            = juce::Point<int> (juce::roundToInt (500 * zoom), juce::roundToInt (700 * zoom));

        pressButtons (juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (e.getComponentAt (overKnob), catcher);
        EXPECT_EQ (e.getComponentAt (overLabel), catcher);
        EXPECT_EQ (e.getComponentAt (overBackground), catcher);

        // Left clicks, moves and other buttons reach the widgets as if the catcher were not there.
        for (const int flags : { int (juce::ModifierKeys::leftButtonModifier), 0,
                                 int (juce::ModifierKeys::middleButtonModifier) })
        {
            pressButtons (flags);
            // The slider may be covered by a child of its own at that point, so a hit on the
            // slider or on anything inside it counts.
            EXPECT_TRUE (knob.slider.isParentOf (e.getComponentAt (overKnob))
                         || e.getComponentAt (overKnob) == &knob.slider);
            EXPECT_NE (e.getComponentAt (overBackground), catcher);
        }

        // A value box being typed into keeps its own right click.
        auto* valueBox = valueBoxOf (knob.slider);
        ASSERT_NE (valueBox, nullptr);
        valueBox->showEditor();
        auto* field = valueBox->getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        pressButtons (juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (e.getComponentAt (centreOf (*field)), field);
        // Passing true discards the typed text, so the knob keeps its value and the next zoom
        // starts with the box closed.
        valueBox->hideEditor (true);
        pressButtons (0);
    }
}

TEST_F (ZoomMenuTest, RightClickOpensTheMenuAndAZoomStepResizesTheWindow)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display: menus are desktop windows (ctest runs this under xvfb-run)";

    openEditor();
    showOnDesktop();
    auto a = access();

    // A knob and a plain label must both lead to the same menu, since the catcher lies over each.
    for (auto* widget : { static_cast<juce::Component*> (&a.globalKnob (0)->slider),
                          static_cast<juce::Component*> (&a.hintLabel()) })
    {
        const auto entries = openMenuAt (centreOf (*widget));
        std::vector<juce::String> titles;
        for (const auto& entry : entries)
            titles.push_back (entry.title + (entry.ticked ? " *" : ""));
        // The window still has its unscaled width of 1000, so 100% is the ticked step; Skin opens
        // a submenu and carries no tick.
        EXPECT_EQ (
            titles,
            (std::vector<juce::String> { "Zoom", "70%", "85%", "100% *", "125%", "150%", "200%", "Skin" }));
        // The old menu has to be gone before the next pass, or openMenuAt would find it at once.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
    }

    // A size between two steps ticks none of them.
    editor->setSize (1130, 884);
    // A width of 1130 is a zoom of 1.13, between 100% and 125%; the height matches, as 782 times
    // 1.13 rounds to 884.
    for (const auto& entry : openMenuAt ({ 500, 700 }))
        EXPECT_FALSE (entry.ticked) << entry.title;
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages();

    // A position away from the origin lets the bounds check below show that zooming keeps the top
    // left corner in place.
    editor->setTopLeftPosition (20, 30);
    for (const auto& entry : openMenuAt ({ 500, 700 }))
        if (entry.title == "150%")
            press (entry);
    ASSERT_TRUE (dispatchUntil ([this] { return editor->getWidth() == 1500; }));
    // 1.5 times 1000 by 782 is 1500 by 1173.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (20, 30, 1500, 1173));
    // The choice must land in two places: the plug-in state and the settings file, where it is
    // stored as text.
    EXPECT_EQ (static_cast<double> (stateProperty ("editorZoom")), 1.5);
    EXPECT_EQ (folders.readSetting ("zoom"), juce::String ("1.5"));
}

TEST_F (ZoomMenuTest, TheSkinSubmenuTicksTheSkinInEffectAndSwitchesIt)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display: menus are desktop windows (ctest runs this under xvfb-run)";

    openEditor();
    showOnDesktop();
    for (const auto& entry : openMenuAt ({ 500, 700 }))
        if (entry.title == "Skin")
            press (entry);
    // Two visible windows mean the main menu and its submenu; the submenu opened later, so getLast
    // below returns it.
    ASSERT_TRUE (dispatchUntil ([] { return menuWindows().size() == 2; }));

    std::vector<juce::String> titles;
    juce::Component* brasswork = nullptr;
    for (const auto& entry : entriesOf (*menuWindows().getLast()))
    {
        titles.push_back (entry.title + (entry.ticked ? " *" : ""));
        if (entry.title == "Brasswork")
            brasswork = entry.component;
    }
    EXPECT_EQ (titles,
               (std::vector<juce::String> { "KovoModern", "Space Age '66", "Neon Grid '86", "Driftwood '77",
                                            "Nightwire", "Brasswork", "Brushed Steel *", "Aged Bronze" }));
    ASSERT_NE (brasswork, nullptr);
    // press reads nothing but the component, so the title and tick can stay blank.
    press ({ {}, false, brasswork });
    // The skin changes once the menu's answer has been dispatched, so the stored values are
    // checked after this wait.
    ASSERT_TRUE (dispatchUntil ([this] { return kovo_ui::themeFor (*editor).id == "brasswork"; }));
    EXPECT_EQ (stateProperty ("theme").toString(), "brasswork");
    EXPECT_EQ (folders.readSetting ("theme"), juce::String ("brasswork"));
}

TEST_F (ZoomMenuTest, TheZoomHeadingReadsOnEverySkinsMenuAsItsItemsDo)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display: menus are desktop windows (ctest runs this under xvfb-run)";

    openEditor();
    showOnDesktop();

    // The strongest contrast any pixel of a row of the menu stands from the menu's ground, the menu's frame
    // left out: the cores of the text's strokes are drawn in the text's own colour.
    const auto strongestInk = [] (juce::Component& menu, juce::Component& item, juce::Colour ground)
    {
        // An item's bounds are relative to the menu window, so they can be cut against the menu's
        // own area; taking 3 pixels off each side keeps the frame from counting as ink.
        const auto image = menu.createComponentSnapshot (
            item.getBounds().getIntersection (menu.getLocalBounds().reduced (3)), true, 1.0f);
        // 1.0 is the lowest possible contrast ratio, that of two equal colours, so a row with no
        // ink reports 1.
        double strongest = 1.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                strongest = std::max (strongest, kovo_ui::contrastRatio (image.getPixelAt (x, y), ground));
        return strongest;
    };

    for (const auto& theme : kovo_ui::themes())
    {
        SCOPED_TRACE (theme.id.toStdString());
        // Set before the menu opens, so that the menu is drawn in this skin from the start.
        access().setTheme (theme.id);
        const auto entries = openMenuAt ({ 500, 700 });
        ASSERT_GE (entries.size(), 2u);
        ASSERT_EQ (entries[0].title, "Zoom");
        auto* menu = menuWindows().getLast();
        // The ground is sampled near the corner of the heading row, away from its text, and serves
        // for both rows so their ratios can be compared.
        const auto ground
            = menu->createComponentSnapshot (entries[0].component->getBounds(), true, 1.0f).getPixelAt (2, 2);
        const auto heading = strongestInk (*menu, *entries[0].component, ground);
        const auto item = strongestInk (*menu, *entries[1].component, ground);
        std::printf ("%-14s heading %5.2f:1, item \"%s\" %5.2f:1\n", theme.id.toRawUTF8(), heading,
                     entries[1].title.toRawUTF8(), item);
        EXPECT_GE (heading, 3.0) << "the heading on the menu's ground";
        // Some difference is allowed: items at 9:1 need a heading of at least 6:1, while the line
        // above sets a floor of 3:1 whatever the items reach.
        EXPECT_GE (heading, item / 1.5) << "the heading reads as the items do";
        writePng (menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f),
                  "zoom-menu-" + theme.id);

        juce::PopupMenu::dismissAllActiveMenus();
        // Waiting until no menu is visible keeps the next skin's pass from measuring this one.
        ASSERT_TRUE (dispatchUntil ([] { return menuWindows().isEmpty(); }));
    }
}

TEST_F (ZoomMenuTest, ClosingTheWindowWithTheMenuOpenClosesTheMenuAndIgnoresItsAnswer)
{
    if (!hasDisplay())
        GTEST_SKIP() << "no X display: menus are desktop windows (ctest runs this under xvfb-run)";

    openEditor();
    showOnDesktop();
    // Kept as a bare address because the object goes away with the editor; it is compared later
    // but not dereferenced.
    const void* lookAndFeel = &access().lookAndFeel();
    ASSERT_FALSE (openMenuAt ({ 500, 700 }).empty());
    auto* menu = menuWindows().getLast();
    // Becomes null when the menu is deleted, which lets the test tell a hidden menu from a
    // destroyed one.
    juce::Component::SafePointer<juce::Component> safeMenu (menu);

    closeEditor();

    // No menu is left on screen holding the look-and-feel that went with the window.
    ASSERT_NE (safeMenu.getComponent(), nullptr);
    EXPECT_FALSE (safeMenu->isVisible());
    EXPECT_NE (static_cast<const void*> (&safeMenu->getLookAndFeel()), lookAndFeel);
    // Closing hides the menu at once, but its deletion waits for the message loop.
    EXPECT_TRUE (dispatchUntil ([&] { return safeMenu.getComponent() == nullptr; }));
    EXPECT_TRUE (menuWindows().isEmpty());
    // The zoom is still at its starting value, so the dismissed menu's answer changed nothing.
    EXPECT_EQ (static_cast<double> (stateProperty ("editorZoom")), 1.0);
}

} // namespace brevaro::test
