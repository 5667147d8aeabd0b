#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless through ctest.
#   scripts/run-tests.sh             the whole suite
#   scripts/run-tests.sh -L music    extra arguments go to ctest
#   scripts/run-tests.sh --sanitize  the whole suite under AddressSanitizer and
#                                    UndefinedBehaviorSanitizer, in build-asan
#   scripts/run-tests.sh --thread    under ThreadSanitizer, in build-tsan; without ctest
#                                    arguments the labels music and scene (the playback
#                                    thread and the running show)
# The whole-suite run also compiles the benchmarks (in the test build) and the fuzz
# targets (with clang, in build-fuzz), and runs each fuzz target over its seeds, so that
# neither can rot unseen.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=
if [[ "${1:-}" == "--sanitize" ]]; then
    sanitize=address,undefined
    shift
elif [[ "${1:-}" == "--thread" ]]; then
    sanitize=thread
    shift
    # The playback thread's tests and the running show.
    [[ $# -gt 0 ]] || set -- -L "music|scene"
fi

# The page's tests (label web) build it with emscripten and drive headless Chromium; the
# Windows tests (label windows) cross-build the programs and run them under Wine.
bash scripts/setup.sh --bench --fuzz --web --windows

if [[ "$sanitize" == thread ]]; then
    build=${TARVO_BUILD_DIR:-build-tsan}
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
elif [[ -n "$sanitize" ]]; then
    build=${TARVO_BUILD_DIR:-build-asan}
    export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
    build=${TARVO_BUILD_DIR:-build}
fi
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
bench=OFF
[[ -n "$sanitize" ]] || bench=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_TESTS=ON \
    "-DTARVO_BUILD_BENCH=$bench" "-DTARVO_SANITIZE=$sanitize" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"

if [[ -z "$sanitize" ]]; then
    fuzz=${TARVO_FUZZ_BUILD_DIR:-build-fuzz}
    CC=clang CXX=clang++ cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_FUZZ=ON "${launcher[@]}" >/dev/null
    cmake --build "$fuzz" -j"$(nproc)" --target fuzz_xm fuzz_xm_seeds fuzz_x
    # A short run over the seeds: the targets start, read their inputs and stop clean.
    seeds="$fuzz/fuzz-smoke"
    rm -rf "$seeds" && mkdir -p "$seeds/xm" "$seeds/x"
    "$fuzz/fuzz/xm/fuzz_xm_seeds" "$seeds/xm" >/dev/null
    cp assets/*.x fuzz/x/seeds/* "$seeds/x/"
    "$fuzz/fuzz/xm/fuzz_xm" -runs=0 "$seeds/xm" 2>&1 | tail -1
    "$fuzz/fuzz/x/fuzz_x" -runs=0 "$seeds/x" 2>&1 | tail -1
fi

# No display, no sound card: SDL's offscreen video on Mesa's software renderer,
# SDL's dummy audio.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
