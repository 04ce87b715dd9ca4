#include "editor/ColourContrast.h"

#include "kovo_ui/Theme.h"

#include <gtest/gtest.h>

namespace brevaro
{
namespace
{

const juce::Colour black (0xff000000);
const juce::Colour white (0xffffffff);
const juce::Colour midGrey (0xff777777);
const juce::Colour darkGrey (0xff333333);

TEST (ColourContrast, PreferredThatReachesTheMinimumWinsOverEveryCandidate)
{
    EXPECT_EQ (pickContrastingColour (black, 4.5, white, { midGrey }), white);
    // A candidate with more contrast is not even considered.
    EXPECT_EQ (pickContrastingColour (black, 3.0, midGrey, { white }), midGrey);
}

TEST (ColourContrast, FirstCandidateThatReachesTheMinimumIsChosen)
{
    EXPECT_EQ (pickContrastingColour (black, 4.5, darkGrey, { darkGrey.brighter (0.1f), white, midGrey }),
               white);
}

TEST (ColourContrast, WithoutAWinnerTheHighestRatioIsChosenAndTiesKeepTheEarlierColour)
{
    EXPECT_EQ (pickContrastingColour (black, 25.0, darkGrey, { midGrey, darkGrey }), midGrey);
    EXPECT_EQ (pickContrastingColour (black, 25.0, midGrey, { midGrey.withAlpha (1.0f), darkGrey }), midGrey);
    const juce::Colour twin (midGrey.getARGB());
    EXPECT_EQ (pickContrastingColour (black, 25.0, darkGrey, { midGrey, twin }).getARGB(), midGrey.getARGB());
}

TEST (ColourContrast, EmptyCandidateListReturnsPreferred)
{
    EXPECT_EQ (pickContrastingColour (black, 21.5, darkGrey, {}), darkGrey);
}

TEST (ColourContrast, NanMinimumNeverCountsAsReached)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Nothing reaches a NaN minimum, so the most contrasting colour is taken.
    EXPECT_EQ (pickContrastingColour (black, nan, darkGrey, { white, midGrey }), white);
}

TEST (ColourContrast, TranslucentAndTransparentColoursCountAsComposited)
{
    // A transparent foreground is the background itself: ratio 1, so the candidate wins.
    EXPECT_EQ (pickContrastingColour (white, 1.5, juce::Colours::transparentBlack, { black }), black);
    // A half-transparent white on black is a mid grey: not enough for 7:1, so the candidate wins.
    EXPECT_EQ (pickContrastingColour (black, 7.0, white.withAlpha (0.5f), { white }), white);
    EXPECT_EQ (pickContrastingColour (black, 4.5, white.withAlpha (0.5f), { midGrey }),
               white.withAlpha (0.5f));
}

TEST (ColourContrast, InkForMetalIsNearBlackOnLightMetalAndWhiteOnDarkMetal)
{
    EXPECT_EQ (inkForMetal (juce::Colour (0xffd8dde3)).getARGB(), 0xff15181du);
    EXPECT_EQ (inkForMetal (juce::Colour (0xff3a2a1e)).getARGB(), 0xffffffffu);
}

TEST (ColourContrast, InkForMetalPrefersNearBlackOnATie)
{
    // Search the grey ramp for where white and near-black contrast equally and check both sides of it.
    const juce::Colour nearBlack (0xff15181d);
    for (int level = 0; level < 256; ++level)
    {
        const auto metal = juce::Colour::greyLevel (static_cast<float> (level) / 255.0f);
        const double toWhite = kovo_ui::contrastRatio (white, metal);
        const double toBlack = kovo_ui::contrastRatio (nearBlack, metal);
        EXPECT_EQ (inkForMetal (metal), toWhite > toBlack ? white : nearBlack) << "grey level " << level;
    }
}

} // namespace
} // namespace brevaro
