#include "editor/PlateEditor.h"

#include "editor/FrequencyText.h"
#include "editor/PlateThumbnail.h"
#include "engine/CrossoverSpacing.h"

namespace brevaro
{
std::array<float, 3> PlateEditor::getCrossoverFrequencies() const
{
    const auto raw = [this] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
    return spaceCrossovers (raw ("xover1"), raw ("xover2"), raw ("xover3"));
}

float PlateEditor::constrainCrossover (int index, float value) const
{
    // Against the neighbours as shown (spaced), not as stored: what the user sees is what limits the drag.
    const auto x = getCrossoverFrequencies();
    const float lower
        = index <= 0 ? lowestCrossover : x[static_cast<size_t> (index - 1)] * crossoverSpacingRatio;
    const float upper
        = index >= 2 ? highestCrossover : x[static_cast<size_t> (index + 1)] / crossoverSpacingRatio;
    return lower > value ? lower : std::min (upper, value);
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
