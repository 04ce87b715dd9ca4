#include "kovo_ui/SafeXml.h"
#include "kovo_ui/XmlParsePreflight.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <limits>
#include <string>

namespace
{
using kovo_ui::maxXmlNestingDepth;
using kovo_ui::parseXmlSafely;
using kovo_ui::xmlFromBinarySafely;

constexpr int stateLimit = 1048576;
constexpr int presetLimit = 65536;

// A binary XML block laid out by hand, so that the stored length and the magic can be anything.
juce::MemoryBlock makeBlock (const std::string& text, juce::int64 storedLength, const char* magic = "VC2!")
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt ((int) storedLength);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeBlock (const std::string& text)
{
    return makeBlock (text, (juce::int64) text.size());
}

std::unique_ptr<juce::XmlElement> readBlock (const juce::MemoryBlock& block, int maxSize = stateLimit)
{
    return xmlFromBinarySafely (block.getData(), (int) block.getSize(), maxSize);
}

std::unique_ptr<juce::XmlElement> parseText (const std::string& text, int maxChars = stateLimit)
{
    return parseXmlSafely (juce::String::fromUTF8 (text.data(), (int) text.size()), maxChars);
}

std::string nested (int depth, const std::string& innermost = {})
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<e>";

    text += innermost;

    for (int i = 0; i < depth; ++i)
        text += "</e>";

    return text;
}

// The framework's own writer, as the processor uses it, pads a state out to the wanted block size with
// the value of one attribute.
juce::MemoryBlock stateBlockOfSize (size_t wantedSize)
{
    juce::XmlElement state ("Brevaro");
    state.setAttribute ("theme", "kovoSteel");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    const auto paddingLength = (int) (wantedSize - block.getSize()) - 11;
    state.setAttribute ("padding", juce::String::repeatedString ("x", paddingLength));
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// Runs a check on a thread with a small stack, as some hosts restore state on such threads.
void runWithStackOf (size_t stackBytes, std::function<void()> check)
{
    struct Runner : juce::Thread
    {
        Runner (size_t bytes, std::function<void()> f)
            : juce::Thread ("small stack", bytes)
            , work (std::move (f))
        {
        }

        void run() override
        {
            work();
            finished = true;
        }
        std::function<void()> work;
        std::atomic<bool> finished { false };
    };

    Runner runner (stackBytes, std::move (check));
    ASSERT_TRUE (runner.startThread());
    runner.waitForThreadToExit (-1);
    EXPECT_TRUE (runner.finished);
}

TEST (SafeXmlBinary, ReadsWhatTheFrameworkWrote)
{
    juce::XmlElement state ("Brevaro");
    state.setAttribute ("editorZoom", 1.25);
    state.setAttribute ("theme", "kovoSteel");
    state.setAttribute ("name", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbcn & \"Bl\xc3\xa4u\" <1>")));
    for (auto id : { "band1Size", "xover1", "sc_on" })
    {
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", 0.5);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    auto read = readBlock (block);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&state, false));
}

TEST (SafeXmlBinary, SizeLimits)
{
    const auto small = makeBlock ("<Brevaro a=\"1\"/>");
    const int size = (int) small.getSize();
    EXPECT_NE (readBlock (small, size), nullptr);
    EXPECT_EQ (readBlock (small, size - 1), nullptr);

    // The callers' real limits, with blocks the framework wrote.
    for (int limit : { presetLimit, stateLimit })
    {
        SCOPED_TRACE (limit);
        const auto atLimit = stateBlockOfSize ((size_t) limit);
        ASSERT_EQ ((int) atLimit.getSize(), limit);
        EXPECT_NE (readBlock (atLimit, limit), nullptr);

        const auto pastLimit = stateBlockOfSize ((size_t) limit + 1);
        ASSERT_EQ ((int) pastLimit.getSize(), limit + 1);
        EXPECT_EQ (readBlock (pastLimit, limit), nullptr);
    }

    // Eight bytes hold only the magic and a length: there is no text to read.
    const auto headerOnly = makeBlock ("", 5);
    EXPECT_EQ (xmlFromBinarySafely (headerOnly.getData(), 8, stateLimit), nullptr);
    EXPECT_EQ (xmlFromBinarySafely (small.getData(), 7, stateLimit), nullptr);
    EXPECT_EQ (xmlFromBinarySafely (small.getData(), -1, stateLimit), nullptr);
    EXPECT_EQ (xmlFromBinarySafely (nullptr, size, stateLimit), nullptr);
    EXPECT_EQ (readBlock (small, -1), nullptr);
}

TEST (SafeXmlBinary, RefusesBlocksWithoutTheMagic)
{
    const std::string text = "<Brevaro a=\"1\"/>";
    EXPECT_NE (readBlock (makeBlock (text, (int) text.size(), "VC2!")), nullptr);

    for (const char* magic : { "VC2?", "vc2!", "!2CV", "VC1!", "\0\0\0\0", "<Bre" })
    {
        SCOPED_TRACE (magic);
        EXPECT_EQ (readBlock (makeBlock (text, (int) text.size(), magic)), nullptr);
    }

    // Plain XML text is not a block either.
    const std::string plain = "<Brevaro a=\"1\"/><Brevaro a=\"1\"/>";
    EXPECT_EQ (xmlFromBinarySafely (plain.data(), (int) plain.size(), stateLimit), nullptr);
}

TEST (SafeXmlBinary, StoredLength)
{
    const std::string text = "<Brevaro><PARAM id=\"x\" value=\"1\"/></Brevaro>";

    // No text at all.
    for (juce::int64 length : { 0LL, -1LL, -1000LL, (juce::int64) std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (length);
        EXPECT_EQ (readBlock (makeBlock (text, length)), nullptr);
    }

    // Longer than the block: the text runs to the block's end (here including the trailing zero).
    for (juce::int64 length : { (juce::int64) text.size() + 1, (juce::int64) text.size() + 100,
                                (juce::int64) std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (length);
        auto read = readBlock (makeBlock (text, length));
        ASSERT_NE (read, nullptr);
        EXPECT_EQ (read->getChildByName ("PARAM")->getStringAttribute ("value"), "1");
    }

    // Shorter than the text: only the stored length is text, whatever follows it.
    EXPECT_EQ (readBlock (makeBlock (text, (int) text.size() - 10)), nullptr); // cut inside the root
    const std::string withTail = text + "<!DOCTYPE d [<!ENTITY e \"x\">]>";
    EXPECT_NE (readBlock (makeBlock (withTail, (int) text.size())), nullptr);
    EXPECT_EQ (readBlock (makeBlock (withTail, (int) withTail.size())), nullptr);
}

TEST (SafeXml, RefusesDeclarationsAnywhere)
{
    const char* const unsafe[] {
        "<!DOCTYPE r><r/>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r>&e;</r>",
        "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">]><r>&lol2;</r>",
        "<r><!ENTITY e \"x\"></r>",
        "<r>text <!DOCTYPE r> more</r>",
        "<r><!-- <!DOCTYPE r> --></r>",
        "<r><![CDATA[ <!ENTITY e \"x\"> ]]></r>",
        "<r a=\"<!ENTITY\"/>",
        "<r/><!DOCTYPE r>",
    };

    for (const char* text : unsafe)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (kovo_ui::containsDtdOrEntity (text));
        EXPECT_EQ (parseText (text), nullptr);
        EXPECT_EQ (readBlock (makeBlock (text)), nullptr);
    }

    // The search is case-sensitive: lower case is no declaration to it, and in a comment it is harmless.
    const char* lowerCase = "<r><!-- <!doctype r> <!entity e \"x\"> --></r>";
    EXPECT_FALSE (kovo_ui::containsDtdOrEntity (lowerCase));
    EXPECT_NE (parseText (lowerCase), nullptr);
    EXPECT_NE (readBlock (makeBlock (lowerCase)), nullptr);

    // Predefined entities and character references are still read.
    auto read = parseText ("<r a=\"&lt;&amp;&#65;&#x42;\">&gt;&quot;&apos;</r>");
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getStringAttribute ("a"), "<&AB");
    EXPECT_EQ (read->getAllSubText(), ">\"'");
}

TEST (SafeXmlText, CharacterLimit)
{
    // Characters, not bytes: each of these is two bytes of UTF-8.
    const std::string umlaut = "\xc3\xbc";
    const std::string open = "<r a=\"", close = "\"/>";
    const int maxChars = 100;
    std::string text = open;
    while ((int) juce::String::fromUTF8 ((text + close).c_str()).length() < maxChars)
        text += umlaut;
    text += close;
    ASSERT_EQ (juce::String::fromUTF8 (text.c_str()).length(), maxChars);
    ASSERT_GT ((int) text.size(), maxChars);

    EXPECT_NE (parseText (text, maxChars), nullptr);
    EXPECT_EQ (parseText (text, maxChars - 1), nullptr);
    EXPECT_EQ (parseText (text + " ", maxChars), nullptr);

    EXPECT_EQ (parseText ("", maxChars), nullptr);
    EXPECT_EQ (parseText ("<r/>", -1), nullptr);
    EXPECT_EQ (parseText ("not xml"), nullptr);
    EXPECT_EQ (parseText ("<r><a/>"), nullptr);
}

TEST (SafeXmlText, DoesNotLookAtValues)
{
    auto read = parseText ("<r a=\"nan\" b=\"-inf\"><c v=\"1e999\"/></r>");
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getStringAttribute ("a"), "nan");
}

TEST (SafeXmlBinary, RefusesValuesThatReadAsNonFinite)
{
    struct Case
    {
        const char* value;
        bool finite;
    };

    const Case cases[] {
        { "nan", false },
        { "NaN", false },
        { "-INF", false },
        { " inf ", false },
        { "Infinity", false },
        { "-Infinity", false },
        { "information", false },
        { "1e400", false },
        { "1e999", false },
        { "-1E+400", false },
        { "+nAn", false },
        { "1e99999999999", false },
        { "1e-99999999999", false }, // too long an exponent for the framework to read without overflow
        { "0", true },
        { "1.5", true },
        { "  0.5  ", true },
        { "Steel", true },
        { "", true },
        { "abc", true },
        { "12", true },
        { "-1.7e308", true },
        { "1e-400", true },
        { "1e000000000300", true },
        { "e999", true },
        { "n", true },
        { "in", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("value \"") + c.value + "\"");
        juce::XmlElement state ("Brevaro");
        state.setAttribute ("theme", "kovoSteel");
        state.setAttribute ("v", c.value);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        EXPECT_EQ (readBlock (block) != nullptr, c.finite);
    }
}

TEST (SafeXmlBinary, FindsNonFiniteValuesAnywhereInTheTree)
{
    auto build = [] (const char* deepValue)
    {
        juce::XmlElement root ("Brevaro");
        for (int i = 0; i < 50; ++i)
            root.createNewChildElement ("PARAM")->setAttribute ("value", i);
        auto* node = root.createNewChildElement ("deep");
        for (int level = 3; level < maxXmlNestingDepth; ++level)
        {
            node->createNewChildElement ("sibling")->setAttribute ("value", "1");
            node = node->createNewChildElement ("deep");
        }
        node->setAttribute ("first", "0");
        node->setAttribute ("last", deepValue);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (root, block);
        return block;
    };

    EXPECT_NE (readBlock (build ("0.25")), nullptr);
    EXPECT_EQ (readBlock (build ("nan")), nullptr);
    EXPECT_EQ (readBlock (build ("-inf")), nullptr);
}

TEST (SafeXmlBinary, RepeatedAttributesCannotHideAValue)
{
    EXPECT_NE (readBlock (makeBlock ("<Brevaro><PARAM id=\"a\" value=\"1\"/></Brevaro>")), nullptr);
    const auto repeated = "<Brevaro><PARAM id=\"a\" value=\"1\" value=\"inf\"/></Brevaro>";
    EXPECT_EQ (readBlock (makeBlock (repeated)), nullptr);
}

TEST (SafeXml, HasOnlyFiniteValuesExaminesNumbersAndText)
{
    using kovo_ui::hasOnlyFiniteValues;
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        juce::var value;
        bool finite;
    };

    const Case cases[] {
        { "double", 0.5, true },
        { "infinite double", inf, false },
        { "negative infinite double", -inf, false },
        { "NaN double", nan, false },
        { "int", 7, true },
        { "int64", (juce::int64) 1 << 62, true },
        { "bool", true, true },
        { "text", "1e400", false },
        { "binary", juce::var (juce::MemoryBlock ("inf", 3)), true },
        { "void", juce::var(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree root ("Root");
        juce::ValueTree leaf ("Leaf");
        root.appendChild (juce::ValueTree ("Other"), nullptr);
        root.appendChild (leaf, nullptr);
        leaf.setProperty ("x", c.value, nullptr);
        EXPECT_EQ (hasOnlyFiniteValues (root), c.finite);
        EXPECT_EQ (hasOnlyFiniteValues (leaf), c.finite);
    }

    EXPECT_TRUE (hasOnlyFiniteValues (juce::ValueTree()));
}

TEST (SafeXml, NestingDepthIsBounded)
{
    const auto leafAtLimit = nested (maxXmlNestingDepth - 1, "<leaf a=\"1\"/>");
    const auto pastLimit = nested (maxXmlNestingDepth, "<leaf a=\"1\"/>");

    EXPECT_NE (parseText (leafAtLimit), nullptr);
    EXPECT_NE (readBlock (makeBlock (leafAtLimit)), nullptr);
    EXPECT_EQ (parseText (pastLimit), nullptr);
    EXPECT_EQ (readBlock (makeBlock (pastLimit)), nullptr);

    // Siblings do not add up to depth.
    std::string wide = "<r>";
    for (int i = 0; i < 5000; ++i)
        wide += "<a><b/></a>";
    wide += "</r>";
    EXPECT_NE (parseText (wide), nullptr);

    // The framework parses an unknown entity that begins with '<' as elements: that nests too.
    const auto viaEntity = "<r>&" + nested (maxXmlNestingDepth) + ";</r>";
    EXPECT_EQ (parseText (viaEntity), nullptr);
    const auto shallowEntity = "<r>&<x a='1'/>;</r>";
    auto read = parseText (shallowEntity);
    ASSERT_NE (read, nullptr);
    EXPECT_NE (read->getChildByName ("x"), nullptr);
}

TEST (SafeXml, DeepDocumentsAreRefusedOnASmallStack)
{
    // Both readers on a thread with half the stack that some hosts give their worker threads (the other
    // half is left to the host's own calls): the deepest document accepted, then a whole megabyte of
    // nesting, which is refused.
    const auto deepest = nested (maxXmlNestingDepth - 1, "<leaf a=\"1\"/>");
    std::string megabyte;
    while (megabyte.size() + 3 <= (size_t) stateLimit - 9)
        megabyte += "<e>";
    const auto megabyteBlock = makeBlock (megabyte);
    ASSERT_LE ((int) megabyteBlock.getSize(), stateLimit);

    runWithStackOf (256 * 1024,
                    [&]
                    {
                        EXPECT_NE (parseText (deepest), nullptr);
                        EXPECT_NE (readBlock (makeBlock (deepest)), nullptr);
                        EXPECT_EQ (parseText (megabyte), nullptr);
                        EXPECT_EQ (readBlock (megabyteBlock), nullptr);
                    });
}

TEST (SafeXml, RefusesWhatTheFrameworkParserCannotReadSafely)
{
    const std::string manyAmpersands (200000, '&');
    const std::string manyReferences = []
    {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "&amp;";
        return s;
    }();

    const std::pair<const char*, std::string> unsafe[] {
        // The parser never finishes an element in which a processing instruction is followed by text.
        { "instruction before text", "<r><?pi?>text</r>" },
        { "instruction and space before text", "<r>\n  <?pi x?>\n  text</r>" },
        // The parser steps past the end of a text that ends inside a hexadecimal character reference.
        { "hex reference at the end of an attribute", "<r a=\"&#x" },
        { "hex reference at the end of the text", "<r>&#x4" },
        // It loses its place on malformed UTF-8.
        { "stray continuation byte", "<r a=\"\x80\"/>" },
        { "truncated sequence at the end", "<r a=\"1\"/>\xe2\x82" },
        { "truncated sequence before a quote", "<r a=\"\xf0\"/>" },
        { "overlong encoding", "<r a=\"\xc0\x80\"/>" },
        { "surrogate", "<r a=\"\xed\xa0\x80\"/>" },
        { "beyond U+10FFFF", "<r a=\"\xf4\x90\x80\x80\"/>" },
        { "invalid byte", "<r a=\"\xff\"/>" },
        // It searches the rest of the text for ';' at every unterminated reference, and copies an attribute
        // value once for every reference in it.
        { "unterminated references", "<r>" + manyAmpersands + "</r>" },
        { "unterminated references in an entity", "<r>&<a>" + manyAmpersands + ";</r>" },
        { "many references in one value", "<r a=\"" + manyReferences + "\"/>" },
    };

    for (const auto& [name, text] : unsafe)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (kovo_ui::isSafeToParseXml (juce::String::fromUTF8 (text.data(), (int) text.size()),
                                                 maxXmlNestingDepth));
        EXPECT_EQ (parseText (text), nullptr);
        EXPECT_EQ (readBlock (makeBlock (text)), nullptr);
    }

    // Valid multi-byte text, a complete reference at the very end and a few references stay readable.
    const char* fine[] { "<r a=\"\xe2\x82\xac \xf0\x9f\x8e\xb9\"/>", "<r a=\"&#x41;\"/>", "<r>&#x41;</r>",
                         "<r a=\"Rock &amp; Roll &lt;live&gt;\"/>", "<r>text<?pi?></r>", "<r><?pi?><e/></r>",
                         "<?xml version=\"1.0\"?><?pi?><!-- c --><r/>" };

    for (const char* text : fine)
    {
        SCOPED_TRACE (text);
        EXPECT_NE (parseText (text), nullptr);
        EXPECT_NE (readBlock (makeBlock (text)), nullptr);
    }
}

} // namespace
