#!/usr/bin/env bash
# The page measured beside the native build, in one run:
#   bench/web/run.sh [SECONDS]     (seconds of show for the frame rates, default 20)
# - frames per second: the page in Chromium and in Firefox (WebGL on Mesa, under Xvfb)
#   with a fixed frame time, against the native build drawing and presenting the same
#   frames on Mesa's software renderer, all 1280x720 (goal: 0.9 x native; how each side
#   is measured: frame_rate.py), and beside it tarvo-capture drawing them off screen;
# - the mixer: seconds of music per CPU second, WebAssembly under Node.js (with SIMD,
#   and the scalar module) against the native build of the same source (goal: 0.6);
# - the page's transfer: index.html, tarvo.js and tarvo.wasm, gzip -9 (goal: 1 MB).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-20}
native=${TARVO_BENCH_NATIVE:-build-bench-web}
web=${TARVO_WEB_BUILD_DIR:-build-web}

bash scripts/setup.sh
bash scripts/setup.sh --web
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF \
    -DTARVO_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$native" -j2 --target bench_web_mixer bench_web_frame_rate_native \
    tarvo-capture >/dev/null
bash web/build.sh "$web" tarvo_web bench_web_mixer bench_web_mixer_scalar >/dev/null

echo "== mixer throughput (embedded song, 600 s of music per round)"
for round in 1 2; do
    echo -n "native: " && "$native/bench/web/bench_web_mixer" 3
    echo -n "wasm:   " && node --no-experimental-fetch "$web/bench/web/bench_web_mixer.js" 3
    echo -n "scalar: " && node --no-experimental-fetch "$web/bench/web/bench_web_mixer_scalar.js" 3
done

echo "== transfer (gzip -9)"
total=0
for f in index.html tarvo.js tarvo.wasm; do
    raw=$(stat -c %s "$web/dist/$f")
    gz=$(gzip -9 -c "$web/dist/$f" | wc -c)
    total=$((total + gz))
    printf '%-11s %9d bytes, %8d gzipped\n' "$f" "$raw" "$gz"
done
printf 'total       %9d bytes gzipped (goal 1048576)\n' "$total"

echo "== frames per second, 1280x720, ${seconds} s of show at a fixed 1/60 s"
/usr/bin/python3 bench/web/frame_rate.py --dist "$web/dist" --seconds "$seconds" \
    --native "$native/bench/web/bench_web_frame_rate_native" \
    --capture "$native/tools/tarvo-capture/tarvo-capture"
