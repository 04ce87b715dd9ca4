#pragma once

// Shared by the editor tests: a processor with its window, per-user folders redirected to a temporary folder,
// reaching the window's private parts, and snapshots written as PNG files for a person to look at.

#include "editor/PlateEditor.h"
#include "support/juce/DesktopTestSupport.h"
#include "support/juce/FakeUserInput.h"
#include "support/juce/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace brevaro
{

/** The window's private members and operations, for tests. Each editor issue adds what its tests need. */
struct PlateEditorTestAccess
{
    explicit PlateEditorTestAccess (PlateEditor& e)
        : editor (e)
    {
    }

    PlateEditor& editor;

    juce::Component& canvas() const { return editor.canvas; }
    kovo_ui::KovoLookAndFeel& lookAndFeel() const { return editor.lookAndFeel; }
    juce::Label& titleLabel() const { return editor.titleLabel; }
    juce::Label& updateStatusLabel() const { return editor.updateStatusLabel; }
    juce::Label& hintLabel() const { return editor.hintLabel; }
    juce::Label& bandPlatesLabel() const { return editor.bandPlatesLabel; }
    juce::Label& plateLabel() const { return editor.plateLabel; }
    juce::Label& focusedControlsLabel() const { return editor.focusedControlsLabel; }
    juce::Label& globalLabel() const { return editor.globalLabel; }
    juce::TextButton& helpButton() const { return editor.helpButton; }
    juce::TextButton& checkUpdatesButton() const { return editor.checkUpdatesButton; }
    juce::TextButton& applyMetalButton() const { return editor.applyMetalButton; }
    juce::ToggleButton& linkToggle() const { return editor.linkToggle; }
    PlateView& plateView() const { return editor.plateView; }
    kovo_ui::PresetBar* presetBar() const { return editor.presetBar.get(); }
    PlateEditor::LevelMeter* inputMeter() const { return editor.inputMeter.get(); }
    PlateEditor::LevelMeter* outputMeter() const { return editor.outputMeter.get(); }
    PlateEditor::LimitLed* limitLed() const { return editor.limitLed.get(); }
    PlateEditor::Knob* globalKnob (int k) const { return editor.globalKnobs[k].get(); }
    PlateEditor::Knob* focusedKnob (int k) const { return editor.focusedKnobs[k].get(); }
    PlateEditor::ContextMenuCatcher* contextMenuCatcher() const { return editor.contextMenuCatcher.get(); }
    juce::Rectangle<int> panelBounds (int i) const { return editor.panelBounds[i]; }
    juce::Rectangle<int> thumbnailBounds (int i) const { return editor.thumbnailBounds[i]; }
    const std::vector<int>& programOrder() const { return editor.programOrder; }

    juce::Rectangle<int> designAreaInWindow (juce::Rectangle<int> area) const
    {
        return editor.designAreaInWindow (area);
    }
    void showZoomMenu (juce::Point<int> screenPosition) const { editor.showZoomMenu (screenPosition); }
    void handleZoomMenuResult (int itemId) const { editor.handleZoomMenuResult (itemId); }
    void setTheme (const juce::String& themeId) const { editor.setTheme (themeId); }
    void timerCallback() const { editor.timerCallback(); }
    kovo_ui::PresetStore& presetStore() const { return editor.presetStore; }
    PlateEditor::SidechainPanel* sidechainPanel() const { return editor.sidechainPanel.get(); }
    juce::Component* aboutBox() const { return editor.aboutBox.getComponent(); }
    /** How often the window's background has been drawn (rather than copied from its kept pixels). */
    int backgroundRenders() const { return editor.backgroundCache.getRenderCount(); }
    juce::TooltipWindow* tooltipWindow() const
    {
        return editor.tooltipWindow.has_value() ? &*editor.tooltipWindow : nullptr;
    }
    void useUpdateChecker (UpdateChecker& checker) const { editor.updateChecker = &checker; }

    // Thumbnails, the focused band, LINK PLATES, crossovers and the plate count.
    PlateThumbnail* thumbnail (int band) const { return editor.thumbnails[band].get(); }
    PlateEditor::CrossoverDivider* divider (int j) const { return editor.dividers[j].get(); }
    PlateEditor::PlateCountSelector* plateCountSelector() const { return editor.plateCountSelector.get(); }
    int focusedBand() const { return editor.focusedBand; }
    int activePlateCount() const { return editor.activePlateCount; }
    void focusBand (int band) const { editor.focusBand (band); }
    std::array<float, 3> getCrossoverFrequencies() const { return editor.getCrossoverFrequencies(); }
    float constrainCrossover (int index, float value) const
    {
        return editor.constrainCrossover (index, value);
    }
    void refreshCrossoverRanges() const { editor.refreshCrossoverRanges(); }
};

namespace test
{

/** Where snapshots go: the build tree's test-artifacts/editor folder. */
inline juce::File artifactFolder()
{
    auto folder = juce::File (BREVARO_TEST_ARTIFACTS).getChildFile ("editor");
    folder.createDirectory();
    return folder;
}

/** Renders a component with its children at its own size (scale 1) into an image. */
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** Writes an image as artifactFolder()/name.png. */
inline void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = artifactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

/** The largest difference between two colours in any of red, green and blue, in steps of 255. */
inline int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

/** Where two pictures of one size part, each channel's difference amplified `gain` times on black, for a
    person to see. */
inline juce::Image amplifiedDifference (const juce::Image& a, const juce::Image& b, int gain)
{
    juce::Image image (juce::Image::RGB, a.getWidth(), a.getHeight(), true);
    const auto amplified
        = [gain] (int d) { return static_cast<juce::uint8> (std::min (255, gain * std::abs (d))); };
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            image.setPixelAt (x, y,
                              juce::Colour (amplified (pa.getRed() - pb.getRed()),
                                            amplified (pa.getGreen() - pb.getGreen()),
                                            amplified (pa.getBlue() - pb.getBlue())));
        }
    return image;
}

/** Renders a component and writes the PNG; returns the image. */
inline juce::Image snapshot (juce::Component& component, const juce::String& name)
{
    auto image = render (component);
    writePng (image, name);
    return image;
}

/** The label a slider shows and edits its value in, or null when it has none. */
inline juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** The list of a preset bar, or null. */
inline juce::ComboBox* presetList (kovo_ui::PresetBar& bar)
{
    for (auto* child : bar.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return box;
    return nullptr;
}

/** A visible menu item with this text on the desktop, or nothing. */
inline juce::Component* findMenuItem (const juce::String& text)
{
    std::function<juce::Component*(juce::Component&)> search
        = [&] (juce::Component& component) -> juce::Component*
    {
        if (component.isShowing() && juce::String (typeid (component).name()).contains ("ItemComponent"))
            if (auto* handler = component.getAccessibilityHandler())
                if (handler->getTitle() == text)
                    return &component;

        for (auto* child : component.getChildren())
            if (auto* found = search (*child))
                return found;
        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = search (*desktop.getComponent (i)))
            return found;
    return nullptr;
}

/** Clicks the item of a menu that is opening or open with the X server's mouse, and waits for the menu to
    close; false when the item never shows or the menu stays. */
inline bool clickMenuItem (FakeUserInput& input, const juce::String& item)
{
    juce::Component* target = nullptr;
    if (!dispatchUntil ([&] { return (target = findMenuItem (item)) != nullptr; }))
        return false;
    input.moveTo (target->getScreenBounds().getCentre());

    // As a user would, click only once the item is lit under the pointer, and not within the first quarter
    // second of its menu, which takes no release that early.
    if (!dispatchUntil ([&] { return target->getAccessibilityHandler()->hasFocus (false); }))
        return false;
    dispatchUntil ([] { return false; }, 300);
    input.click (target->getScreenBounds().getCentre());
    return dispatchUntil ([&] { return findMenuItem (item) == nullptr; });
}

/** How far apart two colours are: the largest difference of their red, green, blue and alpha bytes. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}

/** Counts the paints of the area it covers: the framework paints every component a repainted region touches,
    so a probe laid over a spot tells whether a repaint reached it. Lets the mouse through. */
class PaintProbe : public juce::Component
{
public:
    PaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics&) override { ++paints; }

    int paints = 0;
};

/** A window of its own on the (virtual) desktop, painted in the fallback skin, for tests that watch what a
    widget repaints or what the desktop finds under the mouse. Place the widgets and probes, then show() it;
    it leaves the desktop when destroyed, so declare it after what it holds. */
class DesktopWindow
{
public:
    DesktopWindow() { window.setLookAndFeel (&lookAndFeel); }

    ~DesktopWindow()
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    DesktopWindow (const DesktopWindow&) = delete;
    DesktopWindow& operator= (const DesktopWindow&) = delete;

    /** Puts a widget or a probe at bounds in the window. */
    void place (juce::Component& component, juce::Rectangle<int> bounds)
    {
        component.setBounds (bounds);
        window.addAndMakeVisible (component);
    }

    /** Shows the window at the desktop's top left at the given size, and returns once the framework has
       handled the X server's showing it (what it paints from then on is what it is asked to paint). */
    void show (int width, int height)
    {
        ignoreXErrors();
        window.setBounds (0, 0, width, height);
        window.addToDesktop (0);
        window.setVisible (true);
        EXPECT_TRUE (waitForTheWindowSystem (window)) << "the window was never shown";
    }

    kovo_ui::KovoLookAndFeel lookAndFeel { kovo_ui::fallbackTheme() };
    juce::Component window;
};

/** The largest colourDistance between the pixels of two images of one size (256 when the sizes differ). */
inline int imageDistance (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = std::max (largest, colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));
    return largest;
}

/** A processor and its window, with the user's folders redirected; the editor is made by the product's own
    factory, as the plug-in makes it. Tests that need a display put the window on the desktop with
    showOnDesktop(). */
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        closeEditor();
        window.reset();
    }

    /** Opens the window (closing any earlier one). */
    PlateEditor& openEditor()
    {
        closeEditor();
        editor.reset (dynamic_cast<PlateEditor*> (processor.createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error ("createEditor did not make a PlateEditor");
        return *editor;
    }

    /** Closes the window as a host does: destroys it, then tells the processor. */
    void closeEditor()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    /** Puts the open window on the (virtual) desktop, as a host's window would hold it. */
    void showOnDesktop()
    {
        ignoreXErrors();
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        pumpMessages();
    }

    PlateEditorTestAccess access() { return PlateEditorTestAccess (*editor); }

    juce::var stateProperty (const char* name) const { return processor.apvts.state.getProperty (name); }

    ScopedUserFolders folders;
    BrevaroProcessor processor { &createPlateEditor };
    std::unique_ptr<PlateEditor> editor;
    std::unique_ptr<juce::Component> window;
};

} // namespace test
} // namespace brevaro
