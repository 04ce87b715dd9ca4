/*
 * Builds a fixed table of eight colour themes and does the colour arithmetic that measures how
 * readable one colour is on another. Each builder returns one filled-in theme by value, and the
 * table copies them all on first use and keeps them until the program ends. Lookups hand out
 * references into that one table, and an id that matches nothing falls back to the first entry.
 * The contrast calculation is separate from the table: it turns two colours into luminances,
 * channel by channel, and compares them.
 */
#include "kovo_ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace kovo_ui
{
namespace
{
// One builder per theme: each starts from a default theme and sets every field, so a forgotten
// field shows up as transparent rather than as a neighbour's value.

Theme makeKovoModern()
{
    Theme t;
    // This is the key that findTheme compares. It must be unique, as the first match wins, and
    // after a change the old id finds only the fallback theme.
    t.id = "kovoModern";
    t.displayName = "KovoModern";
    // Colours are written as alpha, red, green, blue, so 0xFF16151A is opaque with red 22, green
    // 21 and blue 26. Opaque backgrounds matter to contrastRatio, whose luminance step does not
    // look at alpha.
    t.background = juce::Colour (0xFF16151Au);
    t.header = juce::Colour (0xFF1C1B23u);
    t.surface = juce::Colour (0xFF201F28u);
    t.outline = juce::Colour (0xFF34313Fu);
    t.text = juce::Colour (0xFFCBC8D4u);
    t.textStrong = juce::Colour (0xFFE8E6EFu);
    t.backgroundText = juce::Colour (0xFFE8E6EFu);
    t.backgroundTextDim = juce::Colour (0xFF9A95A6u);
    t.accent = juce::Colour (0xFF7C6CFFu);
    t.accent2 = juce::Colour (0xFF38D9C4u);
    t.warning = juce::Colour (0xFFDF645Du);
    t.knobTrack = juce::Colour (0xFF34313Fu);
    t.knobThumb = juce::Colour (0xFFD7D3EAu);
    t.water = juce::Colour (0xFF5AA0B0u);
    t.bandAccents[0] = juce::Colour (0xFF6C7CFFu);
    t.bandAccents[1] = juce::Colour (0xFF38D9C4u);
    t.bandAccents[2] = juce::Colour (0xFFE0B23Au);
    t.bandAccents[3] = juce::Colour (0xFFE06A8Au);
    // Several themes share a value here, so it cannot serve to tell themes apart.
    t.knobStyle = 0;
    t.fontName = "HankenGrotesk";
    return t;
}

Theme makeSpaceAge66()
{
    Theme t;
    t.id = "spaceAge66";
    t.displayName = "Space Age '66";
    t.background = juce::Colour (0xFFCDC8BAu);
    t.header = juce::Colour (0xFFE4DFD0u);
    t.surface = juce::Colour (0xFFEEE9DCu);
    t.outline = juce::Colour (0xFF5B6868u);
    t.text = juce::Colour (0xFF202A2Bu);
    t.textStrong = juce::Colour (0xFF141C1Du);
    // The same dark colour as text, which works because background and surface are both light in
    // this theme.
    t.backgroundText = juce::Colour (0xFF202A2Bu);
    t.backgroundTextDim = juce::Colour (0xFF475553u);
    t.accent = juce::Colour (0xFFDF5D32u);
    t.accent2 = juce::Colour (0xFF238F83u);
    t.warning = juce::Colour (0xFFB83E2Bu);
    t.knobTrack = juce::Colour (0xFF9A978Au);
    t.knobThumb = juce::Colour (0xFF3A3A34u);
    t.water = juce::Colour (0xFF2A9487u);
    t.bandAccents[0] = juce::Colour (0xFF315FA8u);
    t.bandAccents[1] = juce::Colour (0xFF2A9487u);
    t.bandAccents[2] = juce::Colour (0xFFD2A12Bu);
    t.bandAccents[3] = juce::Colour (0xFFDF5D32u);
    t.knobStyle = 0;
    t.fontName = "JosefinSans";
    return t;
}

Theme makeNeonGrid86()
{
    Theme t;
    t.id = "neonGrid86";
    t.displayName = "Neon Grid '86";
    t.background = juce::Colour (0xFF0B0B14u);
    t.header = juce::Colour (0xFF140D1Fu);
    t.surface = juce::Colour (0xFF160E22u);
    t.outline = juce::Colour (0xFF3A2150u);
    t.text = juce::Colour (0xFFF4E8FFu);
    t.textStrong = juce::Colour (0xFFFFFFFFu);
    t.backgroundText = juce::Colour (0xFFF4E8FFu);
    t.backgroundTextDim = juce::Colour (0xFFB79AD4u);
    t.accent = juce::Colour (0xFFFF2E88u);
    // The knob thumb, the water colour and the second band accent repeat this value as separate
    // literals, so changing it here leaves those three as they are.
    t.accent2 = juce::Colour (0xFF20E6FFu);
    t.warning = juce::Colour (0xFFFF3D68u);
    t.knobTrack = juce::Colour (0xFF3A2150u);
    t.knobThumb = juce::Colour (0xFF20E6FFu);
    t.water = juce::Colour (0xFF20E6FFu);
    t.bandAccents[0] = juce::Colour (0xFFFF2E88u);
    t.bandAccents[1] = juce::Colour (0xFF20E6FFu);
    t.bandAccents[2] = juce::Colour (0xFFFFD23Eu);
    t.bandAccents[3] = juce::Colour (0xFF8CFF5Au);
    t.knobStyle = 0;
    t.fontName = "Orbitron";
    return t;
}

Theme makeDriftwood77()
{
    Theme t;
    t.id = "driftwood77";
    t.displayName = "Driftwood '77";
    t.background = juce::Colour (0xFF38271Au);
    t.header = juce::Colour (0xFF4A3524u);
    t.surface = juce::Colour (0xFFE8DCC0u);
    t.outline = juce::Colour (0xFF6F5334u);
    t.text = juce::Colour (0xFF2A1F16u);
    t.textStrong = juce::Colour (0xFF1A120Bu);
    // Background and surface need separate text colours here, the one being dark and the other
    // light. On the background, text would reach a contrast of only about 1.1, while this colour
    // reaches about 11.3.
    t.backgroundText = juce::Colour (0xFFEFE4C8u);
    t.backgroundTextDim = juce::Colour (0xFFCBB98Fu);
    t.accent = juce::Colour (0xFFD2691Eu);
    t.accent2 = juce::Colour (0xFF7A8C3Au);
    t.warning = juce::Colour (0xFFB5432Au);
    t.knobTrack = juce::Colour (0xFF8A6A44u);
    t.knobThumb = juce::Colour (0xFF3A2A1Cu);
    t.water = juce::Colour (0xFF4A7C74u);
    t.bandAccents[0] = juce::Colour (0xFFC65A2Eu);
    t.bandAccents[1] = juce::Colour (0xFF7A8C3Au);
    t.bandAccents[2] = juce::Colour (0xFFD9A441u);
    t.bandAccents[3] = juce::Colour (0xFF4A7C74u);
    t.knobStyle = 1;
    t.fontName = "Bitter";
    return t;
}

Theme makeNightwire()
{
    Theme t;
    t.id = "nightwire";
    t.displayName = "Nightwire";
    t.background = juce::Colour (0xFF05080Eu);
    t.header = juce::Colour (0xFF081018u);
    t.surface = juce::Colour (0xFF0B1622u);
    t.outline = juce::Colour (0xFF0E3A44u);
    t.text = juce::Colour (0xFFD7F6FFu);
    t.textStrong = juce::Colour (0xFFFFFFFFu);
    t.backgroundText = juce::Colour (0xFFD7F6FFu);
    t.backgroundTextDim = juce::Colour (0xFF7FB8C6u);
    t.accent = juce::Colour (0xFF00F0FFu);
    t.accent2 = juce::Colour (0xFFFF3D81u);
    t.warning = juce::Colour (0xFFFF3D68u);
    t.knobTrack = juce::Colour (0xFF0E3A44u);
    t.knobThumb = juce::Colour (0xFF00F0FFu);
    t.water = juce::Colour (0xFF00F0FFu);
    t.bandAccents[0] = juce::Colour (0xFF00F0FFu);
    t.bandAccents[1] = juce::Colour (0xFFFF3D81u);
    t.bandAccents[2] = juce::Colour (0xFFFFC24Bu);
    t.bandAccents[3] = juce::Colour (0xFF8CFF5Au);
    t.knobStyle = 2;
    t.fontName = "ChakraPetch";
    return t;
}

Theme makeBrasswork()
{
    Theme t;
    t.id = "brasswork";
    t.displayName = "Brasswork";
    t.background = juce::Colour (0xFF241811u);
    t.header = juce::Colour (0xFF3A2B1Au);
    t.surface = juce::Colour (0xFFC9A24Bu);
    t.outline = juce::Colour (0xFF6E4E1Eu);
    t.text = juce::Colour (0xFF241812u);
    t.textStrong = juce::Colour (0xFF1A1109u);
    // The text colour differs from the background by a single step of blue (18 against 17), so it
    // would vanish there; only a light colour can be read on it.
    t.backgroundText = juce::Colour (0xFFF1DFC1u);
    t.backgroundTextDim = juce::Colour (0xFFC9B48Cu);
    t.accent = juce::Colour (0xFF7A3F1Au);
    t.accent2 = juce::Colour (0xFF3F6B2Eu);
    t.warning = juce::Colour (0xFFA83A24u);
    t.knobTrack = juce::Colour (0xFF6E4E1Eu);
    t.knobThumb = juce::Colour (0xFF2A1C0Eu);
    t.water = juce::Colour (0xFF3F6B2Eu);
    t.bandAccents[0] = juce::Colour (0xFF7A3F1Au);
    t.bandAccents[1] = juce::Colour (0xFF3F6B2Eu);
    t.bandAccents[2] = juce::Colour (0xFFA9791Fu);
    t.bandAccents[3] = juce::Colour (0xFF63432Au);
    t.knobStyle = 3;
    t.fontName = "EBGaramond";
    return t;
}

Theme makeKovoSteel()
{
    Theme t;
    t.id = "kovoSteel";
    // Unlike some themes, this one has a display name that does not resemble its id. Passing
    // "Brushed Steel" to findTheme gives the fallback theme; "kovoSteel" is what finds this one.
    t.displayName = "Brushed Steel";
    t.background = juce::Colour (0xFF15181Cu);
    t.header = juce::Colour (0xFF1F242Au);
    t.surface = juce::Colour (0xFFBCC6CDu);
    t.outline = juce::Colour (0xFF58646Eu);
    t.text = juce::Colour (0xFF191F24u);
    t.textStrong = juce::Colour (0xFF0E1216u);
    t.backgroundText = juce::Colour (0xFFD4DCE2u);
    t.backgroundTextDim = juce::Colour (0xFF87939Du);
    t.accent = juce::Colour (0xFF2F6D94u);
    t.accent2 = juce::Colour (0xFFCF9A3Eu);
    t.warning = juce::Colour (0xFFC24A30u);
    t.knobTrack = juce::Colour (0xFF66727Cu);
    t.knobThumb = juce::Colour (0xFF12161Au);
    t.water = juce::Colour (0xFF3A7F93u);
    t.bandAccents[0] = juce::Colour (0xFF2F6D94u);
    t.bandAccents[1] = juce::Colour (0xFFCF9A3Eu);
    t.bandAccents[2] = juce::Colour (0xFF4F9E8Cu);
    t.bandAccents[3] = juce::Colour (0xFF9C6B3Fu);
    t.knobStyle = 1;
    t.fontName = "ChakraPetch";
    return t;
}

Theme makeKovoBronze()
{
    Theme t;
    t.id = "kovoBronze";
    t.displayName = "Aged Bronze";
    t.background = juce::Colour (0xFF191309u);
    t.header = juce::Colour (0xFF271D10u);
    t.surface = juce::Colour (0xFFB28C3Du);
    t.outline = juce::Colour (0xFF67491Fu);
    t.text = juce::Colour (0xFF211809u);
    t.textStrong = juce::Colour (0xFF140E04u);
    t.backgroundText = juce::Colour (0xFFE7D1A0u);
    t.backgroundTextDim = juce::Colour (0xFFBFA165u);
    t.accent = juce::Colour (0xFF9C5A1Eu);
    t.accent2 = juce::Colour (0xFF4E916Bu);
    t.warning = juce::Colour (0xFFB5432Au);
    t.knobTrack = juce::Colour (0xFF67491Fu);
    t.knobThumb = juce::Colour (0xFF231605u);
    t.water = juce::Colour (0xFF4E916Bu);
    t.bandAccents[0] = juce::Colour (0xFF9C5A1Eu);
    t.bandAccents[1] = juce::Colour (0xFF4E916Bu);
    t.bandAccents[2] = juce::Colour (0xFFCF9F34u);
    t.bandAccents[3] = juce::Colour (0xFF6B4526u);
    t.knobStyle = 3;
    t.fontName = "Bitter";
    return t;
}
// Undoes the sRGB encoding of one channel, giving linear light from 0 to 1. Dark values take the
// straight segment and the rest the power curve: 10 gives 0.0392 and about 0.0030, 11 is the first
// on the curve, and 128 gives about 0.216, far below half.
double linearChannel (juce::uint8 value)
{
    // The divisor must be floating point; an integer division would turn every value below 255
    // into 0.
    const double s = value / 255.0;
    // WCAG 2's threshold; for 8-bit channels it splits exactly where the sRGB standard's 0.04045 does.
    return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
}

} // namespace

const std::vector<Theme>& themes()
{
    // Built on the first call, and only once even if threads race to it. The vector is const and
    // never reallocates, so references to its entries stay valid until static objects are
    // destroyed at exit. The first entry doubles as the fallback, so reordering the list can
    // change what unknown ids give.
    static const std::vector<Theme> table { makeKovoModern(),  makeSpaceAge66(), makeNeonGrid86(),
                                            makeDriftwood77(), makeNightwire(),  makeBrasswork(),
                                            makeKovoSteel(),   makeKovoBronze() };
    return table;
}

const Theme& fallbackTheme()
{
    // Calling front() needs a table that is not empty, which the literal list guarantees.
    return themes().front();
}

// The match is exact, letter case included: "Nightwire" does not find "nightwire" and gives the
// fallback. There is no error result, so a caller who needs to know must compare the returned
// theme's id with the one it asked for.
const Theme& findTheme (const juce::String& id)
{
    const auto& all = themes();
    const auto match = std::find_if (all.begin(), all.end(), [&id] (const Theme& t) { return t.id == id; });
    return match != all.end() ? *match : fallbackTheme();
}

double relativeLuminance (juce::Colour colour)
{
    // The weights add up to 1, so black gives 0, white 1 and pure green 0.7152. Alpha is ignored,
    // so a translucent colour has to be blended first.
    return 0.2126 * linearChannel (colour.getRed()) + 0.7152 * linearChannel (colour.getGreen())
        + 0.0722 * linearChannel (colour.getBlue());
}

double contrastRatio (juce::Colour foreground, juce::Colour background)
{
    // The foreground is laid over the background first, so its transparency counts:
    // half-transparent white on black becomes a mid grey with a ratio near 5.3 instead of 21. The
    // background itself should be opaque.
    const double l1 = relativeLuminance (background.overlaidWith (foreground));
    const double l2 = relativeLuminance (background);
    // The lighter luminance goes on top, so the result runs from 1 for equal colours to 21 for
    // black and white (1.05 / 0.05), whichever is the text. The added 0.05 also keeps a black
    // background from causing a division by zero.
    return (std::max (l1, l2) + 0.05) / (std::min (l1, l2) + 0.05);
}

} // namespace kovo_ui
