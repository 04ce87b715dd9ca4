# Compiler output is cached where ccache exists; JUCE's own sources dominate a clean build.
find_program(BREVARO_CCACHE ccache)
if(BREVARO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER "${BREVARO_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${BREVARO_CCACHE}")
endif()
