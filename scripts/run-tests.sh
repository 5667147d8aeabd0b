#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless through ctest.
#   scripts/run-tests.sh             the whole suite
#   scripts/run-tests.sh -L music    extra arguments go to ctest
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${TARVO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# No display, no sound card: SDL's offscreen video on Mesa's software renderer,
# SDL's dummy audio.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
