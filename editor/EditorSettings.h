#pragma once

#include "kovo_ui/Theme.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace brevaro
{

/** Where the editor remembers its zoom and skin: properties of the processor's state tree (saved with each
    host project) and a small per-user settings file shared by every instance and the standalone program.
    Reads prefer the state, then the file, then a default. Keeps no state beyond where to look; every file
    access opens, reads or writes one key and closes the file again. Message thread only: callers that must
    not interleave with the host's state save and restore hold the processor's state lock around a call. */
struct EditorSettings
{
    /** The smallest and largest zoom the window takes. */
    static constexpr double minimumZoom = 0.7;
    static constexpr double maximumZoom = 2.0;

    juce::AudioProcessorValueTreeState* apvts = nullptr; ///< whose state tree holds editorZoom and theme
    juce::String productName;                            ///< names the settings file and its folder
    juce::String defaultThemeId;                         ///< the theme when neither place names one

    /** The zoom to open with: the state's editorZoom, else the file's zoom, else 1.0, kept within
        minimumZoom to maximumZoom (a value that is not a number reads as missing). */
    double getEditorZoom() const;

    /** Stores a zoom in the settings file (saved at once when it changed). */
    void setEditorZoom (double zoom) const;

    /** The properties-file options of the settings file: application name productName + " UI", suffix
        "settings", folder productName, XML, no inter-process lock. */
    juce::PropertiesFile::Options getOptions() const;

    /** The settings file: "<productName> UI.settings" in the folder productName inside the per-user
        application-data folder ($XDG_CONFIG_HOME or ~/.config), beside the user presets. */
    juce::File getSettingsFile() const;

    /** The theme id to use: the state's theme, else the file's, else defaultThemeId when a theme has it, else
        the fallback theme's id. An id no theme has is returned as it is. */
    juce::String getThemeId() const;

    /** The theme for getThemeId(); an id no theme has gives the fallback theme. */
    const kovo_ui::Theme& getTheme() const;

    /** Stores a theme id in the state tree, only when it differs from the stored one. */
    void setThemeId (const juce::String& id) const;

    /** Stores a theme id in the settings file, saving only when that changed it. */
    void setFileThemeId (const juce::String& id) const;

    /** The settings file, opened afresh with getOptions(). */
    std::unique_ptr<juce::PropertiesFile> openFile() const;
};

} // namespace brevaro
