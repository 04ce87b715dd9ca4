// The editor window: its size and zoom in the state and the settings file, its layout, painting and skins.

#include "EditorTestSupport.h"

#include <cmath>

namespace brevaro::test
{
namespace
{
// Drives the plate editor's window the way a host and a user do, and checks what ends up on the
// screen, in the processor's state tree and in the settings file. The layout is a fixed canvas of
// 1000 by 782 that is scaled to the window, so the zoom is the window's width divided by 1000. A
// resize puts the zoom into the state; closing the window or picking from the zoom menu also puts
// it into the file. A new window takes the state's zoom first, then the file's, then 1.0. Tests
// therefore depend on the order in which they open, write settings, attach a recorder and close.
class PlateEditorTest : public EditorFixture
{
};

// Records every value editorZoom is given in the state tree.
struct ZoomWrites : juce::ValueTree::Listener
{
    explicit ZoomWrites (juce::ValueTree t)
        : tree (std::move (t))
    {
        // Listeners belong to the ValueTree object they were added to, not to the data it shares,
        // so the recorder registers on its own copy, which lives as long as it does. A listener
        // added to a temporary would be lost with it.
        tree.addListener (this);
    }
    ~ZoomWrites() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        // The tree tells a listener of a property when its value changes; setting an equal value
        // again is not reported and adds nothing here. The value is read during the callback, so
        // even one that is overwritten a moment later is kept.
        if (property == juce::Identifier ("editorZoom"))
            values.push_back (static_cast<double> (changed.getProperty (property)));
        else if (property == juce::Identifier ("theme"))
            themeWrites.push_back (changed.getProperty (property).toString());
    }

    juce::ValueTree tree;
    std::vector<double> values;
    std::vector<juce::String> themeWrites;
};
} // namespace

TEST_F (PlateEditorTest, OpensAtTheDesignSizeAndStoresZoomAndTheSettledTheme)
{
    // Attached before the window opens, because the writes made during construction are the ones
    // examined below.
    ZoomWrites writes (processor.apvts.state);
    auto& e = openEditor();

    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_EQ (e.getHeight(), 782);
    EXPECT_EQ (static_cast<double> (stateProperty ("editorZoom")), 1.0);
    EXPECT_EQ (stateProperty ("theme").toString(), "kovoSteel");
    EXPECT_EQ (kovo_ui::themeFor (e).id, "kovoSteel");
    EXPECT_EQ (processor.getActiveEditor(), &e);

    // Construction sizes the window several times (nothing, the minimum, the opening size): a host saving
    // meanwhile must never find a zoom the window cannot have.
    ASSERT_FALSE (writes.values.empty());
    for (const auto zoom : writes.values)
    {
        // 0.7 and 2.0 are the zooms of the narrowest and widest window, 700 and 2000. A write made
        // while the window still had no size would be recorded as 0 and fail here.
        EXPECT_GE (zoom, 0.7);
        EXPECT_LE (zoom, 2.0);
    }
    EXPECT_TRUE (e.isResizable());
}

// What the state and the file hold before a window opens, and the size it must open at. The size
// is the design size times the zoom, rounded to whole pixels: 1.25 gives 1250 by 977.5, hence 978,
// and 0.7 gives 700 by 547.4, hence 547.
struct OpeningZoomCase
{
    const char* name;
    juce::var stateZoom; // void: no property
    std::optional<juce::String> fileZoom;
    int width, height;
};

TEST_F (PlateEditorTest, OpeningSizeFollowsTheStateThenTheFileThenTheDefault)
{
    // A number outside the limits is still a choice and is brought to the nearest limit: 0.5 in
    // the state opens at 0.7, and so does "0" in the file. A value that is no number counts as
    // absent, so the next source decides: NaN in the state gives way to the file's 0.85, "nan" in
    // the file to the default.
    const std::vector<OpeningZoomCase> cases {
        { "state wins over the file", 1.25, "1.5", 1250, 978 },
        { "file when the state has none", {}, "1.5", 1500, 1173 },
        { "neither", {}, std::nullopt, 1000, 782 },
        { "state below the limit", 0.5, std::nullopt, 700, 547 },
        { "state above the limit", 3.0, std::nullopt, 2000, 1564 },
        { "state not a number", std::numeric_limits<double>::quiet_NaN(), "0.85", 850, 665 },
        { "state as text from a saved project", "1.25", std::nullopt, 1250, 978 },
        { "file not a number", {}, "nan", 1000, 782 },
        { "file zero", {}, "0", 700, 547 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Closing comes first, since it stores the old window's zoom in the file. Done after the
        // clean-up below, it would bring back a zoom that the cases without one must not find.
        closeEditor();
        processor.apvts.state.removeProperty ("editorZoom", nullptr);
        if (!c.stateZoom.isVoid())
            processor.apvts.state.setProperty ("editorZoom", c.stateZoom, nullptr);
        folders.settingsFile().deleteFile();
        folders.writeSettings (c.fileZoom, std::nullopt);

        auto& e = openEditor();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        // The state must end up with the zoom the window really has, not the one asked for: 3.0 is
        // replaced by 2.0, and a missing value by the one used.
        EXPECT_NEAR (static_cast<double> (stateProperty ("editorZoom")), c.width / 1000.0, 1.0e-9);
    }
}

struct ResizeCase
{
    int requestedWidth, requestedHeight;
    int width, height;
};

TEST_F (PlateEditorTest, HostResizesKeepTheAspectAndTheLimitsAndGoToTheStateOnly)
{
    auto& e = openEditor();
    // Written after opening, as a known value that the resizes below must leave alone. The last
    // case ends at a zoom of 1.13, so a resize that reached the file would show in the final
    // check.
    folders.writeSettings ("1.0", std::nullopt);

    // The requested width decides and the height follows from it: 1250 by 600 becomes 1250 by 978.
    // Widths of 500 and 3000 are brought to the limits 700 and 2000.
    const std::vector<ResizeCase> cases {
        { 850, 665, 850, 665 },   { 500, 400, 700, 547 },   { 3000, 2400, 2000, 1564 },
        { 1250, 600, 1250, 978 }, { 1130, 884, 1130, 884 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.requestedWidth) + " x " + juce::String (c.requestedHeight));
        // This goes through the editor's constrainer, where the limits and the aspect are applied;
        // setSize would take the requested size as it is.
        e.setBoundsConstrained ({ 0, 0, c.requestedWidth, c.requestedHeight });
        EXPECT_EQ (e.getWidth(), c.width);
        // One pixel of play, as the height may be rounded differently on its way through the
        // constrainer; the width, from which the zoom is taken, must be exact.
        EXPECT_NEAR (e.getHeight(), c.height, 1);
        EXPECT_NEAR (static_cast<double> (stateProperty ("editorZoom")), c.width / 1000.0, 1.0e-9);

        // The canvas keeps its design size and is scaled to the window.
        auto& canvas = access().canvas();
        // getBounds leaves the component's own transform out, so it stays at the design size while
        // the transform carries the zoom: 0.85 for a window 850 wide.
        EXPECT_EQ (canvas.getBounds(), juce::Rectangle<int> (0, 0, 1000, 782));
        EXPECT_FLOAT_EQ (canvas.getTransform().mat00, static_cast<float> (c.width) / 1000.0f);
        EXPECT_EQ (access().contextMenuCatcher()->getBounds(), e.getLocalBounds());
    }
    EXPECT_EQ (folders.readSetting ("zoom"), juce::String ("1.0"));
}

TEST_F (PlateEditorTest, ClosingStoresTheWindowsZoomForTheNextWindowOfAnyProject)
{
    openEditor().setSize (1250, 978);
    closeEditor();
    EXPECT_EQ (folders.readSetting ("zoom"), juce::String ("1.25"));

    // A second processor has a state of its own with no zoom in it, so the 1.25 can reach its
    // window through the settings file alone.
    BrevaroProcessor another { &createPlateEditor };
    std::unique_ptr<juce::AudioProcessorEditor> next (another.createEditorIfNeeded());
    EXPECT_EQ (next->getWidth(), 1250);
    EXPECT_EQ (next->getHeight(), 978);
    // The processor keeps a plain pointer to its active editor. It has to be told before the
    // unique_ptr deletes the window, which happens ahead of the processor's own destruction
    // because `next` is declared after it.
    another.editorBeingDeleted (next.get());
}

TEST_F (PlateEditorTest, StateZoomIsWrittenOnlyWhenItChanges)
{
    auto& e = openEditor();
    // Attached after opening, so that the zoom written by the opening is not counted.
    ZoomWrites writes (processor.apvts.state);
    e.setSize (1000, 782);
    // setSize with the current size does not call resized, so it is called directly here to run
    // the layout, and any write of the zoom in it, once more at an unchanged size.
    e.resized();
    EXPECT_TRUE (writes.values.empty());
    e.setBoundsConstrained ({ 0, 0, 850, 665 });
    EXPECT_EQ (writes.values, std::vector<double> { 0.85 });
}

struct BoundsCase
{
    const char* name;
    // Finds the widget through the test access given to it, so that the table can be written once
    // and looked up again at every zoom.
    std::function<juce::Component*(PlateEditorTestAccess&)> widget;
    juce::Rectangle<int> bounds;
};

TEST_F (PlateEditorTest, WidgetsSitOnTheDesignCanvasWhereverTheZoomIs)
{
    auto& e = openEditor();
    const std::vector<BoundsCase> cases {
        { "title", [] (auto& a) { return &a.titleLabel(); }, { 16, 4, 176, 36 } },
        { "help", [] (auto& a) { return &a.helpButton(); }, { 966, 11, 22, 22 } },
        { "check for updates", [] (auto& a) { return &a.checkUpdatesButton(); }, { 196, 10, 128, 24 } },
        { "update status", [] (auto& a) { return &a.updateStatusLabel(); }, { 332, 8, 146, 28 } },
        { "IN meter", [] (auto& a) { return a.inputMeter(); }, { 486, 10, 100, 24 } },
        { "OUT meter", [] (auto& a) { return a.outputMeter(); }, { 594, 10, 100, 24 } },
        { "limit light", [] (auto& a) { return a.limitLed(); }, { 702, 10, 56, 24 } },
        { "preset bar", [] (auto& a) { return a.presetBar(); }, { 764, 8, 192, 28 } },
        { "BAND PLATES", [] (auto& a) { return &a.bandPlatesLabel(); }, { 24, 56, 92, 16 } },
        { "LINK PLATES", [] (auto& a) { return &a.linkToggle(); }, { 120, 54, 124, 20 } },
        { "PLATE", [] (auto& a) { return &a.plateLabel(); }, { 34, 199, 190, 18 } },
        { "apply metal", [] (auto& a) { return &a.applyMetalButton(); }, { 330, 197, 238, 22 } },
        { "hint", [] (auto& a) { return &a.hintLabel(); }, { 24, 444, 548, 20 } },
        { "FOCUSED CONTROLS", [] (auto& a) { return &a.focusedControlsLabel(); }, { 604, 201, 180, 16 } },
        { "GLOBAL", [] (auto& a) { return &a.globalLabel(); }, { 24, 485, 100, 16 } },
        { "Decay knob", [] (auto& a) { return a.globalKnob (0); }, { 20, 502, 106, 80 } },
        { "Mix knob", [] (auto& a) { return a.globalKnob (6); }, { 656, 502, 106, 80 } },
        { "Orbit Rate knob, the wider last one",
          [] (auto& a) { return a.globalKnob (8); },
          { 868, 502, 112, 80 } },
    };

    // The expected bounds stay the same at all three zooms because they are in canvas units; the
    // zoom may change the canvas's transform but never the place of a widget on it.
    for (const double zoom : { 0.7, 1.0, 2.0 })
    {
        e.setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
        auto a = access();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at zoom " + juce::String (zoom));
            auto* widget = c.widget (a);
            ASSERT_NE (widget, nullptr);
            // Bounds are relative to the parent, so the numbers in the table mean something only
            // for direct children of the canvas.
            EXPECT_EQ (widget->getParentComponent(), &a.canvas());
            EXPECT_EQ (widget->getBounds(), c.bounds);
            EXPECT_TRUE (widget->isVisible());
        }
    }

    auto a = access();
    EXPECT_EQ (a.panelBounds (0), juce::Rectangle<int> (12, 52, 976, 136));
    EXPECT_EQ (a.panelBounds (3), juce::Rectangle<int> (12, 480, 976, 108));
    EXPECT_EQ (a.thumbnailBounds (3), juce::Rectangle<int> (746, 77, 234, 100));
    // The catcher lies above the canvas, on the window itself.
    EXPECT_EQ (e.getIndexOfChildComponent (a.contextMenuCatcher()),
               e.getIndexOfChildComponent (&a.canvas()) + 1);
}

TEST_F (PlateEditorTest, WidgetsCarryTheirTextsAndTheirParameters)
{
    openEditor();
    auto a = access();
    EXPECT_EQ (a.titleLabel().getText(), "Brevaro");
    EXPECT_EQ (a.helpButton().getButtonText(), "?");
    EXPECT_EQ (a.helpButton().getComponentID(), "helpButton");
    EXPECT_EQ (a.helpButton().getTitle(), "About Brevaro");
    EXPECT_EQ (a.checkUpdatesButton().getButtonText(), "Check for Updates");
    EXPECT_EQ (a.presetBar()->getComponentID(), "presetBar");
    EXPECT_EQ (a.hintLabel().getText(), "drag driver / pickups / water pool");
    EXPECT_EQ (a.linkToggle().getButtonText(), "LINK PLATES");
    EXPECT_FALSE (a.linkToggle().getToggleState());
    EXPECT_EQ (a.inputMeter()->getTitle(), "IN level meter");
    EXPECT_EQ (a.outputMeter()->getTitle(), "OUT level meter");

    const char* captions[] { "DECAY",   "AIR", "DRIVE",      "TILT",      "PRE-DELAY",
                             "LOW CUT", "MIX", "SLOSH RATE", "ORBIT RATE" };
    // Runs parallel to the captions and to the knobs' indices, and the names need not match: knob
    // 2 is captioned DRIVE and moves inGain, knob 5 is LOW CUT and moves wetLoCut.
    const char* parameters[] { "decay",    "air", "inGain",    "tilt",     "predelay",
                               "wetLoCut", "mix", "sloshRate", "orbitRate" };
    for (int k = 0; k < 9; ++k)
    {
        SCOPED_TRACE (captions[k]);
        auto* knob = a.globalKnob (k);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->label.getText(), captions[k]);
        EXPECT_FALSE (knob->slider.getTooltip().isEmpty());
        EXPECT_NE (knob->slider.getTooltip(), knob->slider.getTitle());

        // The knob moves its parameter.
        auto* parameter = processor.apvts.getParameter (parameters[k]);
        // Sent synchronously, so that the parameter has its new value when it is read on the next
        // line. The slider's maximum must arrive as 1.0 in the parameter's normalised range.
        knob->slider.setValue (knob->slider.getMaximum(), juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);
    }

    // The preset bar lists the factory programs by name, ignoring case; choosing one sets the program.
    const auto& order = a.programOrder();
    ASSERT_EQ (order.size(), 23u);
    EXPECT_EQ (processor.getProgramName (order.front()), "Alloy Stack");
    // The order maps a place in the list to a program number: program 0 stands eighth by name,
    // although it is the first by number.
    EXPECT_EQ (order[7], 0);
    EXPECT_EQ (processor.getProgramName (order.back()), "Waterphone Ghost");
}

TEST_F (PlateEditorTest, PaintsTheBackgroundHeaderAndPanelsInTheThemeAtEveryZoom)
{
    auto& e = openEditor();
    const auto& t = kovo_ui::themeFor (e);
    for (const double zoom : { 0.7, 1.0, 2.0 })
    {
        SCOPED_TRACE (zoom);
        e.setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
        const auto image = render (e);
        // Turns a point of the design into a pixel of the picture: (990, 300) is pixel (693, 210)
        // at zoom 0.7.
        const auto at = [&] (int x, int y)
        { return image.getPixelAt (juce::roundToInt (x * zoom), juce::roundToInt (y * zoom)); };
        // The points lie where no widget covers the paint: x 990 is to the right of the panels,
        // which end at 988, and y 2 is above the header's widgets.
        EXPECT_LE (colourDistance (at (990, 300), t.background), 2);
        EXPECT_LE (colourDistance (at (900, 2), t.header), 2);
        EXPECT_LE (colourDistance (at (700, 490), t.surface), 2); // the global panel, beside its label
        EXPECT_LE (colourDistance (at (990, 770), t.background), 2);
    }
}

// The plate view and the analyser paint every pixel of their own and repaint many times a second: at any zoom
// the window must not paint its background beneath them first.
TEST_F (PlateEditorTest, BackgroundIsNotPaintedBeneathTheOpaqueViewsAtAnyZoom)
{
    auto& e = openEditor();
    // The picture is filled with this colour first; a pixel that still has it afterwards was not
    // touched by the window's paint.
    const auto sentinel = juce::Colour (0xffff00ffu);
    for (const double zoom : { 0.7, 1.0, 1.25, 2.0 })
    {
        SCOPED_TRACE (zoom);
        e.setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
        juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (sentinel);
            // Calls the window's own painting without its children, which would otherwise cover
            // the very pixels in question.
            e.paint (g);
        }
        // Converts through the canvas's transform, giving the view's place in window pixels at
        // this zoom.
        const auto view = e.getLocalArea (&access().plateView(), access().plateView().getLocalBounds());
        // Points two pixels inside the view keep clear of edges that rounding may move. The one
        // four pixels above it must have been painted, so a paint that does nothing fails too.
        for (const auto& [point, beneath] :
             { std::pair { view.getCentre(), true }, std::pair { view.reduced (2).getTopLeft(), true },
               std::pair { view.reduced (2).getBottomRight(), true },
               std::pair { view.getTopLeft().translated (0, -4), false } })
            EXPECT_EQ (image.getPixelAt (point.x, point.y) == sentinel, beneath) << point.toString();
    }
}

TEST_F (PlateEditorTest, LinkBracketJoinsTheActivePlatesWhileLinkIsOnWhereItIsSeen)
{
    auto& e = openEditor();
    const auto& t = kovo_ui::themeFor (e);
    processor.apvts.getParameter ("plates")->setValueNotifyingHost (
        processor.apvts.getParameter ("plates")->convertTo0to1 (1.0f)); // two plates
    // The strip between the LINK PLATES row and the cards: above it the toggle and the selector would hide
    // it.
    const int row = access().linkToggle().getBottom();
    // A pixel counts as part of the bracket if it stands out from the panel by a contrast of 3 or
    // more, whatever colour the skin gives it. The window is at zoom 1, so canvas coordinates
    // serve as pixels.
    const auto shows = [&] (const juce::Image& image, int x, int y)
    { return kovo_ui::contrastRatio (image.getPixelAt (x, y), t.surface) >= 3.0; };

    auto image = render (e);
    EXPECT_FALSE (shows (image, 258, row));

    // No click is sent, so the bracket has to follow the state of the button itself.
    access().linkToggle().setToggleState (true, juce::dontSendNotification);
    image = render (e);
    // Joins the centres of the first two cards (x 137 to 379) along its whole length, with a tick at each.
    for (int x = 137; x <= 379; ++x)
        ASSERT_TRUE (shows (image, x, row)) << "at x " << x;
    EXPECT_TRUE (shows (image, 137, row + 2));
    EXPECT_TRUE (shows (image, 379, row + 2));
    // The third card's centre, 242 further on than the second's. With two plates active the
    // bracket must end at 379.
    EXPECT_FALSE (shows (image, 621, row));
    EXPECT_FALSE (shows (image, 500, row + 2));
}

TEST_F (PlateEditorTest, DesignAreasAreRepaintedWhereTheZoomPutsThem)
{
    auto& e = openEditor();
    const juce::Rectangle<int> platePanel (12, 196, 572, 276);
    e.setSize (700, 547);
    // Rounded outwards, so that no partly covered pixel is left stale: at 0.7 the right edge 584
    // falls on 408.8 and becomes 409, the left edge 12 falls on 8.4 and becomes 8, hence a width
    // of 401.
    EXPECT_EQ (access().designAreaInWindow (platePanel), juce::Rectangle<int> (8, 137, 401, 194));
    e.setSize (2000, 1564);
    EXPECT_EQ (access().designAreaInWindow (platePanel), juce::Rectangle<int> (24, 392, 1144, 552));
}

TEST_F (PlateEditorTest, ChoosingASkinRethemesTheWindowAndGoesToTheStateAndTheFile)
{
    auto& e = openEditor();
    const auto before = render (e).getPixelAt (900, 2);
    EXPECT_FALSE (folders.readSetting ("theme").has_value());

    // A skin's menu id is the base plus its index in the list of themes.
    access().handleZoomMenuResult (PlateEditor::themeItemBase + 4); // nightwire
    EXPECT_EQ (stateProperty ("theme").toString(), "nightwire");
    EXPECT_EQ (folders.readSetting ("theme"), juce::String ("nightwire"));
    EXPECT_EQ (kovo_ui::themeFor (e).id, "nightwire");
    EXPECT_EQ (kovo_ui::themeFor (*access().globalKnob (0)).id, "nightwire");
    const auto after = render (e).getPixelAt (900, 2);
    EXPECT_NE (before, after);
    EXPECT_LE (colourDistance (after, kovo_ui::findTheme ("nightwire").header), 2);
    EXPECT_EQ (access().globalKnob (0)->label.findColour (juce::Label::textColourId),
               kovo_ui::findTheme ("nightwire").textStrong);

    // The skin in effect again: nothing stored changes, though everything is re-applied.
    const auto fileTime = folders.settingsFile().getLastModificationTime();
    // Attached only now, so that the change to nightwire above is not among the recorded writes.
    ZoomWrites writes (processor.apvts.state);
    juce::Thread::sleep (1100); // file times have a resolution of a second on some file systems
    access().handleZoomMenuResult (PlateEditor::themeItemBase + 4);
    EXPECT_TRUE (writes.themeWrites.empty());
    EXPECT_EQ (folders.settingsFile().getLastModificationTime(), fileTime);

    // Ids outside both ranges (0 is a dismissed menu) change nothing.
    for (const int id : { 0, PlateEditor::themeItemBase + 8, PlateEditor::zoomItemBase + 6, -1 })
        access().handleZoomMenuResult (id);
    EXPECT_EQ (stateProperty ("theme").toString(), "nightwire");
    EXPECT_EQ (e.getWidth(), 1000);

    // The next window opens in it.
    closeEditor();
    openEditor();
    EXPECT_EQ (kovo_ui::themeFor (*editor).id, "nightwire");
}

TEST_F (PlateEditorTest, ChoosingAZoomResizesAtTheSamePlaceAndGoesToTheStateAndTheFile)
{
    auto& e = openEditor();
    // Away from the origin, so that a resize which also moved the window would be noticed.
    e.setTopLeftPosition (30, 40);
    access().handleZoomMenuResult (PlateEditor::zoomItemBase + 4); // 150%
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (30, 40, 1500, 1173));
    EXPECT_EQ (static_cast<double> (stateProperty ("editorZoom")), 1.5);
    // A pick from the menu reaches the file while the window is still open, whereas a host's
    // resize waits until it closes.
    EXPECT_EQ (folders.readSetting ("zoom"), juce::String ("1.5"));
}

TEST_F (PlateEditorTest, ScreenshotsOfEverySkinAtSmallestDesignAndLargestZoom)
{
    auto& e = openEditor();
    for (size_t i = 0; i < kovo_ui::themes().size(); ++i)
    {
        const auto& theme = kovo_ui::themes()[i];
        access().handleZoomMenuResult (PlateEditor::themeItemBase + static_cast<int> (i));
        for (const auto& [zoom, name] :
             { std::pair { 0.7, "070" }, std::pair { 1.0, "100" }, std::pair { 2.0, "200" } })
        {
            e.setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
            // The names combine skin and zoom, such as window-kovoSteel-070, so no picture
            // overwrites another.
            const auto image = snapshot (e, "window-" + theme.id + "-" + name);
            EXPECT_EQ (image.getWidth(), e.getWidth());
        }
    }
}

} // namespace brevaro::test
