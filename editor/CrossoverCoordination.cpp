#include "editor/PlateEditor.h"

#include "editor/FrequencyText.h"
#include "editor/PlateThumbnail.h"
#include "engine/CrossoverSpacing.h"
#include "processor/ParameterIds.h"
#include "processor/ReadParameters.h"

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

void PlateEditor::moveHiddenCrossoversAlong (int index)
{
    // The engine already plays hidden crossovers pushed up by the one below; writing them keeps the saved
    // state at what is heard. They only ever move up, and only as far as the spacing needs.
    constexpr float tolerance = 1.0e-4f;
    const auto x = getCrossoverFrequencies();

    for (int k = std::max (index + 1, activePlateCount - 1); k < 3; ++k)
    {
        const auto* id = parameterId (ParameterIndex::xover1 + k);
        auto* parameter = processor.apvts.getParameter (id);
        const float wanted = x[static_cast<size_t> (k)];
        const float stored = processor.apvts.getRawParameterValue (id)->load();

        if (parameter == nullptr || stored >= wanted * (1.0f - tolerance))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (wanted));
        parameter->endChangeGesture();
    }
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
