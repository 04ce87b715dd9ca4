#pragma once

#include "engine/EngineSettings.h"
#include "engine/PlateEngine.h"
#include "support/plain/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace brevaro::test
{

/** A prepared engine on the heap (an engine holds two voices and two models: megabytes). */
inline std::unique_ptr<PlateEngine> makePreparedEngine (double sampleRate, const EngineSettings& settings = {})
{
    auto engine = std::make_unique<PlateEngine>();
    engine->prepare (sampleRate, settings);
    return engine;
}

/** Stereo in, stereo out, no sidechain, in blocks of blockSize; returns left and right. */
struct StereoSignal
{
    std::vector<float> left, right;
};

inline StereoSignal processStereo (PlateEngine& engine, const std::vector<float>& inLeft, const std::vector<float>& inRight,
                                   int blockSize = 512)
{
    StereoSignal out { inLeft, inRight };
    const int total = static_cast<int> (inLeft.size());
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        const auto s = static_cast<std::size_t> (start);
        engine.process (out.left.data() + s, out.right.data() + s, out.left.data() + s, out.right.data() + s, n,
                        nullptr, nullptr);
    }
    return out;
}

/** Runs silent control blocks until the builder's newest model has been handed over, or the hang guard runs
    out (the builder thread answers within a few milliseconds on an idle machine). */
inline bool processUntilHandOver (PlateEngine& engine, std::chrono::milliseconds deadline = hangGuard)
{
    std::vector<float> silence (PlateEngine::controlBlockSize, 0.0f);
    std::vector<float> outLeft (silence.size()), outRight (silence.size());
    const auto until = std::chrono::steady_clock::now() + deadline;
    const int voiceBefore = engine.activeVoice;
    while (std::chrono::steady_clock::now() < until)
    {
        engine.process (silence.data(), silence.data(), outLeft.data(), outRight.data(), PlateEngine::controlBlockSize,
                        nullptr, nullptr);
        if (engine.activeVoice != voiceBefore)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

} // namespace brevaro::test
