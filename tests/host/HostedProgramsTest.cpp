// The factory programs as a VST3 host meets them in the built module: one program list of the 23 names, and a
// program chosen through the host's program-change parameter moving the plug-in's parameters.

#include "host/HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace
{
// Written out from the product's program table, in program order.
const char* const expectedNames[] {
    "Default Plate", "Four Plates",  "Vintage Dark",  "Bright Sheen",     "Small Plate",  "Membrane Wash",
    "Long Bloom",    "Water Bowl",   "Inverted Sky",  "Waterphone Ghost", "Subterranean", "Nodal Comb",
    "Formant Choir", "Glass Gong",   "Single Plate",  "Haunted Foundry",  "Aluminum Air", "Titanium Glass",
    "Brass Parlor",  "Copper Muted", "Bronze Temple", "Aluminum Slosh",   "Alloy Stack",
};
constexpr int numPrograms = static_cast<int> (std::size (expectedNames));

juce::String toJuceString (const Steinberg::Vst::String128 text)
{
    return juce::String (
        juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// The module's own unit interface, reached from the component the host created, as a VST3 host asks it.
struct UnitInfoFinder : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        if (auto* component = client.getIComponentPtr())
        {
            void* found = nullptr;
            if (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, &found) == Steinberg::kResultOk)
                unitInfo = static_cast<Steinberg::Vst::IUnitInfo*> (found);
        }
    }

    ~UnitInfoFinder() override
    {
        if (unitInfo != nullptr)
            unitInfo->release();
    }

    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
};

// One block of a playing host: the host's own edits reach the plug-in's processor as the block's input
// parameter changes, and what the plug-in changed goes back as its output changes.
void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

using brevaro::test::findParameter;

class HostedProgramsTest : public brevaro::test::HostedModuleTest
{
protected:
    void SetUp() override
    {
        HostedModuleTest::SetUp();
        if (HasFatalFailure())
            return;

        instance = instantiate();
        ASSERT_NE (instance, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedProgramsTest, OneProgramListNamedFactoryPresetsHoldsTheTwentyThreeNames)
{
    UnitInfoFinder finder;
    instance->getExtensions (finder);
    ASSERT_NE (finder.unitInfo, nullptr);
    auto& units = *finder.unitInfo;

    ASSERT_EQ (units.getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units.getProgramListInfo (0, list), Steinberg::kResultTrue);
    EXPECT_EQ (toJuceString (list.name), "Factory Presets");
    ASSERT_EQ (list.programCount, numPrograms);

    // The root unit is the one the program list belongs to.
    Steinberg::Vst::UnitInfo root {};
    ASSERT_EQ (units.getUnitInfo (0, root), Steinberg::kResultTrue);
    EXPECT_EQ (root.id, Steinberg::Vst::kRootUnitId);
    EXPECT_EQ (root.programListId, list.id);

    for (int i = 0; i < numPrograms; ++i)
    {
        Steinberg::Vst::String128 name {};
        ASSERT_EQ (units.getProgramName (list.id, i, name), Steinberg::kResultTrue) << i;
        EXPECT_EQ (toJuceString (name), expectedNames[i]) << i;
    }

    // What JUCE's hosting made of it, as any host's program menu shows it.
    ASSERT_EQ (instance->getNumPrograms(), numPrograms);
    for (int i = 0; i < numPrograms; ++i)
        EXPECT_EQ (instance->getProgramName (i), expectedNames[i]) << i;
    EXPECT_EQ (instance->getCurrentProgram(), 0);
}

// A program chosen through the host's program-change parameter, as a host's program menu does it. The module
// answers on its own message thread, which JUCE's hosting does not read back into its parameter objects, so
// the test reads the values where a host that saves its project finds them: in the plug-in's state.
TEST_F (HostedProgramsTest, AProgramChosenThroughTheHostMovesTheParameters)
{
    instance->prepareToPlay (48000.0, 64);

    // An edit first, so that the reset to the defaults shows too.
    auto* decay = findParameter (*instance, "Decay");
    ASSERT_NE (decay, nullptr);
    decay->setValueNotifyingHost (0.9f);
    processOneBlock (*instance);
    EXPECT_GT (brevaro::test::savedParameters (*instance)["decay"], 9.0);

    // "Single Plate": one plate (the first choice), Low Size 0.6, every other parameter at its default.
    instance->setCurrentProgram (14);
    processOneBlock (*instance);
    EXPECT_EQ (instance->getCurrentProgram(), 14);
    auto values = brevaro::test::savedParameters (*instance);
    ASSERT_EQ (values.size(), 99u + 2u); // every parameter, and the two program attributes
    EXPECT_EQ (values["plates"], 0.0);
    EXPECT_NEAR (values["band1Size"], 0.6, 1.0e-4);
    EXPECT_NEAR (values["band2Size"], 0.5, 1.0e-4);
    EXPECT_NEAR (values["mix"], 0.35, 1.0e-4);
    EXPECT_NEAR (values["decay"], 3.0, 1.0e-4);
    EXPECT_EQ (values["program"], 14.0);
    EXPECT_EQ (values["programSelected"], 1.0);

    // "Long Bloom" after it: the single plate goes back to four.
    instance->setCurrentProgram (6);
    processOneBlock (*instance);
    EXPECT_EQ (instance->getCurrentProgram(), 6);
    values = brevaro::test::savedParameters (*instance);
    EXPECT_NEAR (values["mix"], 0.45, 1.0e-4);
    EXPECT_NEAR (values["decay"], 9.0, 1.0e-4);
    EXPECT_NEAR (values["predelay"], 45.0, 1.0e-3);
    EXPECT_EQ (values["plates"], 3.0);
    EXPECT_NEAR (values["band1Size"], 0.5, 1.0e-4);
    EXPECT_EQ (values["program"], 6.0);

    // The last program, at the top of the program-change parameter's range: Bronze to Titanium.
    instance->setCurrentProgram (numPrograms - 1);
    processOneBlock (*instance);
    EXPECT_EQ (instance->getCurrentProgram(), numPrograms - 1);
    values = brevaro::test::savedParameters (*instance);
    EXPECT_NEAR (values["mix"], 0.3, 1.0e-4);
    EXPECT_EQ (values["band1Material"], 5.0);
    EXPECT_EQ (values["band2Material"], 3.0);
    EXPECT_EQ (values["band3Material"], 0.0);
    EXPECT_EQ (values["band4Material"], 2.0);
    EXPECT_EQ (values["program"], 22.0);
    instance->releaseResources();
}

// A host reopening a project chooses the saved program through its program parameter and then sets the saved
// state, both before the first block, as Ardour does. The module announces the program's values off its own
// message thread, so its wrapper reports them at the end of the first block, after the restore; the host
// hands whatever the plug-in reports to the edit controller, which sets the plug-in's parameters. The edits
// saved on top of the program must survive that.
TEST_F (HostedProgramsTest, EditsOnTopOfAProgramSurviveTheHostChoosingItAgainBeforeTheRestore)
{
    // The project: "Membrane Wash", with Mix and Decay changed afterwards.
    instance->prepareToPlay (48000.0, 64);
    instance->setCurrentProgram (5);
    processOneBlock (*instance);
    auto* mix = findParameter (*instance, "Mix");
    auto* decay = findParameter (*instance, "Decay");
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (decay, nullptr);
    mix->setValueNotifyingHost (1.0f);
    decay->setValueNotifyingHost (0.9f);
    processOneBlock (*instance);

    juce::MemoryBlock project;
    instance->getStateInformation (project);
    const auto saved = brevaro::test::savedParameters (*instance);
    ASSERT_EQ (saved.size(), 99u + 2u);
    ASSERT_NEAR (saved.at ("mix"), 1.0, 1.0e-4);
    ASSERT_GT (saved.at ("decay"), 9.0);
    ASSERT_EQ (saved.at ("program"), 5.0);
    instance->releaseResources();

    // Reopened: a new instance, the program first, then the state, then playback.
    auto reopened = instantiate();
    ASSERT_NE (reopened, nullptr);
    reopened->setCurrentProgram (5);
    reopened->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
    reopened->prepareToPlay (48000.0, 64);
    for (int block = 0; block < 4; ++block)
        processOneBlock (*reopened);

    const auto values = brevaro::test::savedParameters (*reopened);
    ASSERT_EQ (values.size(), saved.size());
    for (const auto& [id, value] : saved)
        EXPECT_NEAR (values.at (id), value, 1.0e-6 * std::max (1.0, std::abs (value))) << id;
    reopened->releaseResources();
}
} // namespace
