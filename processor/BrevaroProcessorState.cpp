#include "processor/BrevaroProcessor.h"

#include "kovo_ui/SafeXml.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace brevaro
{
namespace
{
// The largest state block accepted from a host or a preset. Our own state is a few kilobytes; this
// leaves room for whatever a later version adds while keeping a hostile block from costing much.
constexpr int maxStateBytes = 1048576;

// The parameter state's tree type, fixed when the processor is built. A literal rather than the live
// tree's type: a restore on another thread may be swapping that tree while a block is being checked.
constexpr const char* stateType = "Brevaro";

const juce::Identifier programAttribute { "brevaroProgram" };
const juce::Identifier programSelectedAttribute { "brevaroProgramSelected" };
const juce::Identifier parameterType { "PARAM" };
// The window's view of the state: its zoom and skin, not part of the sound.
const juce::Identifier viewProperties[] { "editorZoom", "theme" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
constexpr const char* legacyDecaySlopeId = "decaySlope";

// Every double below this magnitude rounds to a finite float (FLT_MAX plus half of its last step);
// from it on, the conversion would overflow.
constexpr double floatOverflowThreshold = static_cast<double> (FLT_MAX) + 0x1p103;

/** A decimal integer as saved program attributes have always been read: leading white space, an
    optional sign, then digits up to the first character that is not one. Nothing when there is no
    digit. Saturates rather than wrapping, so that no huge number can come out as a valid program. */
std::optional<int> readDecimalInteger (const juce::String& text) noexcept
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    if (*p < '0' || *p > '9')
        return std::nullopt;

    juce::int64 magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min<juce::int64> (magnitude * 10 + (*p - '0'), std::numeric_limits<int>::max());

    return static_cast<int> (negative ? -magnitude : magnitude);
}

// The saved decaySlope as the float it was, or 0.5 when it is missing or no finite float.
float legacyDecaySlopeValue (const juce::ValueTree& child)
{
    const auto stored = static_cast<double> (child.getProperty (valueProperty, 0.5));

    if (!(std::abs (stored) < floatOverflowThreshold)) // also catches NaN
        return 0.5f;

    return static_cast<float> (stored);
}

/** Gives every parameter that the tree has no child for (the parameter state connects a parameter to
    any child whose id is its ID) a PARAM child holding its present value. The parameter state would
    otherwise add the child without a value, which resets the parameter to its default: a state saved
    before a parameter existed must leave that parameter as it is. */
void keepValuesOfParametersWithoutChild (juce::AudioProcessorValueTreeState& parameterState,
                                         juce::ValueTree& tree)
{
    std::set<juce::String> idsWithChild;
    for (const auto& child : tree)
        idsWithChild.insert (child.getProperty (idProperty).toString());

    for (const auto* id : parameterIds)
    {
        if (idsWithChild.count (id) != 0)
            continue;

        juce::ValueTree child (parameterType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, parameterState.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);
    }
}
} // namespace

void BrevaroProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    std::unique_ptr<juce::XmlElement> xml;

    {
        const juce::ScopedLock lock (stateLock);
        xml = apvts.copyState().createXml();
    }

    if (xml == nullptr)
        return;

    // Appended after the tree's own properties; they never become properties of the tree.
    xml->setAttribute (programAttribute, static_cast<int> (currentProgram.load()));
    xml->setAttribute (programSelectedAttribute, programSelected.load() ? 1 : 0);
    copyXmlToBinary (*xml, destData);
}

void BrevaroProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, false);
}

void BrevaroProcessor::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, true);
}

void BrevaroProcessor::restoreState (const void* data, int sizeInBytes, bool isUserPreset)
{
    auto xml = kovo_ui::xmlFromBinarySafely (data, sizeInBytes, maxStateBytes);

    // Same test as hasTagName, without its debug assertion about letter case: hosts hand back whatever
    // older builds wrote.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (stateType))
        return;

    // A program counts as selected only when the state names one that exists; a number that cannot be
    // read restores no selection rather than claiming the first program.
    const auto savedProgram = readDecimalInteger (xml->getStringAttribute (programAttribute));
    const int program = savedProgram.value_or (0);
    const bool selected = savedProgram.has_value() && xml->hasAttribute (programSelectedAttribute.toString())
        && readDecimalInteger (xml->getStringAttribute (programSelectedAttribute)).value_or (0) != 0
        && program >= 0 && program < numFactoryPresets;

    xml->removeAttribute (programAttribute);
    xml->removeAttribute (programSelectedAttribute);

    auto tree = juce::ValueTree::fromXml (*xml);

    if (!tree.isValid())
        return;

    migrateLegacyDecaySlope (tree);

    const juce::ScopedLock lock (stateLock);

    // An open window keeps showing its zoom and skin, so the state keeps them too; a preset never brings any.
    if (isUserPreset || windowHoldsViewSettings)
        for (const auto& property : viewProperties)
        {
            if (apvts.state.hasProperty (property))
                tree.setProperty (property, apvts.state.getProperty (property), nullptr);
            else
                tree.removeProperty (property, nullptr);
        }

    keepValuesOfParametersWithoutChild (apvts, tree);
    apvts.replaceState (tree);
    currentProgram.exchange (selected ? program : 0);
    programSelected.exchange (selected);
    stateRestores.fetch_add (1);
    keepRestoredValuesForTheNextBlock();
}

void BrevaroProcessor::migrateLegacyDecaySlope (juce::ValueTree& tree)
{
    const juce::String airId (parameterId (ParameterIndex::air));
    juce::Array<juce::ValueTree> decaySlopeChildren;
    juce::ValueTree air;

    for (const auto& child : tree)
    {
        if (!child.hasType (parameterType))
            continue;

        const auto id = child.getProperty (idProperty).toString();

        if (id == legacyDecaySlopeId)
            decaySlopeChildren.add (child);
        else if (id == airId)
            air = child;
    }

    if (decaySlopeChildren.isEmpty())
        return;

    if (!air.isValid())
    {
        // The engine's air factor is 1 - 0.9 * air, which is what decaySlope was.
        const float slope = legacyDecaySlopeValue (decaySlopeChildren.getLast());
        const float migrated = std::clamp ((1.0f - slope) / 0.9f, 0.0f, 1.0f);

        juce::ValueTree airChild (parameterType);
        airChild.setProperty (idProperty, airId, nullptr);
        airChild.setProperty (valueProperty, static_cast<double> (migrated), nullptr);
        tree.appendChild (airChild, nullptr);
    }

    // The last one decides, as it would for a parameter, but none may be saved again.
    for (const auto& child : decaySlopeChildren)
        tree.removeChild (child, nullptr);
}

} // namespace brevaro
