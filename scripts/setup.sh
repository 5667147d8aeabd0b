#!/usr/bin/env bash
# Installs the Debian packages that are missing. Idempotent and quiet when everything is
# present. Works as root without sudo, and through sudo otherwise.
#   scripts/setup.sh          building, running and testing the desktop demo and its tools
#   scripts/setup.sh --bench  also the benchmarks' library (Google Benchmark)
#   scripts/setup.sh --fuzz   also clang with its fuzzer and sanitizer runtimes
#   scripts/setup.sh --web    also the page: emscripten; for its tests Chromium and
#                             Firefox, Xvfb for their display, PulseAudio for Firefox's
#                             sound and python3-websocket to drive them; and a deb-src
#                             line so that web/build-deps.sh can fetch Debian's sources of
#                             zlib and meshoptimizer with apt-get source
#   scripts/setup.sh --windows  also the Windows build and its tests: mingw-w64 (POSIX
#                             threads), Wine, Debian's glad for the GL loader, Xvfb, xdotool
#                             and xwd to drive and photograph the demo under Wine, zip, and
#                             the deb-src line for zlib's and meshoptimizer's sources
#   scripts/setup.sh --dev    also the tools for working by hand (clang-format, Xvfb, sox)
# Flags combine.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libsdl2-dev libsystemd-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libgtest-dev libgmock-dev
  libstb-dev zlib1g-dev libmeshoptimizer-dev
  fonts-dejavu-core
  libxmp-dev libopenmpt-dev openmpt123
)
bench=(libbenchmark-dev)
fuzz=(clang libclang-rt-14-dev)
web=(emscripten chromium firefox-esr xvfb pulseaudio python3-websocket dpkg-dev)
windows=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 python3-glad
  xvfb xauth xdotool x11-apps zip dpkg-dev)
dev=(clang-format xvfb xauth xdotool x11-utils xfonts-base mesa-utils sox)

want_sources=false
for flag in "$@"; do
  case "$flag" in
    --bench) packages+=("${bench[@]}") ;;
    --fuzz) packages+=("${fuzz[@]}") ;;
    --web) packages+=("${web[@]}"); want_sources=true ;;
    --windows) packages+=("${windows[@]}"); want_sources=true ;;
    --dev) packages+=("${dev[@]}") ;;
    *) echo "setup: unknown option $flag (--bench, --fuzz, --web, --windows, --dev)" >&2; exit 2 ;;
  esac
done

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

update=false
if $want_sources && add_deb_src; then update=true; fi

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
