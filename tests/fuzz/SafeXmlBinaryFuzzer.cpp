#include "FuzzChecks.h"
#include "kovo_ui/SafeXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>

namespace
{
constexpr int stateLimit = 1048576;
}

// Arbitrary bytes as the plug-in state a host hands back, read under the state's limit. libFuzzer passes
// the bytes in a buffer of exactly their size, so reading one byte too far is caught.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) stateLimit + 1)
        return 0;

    auto xml = kovo_ui::xmlFromBinarySafely (data, (int) size, stateLimit);

    if (xml == nullptr)
        return 0;

    fuzzCheck (nestingDepthOf (*xml) <= kovo_ui::maxXmlNestingDepth, "accepted a block nested too deep");

    // What restoring state does with an accepted element: a value tree, which is saved again later.
    const auto tree = juce::ValueTree::fromXml (*xml);
    fuzzCheck (kovo_ui::hasOnlyFiniteValues (tree), "accepted a non-finite value");

    if (auto saved = tree.createXml())
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*saved, block);
        kovo_ui::xmlFromBinarySafely (block.getData(), (int) block.getSize(), stateLimit);
    }

    return 0;
}
