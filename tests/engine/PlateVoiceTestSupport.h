#pragma once

#include "engine/PlateVoice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace brevaro::test
{

/** One mode of a hand-made model. */
struct TestMode
{
    float frequency = 1000.0f;
    float driverGain = 1.0f;
    float pickupLeft = 1.0f;
    float pickupRight = 1.0f;
    std::uint16_t m = 1;
    std::uint16_t n = 1;
    std::uint8_t band = 0;
    float waterCoupling = 0.0f;
    float partnerCoupling = 0.0f;
};

/** A one-plate model holding exactly the given modes (on the heap: a model is about 230 KB). */
inline std::unique_ptr<PlateModel> makeModel (const std::vector<TestMode>& modes, int plateCount = 1)
{
    auto model = std::make_unique<PlateModel>();
    model->modeCount = static_cast<std::int32_t> (modes.size());
    model->plateCount = plateCount;
    model->normalisation = 1.0f;
    for (std::size_t i = 0; i < modes.size(); ++i)
    {
        auto& md = model->modes;
        md.frequency[i] = modes[i].frequency;
        md.driverGain[i] = modes[i].driverGain;
        md.pickupLeft[i] = modes[i].pickupLeft;
        md.pickupRight[i] = modes[i].pickupRight;
        md.m[i] = modes[i].m;
        md.n[i] = modes[i].n;
        md.band[i] = modes[i].band;
        md.waterCoupling[i] = modes[i].waterCoupling;
        md.partnerCoupling[i] = modes[i].partnerCoupling;
    }
    return model;
}

/** A real plate's table: one plate fills all 8192 modes, four plates share about 4700. */
inline std::unique_ptr<PlateModel> makePlateModel (int plateCount, double sampleRate = 48000.0)
{
    auto model = std::make_unique<PlateModel>();
    PlateModelSpec spec;
    spec.plateCount = plateCount;
    spec.sampleRate = sampleRate;
    buildPlateModel (*model, spec);
    return model;
}

/** A voice prepared, loaded and primed. */
inline std::unique_ptr<PlateVoice> makeVoice (const PlateModel& model, const VoiceParameters& parameters = {},
                                              double sampleRate = 48000.0)
{
    auto voice = std::make_unique<PlateVoice>();
    voice->prepare (sampleRate);
    voice->loadModel (model);
    voice->setParameters (parameters);
    return voice;
}

/** Renders one 64-sample control block of the given input the way the engine does: motion first. */
inline void runBlock (PlateVoice& voice, const std::array<float, 64>& input, std::array<float, 64>& left,
                      std::array<float, 64>& right)
{
    voice.updateBlock();
    voice.render (input.data(), left.data(), right.data(), 64);
}

/** The largest |y1| or |y2| of the voice's modes. */
inline float largestState (const PlateVoice& voice)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t> (voice.modeCount); ++i)
        largest = std::max ({ largest, std::fabs (voice.modes->y1[i]), std::fabs (voice.modes->y2[i]) });
    return largest;
}

} // namespace brevaro::test
