#include "editor/ColourContrast.h"

#include "kovo_ui/Theme.h"

#include <cmath>

namespace brevaro
{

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
        if (ratio > bestRatio || (std::isnan (bestRatio) && !std::isnan (ratio)))
        {
            best = candidate;
            bestRatio = ratio;
        }
    }
    return best;
}

juce::Colour nearestContrastingShade (juce::Colour background, double minimumRatio, juce::Colour preferred)
{
    const auto p = preferred;
    return pickContrastingColour (background, minimumRatio, p,
                                  { p.darker (0.2f), p.brighter (0.2f), p.darker (0.45f), p.brighter (0.45f),
                                    p.darker (0.8f), p.brighter (0.8f), p.darker (1.4f), p.brighter (1.4f),
                                    p.darker (2.5f), p.brighter (2.5f),
                                    juce::Colour (0xff000000).withAlpha (p.getAlpha()),
                                    juce::Colour (0xffffffff).withAlpha (p.getAlpha()) });
}

juce::Colour inkForMetal (juce::Colour metal)
{
    const juce::Colour nearBlack (0xff15181d);
    const juce::Colour white (0xffffffff);
    return kovo_ui::contrastRatio (white, metal) > kovo_ui::contrastRatio (nearBlack, metal) ? white
                                                                                             : nearBlack;
}

} // namespace brevaro
