#include "kovo_ui/SafeXml.h"

#include "kovo_ui/XmlParsePreflight.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kovo_ui
{
namespace
{
constexpr int binaryHeaderSize = 8;
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read as a little-endian 32-bit value

/* The framework's number reader accumulates exponent digits in an int without checking for overflow, so
   a long enough exponent is undefined behaviour there rather than a number. This walks the text the way
   that reader does and says whether it would reach an exponent with more than nine significant digits,
   which is far beyond the range of a double either way (and out of reach of the overflow even after the
   reader adds the digits it dropped from a long mantissa). */
bool hasUnreadableExponent (const juce::String& text)
{
    auto t = text.getCharPointer().findEndOfWhitespace();

    if (*t == '-' || *t == '+')
        ++t;

    bool anyDigits = false, pointSeen = false;

    for (;;)
    {
        if (t.isDigit())
            anyDigits = true;
        else if (*t == '.' && ! pointSeen)
            pointSeen = true;
        else
            break;

        ++t;
    }

    if (! anyDigits || (*t != 'e' && *t != 'E'))
        return false;

    ++t;

    if (*t == '-' || *t == '+')
        ++t;

    int significantDigits = 0;

    for (; t.isDigit(); ++t)
        if (significantDigits > 0 || *t != '0')
            ++significantDigits;

    return significantDigits > 9;
}

bool isFiniteValue (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
        return std::isfinite (static_cast<double> (value));

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.isEmpty())
            return true;

        if (hasUnreadableExponent (text))
            return false;

        return std::isfinite (text.getDoubleValue());
    }

    return true; // booleans, binary blocks, arrays, objects and void hold no number to read
}

/* XML read by the framework keeps every copy of a repeated attribute as a property of the tree, but only
   the first copy can be read back by name, while writing the tree out again keeps the last one. A value
   that cannot be examined cannot be vouched for, so such a tree fails the check. */
bool hasRepeatedPropertyName (const juce::ValueTree& node)
{
    const int numProperties = node.getNumProperties();

    if (numProperties < 2)
        return false;

    // Identifiers are pooled: equal names share one address.
    std::vector<const void*> names;
    names.reserve ((size_t) numProperties);

    for (int i = 0; i < numProperties; ++i)
        names.push_back (node.getPropertyName (i).getCharPointer().getAddress());

    std::sort (names.begin(), names.end());
    return std::adjacent_find (names.begin(), names.end()) != names.end();
}

// Shared by both readers once the text is known: the refusals that precede the framework's parser.
bool mayParse (const juce::String& text)
{
    return ! containsDtdOrEntity (text) && isSafeToParseXml (text, maxXmlNestingDepth);
}

} // namespace

bool containsDtdOrEntity (const juce::String& text)
{
    return text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY");
}

bool hasOnlyFiniteValues (const juce::ValueTree& tree)
{
    // Depth first with an explicit stack, so that no tree is too deep to check.
    std::vector<juce::ValueTree> pending { tree };

    while (! pending.empty())
    {
        const auto node = std::move (pending.back());
        pending.pop_back();

        if (hasRepeatedPropertyName (node))
            return false;

        for (int i = 0; i < node.getNumProperties(); ++i)
            if (! isFiniteValue (node.getProperty (node.getPropertyName (i))))
                return false;

        for (int i = node.getNumChildren(); --i >= 0;)
            pending.push_back (node.getChild (i));
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, int maxChars)
{
    if (text.isEmpty() || text.length() > maxChars)
        return {};

    if (! mayParse (text))
        return {};

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> xmlFromBinarySafely (const void* data, int sizeInBytes, int maxSize)
{
    if (data == nullptr || sizeInBytes < binaryHeaderSize || sizeInBytes > maxSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    // Only a block with the magic is parsed below, and then exactly these bytes are its text.
    if (juce::ByteOrder::littleEndianInt (bytes) == binaryXmlMagic)
    {
        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        const auto textLength = juce::jmin (storedLength, sizeInBytes - binaryHeaderSize);

        if (textLength > 0 && ! mayParse (juce::String::fromUTF8 (bytes + binaryHeaderSize, textLength)))
            return {};
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return {};

    const auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! hasOnlyFiniteValues (tree))
        return {};

    return xml;
}

} // namespace kovo_ui
