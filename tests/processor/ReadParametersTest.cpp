/*
 * Checks how cached parameter values become the EngineSettings record the audio engine runs on.
 * Most tests write raw values into the parameter state, take a snapshot and compare it with a
 * default record changed in the few fields that should differ. The snapshot can be read by
 * parameter ID or through pointers resolved beforehand, and the two must agree for ordinary,
 * out-of-range and non-finite input alike. The remaining tests cover the record's own defaults, a
 * state that lacks parameters, and the rule that reading allocates and frees nothing.
 */
#include "processor/ReadParameters.h"

#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"
#include "support/juce/TestAudioProcessor.h"
#include "support/plain/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace brevaro
{
namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Every member as a named number, so that two records can be compared field by field with a
    // float tolerance and a readable message.
    std::vector<std::pair<std::string, float>> fieldsOf (const EngineSettings& s)
    {
        std::vector<std::pair<std::string, float>> f;
        const auto add = [&f] (std::string name, float value) { f.emplace_back (std::move (name), value); };
        const auto addBands = [&add] (const std::string& name, const auto& values) {
            // The cast lets one helper serve both the float arrays and the integer material
            // indices. Indices in the names are zero-based, so band 2 shows up as "bandLevel[1]".
            for (std::size_t i = 0; i < values.size(); ++i)
                add (name + "[" + std::to_string (i) + "]", static_cast<float> (values[i]));
        };
        add ("mix", s.mix);
        add ("decay", s.decay);
        add ("airFactor", s.airFactor);
        addBands ("bandDecay", s.bandDecay);
        addBands ("bandLevel", s.bandLevel);
        addBands ("water", s.water);
        add ("sloshRate", s.sloshRate);
        addBands ("orbit", s.orbit);
        add ("orbitRate", s.orbitRate);
        addBands ("whoop", s.whoop);
        addBands ("drift", s.drift);
        add ("scOn", s.scOn ? 1.0f : 0.0f);
        add ("scWhoop", s.scWhoop);
        add ("scSlosh", s.scSlosh);
        add ("scFollow", s.scFollow);
        add ("scBloom", s.scBloom);
        add ("midiOn", s.midiOn ? 1.0f : 0.0f);
        add ("inGain", s.inGain);
        add ("tilt", s.tilt);
        add ("predelay", s.predelay);
        add ("lowCut", s.lowCut);
        for (std::size_t i = 0; i < s.geometry.size(); ++i)
        {
            const auto& g = s.geometry[i];
            const auto name = "geometry[" + std::to_string (i) + "].";
            const std::pair<const char*, float> plate[] {
                { "size", g.size },     { "stiffness", g.stiffness }, { "shape", g.shape },   { "driverX", g.driverX },
                { "driverY", g.driverY }, { "pickLX", g.pickLX },     { "pickLY", g.pickLY }, { "pickRX", g.pickRX },
                { "pickRY", g.pickRY }, { "waterX", g.waterX },       { "waterY", g.waterY },
            };
            for (const auto& [field, value] : plate)
                add (name + field, value);
        }
        addBands ("crossovers", s.crossovers);
        add ("plateCount", static_cast<float> (s.plateCount));
        addBands ("material", s.material);
        return f;
    }

    // Compares two records member by member and names each one that differs.
    void expectSettingsNear (const EngineSettings& actual, const EngineSettings& expected)
    {
        const auto a = fieldsOf (actual);
        const auto e = fieldsOf (expected);
        ASSERT_EQ (a.size(), e.size());
        // The tolerance grows with the expected value, as float rounding does: 0.008 for a 4000 Hz
        // crossover, but never less than 1e-6, so that an expected 0 still has some room. A NaN in
        // either record fails, since no comparison with it holds.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR (a[i].second, e[i].second, std::max (1.0e-6f, std::abs (e[i].second) * 2.0e-6f)) << a[i].first;
    }

    // What reading untouched parameters should give. Mix is the one member whose parameter
    // default, 0.35, differs from the record's own default of 0.
    EngineSettings defaultSnapshot()
    {
        EngineSettings s;
        s.mix = 0.35f;
        return s;
    }

    class ReadParametersTest : public ::testing::Test
    {
    protected:
        // Has to stay declared before the pointers, because members are initialised in declaration
        // order and the pointers are resolved from this processor's state.
        test::TestAudioProcessor processor { createParameterLayout(), "Brevaro" };
        ParameterPointers pointers { processor.state };

        // What the framework keeps for the audio thread; writing it directly stands in for any value
        // that reaches it, including ones a parameter itself would never hold.
        void setCached (const char* id, float value)
        {
            // This is the atomic the parameter state keeps in plain units. Storing to it skips the
            // parameter's range and snapping, which is how NaN or a plate index of 7 can get in.
            auto* cached = processor.state.getRawParameterValue (id);
            ASSERT_NE (cached, nullptr) << id;
            cached->store (value);
        }

        // Both ways of reading must give the same record, bit for bit.
        EngineSettings read()
        {
            // The by-ID record is the one returned, so tests that call this judge both paths while
            // checking a single result.
            const auto byId = readParameters (processor.state);
            const auto byPointer = readParameters (pointers);
            EXPECT_TRUE (byId == byPointer) << "the by-ID and resolved-pointer snapshots differ";
            return byId;
        }
    };

    // One row of the table: values to write into the cache, and the effect they should have on the
    // snapshot. Members the change does not touch are expected to keep their defaults, so each row
    // also checks for side effects.
    struct SnapshotCase
    {
        const char* name;
        // Parameter ID and plain value. The IDs are kept as bare pointers, so they have to be
        // string literals or otherwise outlive the table.
        std::vector<std::pair<const char*, float>> cached;
        std::function<void (EngineSettings&)> change; // applied to the default snapshot
    };

    const std::vector<SnapshotCase>& snapshotCases()
    {
        // Built on the first call and shared afterwards, which makes the returned reference valid
        // for the rest of the run.
        static const std::vector<SnapshotCase> cases {
            // Plain values pass through.
            { "plain values",
              { { "mix", 0.8f }, { "decay", 7.5f }, { "band3Decay", 2.5f }, { "band2Level", 1.7f }, { "band1Water", 0.3f },
                { "band2Orbit", 0.4f }, { "band3Whoop", 0.6f }, { "band4Drift", 0.9f }, { "sloshRate", 2.0f },
                { "orbitRate", 0.02f }, { "sc_whoop", 0.1f }, { "sc_slosh", 0.2f }, { "sc_follow", 0.95f },
                { "sc_bloom", 0.7f }, { "inGain", 1.5f }, { "tilt", -0.25f }, { "predelay", 120.0f }, { "wetLoCut", 200.0f } },
              [] (EngineSettings& s) {
                  s.mix = 0.8f;
                  s.decay = 7.5f;
                  s.bandDecay[2] = 2.5f;
                  s.bandLevel[1] = 1.7f;
                  s.water[0] = 0.3f;
                  s.orbit[1] = 0.4f;
                  s.whoop[2] = 0.6f;
                  s.drift[3] = 0.9f;
                  s.sloshRate = 2.0f;
                  s.orbitRate = 0.02f;
                  s.scWhoop = 0.1f;
                  s.scSlosh = 0.2f;
                  s.scFollow = 0.95f;
                  s.scBloom = 0.7f;
                  s.inGain = 1.5f;
                  s.tilt = -0.25f;
                  s.predelay = 120.0f;
                  s.lowCut = 200.0f;
              } },
            { "plate fields of band 4",
              { { "band4Stiffness", 0.2f }, { "band4Shape", 2.9f }, { "band4DriverX", 0.1f }, { "band4DriverY", 0.2f },
                { "band4PickLX", 0.3f }, { "band4PickLY", 0.4f }, { "band4PickRX", 0.6f }, { "band4PickRY", 0.7f },
                { "band4WaterX", 0.8f }, { "band4WaterY", 0.9f } },
              [] (EngineSettings& s) {
                  // The members follow the order of PlateGeometry: size, stiffness, shape, then
                  // the x and y pairs of driver, left pickup, right pickup and water. Size was not
                  // written, so it stays at 4, the engine value of the default 0.5.
                  s.geometry[3] = { 4.0f, 0.2f, 2.9f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f };
              } },

            // Engine units.
            { "air 1", { { "air", 1.0f } }, [] (EngineSettings& s) { s.airFactor = 0.1f; } },
            { "air 0", { { "air", 0.0f } }, [] (EngineSettings& s) { s.airFactor = 1.0f; } },
            { "air 0.25", { { "air", 0.25f } }, [] (EngineSettings& s) { s.airFactor = 0.775f; } },
            { "size 0 and 1",
              { { "band1Size", 0.0f }, { "band3Size", 1.0f }, { "band4Size", 0.75f } },
              [] (EngineSettings& s) {
                  // Size is also inverted, but exponential: 8 at 0, halving with each 0.5. That
                  // gives 4 at 0.5, 2 at 1, and 2 to the power 1.5, about 2.828, at 0.75.
                  s.geometry[0].size = 8.0f;
                  s.geometry[2].size = 2.0f;
                  s.geometry[3].size = 2.828427f;
              } },

            // Mute and solo.
            { "band 2 muted", { { "band2Mute", 1.0f } }, [] (EngineSettings& s) { s.bandLevel[1] = 0.0f; } },
            { "band 3 soloed", { { "band3Solo", 1.0f } }, [] (EngineSettings& s) { s.bandLevel = { 0, 0, 1, 0 }; } },
            { "band 3 soloed and muted",
              { { "band3Solo", 1.0f }, { "band3Mute", 1.0f } },
              [] (EngineSettings& s) { s.bandLevel = { 0, 0, 0, 0 }; } },
            { "bands 1 and 4 soloed",
              { { "band1Solo", 1.0f }, { "band4Solo", 1.0f } },
              [] (EngineSettings& s) { s.bandLevel = { 1, 0, 0, 1 }; } },
            { "band 2 soloed, band 4 muted",
              { { "band2Solo", 1.0f }, { "band4Mute", 1.0f }, { "band2Level", 1.4f } },
              [] (EngineSettings& s) { s.bandLevel = { 0, 1.4f, 0, 0 }; } },
            { "every band muted",
              { { "band1Mute", 1.0f }, { "band2Mute", 1.0f }, { "band3Mute", 1.0f }, { "band4Mute", 1.0f } },
              [] (EngineSettings& s) { s.bandLevel = { 0, 0, 0, 0 }; } },
            { "switches turn on at one half",
              { { "band1Mute", 0.49f }, { "band2Mute", 0.5f }, { "band4Solo", 0.49f } },
              [] (EngineSettings& s) { s.bandLevel[1] = 0.0f; } },

            // A band the plate count switches off takes no part in solo.
            { "band 4 soloed, two plates", { { "plates", 1.0f }, { "band4Solo", 1.0f } },
              [] (EngineSettings& s) { s.plateCount = 2; } },
            { "bands 2 and 4 soloed, two plates", { { "plates", 1.0f }, { "band2Solo", 1.0f }, { "band4Solo", 1.0f } },
              [] (EngineSettings& s) {
                  s.plateCount = 2;
                  // The solo of band 2 counts and silences bands 1 and 3. Band 4 cannot start a
                  // solo here, but its own solo switch is on, so it keeps its level.
                  s.bandLevel = { 0, 1, 0, 1 };
              } },
            { "band 3 soloed, three plates", { { "plates", 2.0f }, { "band3Solo", 1.0f } },
              [] (EngineSettings& s) {
                  s.plateCount = 3;
                  // Band 3 is the last one sounding with three plates, so this marks the edge at
                  // which a solo still counts.
                  s.bandLevel = { 0, 0, 1, 0 };
              } },
            { "band 2 soloed, one plate", { { "plates", 0.0f }, { "band2Solo", 1.0f }, { "band1Mute", 1.0f } },
              [] (EngineSettings& s) {
                  s.plateCount = 1;
                  // Band 2 is off with one plate, so its solo is ignored. Only the mute of band 1
                  // acts, and the other levels stay at 1.
                  s.bandLevel[0] = 0.0f;
              } },

            // Choices.
            { "plates index 0", { { "plates", 0.0f } }, [] (EngineSettings& s) { s.plateCount = 1; } },
            { "plates index 1", { { "plates", 1.0f } }, [] (EngineSettings& s) { s.plateCount = 2; } },
            { "plates index 2", { { "plates", 2.0f } }, [] (EngineSettings& s) { s.plateCount = 3; } },
            { "plates index 1.49", { { "plates", 1.49f } }, [] (EngineSettings& s) { s.plateCount = 2; } },
            { "plates index 1.5", { { "plates", 1.5f } }, [] (EngineSettings& s) { s.plateCount = 3; } },
            { "plates below range", { { "plates", -3.0f } }, [] (EngineSettings& s) { s.plateCount = 1; } },
            { "plates above range", { { "plates", 7.0f } }, [] (EngineSettings& s) { s.plateCount = 4; } },
            { "plates huge", { { "plates", 3.0e30f } }, [] (EngineSettings& s) { s.plateCount = 4; } },
            { "materials round halves away from zero",
              { { "band1Material", 2.5f }, { "band2Material", 5.4f }, { "band3Material", 0.49f }, { "band4Material", 3.0f } },
              [] (EngineSettings& s) { s.material = { 3, 5, 0, 3 }; } },
            { "materials limited to the table",
              { { "band1Material", -0.6f }, { "band2Material", 5.5f }, { "band3Material", 1.0e30f }, { "band4Material", -1.0e30f } },
              [] (EngineSettings& s) { s.material = { 0, 5, 5, 0 }; } },
            { "sidechain and MIDI on", { { "sc_on", 1.0f }, { "midi_on", 1.0f } },
              [] (EngineSettings& s) {
                  s.scOn = true;
                  s.midiOn = true;
              } },
            { "sidechain just below on", { { "sc_on", 0.49f }, { "midi_on", 0.5f } }, [] (EngineSettings& s) { s.midiOn = true; } },

            // Crossover spacing.
            { "crossovers 250, 260, 4000", { { "xover1", 250 }, { "xover2", 260 }, { "xover3", 4000 } },
              [] (EngineSettings& s) { s.crossovers = { 250.0f, 396.85028f, 4000.0f }; } },
            { "crossovers 20, 20, 20", { { "xover1", 20 }, { "xover2", 20 }, { "xover3", 20 } },
              [] (EngineSettings& s) { s.crossovers = { 25.198421f, 40.000004f, 63.496052f }; } },
            { "crossovers 20000 x 3", { { "xover1", 20000 }, { "xover2", 20000 }, { "xover3", 20000 } },
              [] (EngineSettings& s) { s.crossovers = { 6299.604f, 9999.999f, 15874.01f }; } },
            { "crossovers 1000, 500, 2000", { { "xover1", 1000 }, { "xover2", 500 }, { "xover3", 2000 } },
              [] (EngineSettings& s) { s.crossovers = { 1000.0f, 1587.4011f, 2519.8423f }; } },
            { "crossovers 60, 152, 385", { { "xover1", 60 }, { "xover2", 152 }, { "xover3", 385 } },
              [] (EngineSettings& s) { s.crossovers = { 60.0f, 152.0f, 385.0f }; } },
            { "crossovers reversed", { { "xover1", 8000 }, { "xover2", 2000 }, { "xover3", 100 } },
              [] (EngineSettings& s) { s.crossovers = { 6299.604f, 9999.999f, 15874.01f }; } },

            // Non-finite values read as the parameter's default.
            { "NaN decay", { { "decay", nan } }, [] (EngineSettings&) {} },
            { "infinite level and size",
              { { "band2Level", inf }, { "band1Size", -inf }, { "mix", inf } },
              [] (EngineSettings&) {} },
            { "NaN switches and choices",
              { { "band1Solo", nan }, { "band3Mute", nan }, { "plates", nan }, { "band2Material", nan }, { "sc_on", inf } },
              [] (EngineSettings&) {} },
            { "NaN crossover among spaced ones",
              { { "xover1", 900 }, { "xover2", nan }, { "xover3", 1200 } },
              [] (EngineSettings& s) { s.crossovers = { 900.0f, 1428.661f, 2267.8582f }; } },
        };
        return cases;
    }
} // namespace

// These are the values the record starts with on its own, with no parameters involved.
// defaultSnapshot() builds on them, so a changed default shows up here first. Exact comparison
// works because nothing is computed.
TEST (EngineSettingsRecord, DefaultConstructedHoldsTheEngineDefaults)
{
    const EngineSettings s;
    EXPECT_EQ (s.mix, 0.0f);
    EXPECT_EQ (s.decay, 3.0f);
    EXPECT_EQ (s.airFactor, 0.55f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (s.bandDecay[i], 1.0f);
        EXPECT_EQ (s.bandLevel[i], 1.0f);
        EXPECT_EQ (s.water[i], 0.0f);
        EXPECT_EQ (s.orbit[i], 0.0f);
        EXPECT_EQ (s.whoop[i], 0.0f);
        EXPECT_EQ (s.drift[i], 0.0f);
        EXPECT_EQ (s.geometry[i], PlateGeometry {});
        EXPECT_EQ (s.material[i], 0);
    }
    EXPECT_EQ (s.sloshRate, 0.8f);
    EXPECT_EQ (s.orbitRate, 0.5f);
    EXPECT_FALSE (s.scOn);
    EXPECT_EQ (s.scWhoop, 0.0f);
    EXPECT_EQ (s.scSlosh, 0.0f);
    EXPECT_EQ (s.scFollow, 0.5f);
    EXPECT_EQ (s.scBloom, 0.0f);
    EXPECT_FALSE (s.midiOn);
    EXPECT_EQ (s.inGain, 1.0f);
    EXPECT_EQ (s.tilt, 0.0f);
    EXPECT_EQ (s.predelay, 0.0f);
    EXPECT_EQ (s.lowCut, 35.0f);
    EXPECT_EQ (s.crossovers, (std::array<float, 3> { 250.0f, 1000.0f, 4000.0f }));
    EXPECT_EQ (s.plateCount, 4);
}

TEST_F (ReadParametersTest, DefaultsGiveTheDefaultRecordWithTheDefaultMix)
{
    const auto s = read();
    expectSettingsNear (s, defaultSnapshot());
    EXPECT_FLOAT_EQ (s.geometry[0].size, 4.0f);
    EXPECT_EQ (s.plateCount, 4);
}

TEST_F (ReadParametersTest, CachedValuesBecomeEngineSettings)
{
    for (const auto& c : snapshotCases())
    {
        SCOPED_TRACE (c.name);
        // Each row gets its own processor, since values written for one row would otherwise carry
        // over into the next. The fixture's processor is not used here.
        test::TestAudioProcessor fresh { createParameterLayout(), "Brevaro" };
        const ParameterPointers freshPointers { fresh.state };
        for (const auto& [id, value] : c.cached)
            fresh.state.getRawParameterValue (id)->store (value);

        const auto byId = readParameters (fresh.state);
        EXPECT_TRUE (byId == readParameters (freshPointers)) << "the by-ID and resolved-pointer snapshots differ";

        auto expected = defaultSnapshot();
        c.change (expected);
        expectSettingsNear (byId, expected);

        // Reading never writes back: the parameters keep what the user set.
        for (const auto& [id, value] : c.cached)
        {
            const float kept = fresh.state.getRawParameterValue (id)->load();
            // NaN never equals itself, so a kept NaN needs the second test.
            EXPECT_TRUE (kept == value || (std::isnan (kept) && std::isnan (value))) << id;
        }
    }
}

TEST_F (ReadParametersTest, NanDecayFallsBackToTheDefault)
{
    // A valid value other than the default goes first, so that remembering the last good value and
    // falling back to the default give different answers, 7 and 3.
    setCached ("decay", 7.0f);
    EXPECT_FLOAT_EQ (read().decay, 7.0f);
    setCached ("decay", nan);
    EXPECT_FLOAT_EQ (read().decay, 3.0f); // the default, not the last good value
}

TEST_F (ReadParametersTest, FollowsValuesSetThroughTheParameters)
{
    const std::pair<const char*, float> changes[] {
        { "plates", 1.0f }, { "band2Mute", 1.0f }, { "mix", 0.7f }, { "band1Material", 4.0f }, { "band2Size", 0.0f },
        { "xover2", 260.0f }, { "xover1", 250.0f },
    };
    for (const auto& [id, plain] : changes)
    {
        auto* p = processor.state.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // Unlike setCached, this takes the route of a host or an editor: plain to normalised,
        // through the parameter, and on into the cached value that read() sees.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    auto expected = defaultSnapshot();
    expected.plateCount = 2;
    expected.bandLevel[1] = 0.0f;
    expected.mix = 0.7f;
    expected.material[0] = 4;
    expected.geometry[1].size = 8.0f;
    expected.crossovers = { 250.0f, 396.85028f, 4000.0f };
    expectSettingsNear (read(), expected);
}

TEST_F (ReadParametersTest, ByIdAndResolvedPointersAgreeOnAnyValues)
{
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> wide (-3.0f, 25000.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // 0.49999997f is the closest float below one half. Adding 0.5 to it in single precision gives
    // 1, so rounding written as floor (x + 0.5) would wrongly turn it into 1.
    const float specials[] { nan, inf, -inf, 0.0f, 0.5f, 1.0e30f, -1.0e30f, 0.49999997f };

    for (int round = 0; round < 200; ++round)
    {
        for (const char* id : parameterIds)
        {
            const float pick = unit (random);
            // About one value in ten is a special. The rest are split evenly between 0 to 4, where
            // switches and choice indices lie, and the wide range that suits the crossovers.
            const float value = pick < 0.1f ? specials[random() % std::size (specials)] : (pick < 0.55f ? unit (random) * 4.0f : wide (random));
            setCached (id, value);
        }
        // Read here and not through read(), so that the assertion stops at the first round that
        // differs and names it.
        const auto byId = readParameters (processor.state);
        const auto byPointer = readParameters (pointers);
        ASSERT_TRUE (byId == byPointer) << "round " << round;
        // Whatever the values, the engine gets spaced crossovers.
        const auto& c = byId.crossovers;
        ASSERT_GE (c[0], 25.198421f) << "round " << round;
        // The factor is written slightly below the exact 1.587401, which leaves room for float
        // rounding in the spacing.
        ASSERT_GE (c[1], c[0] * 1.5874f) << "round " << round;
        ASSERT_GE (c[2], c[1] * 1.5874f) << "round " << round;
        ASSERT_LE (c[2], 15874.01f) << "round " << round;
    }
}

TEST (ReadParametersPartialState, MissingParametersReadAsZero)
{
    // A layout with a single parameter, so that the lookups of the other IDs find nothing.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "Mix", linearRange (0.0f, 1.0f), 0.35f));
    test::TestAudioProcessor processor { std::move (layout) };
    const ParameterPointers pointers { processor.state };

    const auto s = readParameters (processor.state);
    EXPECT_TRUE (s == readParameters (pointers));
    EXPECT_FLOAT_EQ (s.mix, 0.35f);
    EXPECT_EQ (s.decay, 0.0f);
    // Zero stands in for the plain value and is then converted like any other: size 0 becomes 8,
    // plate index 0 becomes one plate, and three crossovers at 0 are raised to the lower limits.
    EXPECT_EQ (s.geometry[0].size, 8.0f);
    EXPECT_EQ (s.plateCount, 1);
    EXPECT_NEAR (s.crossovers[0], 25.198f, 1e-3f);
    EXPECT_NEAR (s.crossovers[2], 63.496f, 1e-3f);
}

TEST_F (ReadParametersTest, NeitherLookupNorSnapshotAllocates)
{
    // Warm nothing up: the first block on the audio thread gets no second chance either.
    std::size_t lookupAllocations = 0, lookupFrees = 0, byIdAllocations = 0, byPointerAllocations = 0, frees = 0;
    // Collects the results so that the reads cannot be optimised away.
    float sink = 0.0f;
    {
        test::AllocationGuard guard;
        for (const char* id : parameterIds)
        {
            sink += processor.state.getRawParameterValue (id)->load();
            sink += processor.state.getParameter (id)->getDefaultValue();
        }
        // A lookup that finds nothing has to be as free of allocations as one that succeeds.
        sink += processor.state.getRawParameterValue ("noSuchParameter") == nullptr ? 1.0f : 0.0f;
        // The counts are copied out while the guard is alive and checked after its scope, because
        // the test macros may allocate themselves.
        lookupAllocations = guard.allocations();
        lookupFrees = guard.deallocations();
    }
    setCached ("decay", nan); // the default's path too
    {
        test::AllocationGuard guard;
        sink += readParameters (processor.state).decay;
        byIdAllocations = guard.allocations();
        sink += readParameters (pointers).decay;
        // The guard counts from its construction, so the share of the first reading is subtracted.
        byPointerAllocations = guard.allocations() - byIdAllocations;
        frees = guard.deallocations();
    }
    EXPECT_EQ (lookupAllocations, 0u) << "last size " << test::AllocationGuard::lastAllocationSize();
    EXPECT_EQ (lookupFrees, 0u);
    EXPECT_EQ (byIdAllocations, 0u) << "last size " << test::AllocationGuard::lastAllocationSize();
    EXPECT_EQ (byPointerAllocations, 0u);
    EXPECT_EQ (frees, 0u);
    // Also catches the NaN written to decay: had either reading passed it on, the sum would be
    // NaN.
    EXPECT_TRUE (std::isfinite (sink));
}

} // namespace brevaro
