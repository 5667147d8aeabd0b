#!/usr/bin/python3
"""Frames per second of the page in Chromium and Firefox against the native build, 1280x720.

    frame_rate.py --dist DIR --native PATH [--seconds S] [--engines chromium,firefox]

Both sides draw the same frames the same way: a fixed frame time of 1/60 s, the gears'
seed 1, a 1280x720 back buffer presented each frame to a 1280x720 window (the page's
canvas shown at its own size in a 1280x720 viewport), the song playing, Mesa's llvmpipe
with its default thread count, each browser under its own Xvfb (web/test/driver.py).
Each side counts the frames it draws in S seconds after one second of warm-up:
- the page: Module.tarvoFrames read twice, S seconds apart, paced by the browser's
  animation frames at the display's 60 Hz (the page draws fewer, so the pace never
  waits for it; lifting the limit instead, Chromium's --disable-frame-rate-limit, spins
  its compositor thread on one of the two cores and halves the rate);
- native: bench_web_frame_rate_native (PATH), the shell's frame and present on a
  hidden window of SDL's off-screen driver, the song through SDL's dummy audio.
The rounds alternate native, Chromium, Firefox; the best of the rounds is printed.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "test"))
from driver import ENGINES, PageServer, launch  # noqa: E402


def page_rate(dist, seconds, engine):
    with PageServer(dist) as server, launch(engine) as browser:
        page = browser.open(server.url + "index.html?fps=60&seed=1")
        page.wait_for("!document.getElementById('question').hidden")
        page.click_element("#no")
        page.wait_for("Module.tarvoFrames > 0", timeout=120)
        time.sleep(1)
        start_frames, start = page.evaluate("Module.tarvoFrames"), time.monotonic()
        time.sleep(seconds)
        frames, end = page.evaluate("Module.tarvoFrames"), time.monotonic()
        return (frames - start_frames) / (end - start)


def native_rate(native, seconds):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1")
    result = subprocess.run([native, str(seconds)], check=True, env=env, capture_output=True,
                            text=True)
    return float(result.stdout.split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--engines", default=",".join(ENGINES))
    args = parser.parse_args()
    engines = args.engines.split(",")
    best = {}
    for _ in range(args.rounds):
        rates = {"native": native_rate(args.native, args.seconds)}
        for engine in engines:
            rates[engine] = page_rate(args.dist, args.seconds, engine)
        print("  round: " + ", ".join(f"{k} {v:.1f}" for k, v in rates.items()), flush=True)
        for k, v in rates.items():
            best[k] = max(best.get(k, 0.0), v)
    print(f"native (Mesa llvmpipe):           {best['native']:7.1f} frames/s")
    for engine in engines:
        web = best[engine]
        print(f"page ({engine + ', WebGL on Mesa):':24} {web:7.1f} frames/s  ({web / best['native']:.2f} x native)")


if __name__ == "__main__":
    main()
