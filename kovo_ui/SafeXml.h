#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace kovo_ui
{

/** The deepest element nesting either reader accepts (the document element counts as 1).

    Our own documents nest two or three levels. The framework's XML parser, the value-tree conversion and
    the value check all recurse once per level, and state is restored on whatever thread the host picks,
    some of which have small stacks: 64 levels cost a few tens of kilobytes at most, even in sanitizer
    builds, while anything a real document needs stays well inside the bound. */
inline constexpr int maxXmlNestingDepth = 64;

/** Parses XML text that came from outside (a preset file, say) into its document element. Returns
    nothing when the text is empty, longer than maxChars characters, carries a document type or entity
    declaration, is not well-formed, nests deeper than maxXmlNestingDepth, or is something the framework's
    parser cannot read safely (malformed UTF-8, or input that would make it read past the end or work for
    an unreasonable time). Values are not examined. */
std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, int maxChars);

/** Reads the document element out of a framework binary XML block (as written by
    juce::AudioProcessor::copyXmlToBinary) of at most maxSize bytes. Besides everything parseXmlSafely
    refuses, it refuses a block without the "VC2!" magic or with no text, and a tree in which any value is,
    or reads as, an infinite or NaN number. */
std::unique_ptr<juce::XmlElement> xmlFromBinarySafely (const void* data, int sizeInBytes, int maxSize);

/** True when the text contains "<!DOCTYPE" or "<!ENTITY" anywhere, matched case-sensitively: such a
    document could declare entities, so it is never parsed. */
bool containsDtdOrEntity (const juce::String& text);

/** False when any value of the tree or of any descendant is, or reads as, an infinite or NaN number:
    numbers are tested directly, strings as juce::String::getDoubleValue reads them (so "inf", "NaN",
    "information" and "1e999" fail, while "12", "abc" and an empty value pass). A string whose exponent has
    more than nine significant digits also fails, since the framework cannot read it without overflowing. */
bool hasOnlyFiniteValues (const juce::ValueTree& tree);

} // namespace kovo_ui
