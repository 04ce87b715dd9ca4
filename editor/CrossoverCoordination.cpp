#include "editor/PlateEditor.h"

#include "editor/FrequencyText.h"
#include "editor/PlateThumbnail.h"
#include "engine/CrossoverSpacing.h"
#include "processor/ParameterIds.h"
#include "processor/ReadParameters.h"

#include <cmath>

namespace brevaro
{
std::array<float, 3> PlateEditor::getCrossoverFrequencies() const
{
    // The engine's own reading: a value the host left unusable shows as the engine plays it.
    return readCrossovers (processor.apvts);
}

float PlateEditor::constrainCrossover (int index, float value) const
{
    // Against the neighbours as shown (spaced), not as stored: what the user sees is what limits the drag.
    const auto x = getCrossoverFrequencies();
    const float lower
        = index <= 0 ? lowestCrossover : x[static_cast<size_t> (index - 1)] * crossoverSpacingRatio;

    // Above the last sounding plate the crossovers are hidden: they make room rather than stop the divider
    // (moveHiddenCrossoversAlong), as far as they fit below the top with their spacing.
    float upper = highestCrossover;
    if (index + 1 < activePlateCount - 1)
        upper = x[static_cast<size_t> (index + 1)] / crossoverSpacingRatio;
    else
        for (int hidden = 2; hidden > index; --hidden)
            upper /= crossoverSpacingRatio;

    return lower > value ? lower : std::min (upper, value);
}

void PlateEditor::beginCrossoverEdit (int index, bool startsEdit)
{
    // An edit goes on only while nothing else moved a crossover since its last step; otherwise it starts
    // again from what is there now.
    const auto now = readUnspacedCrossovers (processor.apvts);
    if (startsEdit || !crossoverEdit.has_value() || crossoverEdit->divider != index
        || crossoverEdit->plainAfter != now)
    {
        crossoverEdit = CrossoverEdit {};
        crossoverEdit->divider = index;
        crossoverEdit->plainBefore = now;
        crossoverEdit->plainAfter = now;
    }

    // Crossovers the plate count hides, now or since the edit began, are the edit's to move along. One the
    // plate count shows again mid-edit stays so until the edit ends, so that it still comes back with it.
    auto& edit = *crossoverEdit;
    for (int k = std::max (index + 1, activePlateCount - 1); k < 3; ++k)
    {
        const auto slot = static_cast<size_t> (k);
        auto* parameter = processor.apvts.getParameter (parameterId (ParameterIndex::xover1 + k));
        if (edit.carried[slot] || parameter == nullptr)
            continue;

        edit.carried[slot] = true;
        edit.plainBefore[slot] = now[slot];
        edit.normalisedBefore[slot] = parameter->getValue();
    }
}

void PlateEditor::moveHiddenCrossoversAlong (int index)
{
    // The engine plays hidden crossovers pushed up by the one below; writing them keeps the saved state at
    // what is heard. They move only as far as the crossovers below need them above where the edit took them
    // on, so that an edit that comes back to where it began puts them back too.
    if (!crossoverEdit.has_value() || crossoverEdit->divider != index)
        return;

    auto& edit = *crossoverEdit;
    const auto now = readUnspacedCrossovers (processor.apvts);

    // Where the carried crossovers were heard when the edit took them on, and where the others now need them.
    auto wanted = now;
    for (size_t k = 0; k < 3; ++k)
        if (edit.carried[k])
            wanted[k] = edit.plainBefore[k];

    const auto before = spaceCrossovers (edit.plainBefore[0], edit.plainBefore[1], edit.plainBefore[2]);
    const auto needed = spaceCrossovers (wanted[0], wanted[1], wanted[2]);
    constexpr float tolerance = 1.0e-4f;

    for (int k = index + 1; k < 3; ++k)
    {
        const auto slot = static_cast<size_t> (k);
        auto* parameter = processor.apvts.getParameter (parameterId (ParameterIndex::xover1 + k));
        if (!edit.carried[slot] || parameter == nullptr)
            continue;

        // Put back, a crossover gets the very value it had; pushed, one close enough is left alone.
        const bool pushed = needed[slot] > before[slot] * (1.0f + tolerance);
        const bool inPlace = pushed
            ? std::abs (now[slot] - needed[slot]) <= needed[slot] * tolerance
            : std::abs (parameter->getValue() - edit.normalisedBefore[slot]) <= 1.0e-6f;
        if (inPlace)
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (pushed ? parameter->convertTo0to1 (needed[slot])
                                                 : edit.normalisedBefore[slot]);
        parameter->endChangeGesture();
    }

    edit.plainAfter = readUnspacedCrossovers (processor.apvts);
}

void PlateEditor::refreshCrossoverRanges()
{
    const auto x = getCrossoverFrequencies();

    for (size_t j = 0; j < 3; ++j)
        if (dividers[j] != nullptr)
            dividers[j]->showFrequency (x[j]);

    for (int i = 0; i < 4; ++i)
    {
        if (thumbnails[i] == nullptr)
            continue;

        if (i >= activePlateCount)
        {
            thumbnails[i]->setRangeText ({});
            continue;
        }

        const auto low = i == 0 ? juce::String ("20 Hz") : formatFrequency (x[static_cast<size_t> (i - 1)]);
        const auto high = i == activePlateCount - 1 ? juce::String ("20 kHz")
                                                    : formatFrequency (x[static_cast<size_t> (i)]);
        thumbnails[i]->setRangeText (low + "-" + high);
    }
}

void PlateEditor::setActivePlateCount (int count)
{
    const int n = juce::jlimit (1, 4, count);

    if (n == activePlateCount)
        return;

    activePlateCount = n;

    for (int i = 0; i < 4; ++i)
        if (thumbnails[i] != nullptr)
            thumbnails[i]->setActive (i < n);

    for (int j = 0; j < 3; ++j)
        if (dividers[j] != nullptr)
            dividers[j]->setVisible (j + 1 < n);

    if (focusedBand >= n)
        focusBand (n - 1);

    refreshCrossoverRanges();
    repaintDesignArea (panelBounds[0]);
}

} // namespace brevaro
