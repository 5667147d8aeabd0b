#!/usr/bin/env bash
# The Windows build measured under Wine beside the native build, in one run:
#   bench/windows/run.sh [SECONDS]    (seconds of show for the frame time, default 10)
# - the mixer: seconds of music per second of tarvo-xm render (the embedded song, 1200 s
#   of music, to a WAV file; standard output under Wine goes through wineserver and
#   would measure that instead), tarvo-xm.exe under Wine against the native tarvo-xm, by
#   the demo's rules (its double-precision mixer) and by FastTracker 2's (single precision);
# - the frame: milliseconds per 1280x720 frame of tarvo-capture at a fixed 1/60 s, on
#   Mesa's software renderer both (Wine's OpenGL on Xvfb against SDL's offscreen video);
# - the zip's size (goal: under 2 MB).
# Each figure is the difference of a long and a short run, so that start-up (Wine's
# above all) does not count.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
native=${TARVO_BENCH_NATIVE:-build-bench-windows}
windows=${TARVO_WINDOWS_BUILD_DIR:-build-windows}

bash scripts/setup.sh --windows
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$native" -j2 --target tarvo-xm tarvo-capture >/dev/null
bash scripts/build-windows.sh "$windows" >/dev/null

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb :97 -screen 0 1600x900x24 -nolisten tcp 2>/dev/null &
xvfb=$!
export WINEPREFIX=$PWD/$windows/wine-prefix WINEARCH=win64 WINEDEBUG=-all DISPLAY=:97
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1
wineserver -p30 || true # a server of this prefix may be running already
# The first program of a Wine session also starts Wine's own services, which would count
# in whichever run came first: start the session before measuring.
wine "$windows/tarvo-xm.exe" render "Z:$PWD/assets/song.xm" "Z:$work/warm.wav" --seconds 1 >/dev/null 2>&1 || true

# Wall-clock seconds of a command.
elapsed() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk "BEGIN { print $end - $start }"
}

song=$PWD/assets/song.xm
echo "== mixer throughput (embedded song, seconds of music per second)"
for round in 1 2; do
    for rules in demo ft2; do
        for who in native wine; do
            if [ $who = native ]; then run=("$native/tools/tarvo-xm/tarvo-xm"); s=$song; wav=$work/mix.wav
            else run=(wine "$windows/tarvo-xm.exe"); s=Z:$song; wav=Z:$work/mix.wav; fi
            short=$(elapsed "${run[@]}" render "$s" "$wav" --seconds 1 --rules $rules)
            long=$(elapsed "${run[@]}" render "$s" "$wav" --seconds 1201 --rules $rules)
            printf 'round %d %-4s %-6s %8.1f\n' "$round" "$rules" "$who" \
                "$(awk "BEGIN { print 1200 / ($long - $short) }")"
        done
    done
done

frames=$((seconds * 60))
echo "== frame time (1280x720, ${frames} frames at 1/60 s, milliseconds per frame)"
for round in 1 2; do
    for who in native wine; do
        if [ $who = native ]; then run=("$native/tools/tarvo-capture/tarvo-capture"); out=$work/$who
        else run=(wine "$windows/tarvo-capture.exe"); out=Z:$work/$who; fi
        short=$(elapsed "${run[@]}" --out "$out" --fps 60 --frames 0 --seconds 1)
        long=$(elapsed "${run[@]}" --out "$out" --fps 60 --frames 0 --seconds "$((seconds + 1))")
        printf 'round %d %-6s %8.2f\n' "$round" "$who" \
            "$(awk "BEGIN { print 1000 * ($long - $short) / $frames }")"
    done
done

echo "== zip"
zip=$windows/dist/tarvo-windows-x86_64.zip
printf '%s %d bytes (goal 2097152)\n' "$(basename "$zip")" "$(stat -c %s "$zip")"
