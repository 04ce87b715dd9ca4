# A second JUCE library, for tests that load the built plug-in as a host would. Hosting VST3 modules
# (JUCE_PLUGINHOST_VST3) must never reach the plug-in's own JUCE library, so only the host tests link this
# one; it compiles just the modules that hosting needs, with otherwise the same configuration.
brevaro_add_juce_library(brevaro_juce_host
    MODULES juce::juce_audio_processors
    DEFINITIONS JUCE_PLUGINHOST_VST3=1)
