#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brevaro::test
{

/** Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for its lifetime, so that the window's
   settings file and the user presets of a test never touch the real ones; restores both afterwards. */
class ScopedUserFolders
{
public:
    ScopedUserFolders()
        : root (juce::File::createTempFile ("brevaro-editor-home"))
        , oldHome (read ("HOME"))
        , oldConfigHome (read ("XDG_CONFIG_HOME"))
    {
        root.createDirectory();
        home().createDirectory();
        configHome().createDirectory();
        ::setenv ("HOME", home().getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedUserFolders()
    {
        restore ("HOME", oldHome);
        restore ("XDG_CONFIG_HOME", oldConfigHome);
        root.deleteRecursively();
    }

    ScopedUserFolders (const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator= (const ScopedUserFolders&) = delete;

    juce::File home() const { return root.getChildFile ("home"); }
    juce::File configHome() const { return root.getChildFile ("config"); }

    /** Where the editor keeps its settings file while this lives. */
    juce::File settingsFile() const
    {
        return configHome().getChildFile ("Brevaro").getChildFile ("Brevaro UI.settings");
    }

    /** Writes the settings file with the given keys (a missing optional leaves the key out). */
    void writeSettings (std::optional<juce::String> zoom, std::optional<juce::String> theme) const
    {
        juce::XmlElement properties ("PROPERTIES");
        const auto add = [&properties] (const char* key, const juce::String& value)
        {
            auto* entry = properties.createNewChildElement ("VALUE");
            entry->setAttribute ("name", key);
            entry->setAttribute ("val", value);
        };
        if (zoom.has_value())
            add ("zoom", *zoom);
        if (theme.has_value())
            add ("theme", *theme);
        settingsFile().getParentDirectory().createDirectory();
        properties.writeTo (settingsFile());
    }

    /** A key of the settings file, or nothing when the file or the key is missing. */
    std::optional<juce::String> readSetting (const char* key) const
    {
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
                if (entry->getStringAttribute ("name") == key)
                    return entry->getStringAttribute ("val");
        return std::nullopt;
    }

private:
    static std::optional<std::string> read (const char* name)
    {
        if (const auto* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    juce::File root;
    std::optional<std::string> oldHome, oldConfigHome;
};

} // namespace brevaro::test
