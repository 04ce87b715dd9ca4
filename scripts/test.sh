#!/usr/bin/env bash
# Runs every test: the main build's CTest suites under a virtual display, then the engine's
# concurrency tests under ThreadSanitizer and the sanitizer/fuzz builds.
# Expects scripts/setup.sh to have run. BREVARO_QUICK=1 skips the sanitizer builds.
# A stage that fails (configure, build or tests) does not stop the later ones: every stage runs, a summary
# line per stage follows, and the exit status is non-zero when any stage failed.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
jobs="$(nproc)"

stage_names=()
stage_results=()

# Runs one stage's function in a subshell of its own, where the first failing command ends the stage.
run_stage() {
    local name="$1"
    shift
    echo "=== stage: $name"
    set +e
    (
        set -e
        "$@"
    )
    local status=$?
    set -e
    stage_names+=("$name")
    if [ "$status" -eq 0 ]; then
        stage_results+=("pass")
    else
        stage_results+=("FAIL")
        echo "=== stage $name failed (exit status $status)" >&2
    fi
}

main_stage() {
    cmake --build build --parallel "$jobs"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir build --no-tests=error --output-on-failure --parallel "$jobs"
}

# The engine alone, under ThreadSanitizer: the builder thread and the lock-free hand-over.
tsan_stage() {
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_WITH_JUCE=OFF \
          -DBREVARO_BENCHMARKS=OFF -DBREVARO_SANITIZE=thread -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    cmake --build build-tsan --parallel "$jobs"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --test-dir build-tsan --no-tests=error --output-on-failure --parallel "$jobs" \
              -R 'TripleBuffer|PlateModelBuilder|AllocationGuard|EngineModelRequests'
}

# The whole engine suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan_engine_stage() {
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_WITH_JUCE=OFF \
          -DBREVARO_BENCHMARKS=OFF -DBREVARO_SANITIZE=address,undefined
    cmake --build build-asan --parallel "$jobs"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        ctest --test-dir build-asan --no-tests=error --output-on-failure --parallel "$jobs"
}

# The editor's suite under AddressSanitizer and UndefinedBehaviorSanitizer, with JUCE compiled with them as well:
# asynchronous menus, dialogs, call-out boxes and safe pointers are where a use after free would hide. What the
# system libraries and JUCE itself do wrong is named in tests/support/sanitizers.
asan_editor_stage() {
    cmake -S . -B build-asan-editor -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_BENCHMARKS=OFF \
          -DBREVARO_SANITIZE=address,undefined
    cmake --build build-asan-editor --parallel "$jobs" --target brevaro_editor_tests
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" LSAN_OPTIONS="suppressions=$PWD/tests/support/sanitizers/lsan.supp" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/support/sanitizers/ubsan.supp" \
        xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir build-asan-editor --no-tests=error --output-on-failure --parallel "$jobs" -L editor
}

# The hardened XML readers and the plug-in state under libFuzzer with ASan and UBSan: every fuzz target
# fuzzes for a bounded time from its committed seeds (tests/fuzz). JUCE is compiled once more here, with clang.
fuzz_stage() {
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVARO_FUZZ=ON -DBREVARO_TESTS=OFF \
          -DBREVARO_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    cmake --build build-fuzz --parallel "$jobs" --target brevaro_fuzzers
    ctest --test-dir build-fuzz --no-tests=error --output-on-failure --parallel "$jobs"
}

run_stage "main build" main_stage
if [ "${BREVARO_QUICK:-0}" != "1" ]; then
    run_stage "engine under TSan" tsan_stage
    run_stage "engine under ASan" asan_engine_stage
    run_stage "editor under ASan" asan_editor_stage
    run_stage "fuzz" fuzz_stage
fi

echo "=== summary"
failed=0
for i in "${!stage_names[@]}"; do
    printf '%-20s %s\n' "${stage_names[$i]}" "${stage_results[$i]}"
    [ "${stage_results[$i]}" = "pass" ] || failed=$((failed + 1))
done
echo "stages: $((${#stage_names[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
