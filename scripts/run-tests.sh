#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless through ctest.
#   scripts/run-tests.sh             the whole suite
#   scripts/run-tests.sh -L music    extra arguments go to ctest
#   scripts/run-tests.sh --sanitize  the whole suite under AddressSanitizer and
#                                    UndefinedBehaviorSanitizer, in build-asan
#   scripts/run-tests.sh --thread    under ThreadSanitizer, in build-tsan; without ctest
#                                    arguments the labels music and scene (the playback
#                                    thread and the running show)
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

bash scripts/setup.sh
# The page's tests (label web) build it with emscripten and drive headless Chromium.
bash scripts/setup.sh --web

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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_TESTS=ON \
    "-DTARVO_SANITIZE=$sanitize" >/dev/null
cmake --build "$build" -j"$(nproc)"

# No display, no sound card: SDL's offscreen video on Mesa's software renderer,
# SDL's dummy audio.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
