#pragma once

#include <juce_core/juce_core.h>

namespace kovo_ui
{

/** The per-user configuration folder by the XDG rules: $XDG_CONFIG_HOME when it holds an absolute path, else
    ~/.config. The framework's per-user application-data folder is always ~/.config and ignores the variable.
    The window's settings file and the user presets both live under it. */
juce::File userConfigFolder();

} // namespace kovo_ui
