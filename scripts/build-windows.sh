#!/usr/bin/env bash
# Cross-builds the demo and its two tools for 64-bit Windows with Debian's mingw-w64 and
# packs them for a viewer:
#   scripts/build-windows.sh [BUILD_DIR]       (default build-windows)
# gives BUILD_DIR/tarvo.exe, tarvo-xm.exe, tarvo-capture.exe and
# BUILD_DIR/dist/tarvo-windows-x86_64.zip. The libraries come from Debian's source
# packages, built once into BUILD_DIR/deps (zlib, meshoptimizer); the GL 3.3 core and WGL
# loader is generated there with Debian's glad. scripts/setup.sh --windows installs the
# toolchain (run first).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows
src=$PWD
build=$(realpath -m "${1:-build-windows}")
deps=$build/deps
prefix=$deps/prefix
triple=x86_64-w64-mingw32
toolchain=$src/cmake/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}
mkdir -p "$deps/src" "$deps/build"

# shellcheck source=debian-source.sh
source "$src/scripts/debian-source.sh"

if [ ! -f "$prefix/.complete" ]; then
    debian_source zlib "$deps/src"
    debian_source meshoptimizer "$deps/src"
    # zlib through its own configure script (its CMake file wants the Windows resource
    # that Debian's source leaves out): the static library and its two headers.
    rm -rf "$deps/build/zlib" && cp -r "$deps/src/zlib" "$deps/build/zlib"
    (cd "$deps/build/zlib" && CHOST=$triple CC=$triple-gcc-posix AR=$triple-gcc-ar-posix \
        RANLIB=$triple-gcc-ranlib-posix ./configure --static --prefix="$prefix" >/dev/null &&
        make -s -j"$jobs" libz.a >/dev/null)
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$deps/build/zlib/zlib.h" "$deps/build/zlib/zconf.h" "$prefix/include/"
    cp "$deps/build/zlib/libz.a" "$prefix/lib/"
    cmake -S "$deps/src/meshoptimizer" -B "$deps/build/meshoptimizer" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DMESHOPT_BUILD_SHARED_LIBS=OFF >/dev/null
    cmake --build "$deps/build/meshoptimizer" -j"$jobs" >/dev/null
    cmake --install "$deps/build/meshoptimizer" >/dev/null
    # OpenGL 3.3 core and the WGL calls that make such a context, loaded at run time from
    # opengl32.dll; generated offline from glad's packaged specifications.
    rm -rf "$prefix/glad"
    /usr/bin/python3 -m glad --quiet --api gl:core=3.3,wgl=1.0 \
        --extensions WGL_ARB_create_context,WGL_ARB_create_context_profile,WGL_EXT_swap_control \
        --out-path "$prefix/glad" --reproducible c --loader
    touch "$prefix/.complete"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DTARVO_WINDOWS_DEPS="$prefix" -DTARVO_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
# The three programs, and the helpers the tests under Wine use.
cmake --build "$build" -j"$jobs"

programs=(tarvo.exe tarvo-xm.exe tarvo-capture.exe)
rm -rf "$build/dist" && mkdir -p "$build/dist/pack"
cp "${programs[@]/#/$build/}" "$build/dist/pack/"
sed 's/$/\r/' "$src/scripts/windows-readme.txt" >"$build/dist/pack/README.txt"
(cd "$build/dist/pack" && zip -q -9 -X ../tarvo-windows-x86_64.zip "${programs[@]}" README.txt)
rm -rf "$build/dist/pack"
echo "build-windows: $build/dist/tarvo-windows-x86_64.zip ($(stat -c %s "$build/dist/tarvo-windows-x86_64.zip") bytes)"
