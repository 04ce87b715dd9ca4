#pragma once

#include "kovo_ui/SafeXml.h"
#include "support/juce/TestAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <ostream>

namespace juce
{
// Readable failure messages for comparisons of framework strings.
inline void PrintTo (const String& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo (const StringArray& strings, std::ostream* out)
{
    *out << "{ \"" << strings.joinIntoString ("\", \"").toStdString() << "\" }";
}
} // namespace juce

namespace brevaro::test
{

/** A processor whose state works the way the product's does, on a small parameter layout: the parameter
    tree (with its properties) as a binary XML block, plus a program number and its "selected" flag as root
    attributes. A test can replace the block it hands out, and sees every block it was given back. */
class StateTestProcessor : public TestAudioProcessor
{
public:
    StateTestProcessor()
        : TestAudioProcessor (createLayout(), "TestState")
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "mix", 1 }, "Mix", juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f),
            0.35f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "decay", 1 }, "Decay", juce::NormalisableRange<float> (0.1f, 20.0f, 0.001f),
            2.5f));
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "material", 1 }, "Material",
            juce::StringArray { "Steel", "Aluminum", "Titanium" }, 0));
        layout.add (
            std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mute", 1 }, "Mute", false));
        layout.add (
            std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "plates", 1 }, "Plates", 1, 4, 4));
        return layout;
    }

    /** Sets a parameter by its plain value, as the host would. */
    void setPlain (const juce::String& id, float plainValue)
    {
        auto* parameter = state.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** A parameter's plain value. */
    float getPlain (const juce::String& id) const { return state.getRawParameterValue (id)->load(); }

    /** Every parameter back to its default, the program to 0 and not selected, the theme property gone. */
    void resetToDefaults()
    {
        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        currentProgram = 0;
        programSelected = false;
        state.state.removeProperty ("theme", nullptr);
    }

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        if (stateOverride.has_value())
        {
            destData = *stateOverride;
            return;
        }

        if (auto xml = state.copyState().createXml())
        {
            xml->setAttribute ("program", currentProgram);
            xml->setAttribute ("programSelected", programSelected ? 1 : 0);
            copyXmlToBinary (*xml, destData);
        }
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        ++restoreCount;
        lastRestoredState.replaceAll (data, static_cast<size_t> (sizeInBytes));

        auto xml = kovo_ui::xmlFromBinarySafely (data, sizeInBytes, 1 << 20);

        if (xml == nullptr || !xml->hasTagName (state.state.getType()))
            return;

        currentProgram = xml->getIntAttribute ("program");
        programSelected = xml->getIntAttribute ("programSelected") != 0;
        xml->removeAttribute ("program");
        xml->removeAttribute ("programSelected");
        state.replaceState (juce::ValueTree::fromXml (*xml));
    }

    int currentProgram = 0;                         ///< saved and restored like the product's program number
    bool programSelected = false;                   ///< saved and restored like the product's program flag
    std::optional<juce::MemoryBlock> stateOverride; ///< handed out instead of the real state when set
    int restoreCount = 0;                           ///< how often a state was handed in
    juce::MemoryBlock lastRestoredState;            ///< the last block handed in
};

/** A fresh, uniquely named folder in the system's temporary folder, removed with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("kovo-presets-"
                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder()
    {
        // Tests may have taken write permission away somewhere below.
        for (const auto& f : folder.findChildFiles (juce::File::findDirectories, true))
            f.setReadOnly (false);

        folder.setReadOnly (false);
        folder.deleteRecursively();
    }

    const juce::File folder;
};

/** The bytes of a file, as text (no decoding beyond taking them as UTF-8). */
inline juce::String readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()),
                                   static_cast<int> (block.getSize()));
}

/** Writes exactly these bytes. */
inline void writeBytes (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    file.create();
    file.appendData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

} // namespace brevaro::test
