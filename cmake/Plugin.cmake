# The two deliverables: the VST3 plug-in and the standalone program, both around brevaro_processor and the
# editor window (brevaro_editor, which also holds the processor's creation function).
# The JUCE modules come compiled from brevaro_juce (through brevaro_processor); juce_add_plugin only adds
# the format wrappers.

juce_add_plugin(Brevaro
    PRODUCT_NAME "Brevaro"
    COMPANY_NAME "Kovo Audio"
    VERSION 1.0.2
    PLUGIN_MANUFACTURER_CODE Kvoa
    PLUGIN_CODE Brvp
    FORMATS VST3 Standalone
    VST3_CATEGORIES Fx Reverb
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_SYNTH FALSE
    IS_MIDI_EFFECT FALSE
    # The crossover dividers take arrow keys and typed values. Formats that ask the plug-in (VST2, AU) read this;
    # a Linux VST3 host forwards no keys, and the window takes the X input focus itself when a divider is clicked.
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries(Brevaro PRIVATE brevaro_editor brevaro_processor)

# The standalone program runs an application of our own (standalone/), the framework's with a window that
# keeps the keyboard in the plug-in's window.
target_sources(Brevaro_Standalone PRIVATE
    "${PROJECT_SOURCE_DIR}/standalone/StandaloneApp.cpp"
    "${PROJECT_SOURCE_DIR}/standalone/StandaloneWindow.cpp"
    "${PROJECT_SOURCE_DIR}/standalone/StandaloneWindow.h")
target_include_directories(Brevaro_Standalone PRIVATE "${PROJECT_SOURCE_DIR}")
target_compile_definitions(Brevaro_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
brevaro_juce_warnings(Brevaro_Standalone)

# The engine's vector maths library exists on Debian only as a shared library, which a user's machine need not
# have: each deliverable carries its own copy beside its binary and looks there first.
if(BREVARO_SLEEF_LIBRARY)
    get_filename_component(_brevaro_sleef_real "${BREVARO_SLEEF_LIBRARY}" REALPATH)
    foreach(_brevaro_deliverable Brevaro_VST3 Brevaro_Standalone)
        if(TARGET ${_brevaro_deliverable})
            set_target_properties(${_brevaro_deliverable} PROPERTIES
                BUILD_RPATH "\$ORIGIN"
                INSTALL_RPATH "\$ORIGIN")
            add_custom_command(TARGET ${_brevaro_deliverable} POST_BUILD
                COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_brevaro_sleef_real}"
                        "$<TARGET_FILE_DIR:${_brevaro_deliverable}>/libsleef.so.3"
                VERBATIM)
        endif()
    endforeach()
endif()
