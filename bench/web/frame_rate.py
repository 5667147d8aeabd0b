#!/usr/bin/python3
"""Frames per second of the page in Chromium and Firefox against the native build, 1280x720.

    frame_rate.py --dist DIR --native PATH [--capture PATH] [--seconds S]
                  [--engines chromium,firefox]

Both sides draw the same frames the same way: a fixed frame time of 1/60 s, the gears'
seed 1, a 1280x720 back buffer presented each frame to a 1280x720 window (the page's
canvas shown at its own size in a 1280x720 viewport), the song playing, Mesa's llvmpipe
with its default thread count, each browser under its own Xvfb (web/test/driver.py).
Each side counts the frames it draws in S seconds after one second of warm-up:
- the page: Module.tarvoFrames read twice, S seconds apart, its frames paced by the
  browser's animation frames at the display's 60 Hz as a viewer's are (lifting that
  limit, Chromium's --disable-frame-rate-limit, spins its compositor thread on one of
  the two cores and halves the rate);
- native: bench_web_frame_rate_native (PATH), the shell's frame and present on a
  hidden window of SDL's off-screen driver, the song through SDL's dummy audio; and
  the same shown in a window on an Xvfb of its own, so that its frames reach a screen
  as the browsers' do (the server's CPU time counted with the program's);
- tarvo-capture (--capture PATH), the same frames drawn off screen and read back for
  none but the last, no window to present to: its rate over S seconds of show, the
  time of a one-second capture (start-up, warm-up) taken off.
The rounds alternate native, tarvo-capture, Chromium, Firefox; the best of the rounds
is printed.
Beside the rate, each side's CPU time per frame over the same S seconds: every thread of
the native process; every process the browser started (its GPU, renderer, audio and
compositor processes), its Xvfb and its sound server. On a machine that other work
shares, that figure holds where the rates do not: a side with more threads gets more
of the cores. Last, the browser's own share of each page frame: bare_canvas.html, a
1280x720 WebGL canvas with the page's context attributes that is only cleared on each
animation frame (60 a second), its CPU time per frame in each browser.
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web", "test"))
from driver import ENGINES, PageServer, VirtualDisplay, launch  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def descendants_cpu_seconds():
    """User and system time of every live process started from this one (the browser's
    processes, its Xvfb and its sound server), from /proc."""
    parent, ticks = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parent[int(entry)] = int(fields[1])
        ticks[int(entry)] = int(fields[11]) + int(fields[12])
    mine, total = {os.getpid()}, 0
    for pid in sorted(parent):  # a child's id is usually above its parent's
        if parent[pid] in mine:
            mine.add(pid)
            total += ticks[pid]
    for pid in parent:  # the rest, whose ids wrapped
        if pid not in mine and parent[pid] in mine:
            mine.add(pid)
            total += ticks[pid]
    return total / TICKS


def page_rate(dist, seconds, engine, bare=False):
    """Frames per second and CPU ms per frame of the page (`bare`: of bare_canvas.html)."""
    folder = os.path.dirname(os.path.abspath(__file__)) if bare else dist
    with PageServer(folder) as server, launch(engine) as browser:
        if bare:
            page = browser.open(server.url + "bare_canvas.html")
        else:
            page = browser.open(server.url + "index.html?fps=60&seed=1")
            page.wait_for("!document.getElementById('question').hidden")
            page.click_element("#no")
        page.wait_for("Module.tarvoFrames > 0", timeout=120)
        time.sleep(1)
        start_frames, start = page.evaluate("Module.tarvoFrames"), time.monotonic()
        start_cpu = descendants_cpu_seconds()
        time.sleep(seconds)
        frames, end = page.evaluate("Module.tarvoFrames"), time.monotonic()
        cpu = descendants_cpu_seconds() - start_cpu
        frames -= start_frames
        return frames / (end - start), 1000 * cpu / frames


def process_cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def native_rate(native, seconds, shown=False):
    """Frames per second and CPU ms per frame of bench_web_frame_rate_native; `shown`: its
    window shown on an Xvfb of its own, whose CPU time over the counted frames is added,
    as each browser's is."""
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1")
    if not shown:
        result = subprocess.run([native, str(seconds)], check=True, env=env,
                                capture_output=True, text=True)
        rate, cpu = result.stdout.split()[-2:]
        return float(rate), float(cpu)
    with VirtualDisplay() as display:
        env.update(DISPLAY=display.name, SDL_VIDEODRIVER="x11")
        server = display.pid
        with subprocess.Popen([native, str(seconds), "--shown"], env=env,
                              stdout=subprocess.PIPE, text=True) as proc:
            lines = iter(proc.stdout.readline, "")
            for line in lines:
                if line.strip() == "measuring":
                    break
            start = process_cpu_seconds(server)
            rate, cpu = next(lines).split()
            server_cpu = process_cpu_seconds(server) - start
        if proc.returncode:
            raise RuntimeError(f"{native} --shown failed ({proc.returncode})")
        frames = float(rate) * seconds
        return float(rate), float(cpu) + 1000 * server_cpu / frames


def capture_run(capture, seconds):
    """Wall and CPU seconds of tarvo-capture over `seconds` of show at 60 frames/s."""
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1")
    frames = round(60 * seconds)
    with tempfile.TemporaryDirectory() as out:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        subprocess.run([capture, "--out", out, "--fps", "60", "--seconds", str(seconds),
                        "--seed", "1", "--frames", str(frames - 1)],
                       check=True, env=env, capture_output=True)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    return wall, cpu


def capture_rate(capture, seconds):
    """Frames per second and CPU ms per frame of tarvo-capture, start-up taken off."""
    wall, cpu = capture_run(capture, seconds + 1)
    wall1, cpu1 = capture_run(capture, 1)
    frames = 60 * seconds
    return frames / (wall - wall1), 1000 * (cpu - cpu1) / frames


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--native", required=True)
    parser.add_argument("--capture")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--engines", default=",".join(ENGINES))
    args = parser.parse_args()
    engines = args.engines.split(",")
    best = {}
    for _ in range(args.rounds):
        rounds = {"native": native_rate(args.native, args.seconds),
                  "native shown": native_rate(args.native, args.seconds, shown=True)}
        if args.capture:
            rounds["tarvo-capture"] = capture_rate(args.capture, args.seconds)
        for engine in engines:
            rounds[engine] = page_rate(args.dist, args.seconds, engine)
        print("  round: " + ", ".join(f"{k} {r:.1f} frames/s {c:.1f} ms CPU/frame"
                                      for k, (r, c) in rounds.items()), flush=True)
        for k, (rate, cpu) in rounds.items():
            old = best.get(k, (0.0, float("inf")))
            best[k] = (max(old[0], rate), min(old[1], cpu))
    rate, cpu = best["native"]
    print(f"native (Mesa llvmpipe):          {rate:7.1f} frames/s  {cpu:6.1f} ms CPU/frame")
    shown, shown_cpu = best["native shown"]
    print(f"native, shown on an Xvfb:        {shown:7.1f} frames/s  {shown_cpu:6.1f} ms CPU/frame")
    if args.capture:
        capture, capture_cpu = best["tarvo-capture"]
        print(f"native tarvo-capture:            {capture:7.1f} frames/s  {capture_cpu:6.1f} ms CPU/frame")
    for engine in engines:
        web, web_cpu = best[engine]
        versus = f"; {web / capture:.2f} x tarvo-capture" if args.capture else ""
        print(f"page ({engine + ', WebGL on Mesa):':24} {web:7.1f} frames/s  {web_cpu:6.1f} ms CPU/frame"
              f"  ({web / rate:.2f} x native, {web / shown:.2f} x shown{versus};"
              f" CPU {cpu / web_cpu:.2f} x, {shown_cpu / web_cpu:.2f} x shown)")
    for engine in engines:
        bare_rate, bare_cpu = page_rate(args.dist, args.seconds / 2, engine, bare=True)
        print(f"bare canvas ({engine}):{'':{max(0, 14 - len(engine))}} {bare_rate:7.1f} frames/s"
              f"  {bare_cpu:6.1f} ms CPU/frame (the browser's cost of showing a frame)")


if __name__ == "__main__":
    main()
