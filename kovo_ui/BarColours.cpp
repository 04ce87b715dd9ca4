#include "kovo_ui/BarColours.h"

#include "kovo_ui/Theme.h"

#include <optional>

namespace kovo_ui
{

BarColours barColours (juce::Colour card, juce::Colour track, juce::Colour preferred, double minimumRatio)
{
    // Empty must look like the card and full like the skin's colour: a fill paler than the track on a dark
    // track reads as background, and the dark empty part then reads as the bar.
    const auto standsOut = [&] (juce::Colour fill, juce::Colour empty)
    {
        const double fillOnCard = contrastRatio (fill, card);
        return fillOnCard >= minimumRatio && contrastRatio (fill, empty) >= minimumRatio
            && contrastRatio (empty, card) < fillOnCard;
    };

    // Shades of the skin's colour in small steps from the nearest out: the hue stays, only the lightness
    // moves.
    const auto nearestShade = [&] (juce::Colour empty) -> std::optional<juce::Colour>
    {
        for (int step = 0; step <= 25; ++step)
            for (const auto shade : { preferred.darker (0.1f * step), preferred.brighter (0.1f * step) })
                if (standsOut (shade, empty))
                    return shade;
        return std::nullopt;
    };

    if (const auto fill = nearestShade (track))
        return { *fill, track };

    // About as far from the card as the dark skins' tracks stand from theirs: still seen as a groove, no
    // longer mistaken for a filled bar.
    constexpr double faintGroove = 1.3;
    constexpr int toningSteps = 32;
    auto toned = track;
    for (int step = 1; step <= toningSteps && contrastRatio (toned, card) > faintGroove; ++step)
        toned = track.interpolatedWith (card, static_cast<float> (step) / toningSteps);

    if (const auto fill = nearestShade (toned))
        return { *fill, toned };
    const juce::Colour black (0xff000000), white (0xffffffff);
    return { contrastRatio (white, card) > contrastRatio (black, card) ? white : black, toned };
}

} // namespace kovo_ui
