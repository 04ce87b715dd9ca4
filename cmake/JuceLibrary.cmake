# JUCE 7.0.5 from Debian. Its config accepts only its exact version, so none is asked for.
find_package(JUCE CONFIG REQUIRED)

# The JUCE modules are compiled exactly once, here. Everything JUCE-based links this library;
# its definitions and include paths are re-exported so that every target sees the same configuration
# (linking the module targets into several libraries would compile them again and invite ODR faults).
add_library(brevaro_juce STATIC)
if(BREVARO_FUZZ)
    # The fuzz build compiles JUCE once more, instrumented: only what the kit and the processor's state
    # handling need.
    set(BREVARO_JUCE_MODULES juce::juce_audio_processors)
    # No fuzzed code runs the GUI modules: unoptimised (still instrumented) they compile several times faster.
    foreach(module juce_gui_basics juce_graphics juce_gui_extra)
        set_source_files_properties("${JUCE_MODULES_DIR}/${module}/${module}.cpp" PROPERTIES COMPILE_OPTIONS -O0)
    endforeach()
else()
    set(BREVARO_JUCE_MODULES juce::juce_audio_utils juce::juce_audio_processors juce::juce_audio_devices
                             juce::juce_audio_formats juce::juce_dsp juce::juce_gui_extra)
endif()
target_link_libraries(brevaro_juce
    PRIVATE
        ${BREVARO_JUCE_MODULES}
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS)

# JUCE_VST3_CAN_REPLACE_VST2 fixes the VST3 class IDs: it must never change after the first release.
set(BREVARO_JUCE_DEFINITIONS
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0)

target_compile_definitions(brevaro_juce
    PUBLIC ${BREVARO_JUCE_DEFINITIONS}
    INTERFACE $<TARGET_PROPERTY:brevaro_juce,COMPILE_DEFINITIONS>)
target_include_directories(brevaro_juce
    INTERFACE $<TARGET_PROPERTY:brevaro_juce,INCLUDE_DIRECTORIES>)
set_target_properties(brevaro_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
target_compile_options(brevaro_juce PRIVATE -w)

# JACK beside ALSA for the standalone program where the JACK headers exist (JUCE loads libjack itself at run
# time, so nothing more is linked). Only the audio-devices module reads the flag, so only it is told.
find_path(BREVARO_JACK_INCLUDE_DIR jack/jack.h)
if(BREVARO_JACK_INCLUDE_DIR)
    get_target_property(_brevaro_devices_path juce::juce_audio_devices INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties("${_brevaro_devices_path}/juce_audio_devices/juce_audio_devices.cpp"
        TARGET_DIRECTORY brevaro_juce
        PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)
endif()
