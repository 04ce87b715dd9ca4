#include "standalone/StandaloneWindow.h"

namespace brevaro
{

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::Colour backgroundColour,
                                    juce::PropertySet* settings)
    : StandaloneFilterWindow (title, backgroundColour, settings, false)
{
    // A framework window takes the keyboard for itself whenever the desktop gives it to the program (when it
    // opens, on a click where no widget takes keys, on coming back from another program), and a window has no
    // neighbour for Tab to move to: every key vanished until a click into a text field. Taking none itself,
    // the window hands the keyboard to the first widget below it that takes keys, the plug-in window's
    // canvas, where the plug-in rests it in a host too; the first Tab then reaches the first widget.
    setWantsKeyboardFocus (false);
    leaveTheKeyboardToThePluginWindow (*this);
}

void StandaloneWindow::childrenChanged()
{
    StandaloneFilterWindow::childrenChanged();
    leaveTheKeyboardToThePluginWindow (*this);

    // Options > Reset makes the plug-in's window anew while this one holds the desktop's keyboard, which went
    // away with the old plug-in window: the new one takes it, as on the window's opening.
    if (auto* peer = getPeer();
        peer != nullptr && peer->isFocused() && isShowing() && !hasKeyboardFocus (true))
        grabKeyboardFocus();
}

void StandaloneWindow::leaveTheKeyboardToThePluginWindow (juce::Component& component)
{
    // The window's own buttons (Options, and Settings... beside the muted input's notice) show no sign of
    // holding the keyboard: a Tab that went to them looked lost, and a click on them pulled the keyboard out
    // of the plug-in's window. They stay for the mouse alone, so that Tab walks the plug-in's window as in a
    // host.
    for (auto* child : component.getChildren())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (child) != nullptr)
            continue;

        child->setWantsKeyboardFocus (false);
        child->setMouseClickGrabsKeyboardFocus (false);
        leaveTheKeyboardToThePluginWindow (*child);
    }
}

} // namespace brevaro
