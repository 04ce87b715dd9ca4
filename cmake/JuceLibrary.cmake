# JUCE 7.0.5 from Debian. Its config accepts only its exact version, so none is asked for.
find_package(JUCE CONFIG REQUIRED)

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

# A static library that compiles the given JUCE modules once, with our configuration plus any extra
# definitions. Its definitions and include paths are re-exported so that every target linking it sees the
# same configuration (linking the module targets into several libraries would compile them again and
# invite ODR faults).
function(brevaro_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            ${ARG_MODULES}
        PUBLIC
            juce::juce_recommended_config_flags
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS
            juce::pkgconfig_JUCE_CURL_LINUX_DEPS)
    target_compile_definitions(${name}
        PUBLIC ${BREVARO_JUCE_DEFINITIONS} ${ARG_DEFINITIONS}
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories(${name}
        INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    target_compile_options(${name} PRIVATE -w)
endfunction()

# The plug-in's JUCE: everything JUCE-based in the product links this one library.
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
    if(BREVARO_SANITIZE)
        # Instrumented JUCE at -O2 with full debug information takes several times longer to compile than the
        # rest of the build (juce_gui_basics alone over ten minutes on two cores); -O1 with line tables keeps the
        # instrumentation and readable stack traces at a fraction of that. JUCE's own undefined behaviour is
        # reported recoverably, so that the run's suppression file can name what is the framework's to fix; the
        # run still halts on anything else (halt_on_error).
        foreach(module juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
                       juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors
                       juce_audio_utils juce_dsp)
            set_source_files_properties("${JUCE_MODULES_DIR}/${module}/${module}.cpp"
                                        PROPERTIES COMPILE_OPTIONS "-O1;-g1;-fsanitize-recover=undefined")
        endforeach()
    endif()
endif()
brevaro_add_juce_library(brevaro_juce MODULES ${BREVARO_JUCE_MODULES})

# JACK beside ALSA for the standalone program where the JACK headers exist (JUCE loads libjack itself at run
# time, so nothing more is linked). Only the audio-devices module reads the flags, so only it is told. The
# library is compiled without the plug-in's name, so JACK's client name (what patchbays list the program's
# ports under) is given here; without it JUCE registers as "JUCEJack".
find_path(BREVARO_JACK_INCLUDE_DIR jack/jack.h)
if(BREVARO_JACK_INCLUDE_DIR)
    get_target_property(_brevaro_devices_path juce::juce_audio_devices INTERFACE_JUCE_MODULE_PATH)
    set_source_files_properties("${_brevaro_devices_path}/juce_audio_devices/juce_audio_devices.cpp"
        TARGET_DIRECTORY brevaro_juce
        PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK=1;JUCE_JACK_CLIENT_NAME=\"Brevaro\"")
endif()
