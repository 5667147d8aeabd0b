#!/usr/bin/env bash
# Builds the page into DIR/dist (default build-web): index.html, tarvo.js, tarvo.wasm.
#   web/build.sh [DIR] [TARGET...]
# The first run also builds zlib and meshoptimizer for WebAssembly from Debian's
# sources (web/build-deps.sh); later runs only rebuild what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
shift || true
targets=("${@:-tarvo_web}")

# Debian's emscripten finds acorn only through Debian's node module path.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
bash web/build-deps.sh "$build"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
    emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF \
        "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j"${JOBS:-2}" --target "${targets[@]}"
