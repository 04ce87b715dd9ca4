#!/usr/bin/env bash
# Runs every test: the main build's CTest suites under a virtual display, then the engine's
# concurrency tests under ThreadSanitizer and the sanitizer/fuzz builds.
# Expects scripts/setup.sh to have run. BREVARO_QUICK=1 skips the sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
jobs="$(nproc)"

cmake --build build --parallel "$jobs"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build --no-tests=error --output-on-failure --parallel "$jobs"

if [ "${BREVARO_QUICK:-0}" = "1" ]; then
    exit 0
fi

# The engine alone, under ThreadSanitizer: the builder thread and the lock-free hand-over.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_WITH_JUCE=OFF \
      -DBREVARO_BENCHMARKS=OFF -DBREVARO_SANITIZE=thread -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build-tsan --parallel "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --no-tests=error --output-on-failure --parallel "$jobs" \
          -R 'TripleBuffer|PlateModelBuilder|AllocationGuard|EngineModelRequests'

# The whole engine suite under AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_WITH_JUCE=OFF \
      -DBREVARO_BENCHMARKS=OFF -DBREVARO_SANITIZE=address,undefined
cmake --build build-asan --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --no-tests=error --output-on-failure --parallel "$jobs"

# The editor's suite under AddressSanitizer and UndefinedBehaviorSanitizer, with JUCE compiled with them as well:
# asynchronous menus, dialogs, call-out boxes and safe pointers are where a use after free would hide. What the
# system libraries and JUCE itself do wrong is named in tests/support/sanitizers.
cmake -S . -B build-asan-editor -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_BENCHMARKS=OFF \
      -DBREVARO_SANITIZE=address,undefined
cmake --build build-asan-editor --parallel "$jobs" --target brevaro_editor_tests
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$PWD/tests/support/sanitizers/lsan.supp" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/support/sanitizers/ubsan.supp" \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build-asan-editor --no-tests=error --output-on-failure --parallel "$jobs" -L editor \
          -E 'UpdateStatusTest' # waits on a network thread with a fixed timeout that instrumented code can miss

# The hardened XML readers and the plug-in state under libFuzzer with ASan and UBSan: every fuzz target
# fuzzes for a bounded time from its committed seeds (tests/fuzz). JUCE is compiled once more here, with clang.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_FUZZ=ON -DBREVARO_TESTS=OFF \
      -DBREVARO_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build-fuzz --parallel "$jobs" --target brevaro_fuzzers
ctest --test-dir build-fuzz --no-tests=error --output-on-failure --parallel "$jobs"
