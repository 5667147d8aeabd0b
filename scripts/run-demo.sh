#!/usr/bin/env bash
# Installs what is missing, makes a release build and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build=${TARVO_BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarvo
exec "$build/shell/tarvo"
