/*
 * Checks that a KovoLookAndFeel answers font requests with the face its current theme names, and
 * that it keeps one face object per font name as themes change. The tests set a theme, ask for a
 * typeface and compare its family name or its pointer; the pointer tells a reused face from one
 * made again. One test installs the object as the process-wide default and has to undo that before
 * it ends, and another renders text with each face to measure its ink.
 */
#include "kovo_ui/KovoLookAndFeel.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using kovo_ui::KovoLookAndFeel;
using kovo_ui::Theme;

// The name is stored without a check, so tests can pass unknown names and leave the look-and-feel
// to deal with them.
Theme themeWithFont (const juce::String& fontName)
{
    Theme theme = kovo_ui::fallbackTheme();
    theme.fontName = fontName;
    return theme;
}

struct FontCase
{
    // Goes into Theme::fontName and may differ from the family, as EBGaramond does from EB
    // Garamond.
    const char* key;
    const char* family; // the family name inside the embedded file
};

const FontCase fontCases[] {
    { "HankenGrotesk", "Hanken Grotesk" },
    { "JosefinSans", "Kovo Josefin" },
    { "Orbitron", "Orbitron" },
    { "Bitter", "Bitter" },
    { "ChakraPetch", "Chakra Petch" },
    { "EBGaramond", "EB Garamond" },
};

TEST (EmbeddedFonts, EachThemeFontLoadsItsOwnFace)
{
    KovoLookAndFeel lnf (kovo_ui::fallbackTheme());
    // Holds addresses without keeping the faces alive, so a repeat means a shared face only while
    // the look-and-feel holds on to the earlier ones.
    juce::Array<juce::Typeface*> seen;

    for (const auto& c : fontCases)
    {
        lnf.setTheme (themeWithFont (c.key));
        const auto face = lnf.getTypefaceForFont (juce::Font (14.0f));
        ASSERT_NE (face, nullptr) << c.key;
        EXPECT_EQ (face->getName(), c.family) << c.key;
        EXPECT_FALSE (seen.contains (face.get())) << c.key;
        seen.add (face.get());
    }
}

TEST (EmbeddedFonts, EveryFontAskedForGetsTheThemeFace)
{
    KovoLookAndFeel lnf (themeWithFont ("ChakraPetch"));
    const auto face = lnf.getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "Chakra Petch");

    const juce::Font requests[] { juce::Font ("Arial", 12.0f, juce::Font::plain),
                                  juce::Font ("Hanken Grotesk", 30.0f, juce::Font::bold),
                                  juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.0f,
                                              juce::Font::italic),
                                  juce::Font (juce::Font::getDefaultSerifFontName(), "Bold Italic", 50.0f) };
    // Pointers are compared, so a bold or italic request must return the very same object, not a
    // styled variant.
    for (const auto& font : requests)
        EXPECT_EQ (lnf.getTypefaceForFont (font), face) << font.getTypefaceName();
}

TEST (EmbeddedFonts, UnknownFontNamesGetHankenGrotesk)
{
    KovoLookAndFeel lnf (kovo_ui::fallbackTheme());
    const auto hanken = lnf.getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (hanken, nullptr);
    EXPECT_EQ (hanken->getName(), "Hanken Grotesk");

    // Keys are compared exactly.
    for (const auto* name :
         { "", "Comic Sans", "chakraPetch", "Chakra Petch", "EBGaramond ", "HankenGrotesk" })
    {
        // The near misses differ from a real key only in the case of a letter or in a space,
        // inside or at the end. The last name is a real key and must lead back to the first
        // object.
        lnf.setTheme (themeWithFont (name));
        EXPECT_EQ (lnf.getTypefaceForFont (juce::Font (14.0f)), hanken) << "'" << name << "'";
    }
}

TEST (EmbeddedFonts, EachFaceIsCreatedOnceWhateverThemesComeAndGo)
{
    KovoLookAndFeel lnf (kovo_ui::findTheme ("nightwire"));
    // A counted pointer keeps this face alive, so a later face cannot take over its address and
    // pass for it.
    const auto chakra = lnf.getTypefaceForFont (juce::Font (14.0f));

    // Brushed Steel shares Chakra Petch with Nightwire, Aged Bronze shares Bitter with Driftwood.
    lnf.setTheme (kovo_ui::findTheme ("kovoSteel"));
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font (14.0f)), chakra);

    lnf.setTheme (kovo_ui::findTheme ("driftwood77"));
    const auto bitter = lnf.getTypefaceForFont (juce::Font (14.0f));
    EXPECT_NE (bitter, chakra);
    lnf.setTheme (kovo_ui::findTheme ("kovoBronze"));
    EXPECT_EQ (lnf.getTypefaceForFont (juce::Font (14.0f)), bitter);

    // Every theme in turn, twice: each face object stays the one made first.
    std::map<juce::String, juce::Typeface*> faceOfFont;
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& theme : kovo_ui::themes())
        {
            lnf.setTheme (theme);
            auto* face = lnf.getTypefaceForFont (juce::Font (14.0f)).get();
            // emplace leaves an existing entry alone, so it->second is the face first seen for
            // this font name, and the check below only bites from the second sighting on.
            auto [it, inserted] = faceOfFont.emplace (theme.fontName, face);
            EXPECT_EQ (it->second, face) << theme.id;
        }
    }
    // Counted before the subscripts below, which would add a null entry for a missing name.
    EXPECT_EQ (faceOfFont.size(), 6u);
    EXPECT_EQ (faceOfFont["ChakraPetch"], chakra.get());
    EXPECT_EQ (faceOfFont["Bitter"], bitter.get());

    // Separate look-and-feels keep separate caches.
    KovoLookAndFeel other (kovo_ui::findTheme ("nightwire"));
    EXPECT_NE (other.getTypefaceForFont (juce::Font (14.0f)), chakra);
}

TEST (EmbeddedFonts, AsTheDefaultLookAndFeelItFontsAllTextAndFollowsSkinChanges)
{
    // Fonts that were not given a face are resolved through the default look-and-feel and then cached by
    // family and style, so a skin change must reach fonts made after it.
    KovoLookAndFeel lnf (kovo_ui::findTheme ("driftwood77"));
    // The default is shared by the whole process, so it must be reset before lnf is destroyed and
    // other tests run.
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Bitter");
    EXPECT_EQ (juce::Font ("Arial", 20.0f, juce::Font::bold).getTypefacePtr()->getName(), "Bitter");

    lnf.setTheme (kovo_ui::findTheme ("neonGrid86"));
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Orbitron");
    // Same family and style as the request before the skin change, so a stale cache entry would
    // still answer Bitter.
    EXPECT_EQ (juce::Font ("Arial", 20.0f, juce::Font::bold).getTypefacePtr()->getName(), "Orbitron");

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
    EXPECT_NE (juce::Font (14.0f).getTypefacePtr()->getName(), "Orbitron");
}

/** Ink of a line of text: the summed coverage of its pixels per pixel of advance width. */
double inkPerWidth (const juce::Font& font)
{
    const juce::String text ("Hamburgefonstiv 0123456789 Decay Size Water");
    const auto width = font.getStringWidthFloat (text);
    // Written as a negated comparison so that a NaN width is caught as well as zero, before the
    // division at the end.
    if (! (width > 0.0f))
        return 0.0;

    // The 20 extra pixels leave 10 on either side of text starting at x = 10; the baseline at 56
    // leaves 24 rows for descenders.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (width) + 20, 80, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 56);
    }

    // Black on a cleared image puts the coverage in alpha alone, with edge pixels counting as
    // fractions. Dividing by the width stops a wide face from scoring higher merely for its
    // length.
    double coverage = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            coverage += image.getPixelAt (x, y).getFloatAlpha();
    return coverage / width;
}

TEST (EmbeddedFonts, TextDrawnWithEachFaceIsNeitherEmptyNorThin)
{
    // The framework's own sans-serif face (not the kit's) is the yardstick.
    const double reference = inkPerWidth (juce::Font (40.0f));
    ASSERT_GT (reference, 0.0);

    KovoLookAndFeel lnf (kovo_ui::fallbackTheme());
    for (const auto& c : fontCases)
    {
        lnf.setTheme (themeWithFont (c.key));
        // Built from the face itself, because lnf is not the default look-and-feel here and a
        // lookup by name would bypass it. A font made this way starts at the framework's default
        // height, hence the setHeight.
        juce::Font font (lnf.getTypefaceForFont (juce::Font (40.0f)));
        font.setHeight (40.0f);
        const double ratio = inkPerWidth (font) / reference;
        // A variable font drawn at a thin default instance measures about 0.27 here, regular weights 0.65
        // to 1.1.
        EXPECT_GT (ratio, 0.45) << c.key;
        EXPECT_LT (ratio, 2.0) << c.key;
    }
}

} // namespace
