/*
 * Chooses colours by their measured contrast against what they are drawn on.
 * pickContrastingColour() does the basic search, and nearestContrastingShade() feeds it a ladder
 * of shades made from one colour. nearestShadeApartFromAll() walks the same ladder but tests
 * several grounds at once and may come back empty, where the others return a colour in every case.
 */
#include "editor/ColourContrast.h"

#include "kovo_ui/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace brevaro
{

// The first colour to reach the minimum wins, even if a later one contrasts more. With a minimum
// of 4.5, a preferred ratio of 3 and candidates at 5 and 9, the one at 5 is returned; with
// candidates at 4 and 3.5, the one at 4.
juce::Colour pickContrastingColour (juce::Colour background, double minimumRatio, juce::Colour preferred,
                                    std::initializer_list<juce::Colour> candidates)
{
    // Written as "not below" so that a NaN ratio neither qualifies nor wins.
    const auto reaches = [&] (double ratio) { return ratio >= minimumRatio; };

    const double preferredRatio = kovo_ui::contrastRatio (preferred, background);
    if (reaches (preferredRatio))
        return preferred;

    auto best = preferred;
    auto bestRatio = preferredRatio;
    for (const auto candidate : candidates)
    {
        const double ratio = kovo_ui::contrastRatio (candidate, background);
        if (reaches (ratio))
            return candidate;
        // A comparison with NaN is false, so without the second test a NaN ratio for the preferred
        // colour could never be replaced by a real one.
        if (ratio > bestRatio || (std::isnan (bestRatio) && !std::isnan (ratio)))
        {
            best = candidate;
            bestRatio = ratio;
        }
    }
    return best;
}

namespace
{
/** A colour's shades from the nearest out, ending in black and white. */
std::array<juce::Colour, 13> shadesOf (juce::Colour p)
{
    // The order decides the result: at each step the darker shade comes before the brighter one,
    // so it wins when both qualify. Black and white take over the alpha of p.
    return { p,
             p.darker (0.2f),
             p.brighter (0.2f),
             p.darker (0.45f),
             p.brighter (0.45f),
             p.darker (0.8f),
             p.brighter (0.8f),
             p.darker (1.4f),
             p.brighter (1.4f),
             p.darker (2.5f),
             p.brighter (2.5f),
             juce::Colour (0xff000000).withAlpha (p.getAlpha()),
             juce::Colour (0xffffffff).withAlpha (p.getAlpha()) };
}
} // namespace

juce::Colour nearestContrastingShade (juce::Colour background, double minimumRatio, juce::Colour preferred)
{
    const auto s = shadesOf (preferred);
    // s[0] is the preferred colour itself; the list has to name the other twelve, so it changes
    // along with the size of the array.
    return pickContrastingColour (
        background, minimumRatio, s[0],
        { s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12] });
}

std::optional<juce::Colour> nearestShadeApartFromAll (std::initializer_list<juce::Colour> grounds,
                                                      double minimumRatio, juce::Colour preferred)
{
    // With no grounds the test holds at once and the preferred colour comes back unchanged.
    for (const auto shade : shadesOf (preferred))
        if (std::all_of (grounds.begin(), grounds.end(),
                         [&] (juce::Colour ground)
                         { return kovo_ui::contrastRatio (shade, ground) >= minimumRatio; }))
            return shade;
    return std::nullopt;
}

juce::Colour inkForMetal (juce::Colour metal)
{
    const juce::Colour nearBlack (0xff15181d);
    const juce::Colour white (0xffffffff);
    return kovo_ui::contrastRatio (white, metal) > kovo_ui::contrastRatio (nearBlack, metal) ? white
                                                                                             : nearBlack;
}

} // namespace brevaro
