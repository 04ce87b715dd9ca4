#pragma once

#include "kovo_ui/PresetStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kovo_ui
{

/** The strip from which the user picks a factory or saved preset and saves, renames or deletes saved ones:
    a combo box listing both kinds and a small button opening the Save / Save As / Rename / Delete menu.
    Factory presets are applied by the owner through a callback; saved presets are loaded by the bar itself
    through its store. Message thread only. */
class PresetBar : public juce::Component
{
public:
    /** What the owner tells the bar, moved into it at construction. */
    struct Config
    {
        juce::StringArray factoryNames;                    ///< factory preset names in list order
        std::function<void (int)> onFactorySelected;       ///< called with the list position the user picked
        std::function<void (const juce::String&)> onError; ///< shows a failure instead of the warning box
    };

    /** The rounded button with three vertical dots that opens the preset menu. */
    class MenuButton : public juce::Button
    {
    public:
        /** A button named "Presets menu". */
        MenuButton();

        /** Draws the button in the colours of the theme that paints it. */
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButton)
    };

    /** The preset list: a combo box that reports an entry the user picks even when it is the one shown,
        since picking it again is how a user goes back to a preset after editing it. */
    class PresetList : public juce::ComboBox
    {
    public:
        PresetList() = default;

        /** Shows the list as the framework does, after onOpening; an entry picked is selected with a change
            notification, whether or not it was selected already. */
        void showPopup() override;

        /** Called each time the list opens, before it is shown, so that its owner can bring it up to date. */
        std::function<void()> onOpening;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetList)
    };

    /** Lists the factory names and the store's saved presets; the store must outlive the bar. */
    PresetBar (PresetStore& store, Config config);

    /** Closes nothing: dialogs still open ignore their answer once the bar is gone. */
    ~PresetBar() override;

    /** Shows a factory preset chosen elsewhere (a host program change, say) without calling back. A position
        outside the factory list is recorded but selects nothing. */
    void selectFactoryPreset (int position);

    /** Shows a saved preset that is in effect already (the one a reopened window was showing) without loading
        it or calling back. A name the list does not hold selects nothing. */
    void selectSavedPreset (const juce::String& name);

    /** Refills the list from the factory names and the store, keeping the preset in effect selected. */
    void rebuildList();

    /** The saved preset in effect, empty while a factory preset or nothing is. */
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }

    /** Places the square menu button at the right edge and the list to its left. */
    void resized() override;

private:
    void handleSelection();
    void showMenu();
    void doSaveAs (const juce::String& initialName);
    void doRename();
    void doDelete();
    void showError (const juce::String& message);
    void setCurrentSavedPreset (const juce::String& name);
    void savePresetAndSelect (const juce::String& name);

    PresetStore& store;
    Config config;
    PresetList comboBox;
    std::unique_ptr<MenuButton> menuButton;
    juce::StringArray savedNames;
    juce::String currentPresetName;
    int factoryIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace kovo_ui
