// User presets of the real processor: a preset saved by one instance (the plug-in, say) brings every
// parameter, the program and the editor's settings back in another (the standalone program).

#include "ProcessorTestHelpers.h"
#include "kit/PresetTestSupport.h"
#include "kovo_ui/PresetStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace brevaro
{
namespace
{
using test::TemporaryFolder;

// Every parameter moved off its default to a legal value of its own, and the values actually taken.
std::map<juce::String, float> moveEveryParameter (BrevaroProcessor& processor)
{
    std::map<juce::String, float> values;

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr)
            continue;

        const float target = std::fmod (parameter->getDefaultValue() + 0.37f, 1.0f);
        const float legal = parameter->convertTo0to1 (parameter->convertFrom0to1 (target));
        parameter->setValueNotifyingHost (legal);
        values[parameter->getParameterID()]
            = processor.apvts.getRawParameterValue (parameter->getParameterID())->load();
    }

    return values;
}

TEST (PresetStoreWithProcessor, PresetSavedByOneInstanceRestoresItsSoundInAnotherWhoseViewStays)
{
    TemporaryFolder root;

    BrevaroProcessor plugin;
    plugin.setCurrentProgram (5);
    const auto values = moveEveryParameter (plugin);
    ASSERT_EQ (values.size(), static_cast<size_t> (numParameters));

    {
        const juce::ScopedLock lock (plugin.stateLock);
        plugin.apvts.state.setProperty ("editorZoom", 1.25, nullptr);
        plugin.apvts.state.setProperty ("theme", "nightwire", nullptr);
    }

    kovo_ui::PresetStore pluginStore (plugin, "Brevaro", root.folder);
    ASSERT_TRUE (pluginStore.savePreset ("Everything", false).wasOk());

    // The whole state stays well inside what a preset file may hold.
    const auto fileSize = pluginStore.getPresetFile ("Everything").getSize();
    RecordProperty ("presetFileBytes", static_cast<int> (fileSize));
    EXPECT_LT (fileSize, kovo_ui::PresetStore::maxFileSize / 2) << fileSize << " bytes";

    BrevaroProcessor standalone;
    {
        const juce::ScopedLock lock (standalone.stateLock);
        standalone.apvts.state.setProperty ("theme", "brasswork", nullptr);
    }
    kovo_ui::PresetStore standaloneStore (standalone, "Brevaro", root.folder);
    ASSERT_EQ (standaloneStore.getPresetNames(), juce::StringArray ("Everything"));
    ASSERT_TRUE (standaloneStore.loadPreset ("Everything").wasOk());

    for (const auto& [id, value] : values)
        EXPECT_EQ (standalone.apvts.getRawParameterValue (id)->load(), value) << id;

    EXPECT_EQ (standalone.getCurrentProgram(), 5);
    EXPECT_TRUE (standalone.programSelected.load());

    // The zoom and skin of the window that saved it stay behind: the loading instance keeps its own view.
    const juce::ScopedLock lock (standalone.stateLock);
    EXPECT_FALSE (standalone.apvts.state.hasProperty ("editorZoom"));
    EXPECT_EQ (standalone.apvts.state.getProperty ("theme").toString(), "brasswork");
}

TEST (PresetStoreWithProcessor, LoadingAPresetOverEditsRestoresItExactly)
{
    TemporaryFolder root;
    BrevaroProcessor processor;
    kovo_ui::PresetStore store (processor, "Brevaro", root.folder);

    const auto values = moveEveryParameter (processor);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    ASSERT_TRUE (store.savePreset ("Edited", false).wasOk());

    processor.setCurrentProgram (14);
    ASSERT_NE (processor.apvts.getRawParameterValue ("mix")->load(), values.at ("mix"));

    ASSERT_TRUE (store.loadPreset ("Edited").wasOk());

    // Saving again gives the block the preset was made from.
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, saved);
}

} // namespace
} // namespace brevaro
