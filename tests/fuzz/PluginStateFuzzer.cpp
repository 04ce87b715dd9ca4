#include "FuzzChecks.h"
#include "processor/BrevaroProcessor.h"
#include "processor/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
constexpr int stateLimit = 1048576;

/** One processor for the whole run, as a host keeps one instance across many restores: what an earlier
    input left behind is part of what the next one meets. Built once because building one costs far more
    than a restore. Members go in reverse order at exit: the processor before the framework. */
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI framework;
    brevaro::BrevaroProcessor processor;
};

brevaro::BrevaroProcessor& liveProcessor()
{
    static Fixture fixture;
    return fixture.processor;
}

std::vector<float> parameterValues (brevaro::BrevaroProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::MemoryBlock saved (brevaro::BrevaroProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// What must hold after any state was installed.
void checkInstalledState (brevaro::BrevaroProcessor& processor)
{
    const int program = processor.currentProgram.load();
    fuzzCheck (program >= 0 && program < brevaro::numFactoryPresets,
               "restored a program that does not exist");
    fuzzCheck (processor.programSelected.load() || program == 0,
               "restored a program number without its flag");

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        fuzzCheck (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "a parameter left its range");
    }

    const auto tree = processor.apvts.copyState();
    fuzzCheck (!tree.hasProperty ("brevaroProgram") && !tree.hasProperty ("brevaroProgramSelected"),
               "a program attribute became a property of the state");

    for (const auto& child : tree)
        fuzzCheck (!(child.hasType ("PARAM") && child.getProperty ("id").toString() == "decaySlope"),
                   "decaySlope survived the restore");

    // Whatever was accepted is saved in a form that restores to itself.
    const auto first = saved (processor);
    const auto treeBefore = processor.apvts.state;
    processor.setStateInformation (first.getData(), (int)first.getSize());
    fuzzCheck (processor.apvts.state != treeBefore, "the saved state was refused");
    fuzzCheck (saved (processor) == first, "saving, restoring and saving again changed the state");
}
} // namespace

// Arbitrary bytes handed to a live processor as the state a host or a preset file gives back. libFuzzer
// passes the bytes in a buffer of exactly their size, so reading one byte too far is caught.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)stateLimit + 1)
        return 0;

    auto& processor = liveProcessor();

    // Holding the live tree shows whether a restore replaced it.
    const auto treeBefore = processor.apvts.state;
    const auto parametersBefore = parameterValues (processor);
    const auto programBefore = processor.currentProgram.load();
    const auto selectedBefore = processor.programSelected.load();

    processor.setStateInformation (data, (int)size);

    if (processor.apvts.state == treeBefore)
    {
        fuzzCheck (parameterValues (processor) == parametersBefore, "a refused block changed a parameter");
        fuzzCheck (processor.currentProgram.load() == programBefore
                       && processor.programSelected.load() == selectedBefore,
                   "a refused block changed the program");
        return 0;
    }

    checkInstalledState (processor);
    return 0;
}
