#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace kovo_ui
{

/** The complete visual identity of the interface: role colours, band accents, knob drawing and typeface. */
struct Theme
{
    juce::String id;                ///< stable id, stored in the plug-in state and the settings file
    juce::String displayName;       ///< the name shown in the Skin menu
    juce::Colour background;        ///< the editor's background
    juce::Colour header;            ///< the editor's header strip
    juce::Colour surface;           ///< fills of controls: combo boxes, menus, tooltips, buttons, knob bodies
    juce::Colour outline;           ///< outlines of those controls
    juce::Colour text;              ///< text on surfaces
    juce::Colour textStrong;        ///< tooltip text and other emphasised text
    juce::Colour backgroundText;    ///< text on the background
    juce::Colour backgroundTextDim; ///< secondary text on the background
    juce::Colour accent;            ///< value arcs, highlights, the "on" state of toggles
    juce::Colour accent2;           ///< a second accent: level meter bars, the analyser's fallback curve
    juce::Colour warning;           ///< the level meters' peak tick near full scale
    juce::Colour knobTrack;         ///< the unlit track of knobs
    juce::Colour knobThumb;         ///< knob pointers and slider thumbs
    juce::Colour water;             ///< the plate view's water pool and the thumbnails' water drop
    std::array<juce::Colour, 4> bandAccents; ///< one accent per band, band 1 first
    int knobStyle = 0;                       ///< knob drawing: 0 arc, 1 cream dial, 2 lit segments, 3 brass
    juce::String fontName = "HankenGrotesk"; ///< key of the embedded typeface all text is drawn in
};

/** The eight themes in the order the Skin menu lists them; built once, never changed afterwards. */
const std::vector<Theme>& themes();

/** The theme used wherever no theme matches: the first of themes(). */
const Theme& fallbackTheme();

/** The theme whose id equals the given one exactly (case-sensitive), else fallbackTheme(). */
const Theme& findTheme (const juce::String& id);

/** WCAG relative luminance of a colour, 0 to 1; alpha is ignored. */
double relativeLuminance (juce::Colour colour);

/** WCAG contrast ratio, 1 to 21, of a foreground composited over a background. */
double contrastRatio (juce::Colour foreground, juce::Colour background);

} // namespace kovo_ui
