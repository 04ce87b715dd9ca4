#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kovo_ui
{

/** The user's own presets: one small XML file per preset in a per-user folder, each holding the whole state
    of an audio processor. Lists, saves, loads, renames and deletes them, and reports every failure as a
    juce::Result with a fixed message meant for the user. Message thread only.

    A preset named N is the file sanitiseName (N) + ".kovopreset" in
    root / "KovoAudio" / productName / "Presets", or, for a file put there by hand under a name that is not
    in its cleaned form, the preset file named exactly N; no name, however it is spelt, reaches a file
    outside that folder. A store on the default root also lists and loads the presets that earlier versions
    saved in the framework's application-data folder, where the new folder has none of the same name. */
class PresetStore
{
public:
    /** The file extension of a preset, dot included. */
    static constexpr const char* fileExtension = ".kovopreset";

    /** The largest preset file, in bytes, that is read. */
    static constexpr int maxFileSize = 65536;

    /** Works on the state of the given processor, which must outlive the store. An empty root means the
        per-user configuration folder (kovo_ui::userConfigFolder); tests pass a temporary folder. Nothing is
        created on disk. */
    PresetStore (juce::AudioProcessor& processor, juce::String productName, juce::File root = juce::File());

    /** The folder the presets live in (it may not exist yet). */
    juce::File getPresetFolder() const;

    /** The file of the preset with this name, always directly inside a preset folder: the listed preset
        file of exactly this name if there is one, else the file of the cleaned name in getPresetFolder(). */
    juce::File getPresetFile (const juce::String& name) const;

    /** The name as it is stored: characters that no file name may hold removed, the length limited, white
        space trimmed, leading dots dropped and runs of spaces collapsed. Empty means the name is not valid.
     */
    static juce::String sanitiseName (const juce::String& name);

    /** The saved presets, taken from the file names, sorted ignoring letter case. */
    juce::StringArray getPresetNames() const;

    /** Whether a preset of this name is saved (every listed name is); false for a name that is not valid. */
    bool presetExists (const juce::String& name) const;

    /** Writes the processor's state as the preset with this (cleaned) name, into getPresetFile (name). An
        existing preset is replaced only when overwrite is true, and a failed write leaves it as it was. */
    juce::Result savePreset (const juce::String& name, bool overwrite);

    /** Checks the preset file and, only when every check passes, hands its state to the processor. */
    juce::Result loadPreset (const juce::String& name);

    /** Moves a preset to a new (cleaned) name, which must not belong to another preset. A preset of the older
        folder that the renamed one hid is set aside (see deletePreset), so the old name leaves the list. */
    juce::Result renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Removes a preset's file. A preset of the same name in the older folder, which the list hid behind the
        deleted one, would take its place: it is moved into a folder "Older copies" beside the older presets,
        kept but no longer listed, so the name leaves the list and no preset the user never saw is lost. */
    juce::Result deletePreset (const juce::String& name);

private:
    /** The preset files directly inside the folders, hidden ones left out, in the folders' order; a file of
        the older folder only when the preset folder has no preset of its name. */
    juce::Array<juce::File> findPresetFiles() const;
    juce::File presetFolderUnder (const juce::File& root) const;
    static juce::Array<juce::File> presetFilesIn (const juce::File& folder);

    /** The older folder's preset of the same name as a file of the preset folder, which the list hides behind
        it; the empty file when there is none. */
    juce::File findHiddenTwin (const juce::File& file) const;

    /** Moves such a twin into the folder "Older copies" beside it, out of the list but not lost, under a
        numbered name if one of its name is there already. Returns where it went, or the empty file when it
        could not be moved. */
    static juce::File setTwinAside (const juce::File& twin);

    /** Moves or deletes a listed preset file so that its name leaves the list: a hidden twin is set aside
        first, and put back when the move or deletion fails. False when either fails. */
    bool removeFromList (const juce::File& file, const std::function<bool()>& moveOrDelete) const;

    juce::AudioProcessor* processor;
    juce::String productName;
    juce::File rootDirectory;
    juce::File olderRootDirectory; // where earlier versions kept the presets; empty when it is rootDirectory

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetStore)
};

} // namespace kovo_ui
