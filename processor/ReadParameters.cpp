#include "processor/ReadParameters.h"

#include "engine/CrossoverSpacing.h"
#include "engine/PlateMaterial.h"

#include <algorithm>
#include <cmath>

namespace brevaro
{
namespace
{
    bool isOn (float value) noexcept { return value >= 0.5f; }

    // Halves away from zero, then into the metal table. Clamping first keeps huge values defined.
    std::int32_t nearestMaterial (float value) noexcept
    {
        const auto rounded = static_cast<std::int32_t> (std::round (std::clamp (value, -1.0f, 6.0f)));
        return std::clamp<std::int32_t> (rounded, 0, numPlateMaterials - 1);
    }

    std::int32_t plateCountFromChoice (float value) noexcept
    {
        const auto index = static_cast<std::int32_t> (std::clamp (value, -2.0f, 5.0f) + 0.5f);
        return std::clamp<std::int32_t> (index + 1, 1, 4);
    }

    // 8 Hz at size 0, 4 Hz at 0.5, 2 Hz at 1.
    float plateSizeFromSetting (float size) noexcept { return 8.0f * std::pow (0.25f, size); }

    // The parameters keep whatever the user set; only the engine's copy is spaced.
    template <typename ReadValue> std::array<float, 3> unspacedCrossoversFrom (ReadValue& read) noexcept
    {
        using P = ParameterIndex;
        const float x1 = read (P::xover1);
        const float x2 = read (P::xover2);
        const float x3 = read (P::xover3);
        return { x1, x2, x3 };
    }

    template <typename ReadValue> std::array<float, 3> crossoversFrom (ReadValue& read) noexcept
    {
        const auto x = unspacedCrossoversFrom (read);
        return spaceCrossovers (x[0], x[1], x[2]);
    }

    /** Fills the record from a reader of plain values by list index. Both the by-ID path and the
        resolved-pointer path go through here, so they cannot disagree. Each value is read once, the
        plate count before the solo switches, which are read twice. */
    template <typename ReadValue>
    EngineSettings makeSettings (ReadValue&& read) noexcept
    {
        using P = ParameterIndex;
        EngineSettings settings;

        settings.mix = read (P::mix);
        settings.decay = read (P::decay);
        settings.airFactor = 1.0f - 0.9f * read (P::air);

        // A band the plate count switches off does not sound, so it takes no part in solo either: a solo
        // left on it must not silence the plates that do sound. Its switch keeps the user's value.
        settings.plateCount = plateCountFromChoice (read (P::plates));
        bool anySolo = false;
        for (int band = 0; band < settings.plateCount && !anySolo; ++band)
            anySolo = isOn (read (P::bandSolo (band)));

        for (int band = 0; band < numBands; ++band)
        {
            const auto b = static_cast<std::size_t> (band);
            settings.bandDecay[b] = read (P::bandDecay (band));
            settings.bandLevel[b] = read (P::bandLevel (band));

            // Mute wins over solo; with nothing soloed only mute silences a band.
            const bool muted = isOn (read (P::bandMute (band)));
            const bool soloed = isOn (read (P::bandSolo (band)));
            if (muted || (anySolo && ! soloed))
                settings.bandLevel[b] = 0.0f;

            const auto at = [&] (int position) { return read (P::bandBlock (band, position)); };
            auto& plate = settings.geometry[b];
            plate.size = plateSizeFromSetting (at (P::size));
            plate.stiffness = at (P::stiffness);
            plate.shape = at (P::shape);
            plate.driverX = at (P::driverX);
            plate.driverY = at (P::driverY);
            plate.pickLX = at (P::pickLX);
            plate.pickLY = at (P::pickLY);
            plate.pickRX = at (P::pickRX);
            plate.pickRY = at (P::pickRY);
            plate.waterX = at (P::waterX);
            plate.waterY = at (P::waterY);

            settings.water[b] = at (P::water);
            settings.orbit[b] = at (P::orbit);
            settings.whoop[b] = at (P::whoop);
            settings.drift[b] = at (P::drift);

            settings.material[b] = nearestMaterial (read (P::bandMaterial (band)));
        }

        settings.sloshRate = read (P::sloshRate);
        settings.orbitRate = read (P::orbitRate);

        settings.inGain = read (P::inGain);
        settings.tilt = read (P::tilt);
        settings.predelay = read (P::predelay);
        settings.lowCut = read (P::wetLoCut);

        settings.scOn = isOn (read (P::scOn));
        settings.scWhoop = read (P::scWhoop);
        settings.scSlosh = read (P::scSlosh);
        settings.scFollow = read (P::scFollow);
        settings.scBloom = read (P::scBloom);
        settings.midiOn = isOn (read (P::midiOn));

        settings.crossovers = crossoversFrom (read);

        return settings;
    }

    // A string literal converts to a StringRef without copying, so the lookup allocates nothing.
    float readParameterValue (const juce::AudioProcessorValueTreeState& state, const char* id) noexcept
    {
        const auto* cached = state.getRawParameterValue (id);
        if (cached == nullptr)
            return 0.0f;

        const float value = cached->load (std::memory_order_relaxed);
        if (std::isfinite (value))
            return value;

        if (const auto* parameter = state.getParameter (id))
            return ParameterPointers::defaultPlainValue (*parameter);

        return 0.0f;
    }

    auto readerById (const juce::AudioProcessorValueTreeState& state)
    {
        return [&state] (int index) { return readParameterValue (state, parameterId (index)); };
    }
} // namespace

EngineSettings readParameters (const juce::AudioProcessorValueTreeState& state)
{
    return makeSettings (readerById (state));
}

std::array<float, 3> readCrossovers (const juce::AudioProcessorValueTreeState& state)
{
    auto read = readerById (state);
    return crossoversFrom (read);
}

std::array<float, 3> readUnspacedCrossovers (const juce::AudioProcessorValueTreeState& state)
{
    auto read = readerById (state);
    return unspacedCrossoversFrom (read);
}

EngineSettings readParameters (const ParameterPointers& parameters) noexcept
{
    return makeSettings ([&parameters] (int index) { return parameters.value (index); });
}

} // namespace brevaro
