#pragma once

#include <juce_core/juce_core.h>

namespace kovo_ui
{

/** True when juce::parseXML can be handed this text without risk: the text is valid UTF-8 (up to its
    first zero character), and a dry run that moves through it exactly as the framework's parser will, but
    builds nothing, finds that the parse ends, stays within maxDepth nested elements, never steps past the
    end of the text, and does a bounded amount of work.

    The framework's parser recurses once per nesting level, never finishes an element in which a processing
    instruction is followed by text, steps past the end of a text that ends inside a hexadecimal character
    reference, loses its place on malformed UTF-8, and rescans the rest of the text for every unterminated
    entity reference; none of that may be reached with text from outside.
    The text must hold no "<!DOCTYPE" (callers refuse declarations first); one is reported as unsafe.
    Whether the text is well-formed is left to the parser itself. */
bool isSafeToParseXml (const juce::String& text, int maxDepth);

/** True when the bytes are well-formed UTF-8 (RFC 3629: no stray continuation bytes, no truncated or
    overlong sequences, no surrogates, nothing above U+10FFFF). */
bool isValidUtf8 (const char* data, size_t numBytes);

} // namespace kovo_ui
