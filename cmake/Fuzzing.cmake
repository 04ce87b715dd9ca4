# libFuzzer builds (clang only). Every target, JUCE included, gets the fuzzer's coverage instrumentation
# and ASan/UBSan; tests/fuzz adds the fuzz executables, which link libFuzzer's driver.
option(BREVARO_FUZZ "Build the libFuzzer targets of tests/fuzz (needs clang)" OFF)

if(BREVARO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "BREVARO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++-14")
    endif()
    if(BREVARO_SANITIZE)
        message(FATAL_ERROR "BREVARO_FUZZ brings its own sanitizers: leave BREVARO_SANITIZE empty")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
