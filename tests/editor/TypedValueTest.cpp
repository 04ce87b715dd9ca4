// Values typed into the knobs' value boxes on the X server's own keyboard: a text the knob can read sets it
// (in the knob's unit, or in one whose meaning is plain: milliseconds for seconds, kilohertz for hertz), and
// any other text (letters, nothing, a lone sign or unit, a unit of another kind, a decimal comma) leaves the
// knob as it was and shows its value again, as the crossover dividers do. The same in a comma-decimal locale.

#include "editor/CommaDecimalLocale.h"
#include "editor/RealKeysFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace brevaro
{
namespace
{

constexpr unsigned long returnKey = 0xff0d, backSpaceKey = 0xff08;

struct Typed
{
    const char* text;
    std::optional<float> value; ///< the knob's value after it, or nothing when the text is refused
};

struct KnobTable
{
    const char* title;       ///< the knob's title; "Decay x" is the focused band's decay multiplier
    const char* parameterID; ///< its parameter; "N" stands for the focused band's number
    bool focused;
    float start;
    std::vector<Typed> texts;
};

const std::vector<KnobTable>& tables()
{
    static const std::vector<KnobTable> all {
        { "Decay", // seconds, 0.2 to 12
          "decay",
          false,
          3.0f,
          { { "abc", {} },
            { "", {} },
            { "s", {} },
            { "-", {} },
            { "two", {} },
            { "2.5s", 2.5f },
            { "2.5 s", 2.5f },
            { "1500 ms", 1.5f },
            { "1500MS", 1.5f },
            { "0.6", 0.6f },
            { "1,5 s", {} },
            { "1,5", {} },
            { "2 Hz", {} },
            { "50%", {} },
            { "inf", {} },
            { "100", 12.0f },
            { "-4", 0.2f } } },
        { "Pre-Delay", // milliseconds, 0 to 250
          "predelay",
          false,
          60.0f,
          { { "20 ms", 20.0f },
            { "20ms", 20.0f },
            { "0.05 s", 50.0f },
            { "0,05 s", {} },
            { "abc", {} },
            { "5 Hz", {} },
            { "1e3", 250.0f } } },
        { "Low Cut", // hertz, 20 to 250
          "wetLoCut",
          false,
          80.0f,
          { { "two", {} },
            { "100 Hz", 100.0f },
            { "100hz", 100.0f },
            { "0.1 kHz", 100.0f },
            { "0.1k", 100.0f },
            { "1 s", {} },
            { "80,5", {} },
            { "100 mHz", {} } } },
        { "Mix", // a bare amount, 0 to 1
          "mix",
          false,
          0.35f,
          { { "wet", {} },
            { "50%", {} },
            { "0,25", {} },
            { "", {} },
            { "0.6", 0.6f },
            { ".25", 0.25f },
            { "0.6 s", {} },
            { "2", 1.0f } } },
        { "Slosh Rate", // hertz, 0.1 to 3
          "sloshRate",
          false,
          0.8f,
          { { "-", {} }, { "1,2 Hz", {} }, { "1.2 Hz", 1.2f }, { "1.2", 1.2f }, { "1200 mHz", {} } } },
        { "Tilt", // a bare amount, -1 to 1
          "tilt",
          false,
          0.0f,
          { { "-0.5", -0.5f }, { "+0.25", 0.25f }, { "--0.5", {} }, { "-", {} } } },
        { "Decay x", // the band's decay multiplier (unit "x"), 0.25 to 4
          "bandNDecay",
          true,
          1.0f,
          { { "2x", 2.0f }, { "2 x", 2.0f }, { "3", 3.0f }, { "2 s", {} }, { "x", {} } } },
    };
    return all;
}

class TypedValueTest : public test::RealKeysFixture
{
protected:
    PlateEditor::Knob* knobTitled (const juce::String& title, bool focused)
    {
        for (int k = 0; k < 9; ++k)
        {
            auto* knob = focused ? access().focusedKnob (k) : access().globalKnob (k);
            if (knob != nullptr && knob->slider.getTitle() == title)
                return knob;
        }
        return nullptr;
    }

    /** Types every text of the tables into its knob's value box and checks what the knob and its box show. */
    void typeTables()
    {
        int clicks = 0;
        for (const auto& table : tables())
        {
            auto* knob = knobTitled (table.title, table.focused);
            ASSERT_NE (knob, nullptr) << table.title;
            auto& slider = knob->slider;
            const auto parameterID
                = juce::String (table.parameterID).replace ("N", juce::String (access().focusedBand() + 1));
            auto* raw = processor.apvts.getRawParameterValue (parameterID);
            ASSERT_NE (raw, nullptr) << parameterID;
            auto& parameter = *raw;

            for (const auto& typed : table.texts)
            {
                SCOPED_TRACE (juce::String (table.title) + ": \"" + typed.text + "\"");
                slider.setValue (table.start, juce::sendNotificationSync);
                const auto before = slider.getValue();
                ASSERT_NEAR (before, table.start, 1.0e-4);

                auto* box = test::valueBoxOf (slider);
                ASSERT_NE (box, nullptr);
                // Each click lands 12 px from the last, so that two quick ones never make a double-click.
                input.click (box->getScreenBounds().getCentre().translated ((clicks++ % 2) != 0 ? 6 : -6, 0));
                ASSERT_TRUE (test::dispatchUntil ([&] { return box->getCurrentTextEditor() != nullptr; }));

                // The field opens with its text selected: Backspace clears it, then the text replaces it.
                input.typeKey (backSpaceKey);
                input.typeText (typed.text);
                input.typeKey (returnKey);
                ASSERT_TRUE (test::dispatchUntil ([&] { return box->getCurrentTextEditor() == nullptr; }));

                if (typed.value.has_value())
                    EXPECT_NEAR (slider.getValue(), *typed.value, 1.0e-4);
                else
                    EXPECT_EQ (slider.getValue(), before) << "a text the knob cannot read left it as it was";
                EXPECT_NEAR (parameter.load(), slider.getValue(), 1.0e-4) << "and its parameter with it";
                EXPECT_EQ (box->getText(), slider.getTextFromValue (slider.getValue()))
                    << "the box shows the knob's value";
            }
        }
    }
};

TEST_F (TypedValueTest, KnobsTakeTheValuesTheyCanReadAndRefuseTheRest)
{
    typeTables();
}

TEST_F (TypedValueTest, KnobsReadTheSameInACommaDecimalLocale)
{
    // Hosts run in the user's locale, in which the C library would read "1,5" and stop at "1.5"'s point.
    test::CommaDecimalLocale locale;
    if (!locale.isActive())
        GTEST_SKIP() << "No comma-decimal locale available: " << locale.reason;
    typeTables();
}

} // namespace
} // namespace brevaro
