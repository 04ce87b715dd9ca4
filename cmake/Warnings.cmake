# Strict warnings for our own code. JUCE's headers warn under GCC 12 (-Wdangling-pointer),
# so -Werror is kept to targets that do not include JUCE.
function(brevaro_strict_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference
                                             -Wformat=2 -Wimplicit-fallthrough)
endfunction()

function(brevaro_werror target)
    target_compile_options(${target} PRIVATE -Werror)
endfunction()

function(brevaro_juce_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-dangling-pointer)
endfunction()

# Never -Ofast / -ffast-math: they delete the std::isfinite checks the engine relies on.
string(REGEX MATCH "-Ofast|-ffast-math|-ffinite-math-only" _brevaro_fast "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE}")
if(_brevaro_fast)
    message(FATAL_ERROR "Brevaro must not be compiled with ${_brevaro_fast}")
endif()
