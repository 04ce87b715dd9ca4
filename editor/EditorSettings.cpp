/*
 * Resolves the editor's zoom and skin from two stores, the processor's state tree and a per-user
 * settings file, and writes them back. Reads fall through from state to file to a default. Zoom
 * writes here go to the file only, while the skin has a separate setter for each store. Each file
 * access builds a new properties object, so nothing is cached between calls.
 */
#include "editor/EditorSettings.h"

#include "kovo_ui/UserConfigFolder.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace brevaro
{
namespace
{
// The state tree and the file name the zoom differently, editorZoom against zoom. Changing any of
// these four strings orphans values already stored under it.
const juce::Identifier editorZoomProperty { "editorZoom" };
const juce::Identifier themeProperty { "theme" };
constexpr const char* zoomKey = "zoom";
constexpr const char* themeKey = "theme";

// A stored number, read without the process locale (hosts often run in a comma-decimal one). Text that is
// not entirely a finite number reads as missing.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    double value = 0.0;
    const auto* first = trimmed.data();
    const auto* last = first + trimmed.size();
    const auto [end, error] = std::from_chars (first, last, value);
    // Parsing stops at the first character that does not fit, so "0,7" ends after the 0 and "1.5x"
    // after the 5, and both fail the end check. The finite check is needed because from_chars also
    // accepts "inf" and "nan".
    if (trimmed.empty() || error != std::errc() || end != last || !std::isfinite (value))
        return std::nullopt;
    return value;
}

// A state tree restored from XML holds its properties as strings, while one set in code holds
// numbers, so both forms are read.
std::optional<double> readNumber (const juce::var& value)
{
    if (value.isString())
        return parseNumber (value.toString());
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        const auto number = static_cast<double> (value);
        if (std::isfinite (number))
            return number;
    }
    return std::nullopt;
}

// Returns true when there is nothing to write, so false means an attempted save failed.
bool saveWithFolder (juce::PropertiesFile& file)
{
    // The framework writes through a temporary file beside the target, so the folder must exist first.
    if (!file.needsToBeSaved())
        return true;
    file.getFile().getParentDirectory().createDirectory();
    return file.saveIfNeeded();
}
} // namespace

double EditorSettings::getEditorZoom() const
{
    std::optional<double> zoom;
    if (apvts != nullptr)
        zoom = readNumber (apvts->state.getProperty (editorZoomProperty));

    // A zero or negative zoom in the state counts as missing and falls through to the file. The
    // file's number gets only the clamp below: -1 there gives 0.7, and 3 from either place gives
    // 2.0.
    if (!zoom.has_value() || *zoom <= 0.0)
    {
        const auto file = openFile();
        zoom = file->containsKey (zoomKey) ? parseNumber (file->getValue (zoomKey)) : std::nullopt;
        if (!zoom.has_value())
            zoom = 1.0;
    }

    return juce::jlimit (minimumZoom, maximumZoom, *zoom);
}

void EditorSettings::setEditorZoom (double zoom) const
{
    // The range is not applied here but on reading. A usable zoom in the state still wins over the
    // one stored here.
    if (!std::isfinite (zoom))
        return;

    const auto file = openFile();
    file->setValue (zoomKey, zoom);
    saveWithFolder (*file);
}

juce::PropertiesFile::Options EditorSettings::getOptions() const
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName + " UI";
    options.filenameSuffix = "settings";
    options.folderName = productName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // The setters save explicitly, so a change does not wait for this delay.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File EditorSettings::getSettingsFile() const
{
    // The framework's own choice on Linux is a folder in the bare home folder.
    const auto options = getOptions();
    return kovo_ui::userConfigFolder()
        .getChildFile (options.folderName)
        .getChildFile (options.applicationName + "." + options.filenameSuffix);
}

std::unique_ptr<juce::PropertiesFile> EditorSettings::openFile() const
{
    // With the path passed in, the location fields of the options do not choose the file.
    return std::make_unique<juce::PropertiesFile> (getSettingsFile(), getOptions());
}

juce::String EditorSettings::getThemeId() const
{
    if (apvts != nullptr)
    {
        const auto stateId = apvts->state.getProperty (themeProperty).toString();
        if (stateId.isNotEmpty())
            return stateId;
    }

    const auto fileId = openFile()->getValue (themeKey);
    if (fileId.isNotEmpty())
        return fileId;

    if (defaultThemeId.isNotEmpty())
        for (const auto& theme : kovo_ui::themes())
            if (theme.id == defaultThemeId)
                return defaultThemeId;

    return kovo_ui::fallbackTheme().id;
}

const kovo_ui::Theme& EditorSettings::getTheme() const
{
    return kovo_ui::findTheme (getThemeId());
}

void EditorSettings::setThemeId (const juce::String& id) const
{
    if (apvts == nullptr)
        return;

    // The null undo manager keeps a skin change out of any undo history.
    if (apvts->state.getProperty (themeProperty).toString() != id)
        apvts->state.setProperty (themeProperty, id, nullptr);
}

void EditorSettings::setFileThemeId (const juce::String& id) const
{
    const auto file = openFile();
    file->setValue (themeKey, id);
    saveWithFolder (*file);
}

} // namespace brevaro
