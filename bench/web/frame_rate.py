#!/usr/bin/python3
"""Frames per second of the page in Chromium and Firefox against tarvo-capture, 1280x720.

    frame_rate.py --dist DIR --capture PATH [--seconds S] [--engines chromium,firefox]

The page runs with a fixed frame time (?fps=60&seed=1) and the browser's frame-rate
limit lifted, so it draws as fast as WebGL on Mesa's llvmpipe lets it (both browsers
under Xvfb; web/test/driver.py); the rate counts frames between two readings after
the show has started. tarvo-capture renders the same show on Mesa's software
renderer; its start-up is taken out by timing a run of S seconds and one of 1 second
and dividing the difference.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "test"))
from driver import ENGINES, PageServer, launch  # noqa: E402


def page_rate(dist, seconds, engine):
    with PageServer(dist) as server, launch(engine, unlimited_frame_rate=True) as browser:
        page = browser.open(server.url + "index.html?fps=60&seed=1")
        page.wait_for("!document.getElementById('question').hidden")
        page.click_element("#no")
        page.wait_for("Module.tarvoFrames > 3", timeout=120)
        start_frames, start = page.evaluate("Module.tarvoFrames"), time.monotonic()
        time.sleep(seconds)
        frames, end = page.evaluate("Module.tarvoFrames"), time.monotonic()
        return (frames - start_frames) / (end - start)


def capture_rate(capture, seconds):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1")

    def run(s):
        with tempfile.TemporaryDirectory() as out:
            t = time.monotonic()
            subprocess.run([capture, "--out", out, "--fps", "60", "--seconds", str(s),
                            "--frames", "0", "--seed", "1"], check=True, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.monotonic() - t

    short, long = run(1), run(1 + seconds)
    return seconds * 60 / (long - short)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--engines", default=",".join(ENGINES))
    args = parser.parse_args()
    native = capture_rate(args.capture, args.seconds)
    print(f"tarvo-capture (Mesa llvmpipe):    {native:7.1f} frames/s", flush=True)
    for engine in args.engines.split(","):
        web = page_rate(args.dist, args.seconds, engine)
        print(f"page ({engine + ', WebGL on Mesa):':24} {web:7.1f} frames/s  ({web / native:.2f} x native)",
              flush=True)


if __name__ == "__main__":
    main()
