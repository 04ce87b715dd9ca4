/*
 * Checks the conversion between frequencies and their text in both directions: typed text to
 * hertz, and values to short display text. Three constant tables hold the expected results, and
 * two helpers run them against the parser and the formatters. The helpers are shared so that the
 * same tables run once under the locale the process has and again under one with a decimal comma,
 * where results must not change. A further test feeds formatted text back to the parser, tying the
 * two directions together.
 */
#include "editor/FrequencyText.h"

#include "editor/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace brevaro
{
namespace
{

struct ParseCase
{
    const char* text;
    std::optional<float> hz; // empty: refused
};

// Typed texts as users write them, and the ones that must change nothing.
const ParseCase parseCases[] = {
    { "1.5k", 1500.0f },       { "  2 KHZ  ", 2000.0f },
    { " 2 kHz ", 2000.0f },    { "2k", 2000.0f },
    { "2000hz", 2000.0f },     { "\t2000 Hz\t", 2000.0f },
    { "2000", 2000.0f },       { "250 Hz", 250.0f },
    { "1e3", 1000.0f },        { "1 . 5 k", 1500.0f },
    { "+440", 440.0f },        { "0.025k", 25.0f },
    { "0x1p3", 8.0f },         { "15874.01", 15874.01f },
    { "0", std::nullopt },     { "0k", std::nullopt },
    { "-5", std::nullopt },    { "-1.5k", std::nullopt },
    { "", std::nullopt },      { "   ", std::nullopt },
    { "k", std::nullopt },     { "hz", std::nullopt },
    { "khz", std::nullopt },   { "abc", std::nullopt },
    { "12kk", std::nullopt },  { "12hzk", std::nullopt },
    { "1,5k", std::nullopt },  { "1,5", std::nullopt },
    { "inf", std::nullopt },   { "-inf", std::nullopt },
    { "nan", std::nullopt },   { "1e39", std::nullopt },
    { "3e36k", std::nullopt }, // finite number, infinite product
    { "++5", std::nullopt },   { "+-5", std::nullopt },
    { "0x", std::nullopt },    { "5 Hz!", std::nullopt },
    { "1.5.2", std::nullopt },
};

// Returns void because ASSERT_EQ leaves the function on failure; the rows after a failed one are
// then not run, but the calling test goes on.
void expectParseTable()
{
    for (const auto& c : parseCases)
    {
        SCOPED_TRACE (std::string ("text \"") + c.text + "\"");
        // No accepted row yields -1, so finding it afterwards shows that the parser did not write
        // to the output.
        float hz = -1.0f;
        const bool parsed = parseFrequency (c.text, hz);
        ASSERT_EQ (parsed, c.hz.has_value());

        if (c.hz)
            EXPECT_FLOAT_EQ (hz, *c.hz);
        else
            EXPECT_EQ (hz, -1.0f) << "a refused text leaves the output alone";
    }
}

struct FormatCase
{
    float hz;
    const char* text;
};

// The unit follows the value before rounding: 999.7 rounds to 1000 yet stays in Hz, while 1000
// becomes "1 kHz". Trailing zeros go, so 99.96 at one place, 100.0, reads "100 Hz".
const FormatCase formatCases[] = {
    { 250.0f, "250 Hz" },      { 1000.0f, "1 kHz" },       { 25.198421f, "25.2 Hz" },
    { 15874.01f, "15.9 kHz" }, { 152.345f, "152 Hz" },     { 999.7f, "1000 Hz" },
    { 60.0f, "60 Hz" },        { 1587.4012f, "1.59 kHz" }, { 2519.842f, "2.52 kHz" },
    { 6299.605f, "6.3 kHz" },  { 10000.0f, "10 kHz" },     { 396.85f, "397 Hz" },
    { 40.0f, "40 Hz" },        { 63.496f, "63.5 Hz" },     { 1500.0f, "1.5 kHz" },
    { 20000.0f, "20 kHz" },    { 20.0f, "20 Hz" },         { 9.5f, "9.5 Hz" },
    { 1.005f, "1 Hz" },        { 99.96f, "100 Hz" },       { 12345.0f, "12.3 kHz" },
    { 123456.0f, "123 kHz" },
};

struct NumberCase
{
    float value;
    const char* text;
};

// Knob values of every sign and size, and values that round to a signed zero.
const NumberCase numberCases[] = {
    { 0.35f, "0.35" },   { 0.0f, "0" },       { -0.0f, "0" },     { -0.001f, "0" },    { -0.88f, "-0.88" },
    { -1.0f, "-1" },     { 2.0f, "2" },       { 0.123f, "0.12" }, { 10.808f, "10.8" }, { 35.0f, "35" },
    { 250.0f, "250" },   { 101.355f, "101" }, { 0.02f, "0.02" },  { 0.006f, "0.01" },  { -12.34f, "-12.3" },
    { -150.4f, "-150" }, { 9.999f, "10" },
};

void expectFormatTable()
{
    for (const auto& c : formatCases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_EQ (formatFrequency (c.hz), juce::String (c.text));
    }
    for (const auto& c : numberCases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (formatShortNumber (c.value), juce::String (c.text));
    }
}

TEST (FrequencyText, ParsesTypedFrequenciesAndRefusesTheRest)
{
    expectParseTable();
}

TEST (FrequencyText, FormatsHzKhzAndPlainNumbersWithThreePlacesAtMost)
{
    expectFormatTable();
}

TEST (FrequencyText, EveryFormattedTextParsesBackToItsRoundedValue)
{
    for (const auto& c : formatCases)
    {
        float hz = 0.0f;
        ASSERT_TRUE (parseFrequency (formatFrequency (c.hz), hz)) << c.text;
        // The tolerance covers rounding to three digits: 12345 becomes "12.3 kHz" and reads back
        // as 12300, 45 off where about 61.7 is allowed. The added 0.005 gives small values room
        // for their two decimal places.
        EXPECT_NEAR (hz, c.hz, c.hz * 0.005f + 0.005f) << c.text;
    }
}

TEST (FrequencyText, ReadsAndWritesThePointInACommaDecimalLocale)
{
    test::CommaDecimalLocale locale;

    if (!locale.isActive())
        GTEST_SKIP() << "No comma-decimal locale available: " << locale.reason;

    // The C library now reads "1,5" and stops at "1.5"'s point: the fault a locale-bound parser would show.
    char* end = nullptr;
    // Proves the locale has taken hold; otherwise the tables could pass below without having met a
    // decimal comma.
    EXPECT_EQ (std::strtof ("1.5", &end), 1.0f);

    // The table still refuses "1,5" here, so the locale's own separator is not accepted either.
    expectParseTable();
    expectFormatTable();
}

} // namespace
} // namespace brevaro
