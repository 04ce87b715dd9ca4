#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevaro
{

/** A font of the given height in the typeface of the look-and-feel that paints `component`.

    A plain juce::Font finds its typeface through the application's default look-and-feel, not the
    component's, so text drawn with one would miss the skin's embedded face. The embedded faces have one
    weight: a bold style cannot be kept (asking for it would drop the face again). */
inline juce::Font themeFont (juce::Component& component, float height)
{
    juce::Font font (component.getLookAndFeel().getTypefaceForFont (juce::Font (height)));
    font.setHeight (height);
    return font;
}

} // namespace brevaro
