#include "FuzzChecks.h"
#include "kovo_ui/SafeXml.h"

#include <cstddef>
#include <cstdint>

// Arbitrary bytes as the text of a user preset file: taken as UTF-8 unchecked, as a file's text is, and
// read under the preset file's limit.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    if (auto xml = kovo_ui::parseXmlSafely (text, 65536))
    {
        fuzzCheck (nestingDepthOf (*xml) <= kovo_ui::maxXmlNestingDepth, "accepted a document nested too deep");
        fuzzCheck (! kovo_ui::containsDtdOrEntity (text), "accepted a declaration");

        // Renaming a preset writes the accepted element back out.
        const auto rewritten = xml->toString();
        fuzzCheck (rewritten.isNotEmpty(), "an accepted element wrote nothing");
    }

    return 0;
}
