#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kovo_ui
{

/** The two colours of a bar that fills a track lying on a card. */
struct BarColours
{
    juce::Colour fill;  ///< the filled part
    juce::Colour track; ///< the empty part
};

/** A bar's colours for a skin: the fill is the nearest shade of `preferred` that stands `minimumRatio` apart
   from both the track and the card around it, with the empty track nearer the card than the fill. Where no
   shade of it can (a mid-dark track on a light card leaves room only for near-black), the track is toned
   toward the card to a faint groove first, so that empty reads as empty and the bar's length carries the
   value. Serves every fill-on-track: meters, and knobs' value arcs and lit segments. A mark with no track
   of its own passes the card as its track. */
BarColours barColours (juce::Colour card, juce::Colour track, juce::Colour preferred,
                       double minimumRatio = 3.0);

} // namespace kovo_ui
