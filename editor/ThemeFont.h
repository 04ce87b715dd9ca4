#pragma once

#include "kovo_ui/KovoLookAndFeel.h"

namespace brevaro
{

/** A font of the given height in the typeface of the skin that paints `component`: the kit's themeFontFor
    under the name the editor's widgets use. A plain juce::Font would find its face through the application's
    default look-and-feel and miss the skin's embedded face. */
inline juce::Font themeFont (const juce::Component& component, float height)
{
    return kovo_ui::themeFontFor (component, height);
}

} // namespace brevaro
