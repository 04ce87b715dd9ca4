/*
 * Compares the theme table, its lookups and the contrast functions with values written out by
 * hand. The expected values sit in parallel arrays indexed by a theme's position in
 * kovo_ui::themes(), so the ids, display names, knob styles, fonts and colour columns must stay in
 * one order. The colour rows pair a getter with its expected values, which lets the table test and
 * the default-theme test loop over the same fields. The contrast tests work from the luminance
 * formula, with one helper for each of its two branches.
 */
#include "kovo_ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <variant>

namespace
{
using kovo_ui::Theme;

// Fixes the order that the arrays below and the columns of colourRows follow: index 4, for
// example, is nightwire in each of them. The ids also label failures.
const char* const themeIds[] { "kovoModern", "spaceAge66", "neonGrid86", "driftwood77",
                               "nightwire",  "brasswork",  "kovoSteel",  "kovoBronze" };

// The theme table field by field, one row per field and one column per theme in menu order: written
// the other way round from the per-theme builders, so a value put into the wrong field or theme shows.
struct ColourRow
{
    // Used in failure messages alone; the member that is compared is the one the getter reads.
    const char* field;
    // A getter rather than a member pointer, so that one element of an array, such as
    // bandAccents[2], can have a row of its own.
    std::function<juce::Colour (const Theme&)> get;
    // ARGB with alpha in the top byte. A row with too few values still compiles and is filled up
    // with 0x00000000, which then fails against an opaque theme colour.
    juce::uint32 values[8];
};

// A colour is checked only if it has a row here, so a new colour field needs a new row, and a new
// theme needs a new column in each row.
const ColourRow colourRows[] {
    { "background",
      [] (const Theme& t) { return t.background; },
      { 0xFF16151A, 0xFFCDC8BA, 0xFF0B0B14, 0xFF38271A, 0xFF05080E, 0xFF241811, 0xFF15181C, 0xFF191309 } },
    { "header",
      [] (const Theme& t) { return t.header; },
      { 0xFF1C1B23, 0xFFE4DFD0, 0xFF140D1F, 0xFF4A3524, 0xFF081018, 0xFF3A2B1A, 0xFF1F242A, 0xFF271D10 } },
    { "surface",
      [] (const Theme& t) { return t.surface; },
      { 0xFF201F28, 0xFFEEE9DC, 0xFF160E22, 0xFFE8DCC0, 0xFF0B1622, 0xFFC9A24B, 0xFFBCC6CD, 0xFFB28C3D } },
    { "outline",
      [] (const Theme& t) { return t.outline; },
      { 0xFF34313F, 0xFF5B6868, 0xFF3A2150, 0xFF6F5334, 0xFF0E3A44, 0xFF6E4E1E, 0xFF58646E, 0xFF67491F } },
    { "text",
      [] (const Theme& t) { return t.text; },
      { 0xFFCBC8D4, 0xFF202A2B, 0xFFF4E8FF, 0xFF2A1F16, 0xFFD7F6FF, 0xFF241812, 0xFF191F24, 0xFF211809 } },
    { "textStrong",
      [] (const Theme& t) { return t.textStrong; },
      { 0xFFE8E6EF, 0xFF141C1D, 0xFFFFFFFF, 0xFF1A120B, 0xFFFFFFFF, 0xFF1A1109, 0xFF0E1216, 0xFF140E04 } },
    { "backgroundText",
      [] (const Theme& t) { return t.backgroundText; },
      { 0xFFE8E6EF, 0xFF202A2B, 0xFFF4E8FF, 0xFFEFE4C8, 0xFFD7F6FF, 0xFFF1DFC1, 0xFFD4DCE2, 0xFFE7D1A0 } },
    { "backgroundTextDim",
      [] (const Theme& t) { return t.backgroundTextDim; },
      { 0xFF9A95A6, 0xFF475553, 0xFFB79AD4, 0xFFCBB98F, 0xFF7FB8C6, 0xFFC9B48C, 0xFF87939D, 0xFFBFA165 } },
    { "accent",
      [] (const Theme& t) { return t.accent; },
      { 0xFF7C6CFF, 0xFFDF5D32, 0xFFFF2E88, 0xFFD2691E, 0xFF00F0FF, 0xFF7A3F1A, 0xFF2F6D94, 0xFF9C5A1E } },
    { "accent2",
      [] (const Theme& t) { return t.accent2; },
      { 0xFF38D9C4, 0xFF238F83, 0xFF20E6FF, 0xFF7A8C3A, 0xFFFF3D81, 0xFF3F6B2E, 0xFFCF9A3E, 0xFF4E916B } },
    { "warning",
      [] (const Theme& t) { return t.warning; },
      { 0xFFDF645D, 0xFFB83E2B, 0xFFFF3D68, 0xFFB5432A, 0xFFFF3D68, 0xFFA83A24, 0xFFC24A30, 0xFFB5432A } },
    { "knobTrack",
      [] (const Theme& t) { return t.knobTrack; },
      { 0xFF34313F, 0xFF9A978A, 0xFF3A2150, 0xFF8A6A44, 0xFF0E3A44, 0xFF6E4E1E, 0xFF66727C, 0xFF67491F } },
    { "knobThumb",
      [] (const Theme& t) { return t.knobThumb; },
      { 0xFFD7D3EA, 0xFF3A3A34, 0xFF20E6FF, 0xFF3A2A1C, 0xFF00F0FF, 0xFF2A1C0E, 0xFF12161A, 0xFF231605 } },
    { "water",
      [] (const Theme& t) { return t.water; },
      { 0xFF5AA0B0, 0xFF2A9487, 0xFF20E6FF, 0xFF4A7C74, 0xFF00F0FF, 0xFF3F6B2E, 0xFF3A7F93, 0xFF4E916B } },
    { "bandAccents[0]",
      [] (const Theme& t) { return t.bandAccents[0]; },
      { 0xFF6C7CFF, 0xFF315FA8, 0xFFFF2E88, 0xFFC65A2E, 0xFF00F0FF, 0xFF7A3F1A, 0xFF2F6D94, 0xFF9C5A1E } },
    { "bandAccents[1]",
      [] (const Theme& t) { return t.bandAccents[1]; },
      { 0xFF38D9C4, 0xFF2A9487, 0xFF20E6FF, 0xFF7A8C3A, 0xFFFF3D81, 0xFF3F6B2E, 0xFFCF9A3E, 0xFF4E916B } },
    { "bandAccents[2]",
      [] (const Theme& t) { return t.bandAccents[2]; },
      { 0xFFE0B23A, 0xFFD2A12B, 0xFFFFD23E, 0xFFD9A441, 0xFFFFC24B, 0xFFA9791F, 0xFF4F9E8C, 0xFFCF9F34 } },
    { "bandAccents[3]",
      [] (const Theme& t) { return t.bandAccents[3]; },
      { 0xFFE06A8A, 0xFFDF5D32, 0xFF8CFF5A, 0xFF4A7C74, 0xFF8CFF5A, 0xFF63432A, 0xFF9C6B3F, 0xFF6B4526 } },
};

// Mostly the ids in readable form, but the last two differ altogether: kovoSteel shows as Brushed
// Steel and kovoBronze as Aged Bronze.
const char* const displayNames[] { "KovoModern", "Space Age '66", "Neon Grid '86", "Driftwood '77",
                                   "Nightwire",  "Brasswork",     "Brushed Steel", "Aged Bronze" };
const int knobStyles[] { 0, 0, 0, 1, 2, 3, 1, 3 };
// Fonts repeat, as with ChakraPetch at indices 4 and 6, so a font name does not identify a theme.
const char* const fontNames[] { "HankenGrotesk", "JosefinSans", "Orbitron",    "Bitter",
                                "ChakraPetch",   "EBGaramond",  "ChakraPetch", "Bitter" };

TEST (ThemeTable, HoldsTheEightThemesInMenuOrderWithUniqueIds)
{
    const auto& all = kovo_ui::themes();
    // Must stop the test on a mismatch: the loop indexes arrays of eight entries by the table's
    // size, and a ninth theme would read past their end.
    ASSERT_EQ (all.size(), 8u);

    std::set<juce::String> ids;
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i].id, themeIds[i]);
        EXPECT_EQ (all[i].displayName, displayNames[i]) << themeIds[i];
        EXPECT_EQ (all[i].knobStyle, knobStyles[i]) << themeIds[i];
        EXPECT_EQ (all[i].fontName, fontNames[i]) << themeIds[i];
        ids.insert (all[i].id);
    }
    // The set drops duplicates, so two themes sharing an id would leave fewer than eight entries.
    EXPECT_EQ (ids.size(), 8u);
}

TEST (ThemeTable, EveryColourMatchesTheTableAndIsOpaque)
{
    const auto& all = kovo_ui::themes();
    ASSERT_EQ (all.size(), 8u);

    for (const auto& row : colourRows)
    {
        for (size_t i = 0; i < all.size(); ++i)
        {
            const auto colour = row.get (all[i]);
            EXPECT_EQ (colour.getARGB(), row.values[i]) << themeIds[i] << "." << row.field;
            // The comparison above accepts whatever alpha the row holds. This one catches a
            // translucent value entered in both the theme and the row.
            EXPECT_TRUE (colour.isOpaque()) << themeIds[i] << "." << row.field;
        }
    }
}

TEST (ThemeTable, DefaultThemeIsEmptyAndTransparentWithTheDefaultFont)
{
    const Theme t;
    EXPECT_TRUE (t.id.isEmpty());
    EXPECT_TRUE (t.displayName.isEmpty());
    // Zero in all four channels is transparent black, the value of a default-constructed
    // juce::Colour, so a field given some other initial value shows here.
    for (const auto& row : colourRows)
        EXPECT_EQ (row.get (t).getARGB(), 0x00000000u) << row.field;
    EXPECT_EQ (t.knobStyle, 0);
    EXPECT_EQ (t.fontName, "HankenGrotesk");
}

TEST (ThemeTable, LookupsFallBackToTheFirstTheme)
{
    const auto& all = kovo_ui::themes();
    // Compares addresses, not contents: the lookups have to return a reference to the table's own
    // element.
    EXPECT_EQ (&kovo_ui::fallbackTheme(), &all.front());
    EXPECT_EQ (kovo_ui::fallbackTheme().id, "kovoModern");

    for (const auto& theme : all)
        EXPECT_EQ (&kovo_ui::findTheme (theme.id), &theme) << theme.id;

    struct Case
    {
        const char* id;
        const char* expected;
    };
    // Ids match exactly. A different case, a trailing space or a display name in place of the id
    // counts as unknown and gives the first theme, as an empty id does.
    const Case cases[] {
        { "", "kovoModern" },
        { "noSuchTheme", "kovoModern" },
        { "kovoSteel", "kovoSteel" },
        { "KovoSteel", "kovoModern" },
        { "kovosteel", "kovoModern" },
        { "kovoSteel ", "kovoModern" },
        { "Brushed Steel", "kovoModern" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kovo_ui::findTheme (c.id).id, c.expected) << "'" << c.id << "'";

    EXPECT_EQ (kovo_ui::findTheme ("kovoSteel").displayName, "Brushed Steel");
}

TEST (ThemeTable, CopiesAreIndependentOfTheTable)
{
    // Taken by value on purpose, since the edits below must land in this object and leave the
    // table's entry as it was.
    Theme copy = kovo_ui::findTheme ("nightwire");
    copy.accent = juce::Colours::red;
    copy.bandAccents[2] = juce::Colours::red;
    copy.id = "changed";
    // The expected values are nightwire's column, index 4, in the accent and bandAccents[2] rows
    // above.
    EXPECT_EQ (kovo_ui::findTheme ("nightwire").accent.getARGB(), 0xFF00F0FFu);
    EXPECT_EQ (kovo_ui::findTheme ("nightwire").bandAccents[2].getARGB(), 0xFFFFC24Bu);
    EXPECT_EQ (kovo_ui::findTheme ("nightwire").id, "nightwire");
}

// The WCAG formula for small channel values: 10 gives 10 / 255 / 12.92, about 0.003035.
double linearBranch (int value)
{
    return value / 255.0 / 12.92;
}
// The WCAG formula above the threshold: 11 gives ((11 / 255 + 0.055) / 1.055)^2.4, about 0.003347,
// where the linear branch would give about 0.003339.
double powerBranch (int value)
{
    return std::pow ((value / 255.0 + 0.055) / 1.055, 2.4);
}

TEST (Contrast, RelativeLuminanceFollowsWcag)
{
    EXPECT_EQ (kovo_ui::relativeLuminance (juce::Colour (0xFF000000u)), 0.0);
    EXPECT_NEAR (kovo_ui::relativeLuminance (juce::Colour (0xFFFFFFFFu)), 1.0, 1e-12);
    // Alpha plays no part.
    EXPECT_NEAR (kovo_ui::relativeLuminance (juce::Colour (0x00FFFFFFu)), 1.0, 1e-12);

    // Channel value 10 lies just below the 0.03928 threshold, 11 above it; the branches differ there.
    EXPECT_NEAR (kovo_ui::relativeLuminance (juce::Colour (10, 0, 0)), 0.2126 * linearBranch (10), 1e-15);
    // 11 / 255 is about 0.0431, over the threshold, while 10 / 255 is about 0.0392, just under it.
    // The two checks together pin the switch between neighbouring channel values.
    EXPECT_NEAR (kovo_ui::relativeLuminance (juce::Colour (11, 0, 0)), 0.2126 * powerBranch (11), 1e-15);
    // Shows that the checks above can tell the branches apart: they differ by about 8e-6 here, far
    // more than the 1e-15 allowed there.
    EXPECT_GT (std::abs (linearBranch (11) - powerBranch (11)), 1e-6);

    // One full channel with the others at zero leaves just that channel's weight. The three
    // weights, 0.2126, 0.7152 and 0.0722, add up to 1, which is why white gives 1.
    EXPECT_NEAR (kovo_ui::relativeLuminance (juce::Colour (0, 255, 0)), 0.7152, 1e-12);
    EXPECT_NEAR (kovo_ui::relativeLuminance (juce::Colour (0, 0, 255)), 0.0722, 1e-12);
    // Mid grey: ((128/255 + 0.055) / 1.055)^2.4.
    EXPECT_NEAR (kovo_ui::relativeLuminance (juce::Colour (128, 128, 128)), 0.2158605, 1e-6);
}

TEST (Contrast, RatioRangesFromOneToTwentyOne)
{
    const juce::Colour black (0xFF000000u), white (0xFFFFFFFFu);
    // (1 + 0.05) / (0 + 0.05) = 21. The swapped call below must give the same, because the lighter
    // colour goes on top whichever argument it is.
    EXPECT_NEAR (kovo_ui::contrastRatio (white, black), 21.0, 1e-12);
    EXPECT_NEAR (kovo_ui::contrastRatio (black, white), 21.0, 1e-12);

    // Equal luminances divide to exactly 1, so no tolerance is needed.
    for (const auto& theme : kovo_ui::themes())
        for (const auto colour : { theme.background, theme.accent, theme.surface, theme.text })
            EXPECT_EQ (kovo_ui::contrastRatio (colour, colour), 1.0) << theme.id;

    // Mid grey against white: 1.05 / (0.2158605 + 0.05).
    EXPECT_NEAR (kovo_ui::contrastRatio (juce::Colour (128, 128, 128), white), 3.9494, 1e-4);
}

TEST (Contrast, TranslucentForegroundIsBlendedFirst)
{
    // An opaque background, so the result of the blend depends on the foreground's alpha alone.
    const juce::Colour black (0xFF000000u);
    const auto halfWhite = juce::Colour (0xFFFFFFFFu).withAlpha (static_cast<juce::uint8> (128));
    // Alpha 128 over black gives channels near 128 and a ratio near 5.32. The tolerance used below
    // leaves room for rounding in the blend: channel value 127 would give about 5.24.
    const double ratio = kovo_ui::contrastRatio (halfWhite, black);
    // About a mid grey against black, far from the 21 of opaque white.
    EXPECT_NEAR (ratio, (0.2158605 + 0.05) / 0.05, 0.15);

    // A fully transparent foreground leaves the background alone.
    EXPECT_EQ (kovo_ui::contrastRatio (juce::Colour (0x00FFFFFFu), black), 1.0);
}

} // namespace
