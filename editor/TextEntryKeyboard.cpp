#include "editor/TextEntryKeyboard.h"

namespace brevaro
{

void keepKeyboardAfterTextEntry (juce::Component& owner)
{
    if (!owner.isShowing())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && focused != &owner && !owner.isParentOf (focused))
        return;

    // Nobody in the window holds the keyboard both when an entry hands it to nobody and when the window has
    // lost it to another program; only the window system can tell the two apart. Grabbing it in the second
    // case would take it back from that program.
    auto* peer = owner.getPeer();
    if (peer == nullptr || !peer->isFocused())
        return;

    owner.grabKeyboardFocus();
}

} // namespace brevaro
