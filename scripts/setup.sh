#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent and quiet when everything is present.
#   scripts/setup.sh         the desktop build, its tests and benchmarks
#   scripts/setup.sh --web   only what the page needs: emscripten, headless chromium and
#                            python3-websocket for its tests, and a deb-src line so that
#                            web/build-deps.sh can fetch Debian's sources of zlib and
#                            meshoptimizer with apt-get source
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Adds deb-src entries for the archives the machine already uses, unless some exist.
add_deb_src() {
    if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 1
    fi
    local f out=/etc/apt/sources.list.d/tarvo-deb-src.sources
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$out" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$f"
        echo
    done | $sudo tee "$out.tmp" >/dev/null
    $sudo mv "$out.tmp" "$out"
    if [ -f /etc/apt/sources.list ]; then
        sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list |
            $sudo tee /etc/apt/sources.list.d/tarvo-deb-src.list >/dev/null
    fi
    return 0
}

if [[ "${1:-}" == "--web" ]]; then
    packages=(emscripten chromium python3-websocket dpkg-dev ninja-build cmake ccache)
    update=false
    add_deb_src && update=true
    missing=()
    for p in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && ! $update && exit 0
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
        echo "setup: installing ${missing[*]}"
        $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
    exit 0
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsystemd-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0 mesa-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev zlib1g-dev libmeshoptimizer-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool x11-utils xfonts-base
  fonts-dejavu-core
  libxmp-dev libopenmpt-dev
  openmpt123 sox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
