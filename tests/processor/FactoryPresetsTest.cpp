#include "processor/FactoryPresets.h"

#include "processor/ParameterLayout.h"
#include "support/juce/TestAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace brevaro
{
namespace
{
// Names and sizes written out from the product's program table, not taken from the code under test:
// hosts and saved projects know programs by position, and a dropped line would go unnoticed otherwise.
struct ExpectedPreset
{
    const char* name;
    std::size_t numValues;
};

constexpr ExpectedPreset expectedPresets[] {
    { "Default Plate", 1 },  { "Four Plates", 11 },      { "Vintage Dark", 8 },  { "Bright Sheen", 4 },
    { "Small Plate", 7 },    { "Membrane Wash", 7 },     { "Long Bloom", 5 },    { "Water Bowl", 18 },
    { "Inverted Sky", 11 },  { "Waterphone Ghost", 36 }, { "Subterranean", 17 }, { "Nodal Comb", 32 },
    { "Formant Choir", 20 }, { "Glass Gong", 20 },       { "Single Plate", 3 },  { "Haunted Foundry", 21 },
    { "Aluminum Air", 16 },  { "Titanium Glass", 16 },   { "Brass Parlor", 14 }, { "Copper Muted", 17 },
    { "Bronze Temple", 19 }, { "Aluminum Slosh", 26 },   { "Alloy Stack", 13 },
};

TEST (FactoryPresets, ListTheProgramsInOrderWithAllTheirValues)
{
    ASSERT_EQ (std::size (expectedPresets), factoryPresets.size());
    for (std::size_t i = 0; i < factoryPresets.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (expectedPresets[i].name, factoryPresets[i].name);
        EXPECT_EQ (expectedPresets[i].numValues, factoryPresets[i].values.size());
    }
}

TEST (FactoryPresets, NamesAreUnique)
{
    std::set<std::string> names;
    for (const auto& preset : factoryPresets)
        EXPECT_TRUE (names.insert (preset.name).second) << preset.name;
}

TEST (FactoryPresets, NoProgramSetsAParameterTwice)
{
    for (const auto& preset : factoryPresets)
    {
        std::set<std::string> ids;
        for (const auto& value : preset)
            EXPECT_TRUE (ids.insert (value.parameterID).second) << preset.name << ": " << value.parameterID;
    }
}

// Applying a program clamps to the range and snaps to the 0.001 grid or a whole choice; a value that
// needed either would not sound as the table says.
TEST (FactoryPresets, EveryValueNamesAParameterAndIsLegalForItsRange)
{
    test::TestAudioProcessor processor (createParameterLayout());

    for (const auto& preset : factoryPresets)
    {
        for (const auto& value : preset)
        {
            SCOPED_TRACE (std::string (preset.name) + ": " + value.parameterID);
            auto* parameter = processor.state.getParameter (value.parameterID);
            ASSERT_NE (nullptr, parameter);

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            {
                EXPECT_EQ (value.value, std::round (value.value));
                EXPECT_GE (value.value, 0.0f);
                EXPECT_LT (value.value, static_cast<float> (choice->choices.size()));
                continue;
            }

            const auto& range = processor.state.getParameterRange (value.parameterID);
            EXPECT_GE (value.value, range.start);
            EXPECT_LE (value.value, range.end);
            // On the grid up to float rounding: two units in the last place, less than half a grid step
            // even at the top of the crossover ranges.
            const float magnitude = std::abs (value.value);
            const float tolerance = 2.0f * (std::nextafter (magnitude, 1.0e9f) - magnitude) + 1.0e-6f;
            EXPECT_NEAR (value.value, range.snapToLegalValue (value.value), tolerance);
        }
    }
}
} // namespace
} // namespace brevaro
