#pragma once

#include <chrono>
#include <thread>

namespace brevaro::test
{

/** How long a test waits for a condition before it gives up on it. No pace the machine must keep (the
    conditions tests wait for hold within milliseconds on an idle machine): only the end of a wait for
    something that is never going to happen, far beyond what a loaded machine running instrumented builds
    takes. */
inline constexpr std::chrono::milliseconds hangGuard { 120'000 };

/** Checks the condition every millisecond until it holds; false only when the hang guard ran out first. */
template <typename Condition> bool waitUntil (Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + hangGuard;

    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

} // namespace brevaro::test
