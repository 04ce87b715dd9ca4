#include "kovo_ui/XmlParsePreflight.h"

#include <cstring>

namespace kovo_ui
{
namespace
{
using juce::CharacterFunctions;
using juce::CharPointer_ASCII;
using juce::juce_wchar;
using CharPointer = juce::String::CharPointerType;

// The framework parser's own rule for tag and attribute name characters (it is private to its source).
bool isIdentifierChar (juce_wchar c) noexcept
{
    static constexpr juce::uint32 legalChars[] { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

    if (c >= 0 && c < 160)
        return (legalChars[c >> 5] & (1u << (c & 31))) != 0;

    return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

CharPointer findEndOfToken (CharPointer p) noexcept
{
    while (isIdentifierChar (*p))
        ++p;

    return p;
}

/* A dry run of juce::XmlDocument's parse of a document element. The functions below mirror the parser's
   functions of the same names step for step (readCharacterBlock and readElementsInEntity are parts of its
   readChildElements): the same pointer moves, the same end-of-data flag and the same recursion, but no
   tree, no text and no error messages. What it adds is what the parser never checks: whether it will
   finish, how deep the recursion goes, whether a step would leave the text, and how much work beyond one
   pass over the text it does (rescans and repeated copies). The first problem found ends the run with
   `unsafe` set.

   Declarations are refused before this runs, so the parser's entity table is always empty: an entity it
   does not know expands to its own name, which is parsed again as elements when it begins with '<'. */
class ParseDryRun
{
public:
    ParseDryRun (int maxDepthToAllow, size_t extraWorkToAllow)
        : maxDepth (maxDepthToAllow)
        , workBudget (extraWorkToAllow)
    {
    }

    bool isSafe (const juce::String& text)
    {
        enterText (text);

        if (input.isEmpty())
            return true;

        if (! parseHeader())
            return true; // the parser stops here with nothing

        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;

        readNextElement();
        return ! unsafe;
    }

private:
    // Where the text being walked ends, and its last ';', so that a failed search for ';' costs nothing here
    // while its cost to the parser is still counted.
    struct TextBounds
    {
        const char* end = nullptr;
        const char* lastSemicolon = nullptr;
    };

    void enterText (const juce::String& text)
    {
        input = text.getCharPointer();
        const char* start = input.getAddress();
        bounds.end = start + std::strlen (start);
        bounds.lastSemicolon = nullptr;

        for (const char* p = bounds.end; p > start;)
            if (*--p == ';')
            {
                bounds.lastSemicolon = p;
                break;
            }
    }

    void markUnsafe() noexcept { unsafe = true; }

    // Counts work the parser does beyond one pass over the text; too much of it makes the text unsafe.
    void chargeWork (size_t amount) noexcept
    {
        if (amount > workBudget)
            markUnsafe();
        else
            workBudget -= amount;
    }

    juce_wchar readNextChar() noexcept
    {
        auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    bool parseHeader()
    {
        skipNextWhiteSpace();

        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));

            if (headerEnd.isEmpty())
                return false;

            input = headerEnd + 2;
            skipNextWhiteSpace();
        }

        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                break;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeComment + 3;
                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;
                    auto closeBracket = input.indexOf (CharPointer_ASCII ("?>"));

                    if (closeBracket < 0)
                    {
                        outOfData = true;
                        break;
                    }

                    input += closeBracket + 2;
                    continue;
                }
            }

            break;
        }
    }

    // The parser builds the value by appending each run of plain characters and each reference to a
    // string that grows without spare capacity, so every append copies the value so far.
    void readQuotedString()
    {
        const char* valueStart = input.getAddress();
        auto chargeAppend = [this, valueStart] { chargeWork ((size_t) (input.getAddress() - valueStart)); };
        auto quote = readNextChar();

        while (! outOfData && ! unsafe)
        {
            auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                readEntity();
                chargeAppend();
            }
            else
            {
                for (;;)
                {
                    auto character = *input;

                    if (character == quote)
                    {
                        chargeAppend();
                        ++input;
                        return;
                    }

                    if (character == '&')
                    {
                        chargeAppend();
                        break;
                    }

                    if (character == 0)
                    {
                        outOfData = true;
                        break;
                    }

                    ++input;
                }
            }
        }
    }

    // Returns true where the parser would return an element.
    bool readNextElement()
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return false;

        ++input;
        auto endOfToken = findEndOfToken (input);

        if (endOfToken == input)
        {
            skipNextWhiteSpace();
            endOfToken = findEndOfToken (input);

            if (endOfToken == input)
                return false;
        }

        if (++depth > maxDepth)
        {
            markUnsafe();
            return false;
        }

        input = endOfToken;

        for (;;)
        {
            skipNextWhiteSpace();
            auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                break;
            }

            if (c == '>')
            {
                ++input;
                readChildElements();
                break;
            }

            if (isIdentifierChar (c))
            {
                auto attNameEnd = findEndOfToken (input);

                if (attNameEnd != input)
                {
                    input = attNameEnd;
                    skipNextWhiteSpace();

                    if (readNextChar() == '=')
                    {
                        skipNextWhiteSpace();
                        auto nextChar = *input;

                        if (nextChar == '"' || nextChar == '\'')
                        {
                            readQuotedString();

                            if (unsafe)
                                break;

                            continue;
                        }
                    }
                    else
                    {
                        break;
                    }
                }
            }

            break;
        }

        --depth;
        return true;
    }

    void readChildElements()
    {
        while (! unsafe)
        {
            auto preWhitespaceInput = input;
            skipNextWhiteSpace();

            if (outOfData)
                break;

            if (*input == '<')
            {
                auto c1 = input[1];

                if (c1 == '/')
                {
                    auto closeTag = input.indexOf ((juce_wchar) '>');

                    if (closeTag >= 0)
                        input += closeTag + 1;

                    break;
                }

                if (c1 == '!'
                    && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;;)
                    {
                        auto c0 = *input;

                        if (c0 == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        if (c0 == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }

                        ++input;
                    }
                }
                else if (! readNextElement())
                {
                    break;
                }
            }
            else
            {
                input = preWhitespaceInput;

                if (! readCharacterBlock())
                    return;

                // A processing instruction followed by text: the text block stops at once at the '<' of the
                // instruction, which the next round skips again, so the parser would go round for ever.
                if (input == preWhitespaceInput)
                {
                    markUnsafe();
                    return;
                }
            }
        }
    }

    // The text between child elements. Returns false where the parser returns from readChildElements.
    bool readCharacterBlock()
    {
        for (;;)
        {
            if (unsafe)
                return false;

            auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;
                    auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));

                    if (closeComment < 0)
                    {
                        outOfData = true;
                        return false;
                    }

                    input += closeComment + 3;
                    continue;
                }

                return true;
            }

            if (c == 0)
            {
                outOfData = true;
                return false;
            }

            if (c == '&')
            {
                auto entity = readEntity();

                if (entity.startsWithChar ('<') && entity[1] != 0)
                    readElementsInEntity (entity);
            }
            else
            {
                for (;; ++input)
                {
                    auto nextChar = *input;

                    if (nextChar == '\r' && input[1] == '\n')
                        continue;

                    if (nextChar == '<' || nextChar == '&')
                        break;

                    if (nextChar == 0)
                    {
                        outOfData = true;
                        return false;
                    }
                }
            }
        }
    }

    // The parser reads an unknown entity that begins with '<' as elements, with the entity as its input.
    void readElementsInEntity (const juce::String& entity)
    {
        auto oldInput = input;
        auto oldBounds = bounds;
        auto oldOutOfData = outOfData;

        enterText (entity);
        outOfData = false;

        while (! unsafe && readNextElement())
        {
        }

        input = oldInput;
        bounds = oldBounds;
        outOfData = oldOutOfData;
    }

    // Returns what the parser appends for the reference only where that can matter: the name of an
    // unknown entity. Everything else expands to at most one character, which is never read again.
    juce::String readEntity()
    {
        ++input;

        if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("amp;"), 4) == 0)
        {
            input += 4;
        }
        else if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("quot;"), 5) == 0
                 || input.compareIgnoreCaseUpTo (CharPointer_ASCII ("apos;"), 5) == 0)
        {
            input += 5;
        }
        else if (input.compareIgnoreCaseUpTo (CharPointer_ASCII ("lt;"), 3) == 0
                 || input.compareIgnoreCaseUpTo (CharPointer_ASCII ("gt;"), 3) == 0)
        {
            input += 3;
        }
        else if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;
                int numChars = 0;

                while (input[0] != ';')
                {
                    if (CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;

                    ++input;
                }

                // The parser steps over whatever ended the digits: at the end of the text it would carry on
                // reading beyond it.
                if (input.isEmpty() || *input == 0)
                {
                    markUnsafe();
                    return {};
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                int numChars = 0;

                for (;;)
                {
                    const auto firstChar = input[0];

                    if (firstChar == 0)
                        return {};

                    if (firstChar == ';' || ++numChars > 12)
                        break;

                    ++input;
                }

                ++input;
            }
        }
        else
        {
            const char* here = input.getAddress();

            if (bounds.lastSemicolon == nullptr || here > bounds.lastSemicolon)
            {
                // The parser searches the rest of the text for ';' every time it meets such a reference.
                chargeWork ((size_t) (bounds.end - here));
                outOfData = true;
                return {};
            }

            auto entityNameStart = input;
            auto closingSemiColon = input.indexOf ((juce_wchar) ';');
            input += closingSemiColon + 1;
            return juce::String (entityNameStart, (size_t) closingSemiColon);
        }

        return {};
    }

    const int maxDepth;
    size_t workBudget;
    CharPointer input { nullptr };
    TextBounds bounds;
    int depth = 0;
    bool outOfData = false;
    bool unsafe = false;
};

} // namespace

bool isValidUtf8 (const char* data, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned int lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        unsigned int codePoint = 0, minimum = 0;

        if (lead >= 0xC2 && lead <= 0xDF)
        {
            extra = 1;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            extra = 3;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        else
        {
            return false;
        }

        if (numBytes - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned int next = bytes[i + (size_t) k];

            if ((next & 0xC0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3F);
        }

        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

bool isSafeToParseXml (const juce::String& text, int maxDepth)
{
    const char* raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    if (! isValidUtf8 (raw, numBytes))
        return false;

    // Some repeated work is normal (an attribute value with a few references is copied a few times); the
    // allowance keeps the parse of any text within a few tens of milliseconds.
    const size_t extraWork = 64 * numBytes + (16u << 20);
    return ParseDryRun (maxDepth, extraWork).isSafe (text);
}

} // namespace kovo_ui
