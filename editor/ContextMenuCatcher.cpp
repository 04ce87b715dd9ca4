#include "editor/PlateEditor.h"

namespace brevaro
{

PlateEditor::ContextMenuCatcher::ContextMenuCatcher (PlateEditor& editor)
    : owner (editor)
{
}

PlateEditor::ContextMenuCatcher::~ContextMenuCatcher() = default;

void PlateEditor::ContextMenuCatcher::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        owner.showZoomMenu (event.getScreenPosition());
}

bool PlateEditor::ContextMenuCatcher::hitTest (int x, int y)
{
    if (probing)
        return false;

    // The framework sets the current modifiers before it asks where a press lands, so only a right press is
    // caught; moves and every other click reach the widgets underneath.
    const auto mods = juce::ModifierKeys::currentModifiers;
    if (!mods.isAnyMouseButtonDown() || !mods.isPopupMenu())
        return false;

    auto* parent = getParentComponent();
    if (parent == nullptr)
        return true;

    probing = true;
    auto* underneath = parent->getComponentAt (parent->getLocalPoint (this, juce::Point<int> (x, y)));
    probing = false;

    // A text field keeps its own right click (copy, paste).
    for (auto* c = underneath; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return false;

    return true;
}

} // namespace brevaro
