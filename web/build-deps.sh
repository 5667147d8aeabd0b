#!/usr/bin/env bash
# Builds the C libraries the engine links (zlib, meshoptimizer) for WebAssembly,
# once, from Debian's source packages, into DIR/deps/prefix:
#   web/build-deps.sh DIR
# Emscripten's own ports would download them; Debian's sources are fetched with
# `apt-get source` (scripts/setup.sh --web adds the deb-src line). A second run
# finds DIR/deps/prefix complete and does nothing.
set -euo pipefail

build=$(realpath -m "${1:?usage: web/build-deps.sh BUILD_DIR}")
deps=$build/deps
prefix=$deps/prefix
stamp=$prefix/.complete
[ -f "$stamp" ] && exit 0

# Debian's emscripten finds acorn only through Debian's node module path.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
mkdir -p "$deps/src" "$deps/build"

# shellcheck source=../scripts/debian-source.sh
source "$(dirname "$0")/../scripts/debian-source.sh"
unpack() { debian_source "$1" "$deps/src" || exit 1; }

# Configures, builds and installs the CMake project $1 with emcmake; the rest are
# cache settings.
build_cmake() {
    local pkg=$1
    shift
    emcmake cmake -S "$deps/src/$pkg" -B "$deps/build/$pkg" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build "$deps/build/$pkg" -j"${JOBS:-2}" >/dev/null
    cmake --install "$deps/build/$pkg" >/dev/null
}

unpack zlib
unpack meshoptimizer
# zlib through its own configure script (its CMake file wants the Windows resource
# that Debian's source leaves out); the static library only.
rm -rf "$deps/build/zlib" && cp -r "$deps/src/zlib" "$deps/build/zlib"
(cd "$deps/build/zlib" && emconfigure ./configure --static --prefix="$prefix" >/dev/null &&
    emmake make -j"${JOBS:-2}" libz.a >/dev/null && emmake make install >/dev/null)
build_cmake meshoptimizer -DMESHOPT_BUILD_SHARED_LIBS=OFF
touch "$stamp"
echo "build-deps: zlib and meshoptimizer for WebAssembly in $prefix"
