#include "kovo_ui/PresetStore.h"

#include "kovo_ui/SafeXml.h"
#include "kovo_ui/UserConfigFolder.h"
#include "kovo_ui/XmlParsePreflight.h"

#include <algorithm>

namespace kovo_ui
{
namespace
{
const juce::String presetTag = "KovoUserPreset";
const juce::String stateTag = "State";
constexpr int formatVersion = 1;

juce::String alreadyExistsMessage (const juce::String& cleanName)
{
    return "A preset named \"" + cleanName + "\" already exists.";
}

/* The preset document as it goes to disk: UTF-8 without a byte-order mark, CR LF line ends, in the
   framework's default XML text format. */
juce::MemoryBlock encodeDocument (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText (xml.toString(), false, false, "\r\n");
    return bytes.getMemoryBlock();
}

/* Replaces the file with the bytes through a temporary file in the same folder. The framework's
   replaceWithText does the same but ignores a failed write of the temporary file, and would then put a
   truncated file (a full disk, a quota) in place of the good one. Here the temporary file must have been
   written, flushed to disk and have the expected size before it replaces anything. */
bool replaceFileContents (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    const auto& temporaryFile = temporary.getFile();

    {
        juce::FileOutputStream out (temporaryFile);

        if (out.failedToOpen())
            return false;

        if (!out.write (bytes.getData(), bytes.getSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A short write while flushing the stream's buffer sets no error status.
    if (temporaryFile.getSize() != static_cast<juce::int64> (bytes.getSize()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

/* The text of a preset file of at most maxFileSize bytes (one more byte is read, so a file that grew since
   its size was checked still fails the parser's length limit). Text that is not UTF-8, or a file that cannot
   be opened, gives empty text. */
juce::String readPresetText (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (!in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, PresetStore::maxFileSize + 1);

    if (bytes.isEmpty() || !isValidUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                   static_cast<int> (bytes.getSize()));
}

// The framework's child lookup ignores letter case; the file format does not.
const juce::XmlElement* findStateElement (const juce::XmlElement& preset)
{
    for (const auto* child : preset.getChildIterator())
        if (child->getTagName() == stateTag)
            return child;

    return nullptr;
}

} // namespace

PresetStore::PresetStore (juce::AudioProcessor& processorToUse, juce::String product, juce::File root)
    : processor (&processorToUse)
    , productName (std::move (product))
    , rootDirectory (root == juce::File() ? userConfigFolder() : root)
{
    // Earlier versions saved into the framework's application-data folder, which ignores XDG_CONFIG_HOME.
    if (root == juce::File())
    {
        const auto older = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        if (older != rootDirectory)
            olderRootDirectory = older;
    }
}

juce::File PresetStore::getPresetFolder() const
{
    return presetFolderUnder (rootDirectory);
}

juce::File PresetStore::presetFolderUnder (const juce::File& root) const
{
    return root.getChildFile ("KovoAudio").getChildFile (productName).getChildFile ("Presets");
}

juce::Array<juce::File> PresetStore::presetFilesIn (const juce::File& folder)
{
    // Hidden files are skipped: no preset name gives one (leading dots are dropped), while the framework's
    // temporary files are hidden and may be left behind by a save that never finished.
    if (!folder.isDirectory())
        return {};

    return folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                  juce::String ("*") + fileExtension, juce::File::FollowSymlinks::yes);
}

juce::Array<juce::File> PresetStore::findPresetFiles() const
{
    auto files = presetFilesIn (getPresetFolder());

    if (olderRootDirectory != juce::File())
    {
        for (const auto& older : presetFilesIn (presetFolderUnder (olderRootDirectory)))
        {
            const auto name = older.getFileNameWithoutExtension();
            if (std::none_of (files.begin(), files.end(),
                              [&name] (const juce::File& file)
                              { return file.getFileNameWithoutExtension() == name; }))
                files.add (older);
        }
    }

    return files;
}

juce::File PresetStore::findHiddenTwin (const juce::File& file) const
{
    if (olderRootDirectory == juce::File() || file.getParentDirectory() != getPresetFolder())
        return {};

    for (const auto& older : presetFilesIn (presetFolderUnder (olderRootDirectory)))
        if (older.getFileNameWithoutExtension() == file.getFileNameWithoutExtension())
            return older;

    return {};
}

juce::File PresetStore::setTwinAside (const juce::File& twin)
{
    // Beside the older presets, in a folder of its own, which no listing looks into. Names are joined by
    // hand, as in getPresetFile: a preset's name may start with "~".
    const auto folder = twin.getParentDirectory().getChildFile ("Older copies");

    if (folder.createDirectory().failed())
        return {};

    const auto stem = twin.getFileNameWithoutExtension();

    for (int number = 1; number < 1000; ++number)
    {
        const auto name = number == 1 ? stem : stem + " (" + juce::String (number) + ")";
        const juce::File aside (folder.getFullPathName() + juce::File::getSeparatorString() + name
                                + fileExtension);

        if (!aside.exists())
            return twin.moveFileTo (aside) ? aside : juce::File();
    }

    return {};
}

bool PresetStore::removeFromList (const juce::File& file, const std::function<bool()>& moveOrDelete) const
{
    // The name must leave the list, which an older preset of that name would otherwise come back into.
    const auto twin = findHiddenTwin (file);
    const auto twinAside = twin == juce::File() ? juce::File() : setTwinAside (twin);

    if (twin != juce::File() && twinAside == juce::File())
        return false;

    if (moveOrDelete())
        return true;

    if (twinAside != juce::File())
        twinAside.moveFileTo (twin);

    return false;
}

juce::File PresetStore::getPresetFile (const juce::String& name) const
{
    const auto clean = sanitiseName (name);

    // A file copied into the folder by hand may carry a name that is not in its cleaned form, and a preset of
    // the older folder lies elsewhere; the list shows them by their names, so those names must reach them.
    // They are looked up among the folders' own preset files and never joined into a path, so they cannot
    // lead anywhere else.
    for (const auto& file : findPresetFiles())
        if (file.getFileNameWithoutExtension() == name)
            return file;

    // Joined by hand rather than with getChildFile, which reads a leading "~" as somebody's home folder and
    // a leading separator as an absolute path. The cleaned name holds no separator and starts with no dot, so
    // the file is always a direct child of the folder.
    return juce::File (getPresetFolder().getFullPathName() + juce::File::getSeparatorString() + clean
                       + fileExtension);
}

juce::String PresetStore::sanitiseName (const juce::String& name)
{
    auto clean = juce::File::createLegalFileName (name).trim();

    while (clean.startsWithChar ('.'))
        clean = clean.substring (1).trim();

    while (clean.contains ("  "))
        clean = clean.replace ("  ", " ");

    return clean.trim();
}

juce::StringArray PresetStore::getPresetNames() const
{
    std::vector<juce::String> names;

    for (const auto& file : findPresetFiles())
        names.push_back (file.getFileNameWithoutExtension());

    // Names differing only in letter case keep one order whatever order the folder lists them in.
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b)
               {
                   const int order = a.compareIgnoreCase (b);
                   return order != 0 ? order < 0 : a.compare (b) < 0;
               });

    juce::StringArray result;

    for (const auto& name : names)
        result.add (name);

    return result;
}

bool PresetStore::presetExists (const juce::String& name) const
{
    const auto file = getPresetFile (name);

    // An empty cleaned name points at the hidden file ".kovopreset", which is no preset.
    if (file.getFileNameWithoutExtension().isEmpty())
        return false;

    return file.existsAsFile();
}

juce::Result PresetStore::savePreset (const juce::String& name, bool overwrite)
{
    const auto clean = sanitiseName (name);

    if (clean.isEmpty())
        return juce::Result::fail ("Please enter a valid preset name.");

    // Saving over a listed preset whose file name is not in cleaned form, or that lies in the older folder,
    // replaces that file.
    const auto file = getPresetFile (name);

    if (file.exists() && !overwrite)
        return juce::Result::fail (alreadyExistsMessage (clean));

    if (file.getParentDirectory().createDirectory().failed())
        return juce::Result::fail ("Could not create the presets folder.");

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    if (state.isEmpty())
        return juce::Result::fail ("The plug-in returned no state to save.");

    juce::XmlElement xml (presetTag);
    xml.setAttribute ("name", clean);
    xml.setAttribute ("product", productName);
    xml.setAttribute ("formatVersion", formatVersion);
    xml.createNewChildElement (stateTag)->addTextElement (
        juce::Base64::toBase64 (state.getData(), state.getSize()));

    const auto bytes = encodeDocument (xml);

    // A file that loadPreset would refuse as too large is no saved preset; the old file stays as it was.
    if (bytes.getSize() > static_cast<size_t> (maxFileSize) || !replaceFileContents (file, bytes))
        return juce::Result::fail ("Could not write the preset file.");

    return juce::Result::ok();
}

juce::Result PresetStore::loadPreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (!file.existsAsFile())
        return juce::Result::fail ("That preset no longer exists.");

    if (file.getSize() > maxFileSize)
        return juce::Result::fail ("That preset file is too large.");

    const auto xml = parseXmlSafely (readPresetText (file), maxFileSize);

    if (xml == nullptr || xml->getTagName() != presetTag)
        return juce::Result::fail ("That preset file is not a valid Kovo preset.");

    const auto fileProduct = xml->getStringAttribute ("product");

    if (fileProduct != productName)
        return juce::Result::fail ("That preset was made for " + fileProduct + ", not " + productName + ".");

    if (!xml->hasAttribute ("formatVersion"))
        return juce::Result::fail ("That preset file is missing its format version.");

    const auto version = xml->getStringAttribute ("formatVersion").trim();

    if (version.isEmpty() || !version.containsOnly ("0123456789"))
        return juce::Result::fail ("That preset file has an invalid format version.");

    if (version.length() > 6)
        return juce::Result::fail ("That preset file has an unsupported format version.");

    if (version.getIntValue() > formatVersion)
        return juce::Result::fail ("That preset was saved by a newer version of this plug-in.");

    if (version.getIntValue() < formatVersion)
        return juce::Result::fail ("That preset file has an unsupported format version.");

    const auto* stateElement = findStateElement (*xml);

    if (stateElement == nullptr)
        return juce::Result::fail ("That preset file is missing its state data.");

    juce::MemoryOutputStream state;

    if (!juce::Base64::convertFromBase64 (state, stateElement->getAllSubText().trim())
        || state.getDataSize() == 0)
        return juce::Result::fail ("That preset file is corrupt.");

    const auto stateSize = static_cast<int> (state.getDataSize());

    if (xmlFromBinarySafely (state.getData(), stateSize, maxFileSize) == nullptr)
        return juce::Result::fail ("That preset file's state data is corrupt.");

    // A preset is a program of the user's: the framework's program-state restore, which is the whole state's
    // unless the processor keeps something of its own (such as how its window looks) out of presets.
    processor->setCurrentProgramStateInformation (state.getData(), stateSize);
    return juce::Result::ok();
}

juce::Result PresetStore::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    const auto clean = sanitiseName (newName);

    if (clean.isEmpty())
        return juce::Result::fail ("Please enter a valid preset name.");

    const auto oldFile = getPresetFile (oldName);

    if (!oldFile.existsAsFile())
        return juce::Result::fail ("That preset no longer exists.");

    const auto newFile = getPresetFile (clean);

    // The same file in other letter case (on a file system that ignores case) is a rename, not a clash.
    if (newFile != oldFile && newFile.exists())
        return juce::Result::fail (alreadyExistsMessage (clean));

    // A preset of the older folder moves into the preset folder, which may not exist yet.
    if (!removeFromList (oldFile,
                         [&oldFile, &newFile] {
                             return newFile.getParentDirectory().createDirectory().wasOk()
                                 && oldFile.moveFileTo (newFile);
                         }))
        return juce::Result::fail ("Could not rename the preset.");

    // The name stored inside follows the file; the preset is already renamed if this fails.
    if (newFile.getSize() <= maxFileSize)
    {
        if (auto xml = parseXmlSafely (readPresetText (newFile), maxFileSize);
            xml != nullptr && xml->getTagName() == presetTag)
        {
            xml->setAttribute ("name", clean);
            const auto bytes = encodeDocument (*xml);

            if (bytes.getSize() <= static_cast<size_t> (maxFileSize))
                replaceFileContents (newFile, bytes);
        }
    }

    return juce::Result::ok();
}

juce::Result PresetStore::deletePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (!file.existsAsFile())
        return juce::Result::fail ("That preset no longer exists.");

    if (!removeFromList (file, [&file] { return file.deleteFile(); }))
        return juce::Result::fail ("Could not delete the preset.");

    return juce::Result::ok();
}

} // namespace kovo_ui
