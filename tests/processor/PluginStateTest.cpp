// Saving and restoring the plug-in's state: the block a host keeps with its project, what is refused,
// the saved program, and older state that still carries decaySlope.

#include "ProcessorTestHelpers.h"
#include "kovo_ui/SafeXml.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace brevaro
{
namespace
{
using test::plainValue;
using test::saveState;

// Counts the whole block, header and closing zero byte included. The tests hold the processor to
// this number on both sides: a block of exactly this size is read and one byte more is refused, so
// it must change together with the processor's own limit.
constexpr int maxStateBytes = 1048576;
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read as a little-endian 32-bit value

// Takes the lowest byte first by shifting, so the result does not depend on the byte order of the
// machine: 0x21324356 is stored as 56 43 32 21, which reads "VC2!". The destination needs room for
// four bytes and no alignment.
void writeLittleEndian (void* destination, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (destination);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<juce::uint8> (value >> (8 * i));
}

// The size comes from the block itself, so a null pointer or a negative size cannot be expressed
// here. The test for those calls setStateInformation directly.
void restoreState (BrevaroProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** The XML text of a state block, as the framework wrote it. */
std::string textOf (const juce::MemoryBlock& block)
{
    // The stored length sits at offset 4 and the text at offset 8. Both are taken as they stand,
    // so the block must be a complete one, as saveState returns it. The closing zero byte is not
    // part of the text.
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    return std::string (bytes + 8, length);
}

/** A binary XML block around a text: magic, stored length (the text's, unless given), text, zero byte. */
juce::MemoryBlock blockFromText (const std::string& text, std::optional<juce::int32> storedLength = {},
                                 bool zeroByte = true)
{
    // writeInt stores the low byte first, as the format wants. An explicit length of 0 is kept as
    // 0, because only a missing one is replaced by the text's size. With the zero byte the block
    // is nine bytes longer than the text.
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (binaryXmlMagic));
    out.writeInt (storedLength.value_or (static_cast<juce::int32> (text.size())));
    out.write (text.data(), text.size());
    if (zeroByte)
        out.writeByte (0);
    return out.getMemoryBlock();
}

// The header is copied unchanged, so the stored length of a shortened block still describes the
// full text. A size beyond the end returns the whole block.
juce::MemoryBlock prefixOf (const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock (block.getData(), std::min (size, block.getSize()));
}

// Goes through the framework's own reader, without the processor's checks. The result is null when
// the block cannot be read, and the caller owns the element.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// The counterpart of xmlOf. Tests edit the element tree between the two calls, which gives
// well-formed blocks; broken ones have to be built with blockFromText.
juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Reads the live tree under stateLock, the lock that saving and restoring wait for. The value is
// returned as a copy, so it stays usable after the lock is released. A property that is not set
// comes back as a void var.
juce::var stateProperty (BrevaroProcessor& processor, const char* name)
{
    const juce::ScopedLock lock (processor.stateLock);
    return processor.apvts.state.getProperty (name);
}

// Stands in for an editor that stores its settings in the tree. It passes no undo manager, so the
// change cannot be undone.
void setStateProperty (BrevaroProcessor& processor, const char* name, const juce::var& value)
{
    const juce::ScopedLock lock (processor.stateLock);
    processor.apvts.state.setProperty (name, value, nullptr);
}

/** Everything a restore may change: every parameter, the program pair, and the whole saved block (which
    also holds editorZoom, theme and any unknown content). */
struct Observed
{
    // Normalised values in the host's order, compared exactly.
    std::vector<float> parameters;
    // The starting values of this pair are only placeholders until observe() fills them in.
    int program = -1;
    bool selected = false;
    juce::MemoryBlock saved;
};

// Reads the parameters and the program pair before it saves, so those are recorded as they stood
// when the call began.
Observed observe (BrevaroProcessor& processor)
{
    Observed observed;
    for (auto* parameter : processor.getParameters())
        observed.parameters.push_back (parameter->getValue());
    observed.program = processor.currentProgram.load();
    observed.selected = processor.programSelected.load();
    observed.saved = saveState (processor);
    return observed;
}

// Parameters are compared without tolerance and the saved state byte by byte. That works because
// saving an unchanged processor twice gives the same bytes, which the round-trip test checks
// separately.
void expectSame (const Observed& before, const Observed& after, const std::string& what)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (before.parameters, after.parameters);
    EXPECT_EQ (before.program, after.program);
    EXPECT_EQ (before.selected, after.selected);
    EXPECT_TRUE (before.saved == after.saved) << "saved state changed";
}

/** A processor whose every kind of restorable value differs from the defaults. */
void makeDistinct (BrevaroProcessor& processor)
{
    // Values are in plain units, and for a choice that means the index: plates 1 is the second
    // entry. A value added here should also differ from the one in otherState(), or a restore
    // could take it unnoticed.
    test::setParameter (processor, "mix", 0.8f);
    test::setParameter (processor, "decay", 7.5f);
    test::setParameter (processor, "air", 0.2f);
    test::setParameter (processor, "plates", 1.0f);
    test::setParameter (processor, "band3Material", 4.0f);
    test::setParameter (processor, "band2Solo", 1.0f);
    test::setParameter (processor, "sc_whoop", 0.3f);
    setStateProperty (processor, "editorZoom", 1.3);
    setStateProperty (processor, "theme", "nightwire");
    // Stores the pair directly instead of selecting a program, so the parameter values set above
    // stay in place.
    processor.currentProgram.exchange (5);
    processor.programSelected.exchange (true);
}

/** A valid state that differs from makeDistinct in every value it sets, so that taking any part of it
    would show. */
juce::MemoryBlock otherState()
{
    // A temporary processor produces the block and is gone on return; the bytes stand on their
    // own. band2Solo is not set here, so it is saved with its default, which also differs from the
    // 1 in makeDistinct.
    BrevaroProcessor source;
    test::setParameter (source, "mix", 0.1f);
    test::setParameter (source, "decay", 1.5f);
    test::setParameter (source, "air", 0.9f);
    test::setParameter (source, "plates", 3.0f);
    test::setParameter (source, "band3Material", 2.0f);
    test::setParameter (source, "sc_whoop", 0.7f);
    setStateProperty (source, "editorZoom", 0.8);
    setStateProperty (source, "theme", "brasswork");
    source.currentProgram.exchange (9);
    source.programSelected.exchange (true);
    return saveState (source);
}

/** The text with the value attribute of one PARAM child replaced. */
std::string withParameterValue (const std::string& text, const std::string& id, const std::string& value)
{
    // Relies on how the framework writes a child: id first, then value, one space between them,
    // double quotes. The new value is inserted without escaping, so "&half;" arrives as an entity
    // reference and not as literal text.
    const std::string opening = "<PARAM id=\"" + id + "\" value=\"";
    const auto start = text.find (opening);
    EXPECT_NE (start, std::string::npos) << "no PARAM child " << id;
    if (start == std::string::npos)
        return text;
    const auto valueStart = start + opening.size();
    const auto valueEnd = text.find ('"', valueStart);
    return text.substr (0, valueStart) + value + text.substr (valueEnd);
}

/** The text with something inserted just before the root element's closing tag. */
std::string insertedBeforeClose (const std::string& text, const std::string& insertion)
{
    // Searches from the end to find the root's closing tag. The insertion goes in as raw text,
    // which lets callers add broken markup as well as valid elements.
    const auto at = text.rfind ("</Brevaro>");
    EXPECT_NE (at, std::string::npos);
    return text.substr (0, at) + insertion + text.substr (at);
}

/** A chain of unknown elements nested depth deep, the innermost carrying one attribute. */
std::string nestedChain (int depth, const std::string& innermostAttribute)
{
    // Closing tags are put in front of those already collected, so they close from the inside out.
    // Depth 3 gives Level0 around Level1 around a self-closing Level2, which needs no closing tag
    // of its own. Under the root this makes depth + 1 levels.
    std::string open, close;
    for (int level = 0; level < depth; ++level)
    {
        open += "<Level" + std::to_string (level)
            + (level == depth - 1 ? " " + innermostAttribute + "/>" : ">");
        if (level < depth - 1)
            close = "</Level" + std::to_string (level) + ">" + close;
    }
    return open + close;
}

/** The state padded with an unknown root attribute to exactly totalBytes bytes. */
juce::MemoryBlock paddedTo (const juce::MemoryBlock& block, size_t totalBytes)
{
    auto xml = xmlOf (block);
    // The empty attribute is added before measuring, so its name and quotes are already in
    // baseSize and each "x" then adds exactly one byte. totalBytes must not be smaller than
    // baseSize, because the difference is unsigned.
    xml->setAttribute ("padding", juce::String());
    const auto baseSize = blockFromXml (*xml).getSize();
    xml->setAttribute ("padding",
                       juce::String::repeatedString ("x", static_cast<int> (totalBytes - baseSize)));
    auto padded = blockFromXml (*xml);
    EXPECT_EQ (padded.getSize(), totalBytes);
    return padded;
}

//==============================================================================================================
TEST (PluginStateTest, SavedBlockIsTheFrameworkBinaryXmlLayout)
{
    BrevaroProcessor processor;
    const auto block = saveState (processor);
    // Eight header bytes and the zero byte make nine, so anything larger holds some text. Asserted
    // because the lines below index into the block.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    // A search from the end that is limited to position 0 can only match at the start, so this
    // asks whether the text begins with the declaration.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "written on one line";
}

TEST (PluginStateTest, SavedXmlHoldsEveryParameterAndEndsItsRootAttributesWithTheProgram)
{
    BrevaroProcessor fresh;
    auto xml = xmlOf (saveState (fresh));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Brevaro");

    // A new processor counts program 0 as selected, and no editor has stored zoom or theme yet.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "brevaroProgram");
    EXPECT_EQ (xml->getAttributeValue (0), "0");
    EXPECT_EQ (xml->getAttributeName (1), "brevaroProgramSelected");
    EXPECT_EQ (xml->getAttributeValue (1), "1");

    std::vector<juce::String> ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.push_back (child->getStringAttribute ("id"));
    }
    // The count and the search work together: with the number of children fixed, a repeated or
    // foreign ID would have to push out one of the expected ones, and the loop below would miss
    // it.
    ASSERT_EQ (ids.size(), static_cast<size_t> (numParameters));
    for (const auto* id : parameterIds)
        EXPECT_NE (std::find (ids.begin(), ids.end(), juce::String (id)), ids.end()) << id;

    // With zoom and theme stored, the root has four attributes. Their positions are checked by
    // index, because the program pair has to come last, after whatever the tree itself holds.
    BrevaroProcessor edited;
    makeDistinct (edited);
    xml = xmlOf (saveState (edited));
    ASSERT_EQ (xml->getNumAttributes(), 4);
    EXPECT_EQ (xml->getAttributeName (0), "editorZoom");
    EXPECT_EQ (xml->getAttributeName (1), "theme");
    EXPECT_EQ (xml->getAttributeName (2), "brevaroProgram");
    EXPECT_EQ (xml->getAttributeValue (2), "5");
    EXPECT_EQ (xml->getAttributeName (3), "brevaroProgramSelected");
    EXPECT_EQ (xml->getAttributeValue (3), "1");
    EXPECT_EQ (textOf (saveState (edited)).find ("decaySlope"), std::string::npos);

    // The program attributes are added to the saved copy only, never to the live tree.
    EXPECT_FALSE (edited.apvts.state.hasProperty ("brevaroProgram"));
    EXPECT_FALSE (edited.apvts.state.hasProperty ("brevaroProgramSelected"));
}

TEST (PluginStateTest, RoundTripIsByteIdenticalAcrossInstances)
{
    // The second processor starts from defaults, so matching bytes mean that every saved value was
    // both read and written back in the same order and format.
    BrevaroProcessor first;
    makeDistinct (first);
    const auto saved = saveState (first);
    EXPECT_TRUE (saveState (first) == saved) << "saving twice must give the same bytes";

    BrevaroProcessor second;
    restoreState (second, saved);
    const auto savedAgain = saveState (second);
    EXPECT_TRUE (savedAgain == saved) << textOf (saved) << "\n---\n" << textOf (savedAgain);

    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ (second.getParameters()[i]->getValue(), first.getParameters()[i]->getValue())
            << parameterId (i);
    EXPECT_EQ (stateProperty (second, "editorZoom").toString(), "1.3");
    EXPECT_EQ (stateProperty (second, "theme").toString(), "nightwire");
    EXPECT_EQ (second.currentProgram.load(), 5);
    EXPECT_TRUE (second.programSelected.load());

    // And on through a third instance, with no program in effect this time (as after restoring a state
    // that named none).
    second.currentProgram.exchange (0);
    // A new processor counts program 0 as selected, so the third instance can only end up with
    // false by reading it from the block.
    second.programSelected.exchange (false);
    const auto unselected = saveState (second);
    BrevaroProcessor third;
    restoreState (third, unselected);
    EXPECT_TRUE (saveState (third) == unselected);
    EXPECT_EQ (third.currentProgram.load(), 0);
    EXPECT_FALSE (third.programSelected.load());
}

TEST (PluginStateTest, DefaultStateRoundTripsByteIdentically)
{
    BrevaroProcessor first, second;
    // The target starts with a zoom, a theme and changed parameters that the default state does
    // not mention. Identical bytes afterwards mean that the restore removed those two properties
    // and did not merge the new state into the old one.
    makeDistinct (second);
    const auto saved = saveState (first);
    restoreState (second, saved);
    EXPECT_TRUE (saveState (second) == saved) << textOf (saved) << "\n---\n" << textOf (saveState (second));
}

TEST (PluginStateTest, AppliesWithNoAudioRunning)
{
    // Hosts restore state on muted tracks that never process: nothing may wait for a block or a message.
    BrevaroProcessor processor;
    restoreState (processor, otherState());

    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.1f);
    EXPECT_FLOAT_EQ (plainValue (processor, "decay"), 1.5f);
    EXPECT_FLOAT_EQ (plainValue (processor, "air"), 0.9f);
    EXPECT_FLOAT_EQ (plainValue (processor, "plates"), 3.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "band3Material"), 2.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "sc_whoop"), 0.7f);
    EXPECT_EQ (stateProperty (processor, "theme").toString(), "brasswork");
    EXPECT_EQ (processor.currentProgram.load(), 9);
    EXPECT_TRUE (processor.programSelected.load());

    // A host that starts playing afterwards hears the restored values.
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (test::allFinite (buffer));
    // Processing a block must leave the restored value in place.
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.1f);
}

//==============================================================================================================
struct RefusedCase
{
    // Used as the trace text, so a failure tells which alteration was let through.
    std::string name;
    juce::MemoryBlock block;
};

// Builds blocks that must be turned away whole. Apart from the garbage at the end, they start from
// the valid block or its text, usually with one thing altered, so a refusal can be put down to
// that change. Among the bad numbers, 1e400 is beyond the largest double, about 1.8e308, and
// "information" is refused because it begins like "inf".
std::vector<RefusedCase> refusedCases()
{
    const auto valid = otherState();
    const auto text = textOf (valid);
    const auto validSize = valid.getSize();
    std::vector<RefusedCase> cases;

    // Sizes at and below the header.
    for (size_t size = 0; size <= 8; ++size)
        cases.push_back ({ "first " + std::to_string (size) + " bytes", prefixOf (valid, size) });

    // Past the size cap, by one byte.
    cases.push_back ({ "one byte over the cap", paddedTo (valid, maxStateBytes + 1) });

    // Magic.
    for (size_t i = 0; i < 4; ++i)
    {
        // Works on a copy, so each case has exactly one wrong byte. Flipping bit 0x20 turns "V"
        // into "v", for example, so the magic is also shown to be case-sensitive.
        auto altered = valid;
        static_cast<char*> (altered.getData())[i] ^= 0x20;
        cases.push_back ({ "magic byte " + std::to_string (i) + " altered", altered });
    }
    {
        // Swapping gives 0x56433221, which is stored as 21 32 43 56, or "!2CV".
        auto byteSwapped = valid;
        writeLittleEndian (byteSwapped.getData(), juce::ByteOrder::swap (binaryXmlMagic));
        cases.push_back ({ "magic in big-endian order", byteSwapped });
    }

    // Stored lengths.
    for (const juce::int32 length : { 0, -1, -9, std::numeric_limits<juce::int32>::min() })
        cases.push_back ({ "stored length " + std::to_string (length), blockFromText (text, length) });
    // The bytes in the block are complete here and only the length is too short. It stops three
    // characters before the root's closing tag, which leaves the last element unfinished.
    cases.push_back ({ "stored length ending inside the last parameter",
                       blockFromText (text, static_cast<juce::int32> (text.rfind ("</Brevaro>")) - 3) });

    // Truncated blocks: the stored length now runs past the end. (The framework's parser does not check
    // closing tag names, so a cut inside the root's own closing tag loses nothing and is read.)
    const auto closingTagAt = 8 + text.rfind ("</Brevaro>");
    // Nine bytes leave a single character of text. Cutting exactly at closingTagAt keeps every
    // child whole and loses only the root's closing tag, which must still be refused.
    for (const size_t size :
         { size_t (9), size_t (20), validSize / 4, validSize / 2, closingTagAt - 3, closingTagAt })
        cases.push_back ({ "truncated to " + std::to_string (size) + " bytes", prefixOf (valid, size) });

    // Malformed documents.
    cases.push_back ({ "no closing root tag", blockFromText (text.substr (0, text.rfind ("</Brevaro>"))) });
    // Because closing names are not compared, the root's closing tag ends Extra instead, and the
    // root itself stays open.
    cases.push_back ({ "unclosed child", blockFromText (insertedBeforeClose (text, "<Extra>")) });
    // The saved text already carries brevaroProgram="9", so the root now names the attribute
    // twice. The block is refused rather than one of the two values being picked.
    cases.push_back ({ "repeated program attribute",
                       blockFromText (std::regex_replace (text, std::regex ("<Brevaro "),
                                                          "<Brevaro brevaroProgram=\"3\" ")) });
    // 0xC3 opens a two-byte sequence whose second byte must lie between 0x80 and 0xBF. 0x28 is a
    // plain "(", so the sequence is broken.
    cases.push_back (
        { "malformed UTF-8 in a value",
          blockFromText (std::regex_replace (text, std::regex ("brasswork"), "brass\xC3\x28work")) });
    cases.push_back ({ "not XML at all", blockFromText ("mix=0.5;decay=3") });

    // Declarations, wherever they stand.
    cases.push_back ({ "document type declaration",
                       blockFromText (std::regex_replace (text, std::regex ("<Brevaro "),
                                                          "<!DOCTYPE Brevaro><Brevaro ")) });
    // The entity stands for 0.5, a perfectly good mix value, so what is refused is the declaration
    // and not the number.
    cases.push_back ({ "internal entity used in a value",
                       blockFromText (std::regex_replace (
                           withParameterValue (text, "mix", "&half;"), std::regex ("<Brevaro "),
                           "<!DOCTYPE Brevaro [<!ENTITY half \"0.5\">]><Brevaro ")) });
    // Inside a comment, and in the next case inside CDATA, the declaration has no effect as XML.
    // It is refused all the same, so the check does not depend on where the text stands.
    cases.push_back ({ "entity declaration in a comment",
                       blockFromText (insertedBeforeClose (text, "<!-- <!ENTITY x \"y\"> -->")) });
    cases.push_back (
        { "document type in a CDATA section",
          blockFromText (insertedBeforeClose (text, "<Notes><![CDATA[<!DOCTYPE x>]]></Notes>")) });

    // Values that read as infinite or NaN, at the root, on a parameter and deep in the tree.
    for (const std::string value : { "nan", "-INF", " inf ", "1e400", "Infinity", "information" })
        cases.push_back (
            { "mix value '" + value + "'", blockFromText (withParameterValue (text, "mix", value)) });
    cases.push_back ({ "editorZoom inf",
                       blockFromText (std::regex_replace (text, std::regex ("editorZoom=\"[^\"]*\""),
                                                          "editorZoom=\"inf\"")) });
    cases.push_back ({ "NaN on a child 30 levels down",
                       blockFromText (insertedBeforeClose (text, nestedChain (30, "x=\"NaN\""))) });

    // Nesting past the readers' bound (the root counts as one level).
    cases.push_back (
        { "nested one level past the bound",
          blockFromText (insertedBeforeClose (text, nestedChain (kovo_ui::maxXmlNestingDepth, "x=\"1\""))) });

    // Another root element.
    for (const std::string tag : { "BrevaroX", "Plate", "KovoUserPreset", "PARAM" })
    {
        // Opening and closing tags are renamed together, which keeps the document well formed and
        // leaves the name as the only reason to refuse it. The space in the pattern works because
        // the root always has attributes in this text.
        auto renamed = std::regex_replace (text, std::regex ("<Brevaro "), "<" + tag + " ");
        renamed = std::regex_replace (renamed, std::regex ("</Brevaro>"), "</" + tag + ">");
        cases.push_back ({ "root tag " + tag, blockFromText (renamed) });
    }

    // Garbage, with and without a plausible header.
    juce::Random random (20240611);
    for (int i = 0; i < 12; ++i)
    {
        // Between 8 and 4103 bytes, so the eight header bytes written below always fit. The fixed
        // seed gives the same blocks on every run.
        juce::MemoryBlock garbage (static_cast<size_t> (8 + random.nextInt (4096)));
        random.fillBitsRandomly (garbage.getData(), garbage.getSize());
        // The list takes a copy, so writing a header into garbage afterwards does not change this
        // case.
        cases.push_back ({ "garbage " + std::to_string (i), garbage });

        // With a correct magic and a length that matches the block, these get past the header
        // checks and have to be refused for their content. A block of just 8 bytes would make the
        // length wrap to -1, which is a refused length too.
        writeLittleEndian (garbage.getData(), binaryXmlMagic);
        writeLittleEndian (static_cast<char*> (garbage.getData()) + 4,
                           static_cast<juce::uint32> (garbage.getSize() - 9));
        cases.push_back ({ "garbage with a header " + std::to_string (i), garbage });
    }

    return cases;
}

TEST (PluginStateTest, RefusedBlocksChangeNothing)
{
    // The block every case is made from is itself accepted, so a case that changes nothing was refused.
    {
        BrevaroProcessor control;
        makeDistinct (control);
        restoreState (control, otherState());
        ASSERT_EQ (control.currentProgram.load(), 9);
        ASSERT_FLOAT_EQ (plainValue (control, "mix"), 0.1f);
    }

    for (const auto& refused : refusedCases())
    {
        // A new processor for each case, so one block that was wrongly accepted cannot distort the
        // results of those after it.
        BrevaroProcessor processor;
        makeDistinct (processor);
        const auto before = observe (processor);
        restoreState (processor, refused.block);
        expectSame (before, observe (processor), refused.name);
    }

    // No data, or sizes that cannot be.
    BrevaroProcessor processor;
    makeDistinct (processor);
    const auto before = observe (processor);
    const auto valid = otherState();
    // One processor serves all three calls, since none of them may change it. The later two pass
    // valid data, which leaves the size as the only fault.
    processor.setStateInformation (nullptr, 100);
    expectSame (before, observe (processor), "no data");
    processor.setStateInformation (valid.getData(), -1);
    expectSame (before, observe (processor), "negative size");
    processor.setStateInformation (valid.getData(), std::numeric_limits<int>::min());
    expectSame (before, observe (processor), "most negative size");
}

//==============================================================================================================
struct AcceptedCase
{
    std::string name;
    juce::MemoryBlock block;
};

// The counterpart of the refused cases: each block sits on the permitted side of a limit, or
// differs from the usual form in a way that must not matter. Together the two tests fix where the
// line runs.
TEST (PluginStateTest, AcceptsBlocksAtTheLimits)
{
    const auto valid = otherState();
    const auto text = textOf (valid);

    // A stored length past the end is read up to the end of the block, and this works because the
    // text there is complete. The root's name is compared without regard to case. Character
    // references and the predefined entities need no declaration, so they stay allowed although
    // declarations are refused.
    std::vector<AcceptedCase> cases {
        { "exactly the size cap", paddedTo (valid, maxStateBytes) },
        { "stored length past the block's end",
          blockFromText (text, std::numeric_limits<juce::int32>::max()) },
        { "no closing zero byte", blockFromText (text, {}, false) },
        { "root tag in capitals",
          blockFromText (std::regex_replace (std::regex_replace (text, std::regex ("<Brevaro "), "<BREVARO "),
                                             std::regex ("</Brevaro>"), "</BREVARO>")) },
        { "root tag in lower case",
          blockFromText (std::regex_replace (std::regex_replace (text, std::regex ("<Brevaro "), "<brevaro "),
                                             std::regex ("</Brevaro>"), "</brevaro>")) },
        { "nested exactly to the bound",
          blockFromText (
              insertedBeforeClose (text, nestedChain (kovo_ui::maxXmlNestingDepth - 1, "x=\"1\""))) },
        { "finite values of every kind",
          blockFromText (
              insertedBeforeClose (text, "<Extra a=\"0\" b=\"1.5\" c=\"Steel\" d=\"\" e=\" 0.5 \"/>")) },
        { "character references and predefined entities",
          blockFromText (insertedBeforeClose (text, "<Extra a=\"&lt;&amp;&#65;&#x42;\"/>")) },
    };

    for (const auto& accepted : cases)
    {
        SCOPED_TRACE (accepted.name);
        BrevaroProcessor processor;
        // Starts from values that differ from the block's, so the checks below can only pass if
        // the block was taken.
        makeDistinct (processor);
        restoreState (processor, accepted.block);
        EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.1f);
        EXPECT_FLOAT_EQ (plainValue (processor, "band3Material"), 2.0f);
        EXPECT_EQ (stateProperty (processor, "theme").toString(), "brasswork");
        EXPECT_EQ (processor.currentProgram.load(), 9);
        EXPECT_TRUE (processor.programSelected.load());
    }
}

TEST (PluginStateTest, UnknownContentIsKeptAndWrittenAgain)
{
    // Both kinds of unknown content are added: an attribute on the root and an element with a
    // child of its own. They have to survive a restore followed by a save, so that a project
    // passing through this version does not lose them.
    const auto text = textOf (otherState());
    auto extended = insertedBeforeClose (text, "<FutureThing kind=\"x\"><Inner n=\"2\"/></FutureThing>");
    extended = std::regex_replace (extended, std::regex ("<Brevaro "), "<Brevaro futureSetting=\"on\" ");

    BrevaroProcessor processor;
    restoreState (processor, blockFromText (extended));

    auto xml = xmlOf (saveState (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("futureSetting"), "on");
    auto* future = xml->getChildByName ("FutureThing");
    ASSERT_NE (future, nullptr);
    EXPECT_EQ (future->getStringAttribute ("kind"), "x");
    ASSERT_NE (future->getChildByName ("Inner"), nullptr);
    EXPECT_EQ (future->getChildByName ("Inner")->getStringAttribute ("n"), "2");

    // The program attributes still close the root's list.
    const auto count = xml->getNumAttributes();
    EXPECT_EQ (xml->getAttributeName (count - 2), "brevaroProgram");
    EXPECT_EQ (xml->getAttributeName (count - 1), "brevaroProgramSelected");
}

TEST (PluginStateTest, MissingChildKeepsTheValueAndChildWithoutValueRestoresTheDefault)
{
    auto xml = xmlOf (otherState());
    for (auto* child : xml->getChildIterator())
    {
        if (child->getStringAttribute ("id") == "mix")
        {
            // The element is deleted here, so the loop has to end at once: moving on would step
            // from a child that no longer exists.
            xml->removeChildElement (child, true);
            break;
        }
    }
    // Removes only the attribute and leaves the child in place, which is the second case under
    // test. A child without a value means "default", while no child at all means "leave as it is".
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "decay")
            child->removeAttribute ("value");

    BrevaroProcessor processor;
    makeDistinct (processor);
    restoreState (processor, blockFromXml (*xml));

    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.8f) << "no child: the present value stays";
    EXPECT_NEAR (plainValue (processor, "decay"), 3.0f, 1e-5f) << "no value: the default";
    EXPECT_FLOAT_EQ (plainValue (processor, "air"), 0.9f);

    // The parameter without a child gets one again, so the next save is complete.
    auto saved = xmlOf (saveState (processor));
    // Exactly one: none would make the saved state incomplete, and two would mean that the child
    // was added again beside an existing one.
    int mixChildren = 0;
    for (auto* child : saved->getChildIterator())
        mixChildren += child->getStringAttribute ("id") == "mix" ? 1 : 0;
    EXPECT_EQ (mixChildren, 1);
}

//==============================================================================================================
struct ProgramCase
{
    // An empty optional leaves the attribute out altogether, which is a different case from an
    // attribute holding an empty string.
    std::optional<std::string> program;
    std::optional<std::string> selected;
    int expectedProgram;
    bool expectedSelected;
};

// Both attributes must be usable for a program to be restored. If either is missing, unreadable or
// out of range, the pair becomes 0 and false, while the parameters in the same block are still
// applied.
TEST (PluginStateTest, ProgramAttributes)
{
    // Numbers are read from the front of the text: spaces, a plus sign and leading zeros are
    // accepted and whatever follows the digits is dropped, so "7.9" and "7th" both give 7.
    // Programs 0 to 22 are valid. The selected flag counts as set for any non-zero number, so "-3"
    // sets it, but "true" has no digits and does not.
    const std::vector<ProgramCase> cases {
        { "7", "1", 7, true },
        { "0", "1", 0, true },
        { "22", "1", 22, true },
        { "23", "1", 0, false },
        { "-1", "1", 0, false },
        { "7", "true", 0, false },
        { "7", std::nullopt, 0, false },
        { "7", "0", 0, false },
        { "7", "", 0, false },
        { " 7", "1", 7, true },
        { "+7", " 1", 7, true },
        { "007", "01", 7, true },
        { "7th", "2", 7, true },
        { "7.9", "1.0", 7, true },
        { "7", "-3", 7, true },
        { "-0", "1", 0, true },
        // No wrap-around: these would land on 7 in 32-bit arithmetic.
        { "4294967303", "1", 0, false },
        { "-4294967289", "1", 0, false },
        // A program that cannot be read is not taken to mean the first one.
        { std::nullopt, "1", 0, false },
        { "abc", "1", 0, false },
        { "", "1", 0, false },
        { std::nullopt, std::nullopt, 0, false },
    };

    const auto base = xmlOf (otherState());

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("brevaroProgram " + c.program.value_or ("(none)") + ", brevaroProgramSelected "
                      + c.selected.value_or ("(none)"));
        // A deep copy for each case, so attributes set for one do not remain for the next.
        auto xml = std::make_unique<juce::XmlElement> (*base);
        xml->removeAttribute ("brevaroProgram");
        xml->removeAttribute ("brevaroProgramSelected");
        if (c.program)
            xml->setAttribute ("brevaroProgram", juce::String (*c.program));
        if (c.selected)
            xml->setAttribute ("brevaroProgramSelected", juce::String (*c.selected));

        // Starts with program 5 selected, so an expected 0 and false must have been written by the
        // restore and cannot be left over.
        BrevaroProcessor processor;
        makeDistinct (processor);
        restoreState (processor, blockFromXml (*xml));

        EXPECT_EQ (processor.currentProgram.load(), c.expectedProgram);
        EXPECT_EQ (processor.programSelected.load(), c.expectedSelected);
        EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.1f) << "the state itself is restored";
        EXPECT_FALSE (processor.apvts.state.hasProperty ("brevaroProgram"));
        EXPECT_FALSE (processor.apvts.state.hasProperty ("brevaroProgramSelected"));
    }
}

TEST (PluginStateTest, ProgramAttributeNamesAreComparedExactly)
{
    auto xml = xmlOf (otherState());
    xml->removeAttribute ("brevaroProgram");
    xml->removeAttribute ("brevaroProgramSelected");
    // These differ from the real names only in capitals. Unlike the root's tag, attribute names
    // have to match exactly, so the program counts as missing.
    xml->setAttribute ("BrevaroProgram", 7);
    xml->setAttribute ("brevaroprogramselected", 1);

    BrevaroProcessor processor;
    makeDistinct (processor);
    restoreState (processor, blockFromXml (*xml));
    EXPECT_EQ (processor.currentProgram.load(), 0);
    EXPECT_FALSE (processor.programSelected.load());

    // Names that are not ours are unknown properties, kept like any other.
    EXPECT_EQ (stateProperty (processor, "BrevaroProgram").toString(), "7");
}

//==============================================================================================================
/** The other state as an older version would have had it: decaySlope in place of air. */
std::unique_ptr<juce::XmlElement> legacyXml (std::optional<std::string> decaySlope, bool keepAir = false)
{
    auto xml = xmlOf (otherState());
    if (!keepAir)
    {
        for (auto* child : xml->getChildIterator())
        {
            if (child->getStringAttribute ("id") == "air")
            {
                xml->removeChildElement (child, true);
                break;
            }
        }
    }
    auto* slope = xml->createNewChildElement ("PARAM");
    slope->setAttribute ("id", "decaySlope");
    if (decaySlope)
        slope->setAttribute ("value", juce::String (*decaySlope));
    return xml;
}

// Looks only at direct children and only at their id, whatever their type. The comparison is
// exact, so "DecaySlope" would not be counted.
int countChildren (const juce::ValueTree& tree, const juce::String& id)
{
    int count = 0;
    for (const auto& child : tree)
        count += child.getProperty ("id").toString() == id ? 1 : 0;
    return count;
}

struct MigrationCase
{
    // An empty optional stands for a PARAM child without a value attribute.
    std::optional<std::string> decaySlope;
    float expectedAir;
};

// The conversion is air = (1 - decaySlope) / 0.9, limited to 0 to 1. So 0.55 gives 0.45 / 0.9 =
// 0.5 and 0.91 gives 0.1, while 0 would give 1.11 and ends at 1, and 2 would be negative and ends
// at 0. A missing value or one that does not fit a float is read as 0.5, which gives 0.556.
TEST (PluginStateTest, LegacyDecaySlopeBecomesAir)
{
    const std::vector<MigrationCase> cases {
        { "0.55", 0.5f },         { "1", 0.0f },   { "0", 1.0f }, // 1.11 clamped
        { std::nullopt, 0.556f },                                 // read as 0.5
        { "1e300", 0.556f },                                      // finite, but no float: read as 0.5
        { "0.91", 0.1f },         { "0.1", 1.0f }, { "-3", 1.0f }, { "2", 0.0f },
        { "steel", 1.0f }, // reads 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("decaySlope " + c.decaySlope.value_or ("(no value)"));
        BrevaroProcessor processor;
        makeDistinct (processor);
        restoreState (processor, blockFromXml (*legacyXml (c.decaySlope)));

        // The parameter keeps its 0.001 grid.
        EXPECT_NEAR (plainValue (processor, "air"), c.expectedAir, 0.0006f);
        EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.1f);

        // Checks the live tree as well as the saved text: the old child must be replaced by a
        // single air child and not merely left out when saving.
        const auto tree = processor.apvts.copyState();
        EXPECT_EQ (countChildren (tree, "air"), 1);
        EXPECT_EQ (countChildren (tree, "decaySlope"), 0);
        EXPECT_EQ (textOf (saveState (processor)).find ("decaySlope"), std::string::npos);
    }
}

TEST (PluginStateTest, LegacyDecaySlopeBesideAirKeepsAir)
{
    BrevaroProcessor processor;
    makeDistinct (processor);
    // decaySlope 0.55 would convert to 0.5, so finding 0.9 shows that the existing air was left
    // alone. The old child is removed even so.
    restoreState (processor, blockFromXml (*legacyXml ("0.55", true)));

    EXPECT_FLOAT_EQ (plainValue (processor, "air"), 0.9f);
    const auto tree = processor.apvts.copyState();
    EXPECT_EQ (countChildren (tree, "air"), 1);
    EXPECT_EQ (countChildren (tree, "decaySlope"), 0);
}

// Calls the migration directly on hand-built trees. That reaches values a state block cannot bring
// in, since NaN and infinity are refused before this step, and it allows the order and type of the
// children to be checked.
TEST (PluginStateTest, MigrationOnTheTree)
{
    const auto param = [] (const char* id, const juce::var& value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        if (!value.isVoid())
            child.setProperty ("value", value, nullptr);
        return child;
    };

    {
        SCOPED_TRACE ("non-finite values read as 0.5");
        // Covers both real doubles and text that reads as infinite, because a tree loaded from XML
        // holds its values as strings.
        for (const auto& value : { juce::var (std::numeric_limits<double>::quiet_NaN()),
                                   juce::var (std::numeric_limits<double>::infinity()), juce::var ("-inf") })
        {
            juce::ValueTree tree ("Brevaro");
            tree.appendChild (param ("mix", 0.3), nullptr);
            tree.appendChild (param ("decaySlope", value), nullptr);
            tree.appendChild (param ("decay", 2.0), nullptr);
            BrevaroProcessor::migrateLegacyDecaySlope (tree);

            // The other children keep their order and air is appended at the end, not put where
            // decaySlope stood.
            ASSERT_EQ (tree.getNumChildren(), 3);
            EXPECT_EQ (tree.getChild (0).getProperty ("id").toString(), "mix");
            EXPECT_EQ (tree.getChild (1).getProperty ("id").toString(), "decay");
            const auto air = tree.getChild (2);
            EXPECT_TRUE (air.hasType ("PARAM"));
            EXPECT_EQ (air.getPropertyName (0).toString(), "id");
            EXPECT_EQ (air.getPropertyName (1).toString(), "value");
            EXPECT_EQ (air.getProperty ("id").toString(), "air");
            EXPECT_TRUE (air.getProperty ("value").isDouble());
            // Exact on purpose: the division is done in float and only then widened, so doing the
            // same sum in double would give a slightly different value and fail.
            EXPECT_EQ (static_cast<double> (air.getProperty ("value")), static_cast<double> (0.5f / 0.9f));
        }
    }
    {
        SCOPED_TRACE ("several decaySlope children: the last decides and none stays");
        // The two values would give different results, 1 for 0.1 and 0.5 for 0.55, so the outcome
        // tells which child was used.
        juce::ValueTree tree ("Brevaro");
        tree.appendChild (param ("decaySlope", 0.1), nullptr);
        tree.appendChild (param ("decaySlope", 0.55), nullptr);
        BrevaroProcessor::migrateLegacyDecaySlope (tree);
        ASSERT_EQ (tree.getNumChildren(), 1);
        EXPECT_NEAR (static_cast<double> (tree.getChild (0).getProperty ("value")), 0.5, 1e-6);
    }
    {
        SCOPED_TRACE ("nothing to migrate");
        juce::ValueTree tree ("Brevaro");
        tree.appendChild (param ("mix", 0.3), nullptr);
        tree.appendChild (param ("DecaySlope", 0.2), nullptr); // ids are compared exactly
        juce::ValueTree other ("Extra");
        other.setProperty ("id", "decaySlope", nullptr); // only PARAM children are parameters
        tree.appendChild (other, nullptr);
        // A deep copy is needed because ValueTree objects share their data: a plain copy would
        // change along with the tree, and the comparison would pass whatever happened.
        const auto before = tree.createCopy();
        BrevaroProcessor::migrateLegacyDecaySlope (tree);
        EXPECT_TRUE (tree.isEquivalentTo (before));
    }
    {
        SCOPED_TRACE ("air already there");
        // decaySlope 0.9 would convert to about 0.11, so 0.25 can only be the air value that was
        // already there.
        juce::ValueTree tree ("Brevaro");
        tree.appendChild (param ("air", 0.25), nullptr);
        tree.appendChild (param ("decaySlope", 0.9), nullptr);
        BrevaroProcessor::migrateLegacyDecaySlope (tree);
        ASSERT_EQ (tree.getNumChildren(), 1);
        EXPECT_EQ (static_cast<double> (tree.getChild (0).getProperty ("value")), 0.25);
    }
}

TEST (PluginStateTest, OlderSavedStateFixtureMigrates)
{
    // BREVARO_TEST_FIXTURES has to be defined as a string literal naming the fixture directory.
    // Without the file the test stops at the assertion below.
    const juce::File fixture (juce::String (BREVARO_TEST_FIXTURES) + "/legacy_state_decay_slope.bin");
    juce::MemoryBlock block;
    ASSERT_TRUE (fixture.loadFileAsData (block)) << fixture.getFullPathName();

    BrevaroProcessor processor;
    // Set before the restore, to values other than the defaults, for two parameters that the
    // fixture does not contain. Program 4 likewise makes sure that the 0 checked later comes from
    // the restore.
    test::setParameter (processor, "sc_whoop", 0.3f);
    test::setParameter (processor, "band1Material", 5.0f);
    processor.currentProgram.exchange (4);
    restoreState (processor, block);

    // What the older version saved.
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.42f);
    EXPECT_FLOAT_EQ (plainValue (processor, "decay"), 4.5f);
    EXPECT_FLOAT_EQ (plainValue (processor, "plates"), 2.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "band2Size"), 0.3f);
    EXPECT_FLOAT_EQ (plainValue (processor, "xover2"), 1200.0f);
    EXPECT_EQ (stateProperty (processor, "editorZoom").toString(), "1.2");
    EXPECT_EQ (stateProperty (processor, "theme").toString(), "driftwood77");

    // decaySlope 0.55 is air 0.5.
    EXPECT_NEAR (plainValue (processor, "air"), 0.5f, 0.0006f);

    // Parameters the older version did not have keep their present values.
    EXPECT_FLOAT_EQ (plainValue (processor, "sc_whoop"), 0.3f);
    EXPECT_FLOAT_EQ (plainValue (processor, "band1Material"), 5.0f);

    // It saved no program: none is selected.
    EXPECT_EQ (processor.currentProgram.load(), 0);
    EXPECT_FALSE (processor.programSelected.load());

    // Saved again, it is a state of this version.
    auto xml = xmlOf (saveState (processor));
    ASSERT_NE (xml, nullptr);
    // The full count shows that the missing parameters were added to the saved state and that no
    // decaySlope child was left over.
    EXPECT_EQ (xml->getNumChildElements(), numParameters);
    EXPECT_EQ (textOf (saveState (processor)).find ("decaySlope"), std::string::npos);
    EXPECT_EQ (countChildren (processor.apvts.copyState(), "air"), 1);
}

//==============================================================================================================
TEST (PluginStateTest, SaveAndRestoreWaitForTheStateLock)
{
    // The order of the two rounds matters: restoring comes last, so the final mix check sees its
    // effect.
    BrevaroProcessor processor;
    const auto state = otherState();

    for (const bool saving : { true, false })
    {
        SCOPED_TRACE (saving ? "saving" : "restoring");
        std::atomic<bool> finished { false };
        std::thread other;
        {
            // The lock is held here while another thread does the work. A juce::CriticalSection
            // can be entered again by the thread that owns it, so calling save or restore from
            // this thread would not wait at all.
            const juce::ScopedLock lock (processor.stateLock);
            other = std::thread (
                [&]
                {
                    if (saving)
                        saveState (processor);
                    else
                        restoreState (processor, state);
                    finished = true;
                });
            // Gives the other thread time to start and reach the lock. If the machine is slow and
            // it has not got there yet, the check below still passes, so the delay cannot cause a
            // false failure.
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            EXPECT_FALSE (finished.load());
        }
        // Must come after the scope that holds the lock: joining inside it would wait for a thread
        // that is itself waiting for the lock.
        other.join();
        EXPECT_TRUE (finished.load());
    }
    EXPECT_FLOAT_EQ (plainValue (processor, "mix"), 0.1f);
}

TEST (PluginStateTest, ConcurrentSavesAndRestoresStayWhole)
{
    // Two threads restoring different states while a third saves: every saved block must be one of the
    // two states as a whole, never a mix of their parameters.
    BrevaroProcessor a, b;
    makeDistinct (b);
    // The defaults, with mix 0.35 and decay 3. The other state has 0.1 and 1.5, so both values
    // differ and a mixture of the two can be recognised.
    const auto stateA = saveState (a);
    const auto stateB = otherState();

    // Starts with the same mix and decay as stateA, so a save that comes before the first restore
    // also counts as one whole state.
    BrevaroProcessor processor;
    std::atomic<bool> stop { false };
    auto restorer = [&] (const juce::MemoryBlock& state)
    {
        while (!stop)
            restoreState (processor, state);
    };
    // std::thread copies its arguments, so std::cref is needed to pass the blocks by reference.
    // They must outlive both threads, which the joins at the end ensure.
    std::thread first (restorer, std::cref (stateA));
    std::thread second (restorer, std::cref (stateB));

    const auto mixOf = [] (const std::string& text)
    {
        // Reads straight from the saved text, relying on id being written directly before value.
        std::smatch match;
        std::regex_search (text, match, std::regex ("id=\"mix\" value=\"([^\"]*)\""));
        return std::stof (match[1].str());
    };
    const auto decayOf = [] (const std::string& text)
    {
        std::smatch match;
        std::regex_search (text, match, std::regex ("id=\"decay\" value=\"([^\"]*)\""));
        return std::stof (match[1].str());
    };

    for (int i = 0; i < 200; ++i)
    {
        const auto text = textOf (saveState (processor));
        const auto mix = mixOf (text);
        const auto decay = decayOf (text);
        // Both values have to match the same state. Mix 0.35 with decay 1.5 satisfies neither
        // line, and that is what a save in the middle of a restore would look like.
        const bool isA = std::abs (mix - 0.35f) < 1e-5f && std::abs (decay - 3.0f) < 1e-5f;
        const bool isB = std::abs (mix - 0.1f) < 1e-5f && std::abs (decay - 1.5f) < 1e-5f;
        EXPECT_TRUE (isA || isB) << "mix " << mix << " with decay " << decay;
    }
    // The flag has to be set before the joins, or the restoring loops would never end. The checks
    // in the loop above are EXPECT and not ASSERT for a related reason: leaving the test early
    // would destroy running threads, which terminates the program.
    stop = true;
    first.join();
    second.join();
}

} // namespace
} // namespace brevaro
