/*
 * Checks the parameter list from createParameterLayout() as a host sees it, along with the range
 * builders linearRange and centredRange. A table written out by hand in index order is walked side
 * by side with the list of a test processor, so the order in which the table is filled is itself
 * part of the check. Further tests pin chosen indices, the middle of centred ranges, snapping to
 * the 0.001 grid, and the agreement of the plate defaults with PlateGeometry. GoogleTest builds a
 * new fixture for each TEST_F, so a value set in one test does not reach the next.
 */
#include "processor/ParameterLayout.h"

#include "engine/PlateGeometry.h"
#include "support/juce/TestAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{
    // What the host must see, written out from the product's parameter table independently of the
    // layout code: IDs and names are spelled here, not taken from the code under test.
    struct ExpectedParameter
    {
        // The helpers linear, centred and choice fill these members by position, so moving or
        // inserting a member means changing all three together.
        std::string id;
        std::string name;
        std::vector<std::string> choices; // empty for a float parameter
        float start = 0.0f, end = 1.0f;
        std::optional<float> centre;      // centred range: the value at normalised 0.5
        float skew = 1.0f;                // to four decimals
        float defaultValue = 0.0f;        // plain units; a choice's default index
        std::string label;
        // Compared exactly with the parameter's own hint. The table uses only 1 and 2, and the
        // helpers fix 1 wherever they take no version argument.
        int versionHint = 1;
    };

    // No centre is stored, which makes the table test demand a skew of exactly 1. The label is
    // empty.
    ExpectedParameter linear (std::string id, std::string name, float start, float end, float def, int version = 1)
    {
        return { std::move (id), std::move (name), {}, start, end, std::nullopt, 1.0f, def, "", version };
    }

    // The skew is typed in beside the centre so that the table does not lean on the layout's own
    // arithmetic. It is log(0.5) / log((centre - start) / (end - start)): for decay, (3 - 0.2) /
    // (12 - 0.2) is about 0.2373, which gives 0.4819.
    ExpectedParameter centred (std::string id, std::string name, float start, float end, float centre, float skew,
                               float def, std::string label)
    {
        return { std::move (id), std::move (name), {}, start, end, centre, skew, def, std::move (label), 1 };
    }

    // The default is an index counted from zero, so plates with 3 starts on the entry "4". The 0
    // to 1 range is only filler, because the table test compares no range for a choice.
    ExpectedParameter choice (std::string id, std::string name, std::vector<std::string> choices, int def, int version)
    {
        return { std::move (id), std::move (name), std::move (choices), 0.0f, 1.0f, std::nullopt, 1.0f,
                 static_cast<float> (def), "", version };
    }

    // The position in the returned vector is the expected host index. Six global entries, eight
    // band entries and four more fill 0 to 17, the four plate blocks fill 18 to 77, and the rest
    // runs from 78 to 98. An entry pushed in another place shifts every index after it.
    std::vector<ExpectedParameter> expectedParameters()
    {
        const std::string prefixes[] { "Low", "Lo-Mid", "Hi-Mid", "High" };
        // Bands count from zero in the loops but from one in the IDs: band 0 with "Decay" gives
        // "band1Decay".
        const auto bandId = [] (int band, const std::string& suffix) { return "band" + std::to_string (band + 1) + suffix; };
        const std::vector<std::string> offOn { "Off", "On" };

        std::vector<ExpectedParameter> p {
            linear ("mix", "Mix", 0, 1, 0.35f),
            centred ("decay", "Decay", 0.2f, 12, 3, 0.4819f, 3, "s"),
            linear ("air", "Air", 0, 1, 0.5f, 2),
            centred ("xover1", "Xover Low", 20, 20000, 250, 0.1553f, 250, "Hz"),
            centred ("xover2", "Xover Mid", 20, 20000, 1000, 0.2299f, 1000, "Hz"),
            centred ("xover3", "Xover High", 20, 20000, 4000, 0.4296f, 4000, "Hz"),
        };
        for (int band = 0; band < 4; ++band)
        {
            // Decay and Level alternate within each band, so band1Decay is index 6, band1Level 7
            // and band2Decay 8.
            p.push_back (centred (bandId (band, "Decay"), prefixes[band] + " Decay", 0.25f, 4, 1, 0.4307f, 1, "x"));
            p.push_back (linear (bandId (band, "Level"), prefixes[band] + " Level", 0, 2, 1));
        }
        p.push_back (linear ("inGain", "Drive", 0, 2, 1));
        p.push_back (linear ("tilt", "Tilt", -1, 1, 0));
        p.push_back (centred ("predelay", "Pre-Delay", 0, 250, 60, 0.4857f, 0, "ms"));
        p.push_back (centred ("wetLoCut", "Low Cut", 20, 250, 60, 0.3963f, 35, "Hz"));

        struct BlockEntry
        {
            const char* idSuffix;
            const char* nameSuffix;
            float start, end, def;
        };
        // Fifteen entries for each band, pushed as one run per band. The block of a zero-based
        // band therefore starts at 18 + 15 * band: band1Size is 18, band2Size 33, and the last
        // entry, band4Drift, is 77.
        const BlockEntry block[] {
            { "Size", " Size", 0, 1, 0.5f },
            { "Stiffness", " Stiffness", 0, 1, 1 },
            { "Shape", " Shape", 1, 3, 2 },
            { "DriverX", " Driver X", 0.05f, 0.95f, 0.53f },
            { "DriverY", " Driver Y", 0.05f, 0.95f, 0.71f },
            { "PickLX", " Pickup L X", 0.05f, 0.95f, 0.23f },
            { "PickLY", " Pickup L Y", 0.05f, 0.95f, 0.38f },
            { "PickRX", " Pickup R X", 0.05f, 0.95f, 0.87f },
            { "PickRY", " Pickup R Y", 0.05f, 0.95f, 0.54f },
            { "WaterX", " Water X", 0.05f, 0.95f, 0.5f },
            { "WaterY", " Water Y", 0.05f, 0.95f, 0.5f },
            { "Water", " Water", 0, 1, 0 },
            { "Orbit", " Orbit", 0, 1, 0 },
            { "Whoop", " Whoop", 0, 1, 0 },
            { "Drift", " Drift", 0, 1, 0 },
        };
        for (int band = 0; band < 4; ++band)
            for (const auto& e : block)
                p.push_back (linear (bandId (band, e.idSuffix), prefixes[band] + e.nameSuffix, e.start, e.end, e.def));

        p.push_back (centred ("sloshRate", "Slosh Rate", 0.1f, 3, 0.8f, 0.4877f, 0.8f, "Hz"));
        p.push_back (centred ("orbitRate", "Orbit Rate", 0.02f, 5, 0.5f, 0.2963f, 0.5f, "Hz"));
        p.push_back (choice ("plates", "Plates", { "1", "2", "3", "4" }, 3, 1));
        p.push_back (choice ("sc_on", "Sidechain Modulation", offOn, 0, 2));
        p.push_back (linear ("sc_whoop", "Sidechain Whoop", 0, 1, 0, 2));
        p.push_back (linear ("sc_slosh", "Sidechain Slosh", 0, 1, 0, 2));
        p.push_back (linear ("sc_follow", "Sidechain Follow", 0, 1, 0.5f, 2));
        p.push_back (linear ("sc_bloom", "Sidechain Bloom", 0, 1, 0, 2));
        p.push_back (choice ("midi_on", "MIDI Control", offOn, 0, 2));
        for (int band = 0; band < 4; ++band)
            p.push_back (choice (bandId (band, "Material"), prefixes[band] + " Material",
                                 { "Steel", "Aluminum", "Titanium", "Brass", "Copper", "Bronze" }, 0, 2));
        // The four materials stand together at 87 to 90, while Mute and Solo alternate by band:
        // band1Mute is 91, band1Solo 92, and band4Solo closes the list at 98.
        for (int band = 0; band < 4; ++band)
        {
            p.push_back (choice (bandId (band, "Mute"), prefixes[band] + " Mute", offOn, 0, 2));
            p.push_back (choice (bandId (band, "Solo"), prefixes[band] + " Solo", offOn, 0, 2));
        }
        return p;
    }

    class ParameterLayoutTest : public ::testing::Test
    {
    protected:
        test::TestAudioProcessor processor { createParameterLayout() };

        // Looks up by ID through the state object, so tests that use it do not depend on the
        // parameter order.
        juce::RangedAudioParameter& parameter (const char* id)
        {
            auto* p = processor.state.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // Looks up by position in the host's list, the counterpart of parameter(). The cast is to
        // a reference, so an entry of another type throws std::bad_cast instead of yielding a
        // wrong ID.
        juce::String idAt (int index) const
        {
            return dynamic_cast<juce::RangedAudioParameter&> (*processor.getParameters()[index]).paramID;
        }
    };
} // namespace

TEST_F (ParameterLayoutTest, HoldsNinetyNineParametersInTheirFixedOrder)
{
    ASSERT_EQ (processor.getParameters().size(), 99);

    // Most anchors sit where one group of the list meets the next, so an insertion, removal or
    // swap of whole groups moves at least one of them. The full order is left to the table test.
    const std::pair<int, const char*> anchors[] {
        { 0, "mix" },         { 17, "wetLoCut" },     { 18, "band1Size" },  { 33, "band2Size" },
        { 77, "band4Drift" }, { 80, "plates" },       { 87, "band1Material" }, { 98, "band4Solo" },
    };
    for (const auto& [index, id] : anchors)
        EXPECT_EQ (idAt (index), id) << "index " << index;
}

TEST_F (ParameterLayoutTest, EveryParameterMatchesTheTable)
{
    const auto expected = expectedParameters();
    // Both sizes are asserted, not just expected, because the loop below indexes both lists up to
    // 98.
    ASSERT_EQ (expected.size(), 99u);
    ASSERT_EQ (processor.getParameters().size(), 99);

    for (int index = 0; index < 99; ++index)
    {
        const auto& e = expected[static_cast<std::size_t> (index)];
        SCOPED_TRACE ("index " + std::to_string (index) + " (" + e.id + ")");
        auto* base = processor.getParameters()[index];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->paramID.toStdString(), e.id);
        // 100 is the longest name the caller accepts. The table's names are all far shorter, so
        // none is cut before the comparison.
        EXPECT_EQ (ranged->getName (100).toStdString(), e.name);
        EXPECT_EQ (ranged->getLabel().toStdString(), e.label);
        EXPECT_EQ (ranged->getVersionHint(), e.versionHint);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        // The host-facing default is normalised, so it is turned back to plain units: for plates,
        // 1.0 becomes index 3.
        const float plainDefault = ranged->convertFrom0to1 (ranged->getDefaultValue());

        if (e.choices.empty())
        {
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (base);
            ASSERT_NE (p, nullptr);
            const auto& range = p->getNormalisableRange();
            EXPECT_EQ (range.start, e.start);
            EXPECT_EQ (range.end, e.end);
            EXPECT_EQ (range.interval, 0.001f);
            EXPECT_FALSE (range.symmetricSkew);
            if (e.centre)
            {
                // Two checks on one number: the table's four decimals, hence half a unit in the
                // last place as tolerance, and then exact equality with what setSkewForCentre
                // computes from the same three values.
                EXPECT_NEAR (range.skew, e.skew, 5.0e-5f);
                juce::NormalisableRange<float> framework (e.start, e.end);
                framework.setSkewForCentre (*e.centre);
                EXPECT_EQ (range.skew, framework.skew) << "differs from the framework's skew for the centre";
            }
            else
            {
                EXPECT_EQ (range.skew, 1.0f);
            }
            EXPECT_FLOAT_EQ (plainDefault, e.defaultValue);
        }
        else
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*> (base);
            ASSERT_NE (p, nullptr);
            std::vector<std::string> choices;
            // Copied to std::string so that the list can be compared with the table's as a whole,
            // which covers the count, the order and the spelling.
            for (const auto& text : p->choices)
                choices.push_back (text.toStdString());
            EXPECT_EQ (choices, e.choices);
            EXPECT_EQ (plainDefault, e.defaultValue);
            // Nothing has set the parameter yet, so its current index must still be the default.
            EXPECT_EQ (p->getIndex(), static_cast<int> (e.defaultValue));
        }
    }
}

TEST_F (ParameterLayoutTest, CentredRangesPutTheirCentreMidTravel)
{
    const std::pair<const char*, float> centres[] {
        { "decay", 3.0f },      { "xover1", 250.0f }, { "xover2", 1000.0f },  { "xover3", 4000.0f },
        { "band1Decay", 1.0f }, { "band2Decay", 1.0f }, { "band4Decay", 1.0f }, { "predelay", 60.0f },
        { "wetLoCut", 60.0f },  { "sloshRate", 0.8f }, { "orbitRate", 0.5f },
    };
    for (const auto& [id, centre] : centres)
    {
        auto& p = parameter (id);
        // The parameter snaps its result to the 0.001 grid, hence an absolute tolerance of one
        // step. The range itself does not snap, so the next check can be relative: 0.04 for a
        // centre of 4000, but 0.000005 for 0.5.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), centre, 0.001f) << id;
        EXPECT_NEAR (p.getNormalisableRange().convertFrom0to1 (0.5f), centre, centre * 1.0e-5f) << id << " unsnapped";
    }
    // The pre-delay's centre is not its default: the default sits at the start of travel.
    EXPECT_EQ (parameter ("predelay").getDefaultValue(), 0.0f);
}

// A value snaps to start + 0.001 * n with n rounded to the nearest whole number. For band3DriverX,
// which starts at 0.05, 0.0504 lies 0.4 steps in and falls to 0.05, while 0.0506 lies 0.6 steps in
// and rises to 0.051. Values outside the range end at its limit: mix 1.5 gives 1, wetLoCut 3 gives
// 20.
TEST_F (ParameterLayoutTest, PlainValuesSnapToTheGridFromTheRangeStart)
{
    struct SnapCase
    {
        const char* id;
        float value, snapped;
    };
    const SnapCase cases[] {
        { "mix", 0.12345f, 0.123f },       { "mix", 0.1236f, 0.124f },     { "tilt", -0.45649f, -0.456f },
        { "xover1", 1234.5678f, 1234.568f }, { "band2Shape", 2.0004f, 2.0f }, { "band3DriverX", 0.0504f, 0.05f },
        { "band3DriverX", 0.0506f, 0.051f }, { "predelay", 0.0006f, 0.001f }, { "decay", 0.2004f, 0.2f },
        { "mix", 1.5f, 1.0f },             { "wetLoCut", 3.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.convertTo0to1 (c.value)), c.snapped) << c.id << " " << c.value;

        // What the audio thread reads after a host sets the value.
        p.setValueNotifyingHost (p.convertTo0to1 (c.value));
        // The value has passed through its normalised float form, so it need not match to the last
        // bit. The tolerance is a fifth of a grid step, so landing on a neighbouring step still
        // fails.
        EXPECT_NEAR (processor.state.getRawParameterValue (c.id)->load(), c.snapped, 2.0e-4f) << c.id;
    }
}

TEST_F (ParameterLayoutTest, PlateDefaultsAreTheDefaultPlate)
{
    // A default-constructed plate is the reference. A default changed in only one of the two
    // places fails here for all four bands.
    const PlateGeometry plate;
    const std::pair<const char*, float> fields[] {
        { "Stiffness", plate.stiffness }, { "Shape", plate.shape },   { "DriverX", plate.driverX },
        { "DriverY", plate.driverY },     { "PickLX", plate.pickLX }, { "PickLY", plate.pickLY },
        { "PickRX", plate.pickRX },       { "PickRY", plate.pickRY }, { "WaterX", plate.waterX },
        { "WaterY", plate.waterY },
    };
    for (int band = 1; band <= 4; ++band)
        for (const auto& [suffix, value] : fields)
        {
            const auto id = "band" + std::to_string (band) + suffix;
            auto& p = parameter (id.c_str());
            EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), value) << id;
        }
}

TEST (ParameterRanges, LinearAndCentredShapes)
{
    const auto linearOne = linearRange (-1.0f, 1.0f);
    EXPECT_EQ (linearOne.start, -1.0f);
    EXPECT_EQ (linearOne.end, 1.0f);
    EXPECT_EQ (linearOne.interval, 0.001f);
    EXPECT_EQ (linearOne.skew, 1.0f);
    EXPECT_FALSE (linearOne.symmetricSkew);
    // A quarter of the way along a span of 2 from -1 is -0.5.
    EXPECT_FLOAT_EQ (linearOne.convertFrom0to1 (0.25f), -0.5f);

    const auto centredOne = centredRange (0.0f, 250.0f, 60.0f);
    EXPECT_EQ (centredOne.interval, 0.001f);
    EXPECT_FALSE (centredOne.symmetricSkew);
    // With a start of 0 the formula reduces to centre over end: 60 / 250 is 0.24, and the skew is
    // about 0.4857. The two checks below then confirm that 0.5 and 60 map to each other in both
    // directions.
    EXPECT_EQ (centredOne.skew, std::log (0.5f) / std::log (60.0f / 250.0f));
    EXPECT_NEAR (centredOne.convertFrom0to1 (0.5f), 60.0f, 1.0e-4f);
    EXPECT_NEAR (centredOne.convertTo0to1 (60.0f), 0.5f, 1.0e-6f);
}

} // namespace brevaro
