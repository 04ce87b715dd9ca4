#include "kovo_ui/UserConfigFolder.h"

#include <cstdlib>

namespace kovo_ui
{

juce::File userConfigFolder()
{
    // A relative XDG_CONFIG_HOME is to be ignored, as if it were not set.
    if (const auto* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        const juce::String path = juce::CharPointer_UTF8 (configHome);
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File ("~/.config");
}

} // namespace kovo_ui
