#!/usr/bin/env bash
# Checks the include graph of the source tree:
#   - only platform/ includes SDL, OpenGL or EGL headers (or platform's own wrappers of
#     them); the files in `bare` below are the exceptions;
#   - arrows point down: shell -> scene -> techniques -> platform; music -> platform's
#     audio interface; assets are data anyone may include; tools, tests, benchmarks and
#     fuzz targets may use every layer.
# Prints every offending line and exits 1 when there is one.
#   scripts/check-layers.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Benchmarks' bare references and test fixtures that talk to SDL or GL themselves.
bare=(
    bench/gfx/frame_bench.cpp
    bench/shell/startup_bench.cpp
    tests/gfx/gfx_fixture.h
    tests/assets/image_test.cpp
)

# What each layer may include, by top folder (its own folder is always allowed).
declare -A may=(
    [platform]="assets"
    [techniques]="platform assets"
    [scene]="techniques platform music assets"
    [shell]="scene techniques platform music assets"
    [music]="platform/audio assets"
)

native='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL[^>"]*|SDL2/[^>"]*|GL/[^>"]*|GLES[0-9]*/[^>"]*|EGL/[^>"]*|KHR/[^>"]*|platform/gfx/gl\.h|platform/window/native_sdl\.h)[>"]'

# A lookup table, not a pipe into `grep -q`: under pipefail a grep that stops at its match
# can leave printf with SIGPIPE, and the pipe then reads as "not found".
declare -A isBare=()
for b in "${bare[@]}"; do isBare[$b]=1; done

status=0
fail() {
    echo "$1"
    status=1
}

mapfile -t sources < <(find assets bench fuzz music platform scene shell techniques tests tools \
    -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null | sort)

for f in "${sources[@]}"; do
    top=${f%%/*}
    # SDL and GL stay in platform/.
    if [[ $top != platform && -z ${isBare[$f]+set} ]]; then
        while IFS= read -r hit; do
            fail "$f:$hit: SDL or GL header outside platform/"
        done < <(grep -nE "$native" "$f" | cut -d: -f1,2 || true)
    fi
    # Layer order.
    [[ -n ${may[$top]+set} ]] || continue
    while IFS=: read -r line target; do
        [[ $target == "$top"/* ]] && continue
        ok=0
        for allowed in ${may[$top]}; do
            [[ $target == "$allowed"/* ]] && ok=1
        done
        ((ok)) || fail "$f:$line: $top/ may not include $target"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' "$f" |
        sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/' || true)
done

if ((status == 0)); then
    echo "layering: ${#sources[@]} files, every include points down"
fi
exit $status
