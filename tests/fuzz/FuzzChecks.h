#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

// What must hold for whatever a fuzz target accepts; a violation crashes, so libFuzzer keeps the input.
inline void fuzzCheck (bool condition, const char* whatWentWrong)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", whatWentWrong);
        std::abort();
    }
}

// How deeply elements nest below and including this one (text is no element), counted without recursing.
inline int nestingDepthOf (const juce::XmlElement& root)
{
    std::vector<std::pair<const juce::XmlElement*, int>> pending { { &root, 1 } };
    int deepest = 0;

    while (! pending.empty())
    {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, depth);

        for (auto* child : element->getChildIterator())
            if (! child->isTextElement())
                pending.emplace_back (child, depth + 1);
    }

    return deepest;
}
