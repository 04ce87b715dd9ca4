// Choosing factory programs on the processor: what changes, in which order hosts hear of it, and what is
// remembered.

#include "ProcessorTestHelpers.h"
#include "processor/BrevaroProcessor.h"
#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace brevaro
{
namespace
{
using test::plainValue;

// Everything the processor tells hosts about its parameters, in the order it happens.
class NotificationLog : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        enum Kind
        {
            begin,
            change,
            end
        } kind;
        // Position in the processor's flat parameter list, the number getParameterIndex() returns,
        // so expected and logged events can be matched without IDs.
        int index;
        // Normalised 0 to 1 for a change. Gesture events carry no value and store 0.0f, which is
        // also what the expected list puts there.
        float value;

        bool operator== (const Event&) const = default;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ Event::change, index, value });
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::begin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::end, index, 0.0f });
    }
    // The listener base requires this override. Leaving it empty keeps general notices out of the
    // log, so the tests judge parameter traffic alone.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { }

    // Filled inside the callbacks without a lock, so the calls under test have to notify on the
    // test's own thread, before they return.
    std::vector<Event> events;
};

// The ID has to exist in the processor's layout, because callers get a reference. A mismatch is
// reported with the ID as its message.
juce::RangedAudioParameter& parameter (BrevaroProcessor& processor, const char* id)
{
    auto* found = processor.apvts.getParameter (id);
    EXPECT_NE (nullptr, found) << id;
    return *found;
}

// Moves every parameter away from its default, as a user who has been editing would leave them.
void editEverything (BrevaroProcessor& processor)
{
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    juce::Random random (11);
    for (auto* p : processor.getParameters())
    {
        float value = random.nextFloat();
        // A draw within 0.1 of the default is swapped for one at the far side of the range: with a
        // default of 0.35 a draw of 0.30 becomes 0.9, and with a default of 0.5 a draw of 0.45
        // becomes 0.1. The replacement is at least 0.4 away from the default.
        if (std::abs (value - p->getDefaultValue()) < 0.1f)
            value = p->getDefaultValue() < 0.5f ? 0.9f : 0.1f;
        p->setValueNotifyingHost (value);
    }
}

// Turns a program's list into a lookup by parameter ID, in plain units. If an ID were listed twice
// the later value would stay, which matches applying the list in order.
std::map<std::string, float> overridesOf (int program)
{
    std::map<std::string, float> values;
    for (const auto& value : factoryPresets[static_cast<std::size_t> (program)])
        values[value.parameterID] = value.value;
    return values;
}

// Within a grid step and a half: a value reaches the parameter normalised, in single precision, and
// through a skewed range that can land one 0.001 step off near the top of the crossover range.
void expectPlainNear (float expected, float actual, const std::string& what)
{
    EXPECT_NEAR (expected, actual, 1.5e-3f) << what;
}

TEST (Programs, TheProcessorOffersTheTwentyThreeFactoryProgramsByName)
{
    BrevaroProcessor processor;
    // Stops the test on a wrong count, because the loop below uses the processor's count to index
    // the preset table.
    ASSERT_EQ (23, processor.getNumPrograms());
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_EQ (juce::String (factoryPresets[static_cast<std::size_t> (i)].name),
                   processor.getProgramName (i));

    // The loop compares against the same table the programs come from, so it would pass after a
    // reorder. These two literal names pin the first and last positions.
    EXPECT_EQ ("Default Plate", processor.getProgramName (0));
    EXPECT_EQ ("Alloy Stack", processor.getProgramName (22));
    // 23 is the first index past the end, and the two extremes would expose a range check that
    // overflows or narrows the index.
    for (int outside : { -1, 23, INT_MIN, INT_MAX })
        EXPECT_TRUE (processor.getProgramName (outside).isEmpty()) << outside;
}

TEST (Programs, ProgramNamesCannotBeChanged)
{
    BrevaroProcessor processor;
    processor.changeProgramName (3, "Mine");
    EXPECT_EQ ("Bright Sheen", processor.getProgramName (3));
}

TEST (Programs, AnIndexOutsideTheListChangesAndNotifiesNothing)
{
    BrevaroProcessor processor;
    // The starting state differs from the freshly constructed one in three ways: a program other
    // than 0, an edit on top of it, and a cleared flag. A reset, a reapplied program or a set flag
    // would therefore all show.
    processor.setCurrentProgram (7);
    test::setParameter (processor, "mix", 0.8f);
    // Cleared last, because choosing a program sets the flag.
    processor.programSelected.store (false);

    std::vector<float> before;
    for (auto* p : processor.getParameters())
        before.push_back (p->getValue());

    // Attached only after the setup, so that the notifications of the setup itself are not
    // counted.
    NotificationLog log;
    processor.addListener (&log);
    for (int outside : { -1, 23, 24, INT_MIN, INT_MAX })
    {
        processor.setCurrentProgram (outside);
        EXPECT_EQ (7, processor.getCurrentProgram()) << outside;
        EXPECT_FALSE (processor.programSelected.load()) << outside;
    }
    // The log is declared after the processor and destroyed before it, so it has to be detached
    // while both are alive.
    processor.removeListener (&log);

    EXPECT_TRUE (log.events.empty()) << log.events.size() << " notifications";
    // Exact comparison is right here: values that nothing has written must be identical, with no
    // rounding to allow for.
    for (int i = 0; i < processor.getParameters().size(); ++i)
        EXPECT_EQ (before[static_cast<std::size_t> (i)], processor.getParameters()[i]->getValue()) << i;
}

// Hosts record each value as its own user gesture: first every parameter back to its default in parameter
// order, then each of the program's values in its list order.
TEST (Programs, EveryParameterIsResetThenEachValueAppliedAsItsOwnGesture)
{
    for (int program : { 0, 9, 14, 22 })
    {
        SCOPED_TRACE (program);
        BrevaroProcessor processor;
        // Edited before the log is attached, so that the resets start from moved values and the
        // edits stay out of the log.
        editEverything (processor);

        NotificationLog log;
        processor.addListener (&log);
        processor.setCurrentProgram (program);
        processor.removeListener (&log);

        using Event = NotificationLog::Event;
        std::vector<Event> expected;
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            expected.push_back ({ Event::begin, i, 0.0f });
            // The reset is expected for each parameter, including those the program sets
            // afterwards. Such a parameter appears in two gestures, first with its default and
            // then with the program's value.
            expected.push_back ({ Event::change, i, parameters[i]->getDefaultValue() });
            expected.push_back ({ Event::end, i, 0.0f });
        }
        for (const auto& value : factoryPresets[static_cast<std::size_t> (program)])
        {
            auto& p = parameter (processor, value.parameterID);
            expected.push_back ({ Event::begin, p.getParameterIndex(), 0.0f });
            // The table holds plain values while listeners receive normalised ones, so the
            // expectation goes through the parameter's own range.
            expected.push_back ({ Event::change, p.getParameterIndex(), p.convertTo0to1 (value.value) });
            expected.push_back ({ Event::end, p.getParameterIndex(), 0.0f });
        }

        // Each gesture is three events, so the total is three times the sum of parameters and
        // listed values. The lengths must agree before the loop indexes both lists.
        ASSERT_EQ (expected.size(), log.events.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto& e = expected[i];
            const auto& a = log.events[i];
            EXPECT_EQ (e.kind, a.kind) << "event " << i;
            EXPECT_EQ (e.index, a.index) << "event " << i;
            EXPECT_NEAR (e.value, a.value, 1.0e-6f) << "event " << i;
        }
    }
}

// Whatever was set before, a program sounds the same: its own values, every other parameter at its default.
TEST (Programs, EachProgramLeavesItsValuesOnTopOfTheDefaults)
{
    for (int program = 0; program < numFactoryPresets; ++program)
    {
        // A new processor for each program keeps the result independent of the programs tried
        // before it.
        BrevaroProcessor processor;
        editEverything (processor);
        processor.setCurrentProgram (program);

        EXPECT_EQ (program, processor.getCurrentProgram());
        EXPECT_TRUE (processor.programSelected.load());

        const auto overrides = overridesOf (program);
        for (auto* p : processor.getParameters())
        {
            // The reference form of the cast throws if a parameter is not a ranged one, so the
            // test fails instead of passing over it.
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
            const std::string id = ranged.getParameterID().toStdString();
            const std::string what
                = std::string (factoryPresets[static_cast<std::size_t> (program)].name) + ": " + id;
            // Listed values are compared in plain units with a tolerance, because they pass
            // through a range conversion. The others are compared exactly and normalised, because
            // a reset hands over the default itself.
            if (const auto found = overrides.find (id); found != overrides.end())
                expectPlainNear (found->second, plainValue (processor, id.c_str()), what);
            else
                EXPECT_EQ (ranged.getDefaultValue(), ranged.getValue()) << what;
        }
    }
}

TEST (Programs, DefaultPlateAfterEditsRestoresEveryDefault)
{
    BrevaroProcessor fresh;
    BrevaroProcessor processor;
    // Program 13 and the edits come first, so leftovers of either would differ from the untouched
    // processor.
    processor.setCurrentProgram (13);
    editEverything (processor);
    processor.setCurrentProgram (0);

    for (int i = 0; i < fresh.getParameters().size(); ++i)
        EXPECT_EQ (fresh.getParameters()[i]->getValue(), processor.getParameters()[i]->getValue())
            << fresh.getParameters()[i]->getName (100);
    // The loop only shows that both processors agree. This literal ties the agreement to an actual
    // number.
    expectPlainNear (0.35f, plainValue (processor, "mix"), "mix");
}

// Written out by name and choice text, independently of the program table.
TEST (Programs, SinglePlateSoundsOnePlateOfSizeZeroPointSix)
{
    BrevaroProcessor processor;
    editEverything (processor);
    processor.setCurrentProgram (14);
    ASSERT_EQ ("Single Plate", processor.getProgramName (14));

    auto* plates = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "plates"));
    ASSERT_NE (nullptr, plates);
    EXPECT_EQ ("1", plates->getCurrentChoiceName());
    expectPlainNear (0.35f, plainValue (processor, "mix"), "mix");
    expectPlainNear (0.6f, plainValue (processor, "band1Size"), "band1Size");
    // The edits moved these bands as well, so 0.5 here shows that plates the program does not
    // sound were reset too.
    for (const char* id : { "band2Size", "band3Size", "band4Size" })
        expectPlainNear (0.5f, plainValue (processor, id), id);
    expectPlainNear (3.0f, plainValue (processor, "decay"), "decay");
    expectPlainNear (1.0f, plainValue (processor, "band1Stiffness"), "band1Stiffness");
}

TEST (Programs, AlloyStackStacksBronzeBrassSteelAndTitanium)
{
    BrevaroProcessor processor;
    editEverything (processor);
    processor.setCurrentProgram (22);
    ASSERT_EQ ("Alloy Stack", processor.getProgramName (22));

    const char* expected[] { "Bronze", "Brass", "Steel", "Titanium" };
    for (int band = 0; band < 4; ++band)
    {
        // Bands count from 0 here and from 1 in the IDs, so band 0 gives "band1Material".
        const auto id = "band" + std::to_string (band + 1) + "Material";
        auto* material = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, id.c_str()));
        ASSERT_NE (nullptr, material) << id;
        EXPECT_EQ (expected[band], material->getCurrentChoiceName()) << id;
    }
    auto* plates = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, "plates"));
    EXPECT_EQ ("4", plates->getCurrentChoiceName());
    expectPlainNear (0.7f, plainValue (processor, "inGain"), "inGain");
    expectPlainNear (4.5f, plainValue (processor, "decay"), "decay");
    expectPlainNear (0.8f, plainValue (processor, "band4Stiffness"), "band4Stiffness");
}

// The preset bar calls the processor directly, also for the program already current, and must get it back.
TEST (Programs, ChoosingTheCurrentProgramAgainReappliesIt)
{
    BrevaroProcessor processor;
    processor.setCurrentProgram (6);
    // Program 6 sets decay to 9. If choosing the current index returned early, the 1.0 written
    // here would remain and the flag cleared below would stay false.
    test::setParameter (processor, "decay", 1.0f);
    processor.programSelected.store (false);

    processor.setCurrentProgram (6);
    expectPlainNear (9.0f, plainValue (processor, "decay"), "decay");
    EXPECT_TRUE (processor.programSelected.load());
}

TEST (Programs, EditingAfterAChoiceKeepsTheProgramAndItsFlag)
{
    BrevaroProcessor processor;
    // A new processor already counts as having program 0 chosen, before any call to
    // setCurrentProgram.
    EXPECT_EQ (0, processor.getCurrentProgram());
    EXPECT_TRUE (processor.programSelected.load());

    processor.setCurrentProgram (5);
    test::setParameter (processor, "mix", 0.9f);
    EXPECT_EQ (5, processor.getCurrentProgram());
    EXPECT_TRUE (processor.programSelected.load());

    // The current program is reported even while it is not in effect.
    processor.programSelected.store (false);
    EXPECT_EQ (5, processor.getCurrentProgram());
}
// A project saved after choosing a program and editing on top of it reopens with both.
TEST (Programs, TheChosenProgramSurvivesAStateRoundTripWithTheEditsOnTop)
{
    BrevaroProcessor processor;
    processor.setCurrentProgram (5);
    // The edit tells two ways of restoring apart: reapplying program 5 after loading the values
    // would lose this 0.9.
    test::setParameter (processor, "mix", 0.9f);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    BrevaroProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (5, restored.getCurrentProgram());
    EXPECT_TRUE (restored.programSelected.load());
    expectPlainNear (0.9f, plainValue (restored, "mix"), "mix");
    // Decay and band 3 stiffness come from program 5 and were not edited, so they show that its
    // values came back along with the index.
    expectPlainNear (5.0f, plainValue (restored, "decay"), "decay");
    expectPlainNear (0.15f, plainValue (restored, "band3Stiffness"), "band3Stiffness");

    // A state whose program is no longer in effect reopens as program 0, not selected; choosing program 0
    // directly (as the preset bar does) still applies it.
    processor.programSelected.store (false);
    processor.getStateInformation (state);
    // Loaded into the processor that still holds program 5 as selected, so the 0 and the false
    // below must come from this state and not from construction.
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (0, restored.getCurrentProgram());
    EXPECT_FALSE (restored.programSelected.load());

    // The index is already 0, yet the call has to do the full work: mix goes from 0.9 to 0.35 and
    // decay from 5 to 3.
    restored.setCurrentProgram (0);
    EXPECT_TRUE (restored.programSelected.load());
    expectPlainNear (0.35f, plainValue (restored, "mix"), "mix");
    expectPlainNear (3.0f, plainValue (restored, "decay"), "decay");
}
} // namespace
} // namespace brevaro
