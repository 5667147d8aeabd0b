#!/usr/bin/env bash
# Rebuilds every file of assets/ from its generator in tools/assetgen/.
# Byte-for-byte reproducible: fixed seeds, no timestamps. Usage:
#   scripts/make-assets.sh [output dir]    (default: assets/ of this checkout)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/assets}"
build="${TARVO_ASSETGEN_BUILD:-$root/build-assetgen}"

cmake -S "$root/tools/assetgen" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null

mkdir -p "$out"
# asset name -> generator
"$build/assetgen-song" "$out/song.xm"
"$build/assetgen-basemap" "$out/basemap.jpg"
"$build/assetgen-title" "$out/title.png"
"$build/assetgen-gear" "$out/gear.x"
"$build/assetgen-litbox" "$out/litbox.x"
"$build/assetgen-icon" "$out/icon.bmp"
