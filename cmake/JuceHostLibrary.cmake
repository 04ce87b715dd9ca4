# A second JUCE library, for tests that load the built plug-in as a host would. Hosting VST3 modules
# (JUCE_PLUGINHOST_VST3) must never reach the plug-in's own JUCE library, so only the host tests link this
# one; it compiles just the modules that hosting needs, with otherwise the same configuration.
add_library(brevaro_juce_host STATIC)
target_link_libraries(brevaro_juce_host
    PRIVATE
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)

target_compile_definitions(brevaro_juce_host
    PUBLIC ${BREVARO_JUCE_DEFINITIONS} JUCE_PLUGINHOST_VST3=1
    INTERFACE $<TARGET_PROPERTY:brevaro_juce_host,COMPILE_DEFINITIONS>)
target_include_directories(brevaro_juce_host
    INTERFACE $<TARGET_PROPERTY:brevaro_juce_host,INCLUDE_DIRECTORIES>)
set_target_properties(brevaro_juce_host PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
target_compile_options(brevaro_juce_host PRIVATE -w)
