#include "kovo_ui/PresetBar.h"

#include "kovo_ui/KovoLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace kovo_ui
{
namespace
{
constexpr int firstSavedId = 1000;

enum MenuItem
{
    saveItem = 1,
    saveAsItem,
    renameItem,
    deleteItem
};

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/* Opens a dialog of the bar, modal, deleting itself when dismissed. The framework centres a dialog on the bar
   within the screen that shows it, but the look-and-feel then grows a message box around that centre, which
   pushed a box opened near the screen's edge past it (its title cut off above the top): the dialog is kept
   wholly on that screen, with the framework's own margin. A dialog is drawn at the window's zoom, so its
   bounds count in units of that zoom, as the framework's centring reckons them. */
void openDialog (juce::AlertWindow& window, const juce::Component& owner,
                 juce::ModalComponentManager::Callback* callback)
{
    constexpr float screenMargin = 12.0f;
    const auto zoom = juce::Component::getApproximateScaleFactorForComponent (&owner);
    const auto screen = (owner.getParentMonitorArea().toFloat() / zoom).reduced (screenMargin);
    const auto inside = juce::Rectangle<int>::leftTopRightBottom (
        static_cast<int> (std::ceil (screen.getX())), static_cast<int> (std::ceil (screen.getY())),
        static_cast<int> (std::floor (screen.getRight())),
        static_cast<int> (std::floor (screen.getBottom())));
    window.setBounds (window.getBounds().constrainedWithin (inside));
    window.enterModalState (true, callback, true);
}

/* A question with a confirm button (result 1, Return) and "Cancel" (result 0, Escape), as the framework's
   OK/Cancel box asks it. */
void showQuestion (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                   juce::Component& owner, std::function<void (int)> onAnswer)
{
    auto* window = owner.getLookAndFeel().createAlertWindow (
        title, message, confirmText, "Cancel", {}, juce::MessageBoxIconType::QuestionIcon, 2, &owner);
    openDialog (*window, owner, juce::ModalCallbackFunction::create (std::move (onAnswer)));
}

/* A name dialog that deletes itself when dismissed; onAnswer receives the result (1 confirms, 0 cancels)
   and the text entered, while the window still exists. */
void showNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                     const juce::String& confirmText, juce::Component& owner,
                     std::function<void (int, const juce::String&)> onAnswer)
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &owner);
    window->addTextEditor ("name", initialText, {}, false);
    window->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The framework puts its buttons first in the focus order, so the window would open with the keyboard on
    // the confirm button and typing would go nowhere. The name field comes first instead: it takes the
    // keyboard when the window opens, with its text selected so that typing replaces it, and Return (which
    // the field passes on) still confirms.
    // The framework's field would select its whole text again each time it takes the keyboard back, and the
    // click that gives it back (after a visit to another program) would place no caret: typing then replaced
    // the name. The text is selected once, here; from then on a click places the caret where it lands.
    auto* field = window->getTextEditor ("name");
    field->setSelectAllWhenFocused (false);
    field->selectAll();
    field->setExplicitFocusOrder (1);
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setExplicitFocusOrder (2);

    openDialog (
        *window, owner,
        juce::ModalCallbackFunction::create ([window, onAnswer = std::move (onAnswer)] (int result)
                                             { onAnswer (result, window->getTextEditorContents ("name")); }));
}

} // namespace

PresetBar::MenuButton::MenuButton()
    : juce::Button ("Presets menu")
{
}

void PresetBar::MenuButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                         bool shouldDrawButtonAsDown)
{
    const auto& theme = themeFor (*this);
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const juce::Rectangle<float> face (x + 1.0f, y + 1.0f, std::max (w - 2.0f, 0.0f),
                                       std::max (h - 2.0f, 0.0f));
    constexpr float corner = 4.0f;

    g.setColour (theme.surface);
    g.fillRoundedRectangle (face, corner);

    g.setColour (theme.outline);
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, std::max (w - 3.0f, 0.0f), std::max (h - 3.0f, 0.0f), corner,
                            1.0f);

    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
    {
        g.setColour (theme.outline.withAlpha (shouldDrawButtonAsDown ? 0.35f : 0.2f));
        g.fillRoundedRectangle (face, corner);
    }

    const float d = 0.13f * std::min (w, h);
    g.setColour (theme.text);

    for (const float offset : { -2.0f * d, 0.0f, 2.0f * d })
        g.fillEllipse (x + w / 2.0f - d / 2.0f, y + h / 2.0f + offset - d / 2.0f, d, d);
}

void PresetBar::PresetList::showPopup()
{
    if (onOpening)
        onOpening();

    // As the framework's own, apart from the answer: the framework selects the entry picked, which notifies
    // nobody when it was selected already.
    auto menu = *getRootMenu();

    if (menu.getNumItems() > 0)
    {
        for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        {
            auto& item = iterator.getItem();

            if (item.itemID != 0)
                item.isTicked = item.itemID == getSelectedId();
        }
    }
    else
    {
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
    }

    // The framework sizes the menu's items from the box's text label, its only label child.
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if (label == nullptr)
            label = dynamic_cast<juce::Label*> (child);

    if (label == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }

    auto& lookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (lookAndFeel.getOptionsForComboBoxPopupMenu (*this, *label),
                        [safeThis = juce::Component::SafePointer<PresetList> (this)] (int result)
                        {
                            if (safeThis == nullptr)
                                return;

                            safeThis->hidePopup();

                            if (result == 0)
                                return;

                            // Cleared first, so that picking the entry shown is a change like any other.
                            if (result == safeThis->getSelectedId())
                                safeThis->setSelectedId (0, juce::dontSendNotification);

                            safeThis->setSelectedId (result);
                        });
}

PresetBar::PresetBar (PresetStore& storeToUse, Config configToUse)
    : store (storeToUse)
    , config (std::move (configToUse))
{
    comboBox.setTextWhenNothingSelected ("Presets");
    comboBox.setTooltip ("Load a factory or saved preset");
    comboBox.onChange = [this] { handleSelection(); };
    // Another instance (another track, the standalone program) saves, renames and deletes presets in the same
    // folder: the list shows what the folder holds each time the user opens it.
    comboBox.onOpening = [this] { rebuildList(); };
    addAndMakeVisible (comboBox);

    menuButton = std::make_unique<MenuButton>();
    menuButton->setTooltip ("Save, rename or delete a preset");
    menuButton->onClick = [this] { showMenu(); };
    addAndMakeVisible (*menuButton);

    rebuildList();
}

PresetBar::~PresetBar() = default;

void PresetBar::selectFactoryPreset (int position)
{
    factoryIndex = position;
    currentPresetName.clear();

    if (position >= 0 && position < config.factoryNames.size())
        comboBox.setSelectedId (position + 1, juce::dontSendNotification);
}

void PresetBar::selectSavedPreset (const juce::String& name)
{
    setCurrentSavedPreset (name);
}

void PresetBar::rebuildList()
{
    comboBox.clear (juce::dontSendNotification);

    if (!config.factoryNames.isEmpty())
    {
        comboBox.addSectionHeading ("Factory");

        for (int p = 0; p < config.factoryNames.size(); ++p)
            comboBox.addItem (config.factoryNames[p], p + 1);
    }

    savedNames = store.getPresetNames();

    if (!savedNames.isEmpty())
    {
        comboBox.addSeparator();
        comboBox.addSectionHeading ("Saved");

        for (int i = 0; i < savedNames.size(); ++i)
            comboBox.addItem (savedNames[i], firstSavedId + i);
    }

    if (currentPresetName.isNotEmpty())
    {
        const int index = savedNames.indexOf (currentPresetName, false);

        if (index >= 0)
        {
            comboBox.setSelectedId (firstSavedId + index, juce::dontSendNotification);
        }
        else
        {
            currentPresetName.clear();
            comboBox.setSelectedId (0, juce::dontSendNotification);
        }
    }
    else if (factoryIndex >= 0 && factoryIndex < config.factoryNames.size())
    {
        comboBox.setSelectedId (factoryIndex + 1, juce::dontSendNotification);
    }
    else
    {
        comboBox.setSelectedId (0, juce::dontSendNotification);
    }
}

void PresetBar::resized()
{
    const int side = std::min (juce::jlimit (24, 40, getHeight()), getWidth());
    auto area = getLocalBounds();

    menuButton->setBounds (area.removeFromRight (side));
    area.removeFromRight (std::min (4, area.getWidth()));
    comboBox.setBounds (area);
}

void PresetBar::handleSelection()
{
    const int id = comboBox.getSelectedId();

    if (id == 0)
        return;

    if (id < firstSavedId)
    {
        currentPresetName.clear();
        factoryIndex = id - 1;

        if (config.onFactorySelected)
            config.onFactorySelected (id - 1);

        return;
    }

    const int index = id - firstSavedId;

    if (!juce::isPositiveAndBelow (index, savedNames.size()))
        return;

    const auto name = savedNames[index];
    const auto result = store.loadPreset (name);

    if (result.wasOk())
    {
        currentPresetName = name;
        factoryIndex = -1;
        return;
    }

    showError (result.getErrorMessage());
    rebuildList();
}

void PresetBar::showMenu()
{
    const bool savedPresetInEffect = currentPresetName.isNotEmpty();

    juce::PopupMenu menu;
    // This framework version draws and parents a menu with the default look-and-feel unless the menu names
    // one; the bar's own keeps the menu themed and inside the plug-in window.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (saveItem, "Save", savedPresetInEffect);
    menu.addItem (saveAsItem, "Save As...");
    menu.addSeparator();
    menu.addItem (renameItem, "Rename...", savedPresetInEffect);
    menu.addItem (deleteItem, "Delete...", savedPresetInEffect);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuButton.get()),
                        [safeThis = juce::Component::SafePointer<PresetBar> (this)] (int result)
                        {
                            auto* bar = safeThis.getComponent();

                            if (bar == nullptr)
                                return;

                            switch (result)
                            {
                                case saveItem:
                                    if (const auto saved
                                        = bar->store.savePreset (bar->currentPresetName, true);
                                        saved.failed())
                                        bar->showError (saved.getErrorMessage());
                                    break;
                                case saveAsItem:
                                    bar->doSaveAs ({});
                                    break;
                                case renameItem:
                                    bar->doRename();
                                    break;
                                case deleteItem:
                                    bar->doDelete();
                                    break;
                                default:
                                    break;
                            }
                        });
}

void PresetBar::doSaveAs (const juce::String& initialName)
{
    showNameDialog (
        "Save preset", "Name this preset:", initialName, "Save", *this,
        [safeThis = juce::Component::SafePointer<PresetBar> (this)] (int result, const juce::String& text)
        {
            if (result != 1 || safeThis == nullptr)
                return;

            const auto clean = PresetStore::sanitiseName (text);

            if (clean.isEmpty())
            {
                safeThis->showError ("Please enter a valid preset name.");
                return;
            }

            if (!safeThis->store.presetExists (clean))
            {
                safeThis->savePresetAndSelect (clean);
                return;
            }

            showQuestion ("Overwrite preset",
                          "A preset named " + quoted (clean) + " already exists. Overwrite it?", "Overwrite",
                          *safeThis,
                          [safeThis, clean] (int answer)
                          {
                              if (answer == 1 && safeThis != nullptr)
                                  safeThis->savePresetAndSelect (clean);
                          });
        });
}

void PresetBar::doRename()
{
    if (currentPresetName.isEmpty())
        return;

    const auto oldName = currentPresetName;

    showNameDialog ("Rename preset", "New name for " + quoted (oldName) + ":", oldName, "Rename", *this,
                    [safeThis = juce::Component::SafePointer<PresetBar> (this),
                     oldName] (int result, const juce::String& text)
                    {
                        if (result != 1 || safeThis == nullptr)
                            return;

                        const auto renamed = safeThis->store.renamePreset (oldName, text);

                        if (renamed.wasOk())
                            safeThis->setCurrentSavedPreset (PresetStore::sanitiseName (text));
                        else
                            safeThis->showError (renamed.getErrorMessage());
                    });
}

void PresetBar::doDelete()
{
    if (currentPresetName.isEmpty())
        return;

    const auto name = currentPresetName;

    showQuestion ("Delete preset", "Delete the preset " + quoted (name) + "? This cannot be undone.",
                  "Delete", *this,
                  [safeThis = juce::Component::SafePointer<PresetBar> (this), name] (int answer)
                  {
                      if (answer != 1 || safeThis == nullptr)
                          return;

                      const auto deleted = safeThis->store.deletePreset (name);

                      if (deleted.wasOk())
                          safeThis->setCurrentSavedPreset ({});
                      else
                          safeThis->showError (deleted.getErrorMessage());
                  });
}

void PresetBar::showError (const juce::String& message)
{
    if (config.onError)
    {
        config.onError (message);
        return;
    }

    // The framework's message box, over the bar rather than over whichever window is active.
    auto* window = getLookAndFeel().createAlertWindow ("Presets", message, TRANS ("OK"), {}, {},
                                                       juce::MessageBoxIconType::WarningIcon, 1, this);
    openDialog (*window, *this, nullptr);
}

void PresetBar::setCurrentSavedPreset (const juce::String& name)
{
    currentPresetName = name;

    if (name.isNotEmpty())
        factoryIndex = -1;

    rebuildList();
}

void PresetBar::savePresetAndSelect (const juce::String& name)
{
    const auto saved = store.savePreset (name, true);

    if (saved.wasOk())
        setCurrentSavedPreset (name);
    else
        showError (saved.getErrorMessage());
}

} // namespace kovo_ui
