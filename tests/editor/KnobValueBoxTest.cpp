// Every knob's value box shows its whole value text, in every skin and at every zoom: the parameter's own
// text wherever the skin's face lets it fit, the short form elsewhere.

#include "EditorTestSupport.h"

#include "editor/FrequencyText.h"

#include <map>

namespace brevaro::test
{
namespace
{

using Knob = PlateEditor::Knob;

struct NamedKnob
{
    juce::String name;
    Knob* knob;
};

/** How one text sits in a value box, in the window's pixels. */
struct BoxFit
{
    juce::String text;
    float width = 0.0f;  ///< the text's width in the font the box draws it with
    float room = 0.0f;   ///< the box's width inside its border
    float shrink = 1.0f; ///< drawn font height / the box's own font height
};

/** Shows value in the knob's box (without touching the parameter) and measures the text there. */
BoxFit fitAt (Knob& knob, double value)
{
    knob.slider.setValue (value, juce::dontSendNotification);
    auto& box = *valueBoxOf (knob.slider);
    auto& lookAndFeel = box.getLookAndFeel();
    const auto font = lookAndFeel.getLabelFont (box);
    const auto scale = juce::Component::getApproximateScaleFactorForComponent (&box);
    const auto border = lookAndFeel.getLabelBorderSize (box);

    BoxFit fit;
    fit.text = box.getText();
    fit.width = font.withHeight (font.getHeight() * scale).getStringWidthFloat (fit.text);
    fit.room = static_cast<float> (box.getWidth() - border.getLeftAndRight()) * scale;
    fit.shrink = font.getHeight() / box.getFont().getHeight();
    return fit;
}

/** The parameter's own text for a knob's value, with the knob's unit: every parameter steps by 0.001 and
    writes its value to three decimals. */
juce::String ownTextOf (Knob& knob, double value)
{
    return juce::String (static_cast<float> (value), 3) + knob.slider.getTextValueSuffix();
}

/** The short form of a knob's value, with the knob's unit. */
juce::String shortTextOf (Knob& knob, double value)
{
    return formatShortNumber (static_cast<float> (value)) + knob.slider.getTextValueSuffix();
}

/** Whether text fits the knob's box whole at the box's own font in the skin's face, in design pixels, with
    every digit drawn as wide as the face's widest (so that one shape of number always gets one answer). */
bool fitsAtOwnFont (Knob& knob, const juce::String& text)
{
    auto& box = *valueBoxOf (knob.slider);
    auto& lookAndFeel = dynamic_cast<kovo_ui::KovoLookAndFeel&> (box.getLookAndFeel());
    const auto room
        = static_cast<float> (box.getWidth() - lookAndFeel.getLabelBorderSize (box).getLeftAndRight());
    const auto font = lookAndFeel.withThemeFace (box.getFont());
    float widestDigit = 0.0f;
    for (const char* digit : { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" })
        widestDigit = std::max (widestDigit, font.getStringWidthFloat (digit));
    int digits = 0;
    juce::String rest;
    for (auto c : text)
    {
        if (juce::CharacterFunctions::isDigit (c))
            ++digits;
        else
            rest += juce::String::charToString (c);
    }
    return font.getStringWidthFloat (rest) + static_cast<float> (digits) * widestDigit <= room + 0.01f;
}

/** The values to try on a knob: its default, both ends, and enough points between to meet the widest texts.
 */
std::vector<double> valuesToTry (Knob& knob)
{
    std::vector<double> values { knob.slider.getDoubleClickReturnValue() };
    for (int i = 0; i <= 200; ++i)
        values.push_back (knob.slider.proportionOfLengthToValue (i / 200.0));
    return values;
}

/** The value of the knob whose text is widest in its box. */
double widestValue (Knob& knob)
{
    double widest = knob.slider.getValue();
    float widestWidth = -1.0f;
    for (double value : valuesToTry (knob))
        if (const auto fit = fitAt (knob, value); fit.width / fit.shrink > widestWidth)
        {
            widestWidth = fit.width / fit.shrink;
            widest = value;
        }
    return widest;
}

class KnobValueBoxTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        editor->setSize (1000, 782);
    }

    std::vector<NamedKnob> allKnobs()
    {
        std::vector<NamedKnob> knobs;
        for (int k = 0; k < 9; ++k)
            knobs.push_back ({ access().globalKnob (k)->slider.getTitle(), access().globalKnob (k) });
        for (int k = 0; k < 9; ++k)
            knobs.push_back (
                { "band " + access().focusedKnob (k)->slider.getTitle(), access().focusedKnob (k) });
        for (auto& knob : access().sidechainPanel()->knobs)
            knobs.push_back ({ "sidechain " + knob.slider.getTitle(), &knob });
        return knobs;
    }
};

TEST_F (KnobValueBoxTest, EveryValueFitsItsBoxWholeAndNearlyFullSizeInEverySkinAndZoom)
{
    const auto knobs = allKnobs();
    ASSERT_EQ (knobs.size(), 22u);

    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);
        // The texts at zoom 1, per knob, in the order of valuesToTry: the whole canvas scales with the zoom,
        // so what fits the box does not change with it.
        std::map<Knob*, juce::StringArray> textsAtZoomOne;

        for (const double zoom : { 1.0, 0.7, 2.0 })
        {
            editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
            const bool atZoomOne = editor->getWidth() == 1000;

            for (const auto& [name, knob] : knobs)
            {
                SCOPED_TRACE (theme.id + " at zoom " + juce::String (zoom, 1) + ": " + name);
                ASSERT_NE (valueBoxOf (knob->slider), nullptr);
                const auto original = knob->slider.getValue();
                auto& textsToMatch = textsAtZoomOne[knob];
                int index = 0;
                int lastOwnLength = -1;
                bool lastWasOwn = true;
                juce::String lastText;

                for (double value : valuesToTry (*knob))
                {
                    const auto fit = fitAt (*knob, value);
                    ASSERT_FALSE (fit.text.isEmpty());
                    // Whole: the box neither squeezes nor cuts it. Nearly full size: the text itself is
                    // short enough that a wide face keeps it readable.
                    ASSERT_LE (fit.width, fit.room) << '"' << fit.text << '"';
                    ASSERT_GE (fit.shrink, 0.96f) << '"' << fit.text << '"';

                    // The parameter's own text wherever it fits whole at the box's font; the short form only
                    // where it does not.
                    // (The slider holds the value snapped to the parameter's step.)
                    const auto shown = knob->slider.getValue();
                    const auto own = ownTextOf (*knob, shown);
                    if (fitsAtOwnFont (*knob, own))
                        ASSERT_EQ (fit.text, own);
                    else
                        ASSERT_EQ (fit.text, shortTextOf (*knob, shown)) << "instead of \"" << own << '"';

                    // Turning the knob keeps one form while the number keeps its number of characters: the
                    // box does not flick between "58.998 Hz" and "60 Hz".
                    const bool isOwn = fit.text == own;
                    if (own.length() == lastOwnLength)
                        ASSERT_EQ (isOwn, lastWasOwn) << '"' << fit.text << "\" after \"" << lastText << '"';
                    lastOwnLength = own.length();
                    lastWasOwn = isOwn;
                    lastText = fit.text;

                    if (atZoomOne)
                        textsToMatch.add (fit.text);
                    else
                        ASSERT_EQ (fit.text, textsToMatch[index]) << "at value " << value;
                    ++index;
                }

                knob->slider.setValue (original, juce::dontSendNotification);
            }
        }
    }
}

TEST_F (KnobValueBoxTest, TextsFollowTheSkinBackAndForth)
{
    struct SkinCase
    {
        const char* themeId;
        const char* decay;
        const char* lowCut;
        const char* sloshRate;
        const char* mix;
    };
    // The window's defaults; the wide faces of the middle two write the long ones short.
    const SkinCase sequence[] {
        { "kovoSteel", "3.000 s", "35 Hz", "0.800 Hz", "0.350" },
        { "neonGrid86", "3.000 s", "35 Hz", "0.8 Hz", "0.350" },
        { "spaceAge66", "3.000 s", "35 Hz", "0.8 Hz", "0.350" },
        { "kovoSteel", "3.000 s", "35 Hz", "0.800 Hz", "0.350" },
        { "brasswork", "3.000 s", "35.000 Hz", "0.800 Hz", "0.350" },
    };

    const auto textOf = [this] (const char* title)
    {
        for (int k = 0; k < 9; ++k)
            if (access().globalKnob (k)->slider.getTitle() == title)
                return valueBoxOf (access().globalKnob (k)->slider)->getText();
        return juce::String ("<no knob>");
    };

    for (const auto& c : sequence)
    {
        SCOPED_TRACE (c.themeId);
        access().setTheme (c.themeId);
        EXPECT_EQ (textOf ("Decay"), c.decay);
        EXPECT_EQ (textOf ("Low Cut"), c.lowCut);
        EXPECT_EQ (textOf ("Slosh Rate"), c.sloshRate);
        EXPECT_EQ (textOf ("Mix"), c.mix);
    }
}

TEST_F (KnobValueBoxTest, AfterASkinChangeEveryBoxShowsWhatANewWindowInThatSkinShows)
{
    const auto textsOf = [this]
    {
        std::map<juce::String, juce::String> texts;
        for (const auto& [name, knob] : allKnobs())
            texts[name] = valueBoxOf (knob->slider)->getText();
        return texts;
    };

    for (const auto& theme : kovo_ui::themes())
    {
        for (const auto& before : kovo_ui::themes())
        {
            if (before.id == theme.id)
                continue;
            SCOPED_TRACE (before.id + " to " + theme.id);
            openEditor();
            editor->setSize (1000, 782);
            access().setTheme (before.id);
            access().setTheme (theme.id);
            const auto switched = textsOf();

            openEditor(); // opens in the skin chosen last
            editor->setSize (1000, 782);
            const auto fresh = textsOf();
            // And what each box writes when asked again now.
            for (const auto& [name, knob] : allKnobs())
                knob->slider.updateText();
            for (const auto& [name, text] : textsOf())
                EXPECT_EQ (fresh.at (name), text) << name;
            for (const auto& [name, text] : fresh)
                EXPECT_EQ (switched.at (name), text) << name;
        }
    }
}

TEST_F (KnobValueBoxTest, ScreenshotsOfTheDefaultAndWidestValuesInEverySkinAndZoom)
{
    const auto knobs = allKnobs();

    for (const auto& theme : kovo_ui::themes())
    {
        access().setTheme (theme.id);

        for (double zoom : { 0.7, 1.0, 2.0 })
        {
            editor->setSize (juce::roundToInt (1000 * zoom), juce::roundToInt (782 * zoom));
            const auto suffix = theme.id + "-zoom" + juce::String (zoom, 1);

            for (const auto& entry : knobs)
                entry.knob->slider.setValue (entry.knob->slider.getDoubleClickReturnValue(),
                                             juce::dontSendNotification);
            snapshot (*editor, "knob-values-default-" + suffix);

            for (const auto& entry : knobs)
                entry.knob->slider.setValue (widestValue (*entry.knob), juce::dontSendNotification);
            snapshot (*editor, "knob-values-widest-" + suffix);
        }
    }
}

} // namespace
} // namespace brevaro::test
