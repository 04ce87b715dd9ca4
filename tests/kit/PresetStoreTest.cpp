/*
 * Runs a preset store against real files in a temporary folder and checks the resulting paths,
 * bytes, messages and processor values. The fixture wires a test processor, whose state can be set
 * or overridden, to a store rooted in that folder; its helpers build preset documents and place
 * them on disk without going through the store. A typical test sets parameters, saves, resets or
 * changes the processor, then loads and compares, so a value that comes back must have come from
 * the file. Tests of failures take a copy of the file bytes first and compare them afterwards.
 * Several tests change process-wide settings, such as the file size limit or the working folder,
 * and put them back themselves.
 */
#include "kovo_ui/PresetStore.h"
#include "kit/PresetTestSupport.h"
#include "support/juce/ScopedUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using brevaro::test::readBytes;
using brevaro::test::StateTestProcessor;
using brevaro::test::TemporaryFolder;
using brevaro::test::writeBytes;
using kovo_ui::PresetStore;

// The effective user id is the one that permission checks go by, so a test binary started by an
// ordinary user but running with root's rights also counts as root here.
bool runningAsRoot()
{
    return geteuid() == 0;
}

/* A framework binary XML block ("VC2!", the text length including its terminating zero, the text, a zero)
   around any text, so that tests can hand the store state it would never get from a processor. */
juce::MemoryBlock binaryXmlBlock (const juce::String& text)
{
    // writeInt stores the low byte first, which is how the constant comes out as the four
    // characters named above. For "<TestState/>", 12 bytes of text, the length field holds 13 and
    // the whole block is 4 + 4 + 12 + 1 = 21 bytes.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8() + 1));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Uses the standard base64 of juce::Base64. MemoryBlock::toBase64Encoding writes a format of
// JUCE's own, with the size in front and another alphabet, and would not match what the tests
// expect in the State element.
juce::String toBase64 (const juce::MemoryBlock& block)
{
    return juce::Base64::toBase64 (block.getData(), block.getSize());
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty root folder
// and a fresh processor, and no preset carries over from one test to the next.
class PresetStoreTest : public ::testing::Test
{
protected:
    // Spelled out here rather than asked of the store, so that a change to the folder layout,
    // which would lose users their saved presets, makes the tests fail.
    juce::File presetFolder() const { return root.folder.getChildFile ("KovoAudio/Brevaro/Presets"); }

    // Encodes the processor's state as it is at the moment of the call. A test that compares this
    // with a saved file must not change a parameter between the save and the call.
    juce::String validStateBase64()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return toBase64 (block);
    }

    // A preset document in the format the store writes, with the pieces a test wants to vary.
    juce::String document (const juce::String& rootAttributes, const juce::String& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KovoUserPreset " + rootAttributes + ">\r\n"
            + body + "\r\n</KovoUserPreset>\r\n";
    }

    // The name attribute is "x" whatever file the text is later written to. Tests load it under
    // other file names, which shows that the store goes by the file's name and not by this
    // attribute.
    juce::String validDocument()
    {
        return document ("name=\"x\" product=\"Brevaro\" formatVersion=\"1\"",
                         "  <State>" + validStateBase64() + "</State>");
    }

    // Goes round the store: the stem is used as given, with no cleaning, and the text is not
    // checked. This is how tests plant broken documents and file names that savePreset would have
    // changed.
    void writePreset (const juce::String& fileStem, const juce::String& text)
    {
        writeBytes (presetFolder().getChildFile (fileStem + ".kovopreset"), text);
    }

    // The relative paths of everything below the temporary root, for checking where files went.
    juce::StringArray everythingUnderRoot() const
    {
        juce::StringArray paths;

        for (const auto& f : root.folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            paths.add (f.getRelativePathFrom (root.folder));

        // The order in which a folder search returns its entries depends on the file system, so
        // the paths are sorted, with letter case counting, to give the same list on each run.
        paths.sort (false);
        return paths;
    }

    // The order of these three members matters. The store is built from the processor and the root
    // folder, so both must be declared before it; members are also destroyed in reverse, which
    // takes the store down while the other two still exist.
    TemporaryFolder root;
    StateTestProcessor processor;
    PresetStore store { processor, "Brevaro", root.folder };
};

// Asks for the folder, a file and the list before anything has been saved. None of these may
// create a folder, and a folder that does not exist yet gives an empty list rather than an error.
TEST_F (PresetStoreTest, PresetFolderLiesUnderTheRootAndNothingIsCreatedUpFront)
{
    EXPECT_EQ (store.getPresetFolder(), presetFolder());
    EXPECT_EQ (store.getPresetFile ("Warm Hall"), presetFolder().getChildFile ("Warm Hall.kovopreset"));
    EXPECT_TRUE (everythingUnderRoot().isEmpty());
    EXPECT_TRUE (store.getPresetNames().isEmpty());

    // Without a root argument the store uses the user's real application data folder. Only its
    // path is read here; a save through this store would land among the presets of whoever runs
    // the tests.
    PresetStore perUser (processor, "Brevaro");
    EXPECT_EQ (perUser.getPresetFolder(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("KovoAudio/Brevaro/Presets"));
}

// Each row is an input and its cleaned form. Characters that are illegal in file names go first,
// then dots and spaces at the start: "../../etc/passwd" loses its slashes to become
// "....etcpasswd", then its dots to become "etcpasswd". Runs of spaces shrink to one but tabs
// stay, so "a  \t  b" becomes "a \t b". The length is capped at 128 characters: 200 letters plus
// ".txt" keep the 4-character tail and 124 letters.
TEST_F (PresetStoreTest, SanitiseNameCleansNamesInItsOrder)
{
    const std::pair<juce::String, juce::String> cases[] {
        { "  My:Preset?  ", "MyPreset" },
        { "\"#@,;:<>*^|?\\/", "" },
        { ". . .  ..", "" },
        { "..hidden", "hidden" },
        { " . .x", "x" },
        { "a   b", "a b" },
        { "a\t\tb", "a\t\tb" },
        { "a  \t  b", "a \t b" },
        { "../../etc/passwd", "etcpasswd" },
        { "~", "~" },
        { "Warm Hall", "Warm Hall" },
        { "", "" },
        { juce::String::repeatedString ("x", 300), juce::String::repeatedString ("x", 128) },
        // The framework keeps a short extension-like tail when it shortens a name.
        { juce::String::repeatedString ("a", 200) + ".txt",
          juce::String::repeatedString ("a", 124) + ".txt" },
    };

    for (const auto& [input, expected] : cases)
    {
        EXPECT_EQ (PresetStore::sanitiseName (input), expected) << input;
        // Cleaning a clean name changes nothing, so saving and loading agree on the file.
        EXPECT_EQ (PresetStore::sanitiseName (expected), expected) << input;
    }
}

// Compares the whole file with a literal, so any change in line endings, indentation, attribute
// order or declaration shows up. Overriding the state with a small fixed block keeps the expected
// text independent of the processor's parameters. The typed name is "  My:Preset?  ", and both the
// file name and the name attribute must carry the cleaned "MyPreset".
TEST_F (PresetStoreTest, SaveWritesTheFileByteForByte)
{
    processor.stateOverride = binaryXmlBlock ("<TestState/>");
    ASSERT_TRUE (store.savePreset ("  My:Preset?  ", false).wasOk());

    const auto file = presetFolder().getChildFile ("MyPreset.kovopreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("MyPreset"));

    const auto expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                          "\r\n"
                          "<KovoUserPreset name=\"MyPreset\" product=\"Brevaro\" formatVersion=\"1\">\r\n"
                          "  <State>"
        + toBase64 (*processor.stateOverride)
        + "</State>\r\n"
          "</KovoUserPreset>\r\n";
    EXPECT_EQ (readBytes (file), expected);
}

TEST_F (PresetStoreTest, SavedFileIsCrLfUtf8WithTheStateOnOneLine)
{
    // A long name wraps the root's attributes; the base64 of a real state is long and must stay whole.
    const auto name = juce::String::repeatedString ("Cathedral ", 8)
        + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"));
    const auto clean = PresetStore::sanitiseName (name);
    ASSERT_TRUE (store.savePreset (clean, false).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (store.getPresetFile (clean).loadFileAsData (bytes));
    const auto* data = static_cast<const unsigned char*> (bytes.getData());

    // An assertion rather than an expectation, because the next line reads the first three bytes
    // and must not run on a shorter file.
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_FALSE (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) << "no byte-order mark";

    // Testing i > 0 first keeps data[i - 1] inside the block when the very first byte is a line
    // feed.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (data[i] == '\n')
            ASSERT_TRUE (i > 0 && data[i - 1] == '\r') << "bare line feed at byte " << i;

    const auto text
        = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int)bytes.getSize());
    juce::StringArray lines;
    // Splitting at the line feed alone leaves the carriage return at the end of each token, which
    // is why the line searched for ends in "\r". The empty set of quote characters stops the
    // attributes' quotation marks from holding several lines together as one token.
    lines.addTokens (text, "\n", {});
    // If the line is not there, indexOf gives -1, and a StringArray returns an empty string for an
    // index out of range. The check for a non-empty line therefore fails cleanly, with the file's
    // text as its message, instead of reading out of bounds.
    const auto stateLine = lines[lines.indexOf ("  <State>" + validStateBase64() + "</State>\r")];
    EXPECT_TRUE (stateLine.isNotEmpty()) << text;
    EXPECT_TRUE (text.contains ("\r\n       ")) << "attributes wrapped onto an indented line: " << text;

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), clean);
    EXPECT_EQ (xml->getAttributeName (0), "name");
    EXPECT_EQ (xml->getAttributeName (1), "product");
    EXPECT_EQ (xml->getAttributeName (2), "formatVersion");
    EXPECT_EQ (xml->getNumChildElements(), 1);
}

// A plain comparison by character code would put "Banana" before "apple", since capitals come
// first; the expected order shows that case is ignored. The decoys added afterwards must leave the
// list at the same three names.
TEST_F (PresetStoreTest, ListsPresetFilesSortedIgnoringCase)
{
    EXPECT_TRUE (store.getPresetNames().isEmpty()) << "no folder yet";

    for (const auto* name : { "cherry", "apple", "Banana" })
        ASSERT_TRUE (store.savePreset (name, false).wasOk());

    // Not presets: other extensions, folders, files further down, hidden (temporary) files.
    writeBytes (presetFolder().getChildFile ("notes.txt"), "x");
    writeBytes (presetFolder().getChildFile ("deeper/inner.kovopreset"), "x");
    presetFolder().getChildFile ("folder.kovopreset").createDirectory();
    writeBytes (presetFolder().getChildFile (".apple_temp12ab.kovopreset"), "x");

    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("apple", "Banana", "cherry"));

    // A link to a preset file counts; the name comes from the file, not from inside it.
    const auto elsewhere = root.folder.getChildFile ("elsewhere.kovopreset");
    // The target holds just "x", which is no preset document, and its link is listed all the same.
    // Listing goes by file names and types and does not open the files, so a broken preset shows
    // up in the list and is refused only when loaded.
    writeBytes (elsewhere, "x");
    ASSERT_TRUE (elsewhere.createSymbolicLink (presetFolder().getChildFile ("Damson.kovopreset"), false));
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("apple", "Banana", "cherry", "Damson"));
}

// A query is cleaned like a name to be saved, so "  app:le " finds "apple", while letter case must
// match exactly. "..." and "" both clean to nothing and so name no preset, and a folder with the
// right extension does not count as one.
TEST_F (PresetStoreTest, PresetExistsOnlyForValidNamesOfFiles)
{
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    presetFolder().getChildFile ("folder.kovopreset").createDirectory();

    EXPECT_TRUE (store.presetExists ("apple"));
    EXPECT_TRUE (store.presetExists ("  app:le "));
    EXPECT_FALSE (store.presetExists ("Apple"));
    EXPECT_FALSE (store.presetExists ("folder"));
    EXPECT_FALSE (store.presetExists ("..."));
    EXPECT_FALSE (store.presetExists (""));
}

TEST_F (PresetStoreTest, SaveAndLoadRestoreEveryParameterAndTheProgram)
{
    processor.setPlain ("mix", 0.8f);
    processor.setPlain ("decay", 7.25f);
    processor.setPlain ("material", 2.0f);
    processor.setPlain ("mute", 1.0f);
    processor.setPlain ("plates", 2.0f);
    processor.currentProgram = 7;
    processor.programSelected = true;
    processor.state.state.setProperty ("theme", "nightwire", nullptr);

    juce::MemoryBlock saved;
    // Taken just before the save, with no change in between, so it equals the block that the store
    // receives. Comparing it with lastRestoredState after the load proves that base64 and XML
    // carry the block through without changing a byte.
    processor.getStateInformation (saved);
    ASSERT_TRUE (store.savePreset ("Round Trip", false).wasOk());

    processor.resetToDefaults();
    // Confirms that the reset really moved the value away from 0.8. Without this, the checks after
    // the load could pass even if the load did nothing.
    ASSERT_FLOAT_EQ (processor.getPlain ("mix"), 0.35f);

    ASSERT_TRUE (store.loadPreset ("Round Trip").wasOk());
    // A single restore is expected for each load, so a host or an editor that listens to the
    // processor sees the change once.
    EXPECT_EQ (processor.restoreCount, 1);
    EXPECT_EQ (processor.lastRestoredState, saved) << "the processor gets exactly the block it gave";
    EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.8f);
    EXPECT_FLOAT_EQ (processor.getPlain ("decay"), 7.25f);
    EXPECT_FLOAT_EQ (processor.getPlain ("material"), 2.0f);
    EXPECT_FLOAT_EQ (processor.getPlain ("mute"), 1.0f);
    EXPECT_FLOAT_EQ (processor.getPlain ("plates"), 2.0f);
    EXPECT_EQ (processor.currentProgram, 7);
    EXPECT_TRUE (processor.programSelected);
    EXPECT_EQ (processor.state.state.getProperty ("theme").toString(), "nightwire");
}

// Saves with mix at 0.1, then tries again with 0.9, so the two states give different bytes and an
// unwanted overwrite cannot go unnoticed. The refused name "  Ha:ll " cleans to "Hall": the clash
// is judged on the cleaned name, and the message quotes that name too.
TEST_F (PresetStoreTest, SaveKeepsAnExistingPresetUnlessToldToOverwrite)
{
    processor.setPlain ("mix", 0.1f);
    ASSERT_TRUE (store.savePreset ("Hall", false).wasOk());
    const auto file = store.getPresetFile ("Hall");
    const auto before = readBytes (file);

    processor.setPlain ("mix", 0.9f);
    const auto refused = store.savePreset ("  Ha:ll ", false);
    EXPECT_EQ (refused.getErrorMessage(), "A preset named \"Hall\" already exists.");
    EXPECT_EQ (readBytes (file), before);

    ASSERT_TRUE (store.savePreset ("Hall", true).wasOk());
    EXPECT_NE (readBytes (file), before);
    processor.resetToDefaults();
    ASSERT_TRUE (store.loadPreset ("Hall").wasOk());
    EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.9f);

    // A folder where the file would go counts as taken.
    presetFolder().getChildFile ("Room.kovopreset").createDirectory();
    EXPECT_EQ (store.savePreset ("Room", false).getErrorMessage(), "A preset named \"Room\" already exists.");
}

// Each block brings about one failure and checks its own message. The messages are compared in
// full, so changing their wording in the store means changing it here as well.
TEST_F (PresetStoreTest, SaveFailuresReportTheirMessagesAndWriteNothing)
{
    EXPECT_EQ (store.savePreset (" . . ", false).getErrorMessage(), "Please enter a valid preset name.");
    EXPECT_EQ (store.savePreset ("", true).getErrorMessage(), "Please enter a valid preset name.");

    // An override that holds an empty block is not the same as no override: it makes the processor
    // return zero bytes. The reset() further down removes the override, so later saves use the
    // real state again.
    processor.stateOverride = juce::MemoryBlock();
    EXPECT_EQ (store.savePreset ("Empty", false).getErrorMessage(), "The plug-in returned no state to save.");
    EXPECT_FALSE (store.getPresetFile ("Empty").exists());
    processor.stateOverride.reset();

    // A state too large for loadPreset to accept would make a preset that can never be loaded.
    ASSERT_TRUE (store.savePreset ("Big", false).wasOk());
    const auto before = readBytes (store.getPresetFile ("Big"));
    // 49152 bytes become 49152 / 3 × 4 = 65536 characters of base64, which alone fill the 65536
    // bytes that a load accepts. The XML around them takes the file over the limit, so the save
    // must be refused before the existing "Big" is touched.
    juce::MemoryBlock huge (49152);
    huge.fillWith (0x41);
    processor.stateOverride = huge;
    EXPECT_EQ (store.savePreset ("Big", true).getErrorMessage(), "Could not write the preset file.");
    EXPECT_EQ (readBytes (store.getPresetFile ("Big")), before);
    processor.stateOverride.reset();

    // Where the presets folder should be there is a file.
    TemporaryFolder otherRoot;
    writeBytes (otherRoot.folder.getChildFile ("KovoAudio/Brevaro"), "not a folder");
    PresetStore blocked (processor, "Brevaro", otherRoot.folder);
    EXPECT_EQ (blocked.savePreset ("x", false).getErrorMessage(), "Could not create the presets folder.");

    // A name too long for the file system (128 four-byte characters).
    const auto longName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5"), 128);
    EXPECT_EQ (store.savePreset (longName, false).getErrorMessage(), "Could not write the preset file.");
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("Big"));
}

TEST_F (PresetStoreTest, WriteFailureOverAFullDiskLeavesTheOldFileIntact)
{
    // Make every file write past 256 bytes fail, as on a full disk, while the old file is replaced.
    for (int i = 0; i < 40; ++i)
        processor.state.state.setProperty ("padding" + juce::String (i),
                                           juce::String::repeatedString ("p", 40), nullptr);

    ASSERT_TRUE (store.savePreset ("Plate", false).wasOk());
    const auto file = store.getPresetFile ("Plate");
    const auto before = readBytes (file);
    ASSERT_GT (file.getSize(), 1024);

    // Makes the new state differ from the saved one, so that the comparison with the old bytes at
    // the end would notice a replaced file.
    processor.setPlain ("mix", 0.5f);

    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call returns an error instead, as it does on a full disk, and the store
    // gets to handle it.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Just the soft limit is lowered. A process without special rights may raise its soft limit
    // again up to the hard one, but could not undo a lowered hard limit.
    limited.rlim_cur = 256;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    // The save is the sole step made under the limit. The limit applies to the whole process, so
    // its result is kept and checked after the old limit is back, when test output written to a
    // file can no longer be cut off.
    const auto result = store.savePreset ("Plate", true);

    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (result.getErrorMessage(), "Could not write the preset file.");
    EXPECT_EQ (readBytes (file), before);
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
}

// On POSIX systems, creating, renaming and deleting an entry need write permission on the folder,
// not on the file. Making the folder read-only therefore blocks overwrite, rename and delete
// together, while the preset can still be read and listed.
TEST_F (PresetStoreTest, ReadOnlyFolderRefusesChangesAndKeepsTheFiles)
{
    if (runningAsRoot())
        GTEST_SKIP() << "running as root, where permission bits do not stop writes; the full-disk, "
                        "not-a-folder and name-too-long cases cover the failed writes";

    ASSERT_TRUE (store.savePreset ("Plate", false).wasOk());
    const auto file = store.getPresetFile ("Plate");
    const auto before = readBytes (file);
    processor.setPlain ("mix", 0.5f);

    ASSERT_TRUE (presetFolder().setReadOnly (true));
    EXPECT_EQ (store.savePreset ("Plate", true).getErrorMessage(), "Could not write the preset file.");
    EXPECT_EQ (store.renamePreset ("Plate", "Other").getErrorMessage(), "Could not rename the preset.");
    EXPECT_EQ (store.deletePreset ("Plate").getErrorMessage(), "Could not delete the preset.");
    // Must run before the fixture is destroyed, since the temporary folder could not be emptied
    // while its entries cannot be deleted. The three checks above use EXPECT, which carries on
    // after a failure, so this line is reached either way.
    presetFolder().setReadOnly (false);

    EXPECT_EQ (readBytes (file), before);
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("Plate"));
}

// One row of the table in the test below. The row's text is only a template: the test fills in the
// real base64 in its loop, which keeps the table readable.
struct LoadCase
{
    const char* description;
    juce::String fileText; // with STATE standing for the base64 of a valid state
    const char* message;   // nullptr: the preset loads
};

TEST_F (PresetStoreTest, LoadChecksEachFileInOrderAndAppliesNothingOnFailure)
{
    // Gives the root its three usual attributes so that a row can vary the product or the version
    // alone. Rows about a missing attribute write their attributes out by hand.
    const auto attrs = [] (const juce::String& product, const juce::String& version)
    { return "name=\"x\" product=\"" + product + "\" formatVersion=\"" + version + "\""; };
    const juce::String state = "  <State>STATE</State>";
    // These two states are good base64 and well-framed binary blocks, and just the XML inside is
    // unacceptable. They get past the earlier checks and so reach the check of the state's
    // content.
    const auto doctypeState = toBase64 (binaryXmlBlock ("<!DOCTYPE TestState><TestState/>"));
    const auto nanState
        = toBase64 (binaryXmlBlock ("<TestState><PARAM id=\"mix\" value=\"nan\"/></TestState>"));

    // The rows follow a load's path: XML and root element, product, version, State element,
    // base64, then the decoded block. A version is trimmed and must be all digits, six at most:
    // "0001" counts as 1 and loads, "999999" is a newer version, while "0000001" has seven digits
    // and is unsupported although its value is 1. "QUJDR" has five characters, one more than a
    // full base64 group of four. Text that does not decode is "corrupt"; text that decodes to an
    // unusable block has corrupt "state data".
    const LoadCase cases[] {
        { "valid", document (attrs ("Brevaro", "1"), state), nullptr },
        { "without declaration",
          "<KovoUserPreset product=\"Brevaro\" formatVersion=\"1\"><State>STATE</State>"
          "</KovoUserPreset>",
          nullptr },
        { "empty file", "", "That preset file is not a valid Kovo preset." },
        { "not XML", "hello", "That preset file is not a valid Kovo preset." },
        { "unclosed", "<KovoUserPreset product=\"Brevaro\" formatVersion=\"1\">",
          "That preset file is not a valid Kovo preset." },
        { "other root",
          "<OtherPreset product=\"Brevaro\" formatVersion=\"1\"><State>STATE</State></OtherPreset>",
          "That preset file is not a valid Kovo preset." },
        { "root in other case",
          "<kovouserpreset product=\"Brevaro\" formatVersion=\"1\"><State>STATE</State>"
          "</kovouserpreset>",
          "That preset file is not a valid Kovo preset." },
        { "DOCTYPE", "<!DOCTYPE KovoUserPreset>" + document (attrs ("Brevaro", "1"), state),
          "That preset file is not a valid Kovo preset." },
        { "other product", document (attrs ("Other", "1"), state),
          "That preset was made for Other, not Brevaro." },
        { "product in other case", document (attrs ("brevaro", "1"), state),
          "That preset was made for brevaro, not Brevaro." },
        { "no product", document ("formatVersion=\"1\"", state), "That preset was made for , not Brevaro." },
        { "no version", document ("product=\"Brevaro\"", state),
          "That preset file is missing its format version." },
        { "version with spaces", document (attrs ("Brevaro", " 1 "), state), nullptr },
        { "version 0001", document (attrs ("Brevaro", "0001"), state), nullptr },
        { "version 1.0", document (attrs ("Brevaro", "1.0"), state),
          "That preset file has an invalid format version." },
        { "version 1a", document (attrs ("Brevaro", "1a"), state),
          "That preset file has an invalid format version." },
        { "version -1", document (attrs ("Brevaro", "-1"), state),
          "That preset file has an invalid format version." },
        { "version +1", document (attrs ("Brevaro", "+1"), state),
          "That preset file has an invalid format version." },
        { "version empty", document (attrs ("Brevaro", ""), state),
          "That preset file has an invalid format version." },
        { "version blank", document (attrs ("Brevaro", "  "), state),
          "That preset file has an invalid format version." },
        { "version 0", document (attrs ("Brevaro", "0"), state),
          "That preset file has an unsupported format version." },
        { "version 1234567", document (attrs ("Brevaro", "1234567"), state),
          "That preset file has an unsupported format version." },
        { "version 0000001", document (attrs ("Brevaro", "0000001"), state),
          "That preset file has an unsupported format version." },
        { "version 2", document (attrs ("Brevaro", "2"), state),
          "That preset was saved by a newer version of this plug-in." },
        { "version 999999", document (attrs ("Brevaro", "999999"), state),
          "That preset was saved by a newer version of this plug-in." },
        { "no state", document (attrs ("Brevaro", "1"), "  <Other/>"),
          "That preset file is missing its state data." },
        { "state in other case", document (attrs ("Brevaro", "1"), "  <state>STATE</state>"),
          "That preset file is missing its state data." },
        { "empty state", document (attrs ("Brevaro", "1"), "  <State></State>"),
          "That preset file is corrupt." },
        { "line break in base64", document (attrs ("Brevaro", "1"), "  <State>STA\r\nTE</State>"),
          "That preset file is corrupt." },
        { "not base64", document (attrs ("Brevaro", "1"), "  <State>!!!!</State>"),
          "That preset file is corrupt." },
        { "truncated base64", document (attrs ("Brevaro", "1"), "  <State>QUJDR</State>"),
          "That preset file is corrupt." },
        { "space in base64", document (attrs ("Brevaro", "1"), "  <State>QUJD QUJD</State>"),
          "That preset file is corrupt." },
        { "state not binary XML", document (attrs ("Brevaro", "1"), "  <State>aGVsbG8gd29ybGQ=</State>"),
          "That preset file's state data is corrupt." },
        { "DOCTYPE in the state", document (attrs ("Brevaro", "1"), "  <State>" + doctypeState + "</State>"),
          "That preset file's state data is corrupt." },
        { "NaN in the state", document (attrs ("Brevaro", "1"), "  <State>" + nanState + "</State>"),
          "That preset file's state data is corrupt." },
    };

    // Taken before the loop changes anything, so it holds the default mix of 0.35. A row that
    // loads is recognised by that value.
    const auto stateText = validStateBase64();
    // A line break inside the base64 must split real base64, not the placeholder.
    const auto splitState = stateText.substring (0, 8) + "\r\n" + stateText.substring (8);

    for (const auto& c : cases)
    {
        processor.resetToDefaults();
        processor.restoreCount = 0;
        // 0.6 is a marker that differs from the 0.35 in the stored state. After a successful load
        // mix must read 0.35; after a refused one it must still read 0.6, with the restore count
        // at 0, which shows that nothing was applied before the checks were done.
        processor.setPlain ("mix", 0.6f);

        // The broken placeholder does not contain the whole word STATE, so it needs a replacement
        // of its own. Rows with neither placeholder pass through unchanged.
        const auto text = c.fileText.replace ("STA\r\nTE", splitState).replace ("STATE", stateText);
        writePreset ("case", text);

        const auto result = store.loadPreset ("case");

        if (c.message == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << c.description << ": " << result.getErrorMessage();
            EXPECT_EQ (processor.restoreCount, 1) << c.description;
            EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.35f) << c.description;
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), juce::String (c.message)) << c.description;
            EXPECT_EQ (processor.restoreCount, 0) << c.description;
            EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.6f) << c.description;
        }
    }
}

// Covers the checks made before the text is parsed: the file exists, is no larger than the limit,
// and decodes as UTF-8.
TEST_F (PresetStoreTest, LoadRefusesMissingOversizedAndUndecodableFiles)
{
    EXPECT_EQ (store.loadPreset ("nothing").getErrorMessage(), "That preset no longer exists.");
    presetFolder().getChildFile ("folder.kovopreset").createDirectory();
    EXPECT_EQ (store.loadPreset ("folder").getErrorMessage(), "That preset no longer exists.");

    // Exactly 65,536 bytes is read; the padding sits in the state text, which is trimmed.
    const auto valid = validDocument();
    // If the valid document is n bytes long, 65536 - n spaces bring it to exactly the limit. They
    // go directly after the opening State tag, where trimming removes them; a space between base64
    // characters would make the file corrupt, as a row of the table above shows.
    const auto padding = juce::String::repeatedString (" ", 65536 - valid.getNumBytesAsUTF8());
    const auto full = valid.replace ("<State>", "<State>" + padding);
    ASSERT_EQ (full.getNumBytesAsUTF8(), 65536u);
    writePreset ("full", full);
    EXPECT_TRUE (store.loadPreset ("full").wasOk());

    // One more space gives 65537 bytes, the smallest size that must be refused. The document is
    // otherwise still valid, so its size is the sole reason.
    writePreset ("over", full.replace ("<State>", "<State> "));
    EXPECT_EQ (store.loadPreset ("over").getErrorMessage(), "That preset file is too large.");

    // Bytes that are not UTF-8 are no preset text at all.
    const auto file = presetFolder().getChildFile ("latin1.kovopreset");
    // Built as raw bytes because a juce::String holds text and could not carry these. The byte
    // 0xFF occurs nowhere in valid UTF-8, and the document in front of the two added bytes is a
    // good one, so they alone cause the refusal.
    juce::MemoryBlock bytes (valid.toRawUTF8(), valid.getNumBytesAsUTF8());
    bytes.append ("\xe9\xff", 2);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (store.loadPreset ("latin1").getErrorMessage(), "That preset file is not a valid Kovo preset.");
    // Of all the loads in this test, just the one of exactly 65536 bytes reached the processor.
    EXPECT_EQ (processor.restoreCount, 1);
}

TEST_F (PresetStoreTest, LoadHandsOnAnyWellFormedStateForTheProcessorToJudge)
{
    // The store checks the block's form, not its meaning: a foreign tree reaches the processor, which
    // ignores it under its own rules.
    processor.setPlain ("mix", 0.6f);
    const auto foreign = binaryXmlBlock ("<Other><PARAM id=\"mix\" value=\"0.1\"/></Other>");
    // The root has no name attribute here and the preset still loads, so a load does not depend on
    // it.
    writePreset (
        "foreign",
        document ("product=\"Brevaro\" formatVersion=\"1\"", "<State>" + toBase64 (foreign) + "</State>"));

    EXPECT_TRUE (store.loadPreset ("foreign").wasOk());
    EXPECT_EQ (processor.lastRestoredState, foreign);
    EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.6f);
}

// After a rename the name inside the file must agree with the file name. The rewrite must also
// keep the layout of a saved file, hence the check for a line end and two spaces before the State
// element, and it must keep the state, hence the load that brings decay back to 9.
TEST_F (PresetStoreTest, RenameMovesTheFileAndRewritesItsName)
{
    processor.setPlain ("decay", 9.0f);
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    ASSERT_TRUE (store.savePreset ("Banana", false).wasOk());

    EXPECT_TRUE (store.renamePreset ("apple", "  Pe:ar ").wasOk());
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("Banana", "Pear"));
    EXPECT_EQ (juce::parseXML (store.getPresetFile ("Pear"))->getStringAttribute ("name"), "Pear");
    EXPECT_TRUE (readBytes (store.getPresetFile ("Pear")).contains ("\r\n  <State>"));

    processor.resetToDefaults();
    ASSERT_TRUE (store.loadPreset ("Pear").wasOk());
    EXPECT_FLOAT_EQ (processor.getPlain ("decay"), 9.0f);

    // Only the letter case changes: the file takes the new case.
    EXPECT_TRUE (store.renamePreset ("Pear", "PEAR").wasOk());
    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("Banana", "PEAR"));
    EXPECT_EQ (juce::parseXML (store.getPresetFile ("PEAR"))->getStringAttribute ("name"), "PEAR");

    // The same name again changes nothing.
    const auto before = readBytes (store.getPresetFile ("Banana"));
    EXPECT_TRUE (store.renamePreset ("Banana", "Banana").wasOk());
    EXPECT_EQ (readBytes (store.getPresetFile ("Banana")), before);
}

// The bytes of both presets are kept from the start. They include the name attribute, so a rename
// that rewrote the name inside the file and then failed to move it would be noticed, as would one
// that damaged the preset already holding the new name.
TEST_F (PresetStoreTest, RenameFailuresLeaveBothPresetsAsTheyWere)
{
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    ASSERT_TRUE (store.savePreset ("Banana", false).wasOk());
    const auto apple = readBytes (store.getPresetFile ("apple"));
    const auto banana = readBytes (store.getPresetFile ("Banana"));

    EXPECT_EQ (store.renamePreset ("apple", " Ba:nana ").getErrorMessage(),
               "A preset named \"Banana\" already exists.");
    EXPECT_EQ (store.renamePreset ("apple", "..").getErrorMessage(), "Please enter a valid preset name.");
    EXPECT_EQ (store.renamePreset ("cherry", "damson").getErrorMessage(), "That preset no longer exists.");
    EXPECT_EQ (
        store
            .renamePreset ("apple",
                           juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5"), 128))
            .getErrorMessage(),
        "Could not rename the preset.");

    EXPECT_EQ (store.getPresetNames(), juce::StringArray ("apple", "Banana"));
    EXPECT_EQ (readBytes (store.getPresetFile ("apple")), apple);
    EXPECT_EQ (readBytes (store.getPresetFile ("Banana")), banana);

    // A file that is no preset is still moved, untouched.
    writePreset ("junk", "not xml");
    EXPECT_TRUE (store.renamePreset ("junk", "trash").wasOk());
    EXPECT_EQ (readBytes (store.getPresetFile ("trash")), "not xml");
}

// The name is cleaned before the lookup, so " app:le" removes "apple". Deleting it a second time
// reports a missing preset rather than success, and a folder that ends in the preset extension is
// left in place.
TEST_F (PresetStoreTest, DeleteRemovesOnlyExistingPresetFiles)
{
    ASSERT_TRUE (store.savePreset ("apple", false).wasOk());
    presetFolder().getChildFile ("folder.kovopreset").createDirectory();

    EXPECT_TRUE (store.deletePreset (" app:le").wasOk());
    EXPECT_FALSE (store.getPresetFile ("apple").exists());
    EXPECT_EQ (store.deletePreset ("apple").getErrorMessage(), "That preset no longer exists.");
    EXPECT_EQ (store.deletePreset ("folder").getErrorMessage(), "That preset no longer exists.");
    EXPECT_TRUE (presetFolder().getChildFile ("folder.kovopreset").isDirectory());
}

TEST_F (PresetStoreTest, DeleteAndRenameActOnTheListedPresetAndSetItsOlderTwinAside)
{
    // A store on the per-user folders: presets follow XDG_CONFIG_HOME, and those an earlier version saved in
    // ~/.config stay listed where the new folder has none of the same name. "Both" is in both folders; the
    // list shows one entry, the new folder's.
    brevaro::test::ScopedUserFolders folders;
    PresetStore perUser (processor, "Brevaro");
    const auto olderFolder = folders.home().getChildFile (".config/KovoAudio/Brevaro/Presets");
    const auto setAside = olderFolder.getChildFile ("Older copies");
    // The test needs two separate folders. If both paths were the same, there would be no older
    // twin and the checks below would mean nothing.
    ASSERT_NE (perUser.getPresetFolder(), olderFolder);

    // One action on the preset that exists twice, with the names that should be listed afterwards.
    // Both actions start from the same files, which the loop sets up anew each time.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::StringArray listedAfter;
    };

    // If the older twin stayed where it is, the list would fall back to it: a deleted "Both" would
    // reappear, and after a rename to "Wide" the old name would still be listed and renaming back
    // would be refused as taken. The value 0.55 belongs to the newer file; 0.15 would mean that
    // the older one had been renamed.
    const Case cases[] {
        { "delete", [&perUser] { EXPECT_TRUE (perUser.deletePreset ("Both").wasOk()); }, { "Old" } },
        { "rename, and back",
          [&perUser, this]
          {
              EXPECT_TRUE (perUser.renamePreset ("Both", "Wide").wasOk());
              EXPECT_EQ (perUser.getPresetNames(), juce::StringArray ("Old", "Wide"))
                  << "the old name is gone";
              processor.resetToDefaults();
              EXPECT_TRUE (perUser.loadPreset ("Wide").wasOk());
              EXPECT_FLOAT_EQ (processor.getPlain ("mix"), 0.55f) << "the new name loads the same sound";
              EXPECT_TRUE (perUser.renamePreset ("Wide", "Both").wasOk()) << "renaming back works";
          },
          { "Both", "Old" } },
    };

    // Two rounds of two cases give four passes. From the second pass on, a copy of "Both" has
    // already been set aside, so the store has to find a free name for the next one.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            perUser.getPresetFolder().deleteRecursively();
            // The search does not go into subfolders, so the files in "Older copies" survive this
            // clean-up and build up from pass to pass. The numbered name checked at the end
            // depends on that.
            for (const auto& file : olderFolder.findChildFiles (juce::File::findFiles, false))
                file.deleteFile();
            ASSERT_TRUE (olderFolder.createDirectory().wasOk());

            // Both presets are saved with mix at 0.15 in the store's current folder and then moved
            // to the older one by hand. This leaves the current folder without presets and the
            // older one with real, loadable files.
            processor.setPlain ("mix", 0.15f);
            ASSERT_TRUE (perUser.savePreset ("Both", true).wasOk());
            ASSERT_TRUE (perUser.savePreset ("Old", true).wasOk());
            for (const auto* name : { "Both", "Old" })
                ASSERT_TRUE (
                    perUser.getPresetFolder()
                        .getChildFile (juce::String (name) + ".kovopreset")
                        .moveFileTo (olderFolder.getChildFile (juce::String (name) + ".kovopreset")));
            // As an earlier version or a copy by hand leaves it: the store itself saves over a listed preset.
            processor.setPlain ("mix", 0.55f);
            // Saved under another name and then moved into place by hand, because "Both" is listed
            // from the older folder at this point and a save would go over that file. The list
            // then shows "Both" once, although two files have that name, with 0.55 in the newer
            // and 0.15 in the older.
            ASSERT_TRUE (perUser.savePreset ("Spare", false).wasOk());
            ASSERT_TRUE (perUser.getPresetFile ("Spare").moveFileTo (
                perUser.getPresetFolder().getChildFile ("Both.kovopreset")));
            ASSERT_EQ (perUser.getPresetNames(), juce::StringArray ("Both", "Old"));

            const auto twin = readBytes (olderFolder.getChildFile ("Both.kovopreset"));
            const auto old = readBytes (olderFolder.getChildFile ("Old.kovopreset"));
            // Counted before the action and compared afterwards, since the folder already holds
            // copies from earlier passes. On the first pass it does not exist yet and the count is
            // 0.
            const auto asideBefore = setAside.getNumberOfChildFiles (juce::File::findFiles);

            c.act();

            EXPECT_EQ (perUser.getPresetNames(), c.listedAfter);
            EXPECT_FALSE (olderFolder.getChildFile ("Both.kovopreset").exists());
            EXPECT_EQ (readBytes (olderFolder.getChildFile ("Old.kovopreset")), old) << "untouched";

            // The older twin, which the user never saw listed, is kept where it cannot come back into the
            // list.
            const auto kept = setAside.findChildFiles (juce::File::findFiles, false);
            EXPECT_EQ (kept.size(), asideBefore + 1);
            EXPECT_TRUE (std::any_of (kept.begin(), kept.end(),
                                      [&twin] (const juce::File& file) { return readBytes (file) == twin; }));
        }
    }

    // A second twin of a name already set aside takes a numbered name beside the first.
    EXPECT_TRUE (setAside.getChildFile ("Both.kovopreset").existsAsFile());
    EXPECT_TRUE (setAside.getChildFile ("Both (2).kovopreset").existsAsFile());
}

// A name that exactly matches a listed file must reach that file, and cleaning applies only when
// there is no such match. Otherwise "My  Preset", with two spaces, would be listed but would open
// "My Preset", and the user could not load or delete the file they see.
TEST_F (PresetStoreTest, FilesCopiedInUnderUncleanNamesAreReachedByTheirListedNames)
{
    // Preset files put into the folder by hand, under names the store itself would have cleaned.
    const juce::StringArray handNames { "My  Preset", " padded ", "a:b",
                                        juce::String::repeatedString ("x", 140) };
    float decay = 2.0f;
    for (const auto& name : handNames)
    {
        // validDocument encodes the processor's current state, so the four files hold decay 2, 3,
        // 4 and 5 in the order of the names. The cleaned twin gets 19, and each value tells which
        // file a load has read.
        processor.setPlain ("decay", decay++);
        writePreset (name, validDocument());
    }
    processor.setPlain ("decay", 19.0f);
    // Overwriting is off and the save still succeeds: "My  Preset" with two spaces does not count
    // as the same preset, even though its name cleans to this one.
    ASSERT_TRUE (store.savePreset ("My Preset", false).wasOk()); // the cleaned twin of the first one

    auto listed = handNames;
    listed.add ("My Preset");
    listed.sort (true);
    EXPECT_EQ (store.getPresetNames(), listed);

    // Each listed name loads its own file; the cleaned twin stays a preset of its own.
    decay = 2.0f;
    for (const auto& name : handNames)
    {
        EXPECT_TRUE (store.presetExists (name)) << name;
        EXPECT_EQ (store.getPresetFile (name).getFileNameWithoutExtension(), name);
        processor.resetToDefaults();
        EXPECT_TRUE (store.loadPreset (name).wasOk()) << name;
        EXPECT_FLOAT_EQ (processor.getPlain ("decay"), decay++) << name;
    }
    ASSERT_TRUE (store.loadPreset ("My Preset").wasOk());
    EXPECT_FLOAT_EQ (processor.getPlain ("decay"), 19.0f);

    // Saving over one keeps its file; renaming moves it to a cleaned name; deleting removes it.
    processor.setPlain ("decay", 12.0f);
    // The new state goes into the file whose name has the spaces, so no second entry "padded"
    // appears in the list. The message on the next line quotes the cleaned name all the same.
    EXPECT_TRUE (store.savePreset (" padded ", true).wasOk());
    EXPECT_EQ (store.savePreset (" padded ", false).getErrorMessage(),
               "A preset named \"padded\" already exists.");
    EXPECT_TRUE (store.renamePreset ("My  Preset", "Moved").wasOk());
    EXPECT_TRUE (store.deletePreset ("a:b").wasOk());
    EXPECT_TRUE (store.deletePreset (handNames[3]).wasOk());
    EXPECT_EQ (store.getPresetNames(), juce::StringArray (" padded ", "Moved", "My Preset"));
    EXPECT_EQ (juce::parseXML (store.getPresetFile ("Moved"))->getStringAttribute ("name"), "Moved");

    processor.resetToDefaults();
    ASSERT_TRUE (store.loadPreset (" padded ").wasOk());
    EXPECT_FLOAT_EQ (processor.getPlain ("decay"), 12.0f);
    // With its file gone, "a:b" falls back to the cleaned name "ab", which has no file either, so
    // the load reports a missing preset.
    EXPECT_EQ (store.loadPreset ("a:b").getErrorMessage(), "That preset no longer exists.");
}

TEST_F (PresetStoreTest, NoNameReachesAFileOutsideThePresetFolder)
{
    // Run from an empty working folder, so that a name read as a relative path would show up there.
    TemporaryFolder workingFolder;
    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (workingFolder.folder.setAsCurrentWorkingDirectory());

    // Files a path-following store would reach: next to the folder, in the root, and as an absolute path.
    const auto besideFolder = root.folder.getChildFile ("KovoAudio/Brevaro/evil.kovopreset");
    const auto inRoot = root.folder.getChildFile ("evil.kovopreset");
    writeBytes (besideFolder, validDocument());
    writeBytes (inRoot, validDocument());
    ASSERT_TRUE (store.savePreset ("anchor", false).wasOk());

    // Covers steps to parent folders with both kinds of slash, absolute paths, drive letters, line
    // breaks and names far over the length cap. The "~" forms are here because a juce::File made
    // from text that starts with "~" resolves to a home folder.
    const juce::String names[] {
        "..",
        "../evil",
        "../../evil",
        "..\\..\\evil",
        "/tmp/evil",
        root.folder.getChildFile ("evil").getFullPathName(),
        "\\evil",
        "C:\\evil",
        "./evil",
        "a/../../evil",
        "~",
        "~/evil",
        "~root",
        "~root/evil",
        "\x01\x02ctrl\x1f",
        "line\nbreak",
        "\t",
        juce::String::repeatedString ("../", 100) + "evil",
        juce::String::repeatedString ("x", 5000),
        juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5"), 300),
    };

    for (const auto& name : names)
    {
        // Holds even for names that clean to nothing, such as "..": the returned file still has
        // the preset folder as its parent.
        const auto file = store.getPresetFile (name);
        EXPECT_EQ (file.getParentDirectory(), presetFolder()) << name;

        // The results are ignored, since some names are refused and others work, and just where
        // files end up matters. For "../evil" the save makes "evil", the first rename turns it
        // into "evil2", and the next two move "anchor" to "evil" and back. Where a step is refused
        // "anchor" stays put, so it is there for the next name and for the check after the loop.
        store.savePreset (name, true);
        store.loadPreset (name);
        store.renamePreset (name, name + "2");
        store.renamePreset ("anchor", name);
        store.renamePreset (name, "anchor");
        store.deletePreset (name);
    }

    EXPECT_TRUE (besideFolder.existsAsFile());
    EXPECT_TRUE (inRoot.existsAsFile());
    EXPECT_TRUE (store.getPresetFile ("anchor").existsAsFile());
    EXPECT_EQ (workingFolder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_FALSE (juce::File ("/tmp/evil.kovopreset").exists());

    // Looks at what exists instead of at what the store reported: the root may hold the planted
    // file and the product's own tree, and nothing else.
    for (const auto& path : everythingUnderRoot())
        EXPECT_TRUE (path == "evil.kovopreset" || path == "KovoAudio"
                     || path.startsWith ("KovoAudio/Brevaro"))
            << path;

    // Narrows the check to the product's tree, where a file must be the planted one or lie
    // directly in the preset folder. A file in a subfolder of it would fail too.
    for (const auto& f :
         root.folder.getChildFile ("KovoAudio/Brevaro").findChildFiles (juce::File::findFiles, true))
        EXPECT_TRUE (f == besideFolder || f.getParentDirectory() == presetFolder()) << f.getFullPathName();

    // Puts the process back before the temporary working folder is removed at the end of the test,
    // so that later tests do not run in a folder that no longer exists.
    previousWorkingFolder.setAsCurrentWorkingDirectory();
}

// The product name is part of the folder path, so the same preset name can be used by two products
// without a clash, and neither sees the other's presets in its list.
TEST_F (PresetStoreTest, StoresOfOtherProductsKeepToTheirOwnFolders)
{
    ASSERT_TRUE (store.savePreset ("Shared Name", false).wasOk());

    PresetStore other (processor, "Other", root.folder);
    EXPECT_TRUE (other.getPresetNames().isEmpty());
    ASSERT_TRUE (other.savePreset ("Shared Name", false).wasOk());
    EXPECT_NE (other.getPresetFile ("Shared Name"), store.getPresetFile ("Shared Name"));

    // A file carried over by hand still names the product it was made for.
    store.getPresetFile ("Shared Name").deleteFile();
    // The copy now lies in the right folder under the right name, but its product attribute still
    // says "Other". A load goes by that attribute, so moving a file by hand does not make it fit
    // another product.
    other.getPresetFile ("Shared Name").copyFileTo (store.getPresetFile ("Shared Name"));
    EXPECT_EQ (store.loadPreset ("Shared Name").getErrorMessage(),
               "That preset was made for Other, not Brevaro.");

    // A second store on the same folder (the standalone program beside the plug-in) sees the same presets.
    PresetStore sameFolder (processor, "Brevaro", root.folder);
    // This store has saved nothing itself, so its list can only come from the folder on disk.
    EXPECT_EQ (sameFolder.getPresetNames(), store.getPresetNames());
}

} // namespace
