#include "kovo_ui/KovoLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
using kovo_ui::KovoLookAndFeel;
using kovo_ui::Theme;

const juce::Colour white (0xFFFFFFFFu);

struct ColourIdCase
{
    int id;
    const char* name;
    std::function<juce::Colour (const Theme&)> expected;
};

const ColourIdCase colourIdCases[] {
    { juce::Slider::rotarySliderFillColourId, "rotarySliderFill", [] (const Theme& t) { return t.accent; } },
    { juce::Slider::rotarySliderOutlineColourId, "rotarySliderOutline",
      [] (const Theme& t) { return t.knobTrack; } },
    { juce::Slider::thumbColourId, "sliderThumb", [] (const Theme& t) { return t.knobThumb; } },
    { juce::Slider::textBoxTextColourId, "sliderTextBoxText", [] (const Theme& t) { return t.text; } },
    { juce::Slider::textBoxBackgroundColourId, "sliderTextBoxBackground",
      [] (const Theme&) { return juce::Colour(); } },
    { juce::Slider::textBoxOutlineColourId, "sliderTextBoxOutline",
      [] (const Theme&) { return juce::Colour(); } },
    { juce::Slider::textBoxHighlightColourId, "sliderTextBoxHighlight",
      [] (const Theme& t) { return t.accent; } },
    { juce::Label::textColourId, "labelText", [] (const Theme& t) { return t.text; } },
    { juce::ComboBox::backgroundColourId, "comboBackground", [] (const Theme& t) { return t.surface; } },
    { juce::ComboBox::textColourId, "comboText", [] (const Theme& t) { return t.text; } },
    { juce::ComboBox::outlineColourId, "comboOutline", [] (const Theme& t) { return t.outline; } },
    { juce::PopupMenu::backgroundColourId, "menuBackground", [] (const Theme& t) { return t.surface; } },
    { juce::PopupMenu::textColourId, "menuText", [] (const Theme& t) { return t.text; } },
    { juce::PopupMenu::highlightedBackgroundColourId, "menuHighlight",
      [] (const Theme& t) { return t.accent; } },
    { juce::PopupMenu::highlightedTextColourId, "menuHighlightedText", [] (const Theme&) { return white; } },
    { juce::PopupMenu::headerTextColourId, "menuHeaderText", [] (const Theme& t) { return t.text; } },
    { juce::TooltipWindow::backgroundColourId, "tooltipBackground",
      [] (const Theme& t) { return t.surface; } },
    { juce::TooltipWindow::textColourId, "tooltipText", [] (const Theme& t) { return t.textStrong; } },
    { juce::TooltipWindow::outlineColourId, "tooltipOutline", [] (const Theme& t) { return t.outline; } },
};

void expectColoursOf (const KovoLookAndFeel& lnf, const Theme& theme)
{
    for (const auto& c : colourIdCases)
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.expected (theme).getARGB())
            << theme.id << ": " << c.name;
}

TEST (KovoLookAndFeel, SetsTheFrameworkColoursOfEveryTheme)
{
    KovoLookAndFeel constructed (kovo_ui::fallbackTheme());
    expectColoursOf (constructed, kovo_ui::fallbackTheme());

    // One object moved through every theme must end up exactly as a freshly constructed one.
    KovoLookAndFeel switched (kovo_ui::findTheme ("nightwire"));
    for (const auto& theme : kovo_ui::themes())
    {
        switched.setTheme (theme);
        EXPECT_EQ (switched.getTheme().id, theme.id);
        expectColoursOf (switched, theme);
        expectColoursOf (KovoLookAndFeel (theme), theme);
    }
}

TEST (KovoLookAndFeel, ComboArrowFallsBackToTextWhereTheAccentIsTooFaint)
{
    for (const auto& theme : kovo_ui::themes())
    {
        const bool faint = theme.id == "driftwood77" || theme.id == "kovoBronze";
        EXPECT_EQ (kovo_ui::contrastRatio (theme.accent, theme.surface) < 3.0, faint) << theme.id;

        KovoLookAndFeel lnf (theme);
        EXPECT_EQ (lnf.findColour (juce::ComboBox::arrowColourId), faint ? theme.text : theme.accent)
            << theme.id;
    }

    // The rule is the contrast, not the theme: an accent equal to the surface is never used.
    Theme invisible = kovo_ui::fallbackTheme();
    invisible.accent = invisible.surface;
    EXPECT_EQ (KovoLookAndFeel (invisible).findColour (juce::ComboBox::arrowColourId), invisible.text);
}

/** The fill of a toggle's pill, away from its border, check box and text. */
juce::Colour toggleFill (KovoLookAndFeel& lnf, bool on, bool highlighted, bool down)
{
    juce::ToggleButton button;
    button.setSize (120, 24);
    button.setToggleState (on, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (image);
        lnf.drawToggleButton (g, button, highlighted, down);
    }
    return image.getPixelAt (100, 12);
}

TEST (KovoLookAndFeel, ToggleOnColourIsDarkenedUntilWhiteTextReadsOnIt)
{
    int mostSteps = -1;
    juce::String darkenedMost;

    for (const auto& theme : kovo_ui::themes())
    {
        KovoLookAndFeel lnf (theme);
        const auto onFill = toggleFill (lnf, true, false, false);

        // Find how many darkening steps lead from the accent to the fill that was drawn.
        int steps = -1;
        auto candidate = theme.accent;
        for (int i = 0; i <= 24; ++i, candidate = candidate.darker (0.08f))
        {
            if (candidate == onFill)
            {
                steps = i;
                break;
            }
        }
        ASSERT_GE (steps, 0) << theme.id << ": the on fill is not a darkened accent";

        // kovoBronze's accent takes white text but lies too close to its surface: "on" would look like "off".
        const bool keepsAccent = theme.id == "brasswork" || theme.id == "kovoSteel";
        EXPECT_EQ (steps == 0, keepsAccent) << theme.id;
        EXPECT_GE (kovo_ui::contrastRatio (white, onFill), 5.0) << theme.id;
        EXPECT_GE (kovo_ui::contrastRatio (onFill, theme.surface), 3.0) << theme.id;

        // The smallest number of steps: one step fewer would not have reached both.
        if (steps > 0)
        {
            auto previous = theme.accent;
            for (int i = 1; i < steps; ++i)
                previous = previous.darker (0.08f);
            EXPECT_TRUE (kovo_ui::contrastRatio (white, previous) < 5.0
                         || kovo_ui::contrastRatio (previous, theme.surface) < 3.0)
                << theme.id;
        }

        if (steps > mostSteps)
        {
            mostSteps = steps;
            darkenedMost = theme.id;
        }

        // Off, pressed and hovered fills.
        EXPECT_EQ (toggleFill (lnf, false, false, false), theme.surface) << theme.id;
        EXPECT_EQ (toggleFill (lnf, true, false, true), onFill.darker (0.12f)) << theme.id;
        EXPECT_EQ (toggleFill (lnf, true, true, false), onFill.brighter (0.08f)) << theme.id;
        EXPECT_EQ (toggleFill (lnf, false, true, true), theme.surface.darker (0.12f)) << theme.id;
        EXPECT_EQ (toggleFill (lnf, false, true, false), theme.surface.brighter (0.08f)) << theme.id;
    }

    EXPECT_EQ (darkenedMost, "nightwire");
    EXPECT_LE (mostSteps, 24);
}

/** Pixels of a toggle's label area much nearer the text colour than the fill behind them: small glyphs rarely
    cover a whole pixel, so exact matches are few. */
int inkedPixels (KovoLookAndFeel& lnf, const juce::String& label, bool on, juce::Colour textColour)
{
    juce::ToggleButton button (label);
    button.setSize (120, 24);
    button.setToggleState (on, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (image);
        lnf.drawToggleButton (g, button, false, false);
    }

    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
            + std::abs (a.getBlue() - b.getBlue());
    };
    const auto fill = image.getPixelAt (100, 3);
    int inked = 0;
    for (int y = 3; y < 21; ++y)
        for (int x = 23; x < 115; ++x)
            inked += distance (image.getPixelAt (x, y), textColour) * 2 < distance (fill, textColour) ? 1 : 0;
    return inked;
}

TEST (KovoLookAndFeel, ToggleDrawsItsLabelInTheThemeTextColourOrWhiteWhenOn)
{
    for (const auto& theme : kovo_ui::themes())
    {
        KovoLookAndFeel lnf (theme);
        EXPECT_GT (inkedPixels (lnf, "MMMMMMMM", false, theme.text), 10) << theme.id;
        EXPECT_GT (inkedPixels (lnf, "MMMMMMMM", true, white), 10) << theme.id;
        EXPECT_EQ (inkedPixels (lnf, "", false, theme.text), 0) << theme.id;
        EXPECT_EQ (inkedPixels (lnf, "", true, white), 0) << theme.id;
    }
}

TEST (KovoLookAndFeel, ToggleOfNoSizeDrawsWithoutFailing)
{
    KovoLookAndFeel lnf (kovo_ui::fallbackTheme());
    juce::ToggleButton button ("Link");
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    for (const auto size : { 0, 1, 3, 20 })
    {
        button.setSize (size, size / 2);
        button.setToggleState (size % 2 == 0, juce::dontSendNotification);
        lnf.drawToggleButton (g, button, true, false);
    }
    SUCCEED();
}

TEST (KovoLookAndFeel, ValueBoxShrinksOnlyTextThatWouldNotFitIt)
{
    KovoLookAndFeel lnf (kovo_ui::findTheme ("neonGrid86")); // the widest face
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lnf);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 58, 18);
    slider.setSize (100, 80);
    auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBorderSize(), juce::BorderSize<int> (1, 2, 1, 2));

    const float room = 58.0f - 4.0f;
    const float ownHeight = box->getFont().getHeight();
    for (const auto* text : { "1", "0.35", "35.000 Hz", "250.000 ms", "-123456.789" })
    {
        SCOPED_TRACE (text);
        box->setText (text, juce::dontSendNotification);
        const auto font = lnf.getLabelFont (*box);
        EXPECT_EQ (font.getTypefacePtr(), lnf.getTypefaceForFont (font));
        const auto natural = font.withHeight (ownHeight).getStringWidthFloat (text);
        if (natural <= room)
        {
            EXPECT_FLOAT_EQ (font.getHeight(), ownHeight);
        }
        else
        {
            EXPECT_LE (font.getStringWidthFloat (text), room);
            EXPECT_GT (font.getStringWidthFloat (text), room * 0.99f);
        }
    }

    // Any other label keeps its font, whatever its text; the framework then squeezes or cuts it.
    juce::Label loose ("loose", "250.000 ms");
    loose.setSize (58, 18);
    EXPECT_FLOAT_EQ (lnf.getLabelFont (loose).getHeight(), loose.getFont().getHeight());

    slider.setLookAndFeel (nullptr);
}

TEST (KovoLookAndFeel, ValueBoxFitIsJudgedAtTheBoxsOwnFontInTheSkinsFace)
{
    struct FitCase
    {
        const char* themeId;
        const char* text;
        bool fits;    // judged with every digit as wide as the face's widest
        bool shrinks; // the box's font made smaller for the text as it is
    };
    // A narrow and the widest face; the 58 px box leaves 54 px inside its margins. "35.000 Hz" fits the
    // narrow face as it is written, but not with its widest digit in every place, and one shape of number
    // gets one answer ("11.111 Hz" too), so a box does not change form back and forth while its knob turns.
    const FitCase cases[] {
        { "kovoSteel", "35.000 Hz", false, false },   { "kovoSteel", "11.111 Hz", false, false },
        { "kovoSteel", "0.350", true, false },        { "kovoSteel", "250.000 ms", false, true },
        { "kovoSteel", "250 ms", true, false },       { "neonGrid86", "35.000 Hz", false, true },
        { "neonGrid86", "35 Hz", true, false },       { "neonGrid86", "0.350", true, false },
        { "neonGrid86", "-123456.789", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.themeId) + " \"" + c.text + '"');
        KovoLookAndFeel lnf (kovo_ui::findTheme (c.themeId));
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setLookAndFeel (&lnf);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 58, 18);
        auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        ASSERT_NE (box, nullptr);

        // Before the box is laid out it is judged at the slider's text-box width.
        EXPECT_EQ (kovo_ui::fitsValueBox (slider, c.text), c.fits);
        slider.setSize (100, 80);
        EXPECT_EQ (kovo_ui::fitsValueBox (slider, c.text), c.fits);

        // Only a text too wide as it is gets a smaller font: one chosen because it fits is never shrunk.
        box->setText (c.text, juce::dontSendNotification);
        EXPECT_EQ (lnf.getLabelFont (*box).getHeight() < box->getFont().getHeight(), c.shrinks);

        slider.setLookAndFeel (nullptr);
    }

    // A slider without a value box holds any text.
    juce::Slider bare (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    EXPECT_TRUE (kovo_ui::fitsValueBox (bare, "-123456.789 ms"));
}

TEST (KovoLookAndFeel, ThemeForFindsTheLookAndFeelOfTheComponentOrItsParents)
{
    KovoLookAndFeel lnf (kovo_ui::findTheme ("driftwood77"));
    juce::Component editor, panel, knob, loose;
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (knob);

    EXPECT_EQ (&kovo_ui::themeFor (knob), &kovo_ui::fallbackTheme());
    EXPECT_EQ (&kovo_ui::themeFor (loose), &kovo_ui::fallbackTheme());

    editor.setLookAndFeel (&lnf);
    EXPECT_EQ (&kovo_ui::themeFor (editor), &lnf.getTheme());
    EXPECT_EQ (&kovo_ui::themeFor (knob), &lnf.getTheme());
    EXPECT_EQ (kovo_ui::themeFor (knob).id, "driftwood77");
    EXPECT_EQ (&kovo_ui::themeFor (loose), &kovo_ui::fallbackTheme());

    // The reference follows a skin change.
    const Theme& seen = kovo_ui::themeFor (knob);
    lnf.setTheme (kovo_ui::findTheme ("nightwire"));
    EXPECT_EQ (seen.id, "nightwire");

    // A look-and-feel of another kind nearer the component hides the kit's.
    juce::LookAndFeel_V4 plain;
    panel.setLookAndFeel (&plain);
    EXPECT_EQ (&kovo_ui::themeFor (knob), &kovo_ui::fallbackTheme());
    panel.setLookAndFeel (nullptr);
    editor.setLookAndFeel (nullptr);
}

TEST (KovoLookAndFeel, MenusOpenInsideTheWindowUnlessTheTargetAsksForTheDesktop)
{
    KovoLookAndFeel lnf (kovo_ui::fallbackTheme());
    juce::Component editor, panel, button, elsewhere;
    editor.addAndMakeVisible (panel);
    panel.addAndMakeVisible (button);

    const auto fromButton = juce::PopupMenu::Options().withTargetComponent (&button);
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (fromButton), &editor);
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (fromButton.withParentComponent (&elsewhere)),
               &elsewhere);
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
    EXPECT_EQ (
        lnf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withParentComponent (&elsewhere)),
        &elsewhere);

    struct Case
    {
        juce::var value;
        bool desktop;
    };
    const Case cases[] { { true, true },   { 1, true },  { "true", true },
                         { false, false }, { 0, false }, { "", false } };
    for (const auto& c : cases)
    {
        button.getProperties().set ("kovoUiDesktopMenu", c.value);
        const auto* expected = c.desktop ? nullptr : &editor;
        EXPECT_EQ (lnf.getParentComponentForMenuOptions (fromButton), expected) << c.value.toString();
        // The target's wish wins over a parent given by the caller.
        EXPECT_EQ (lnf.getParentComponentForMenuOptions (fromButton.withParentComponent (&elsewhere)),
                   c.desktop ? nullptr : &elsewhere)
            << c.value.toString();
    }
    button.getProperties().remove ("kovoUiDesktopMenu");

    // A target with no parent is its own top-level component.
    EXPECT_EQ (
        lnf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&elsewhere)),
        &elsewhere);
}

TEST (KovoLookAndFeel, OneOfTheFocusRingsTwoColoursStandsApartFromAnyGround)
{
    // Two colours 9:1 apart leave no ground less than 3:1 from both. Tried on every grey and on each theme's
    // own colours; a theme that spans too little (here: every colour a mid grey) gets white and black.
    Theme narrow = kovo_ui::fallbackTheme();
    narrow.id = "narrow";
    for (auto* colour : { &narrow.background, &narrow.header, &narrow.surface, &narrow.text,
                          &narrow.textStrong, &narrow.backgroundText, &narrow.knobThumb })
        *colour = juce::Colour (0xFF808080u);

    auto all = kovo_ui::themes();
    all.push_back (narrow);
    for (const auto& theme : all)
    {
        const auto [ring, core] = KovoLookAndFeel::focusRingColours (theme);
        EXPECT_GE (kovo_ui::contrastRatio (ring, core), 9.0) << theme.id;
        // The ring's own colour is the one that shows on the surface most widgets sit on.
        EXPECT_GE (kovo_ui::contrastRatio (ring, theme.surface), kovo_ui::contrastRatio (core, theme.surface))
            << theme.id;

        std::vector<juce::Colour> grounds { theme.background, theme.header,  theme.surface,   theme.outline,
                                            theme.accent,     theme.accent2, theme.knobTrack, theme.warning };
        for (int level = 0; level < 256; ++level)
            grounds.push_back (juce::Colour::greyLevel (static_cast<float> (level) / 255.0f));
        for (const auto ground : grounds)
            EXPECT_GE (
                std::max (kovo_ui::contrastRatio (ring, ground), kovo_ui::contrastRatio (core, ground)), 3.0)
                << theme.id << " on " << ground.toDisplayString (false);
    }
    const auto [ring, core] = KovoLookAndFeel::focusRingColours (narrow);
    EXPECT_EQ (juce::jmin (ring.getARGB(), core.getARGB()), 0xFF000000u);
    EXPECT_EQ (juce::jmax (ring.getARGB(), core.getARGB()), 0xFFFFFFFFu);
}

} // namespace
