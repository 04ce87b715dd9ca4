/*
 * Checks the fill and track that barColours returns for a bar on a card. One test sweeps greys and
 * asserts contrast limits on the result; the other passes colours that already meet them and
 * expects both back unchanged.
 */
#include "kovo_ui/BarColours.h"

#include "kovo_ui/Theme.h"

#include <gtest/gtest.h>

namespace kovo_ui
{
namespace
{

TEST (BarColours, ABarStandsApartFromItsTrackAndCardWithTheTrackNearerTheCardWhateverTheColours)
{
    // Cards and tracks over the whole grey ramp, with fills wanted in a dark, a mid and a pale colour.
    for (int cardLevel = 0; cardLevel < 256; cardLevel += 15)
        for (int trackLevel = 0; trackLevel < 256; trackLevel += 15)
            for (const auto preferred :
                 { juce::Colour (0xff315fa8), juce::Colour (0xffcf9a3e), juce::Colour (0xffa6d2cd) })
            {
                // Steps of 15 land on 255 exactly (17 x 15), so pure black and pure white are both
                // tried: 18 cards, 18 tracks and 3 fills make 972 combinations, some with the
                // track equal to its card.
                const auto card = juce::Colour::greyLevel (static_cast<float> (cardLevel) / 255.0f);
                const auto track = juce::Colour::greyLevel (static_cast<float> (trackLevel) / 255.0f);
                const auto colours = barColours (card, track, preferred);
                const auto where = "card " + card.toDisplayString (false) + ", track "
                    + track.toDisplayString (false) + ", preferred " + preferred.toDisplayString (false);
                const double fillOnCard = contrastRatio (colours.fill, card);
                EXPECT_GE (fillOnCard, 3.0) << where;
                // Measured against the returned track, which may differ from the one passed in.
                EXPECT_GE (contrastRatio (colours.fill, colours.track), 3.0) << where;
                EXPECT_LT (contrastRatio (colours.track, card), fillOnCard) << where;
            }
}

TEST (BarColours, ABarKeepsTheSkinsColourAndTrackWhereTheyAlreadyStandApart)
{
    const juce::Colour card (0xff201f28), track (0xff34313f), accent (0xff6c7cff);
    const auto colours = barColours (card, track, accent);
    // Exact equality: a shift of one step in a single channel would fail.
    EXPECT_EQ (colours.fill, accent);
    EXPECT_EQ (colours.track, track);
}

} // namespace
} // namespace kovo_ui
