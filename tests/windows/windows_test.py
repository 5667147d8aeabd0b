#!/usr/bin/python3
"""The Windows programs under Wine on Xvfb, against the native build.

    windows_test.py --windows DIR --tarvo-xm PATH --capture PATH --source DIR --corpus DIR
                    (--init-prefix | [unittest arguments])

DIR is the Windows build (scripts/build-windows.sh DIR): tarvo.exe, tarvo-xm.exe,
tarvo-capture.exe, focus-switch.exe, and the Wine prefix DIR/wine-prefix, which
--init-prefix makes afresh. tarvo-xm and tarvo-capture are the native programs whose
output the Windows ones must give.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "web", "test"))
import png  # noqa: E402

ARGS = None
SAMPLE_RATE = 44100
FRAME_BYTES = 4


def prefix():
    return os.path.join(ARGS.windows, "wine-prefix")


def windows_path(path):
    """A Unix path as Wine's programs see it: on drive Z:, which is the root."""
    return "Z:" + os.path.abspath(path)


class XServer:
    """Xvfb on a free display of its own, with a screen of width x height, and a Wine
    session on it."""

    def __init__(self, width=1600, height=900):
        self.size = f"{width}x{height}x24"

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", self.size, "-nolisten", "tcp"],
            pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.session = WineSession(self.display).__enter__()
        return self

    def __exit__(self, *_):
        self.session.__exit__()
        self.process.terminate()
        self.process.wait()


def wine_env(display=None, home=None):
    env = dict(os.environ, WINEPREFIX=prefix(), WINEARCH="win64", WINEDEBUG="-all",
               LIBGL_ALWAYS_SOFTWARE="1")
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    if home:
        env["HOME"] = home
    return env


def wine(program, args, display=None, home=None, timeout=600):
    """Runs DIR/program under Wine: (exit code, stdout bytes, stderr text with Windows'
    line ends, all of it: a note of Wine's there is a failure like any other)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(["wine", os.path.join(ARGS.windows, program)] + args,
                              env=wine_env(display, home), stdin=subprocess.DEVNULL,
                              stdout=out, stderr=err, timeout=timeout).returncode
        return code, read_all(out), read_all(err).decode(errors="replace").replace("\r\n", "\n")


def read_all(file):
    """What a program wrote into `file`. Its output goes to files, not pipes: the first
    window of a Wine session starts Wine's desktop process, which keeps the standard
    handles of the program that opened it, so a pipe would never reach its end."""
    file.seek(0)
    return file.read()


class WineSession:
    """Wine's own processes (services, the device drivers' hosts, explorer and the
    desktop on `display`) for a test, started by a program of their own whose standard
    error goes to DIR/wine-session.log. Wine starts them with the first program of a
    session and they keep that program's standard error: a fault in one of them (the
    host of Wine's USB driver, winedevice.exe, at times reads address 8 while it starts
    on a loaded machine) would be printed on the stderr of whichever program of ours came
    first. The keeper, `cmd` reading a pipe, holds the session open between programs so
    that they are not started again; it ends when its input closes, and the session with
    it, before the next test starts another on its own display."""

    def __init__(self, display=None):
        self.display = display

    def __enter__(self):
        # One Wine server for all the programs of the test: a program then starts in
        # under a second instead of several.
        subprocess.run(["wineserver", "-p5"], env=wine_env(), check=True)
        self.log = open(os.path.join(ARGS.windows, "wine-session.log"), "ab")
        self.keeper = subprocess.Popen(["wine", "cmd"], env=wine_env(self.display),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=self.log)
        # Its banner comes once Wine's processes are up: only then may a program start.
        self.keeper.stdout.readline()
        return self

    def __exit__(self, *_):
        self.keeper.stdin.close()
        try:
            self.keeper.wait(30)
        except subprocess.TimeoutExpired:
            self.keeper.kill()
        self.keeper.stdout.close()
        try:
            subprocess.run(["wineserver", "-w"], env=wine_env(), timeout=60)
        except subprocess.TimeoutExpired:  # a program of the test still hangs on
            subprocess.run(["wineserver", "-k"], env=wine_env())
        self.log.close()


def native(program, args, timeout=600):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               LIBGL_ALWAYS_SOFTWARE="1")
    result = subprocess.run([program] + args, env=env, stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=timeout)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def init_prefix():
    shutil.rmtree(prefix(), ignore_errors=True)
    subprocess.run(["wineboot", "--init"], env=wine_env(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=wine_env(), check=True)
    print(f"fresh Wine prefix in {prefix()}")


def read_xwd(data):
    """(width, height, rgb bytes row by row from the top) of an `xwd` dump of a 24-bit
    TrueColor window."""
    header = [int.from_bytes(data[i:i + 4], "big") for i in range(0, 100, 4)]
    header_size, width, height = header[0], header[4], header[5]
    byte_order, bits_per_pixel, line_bytes, colours = header[7], header[11], header[12], header[19]
    if bits_per_pixel != 32:
        raise ValueError(f"unsupported xwd: {bits_per_pixel} bits per pixel")
    pixels = data[header_size + 12 * colours:]
    rgb = bytearray(width * height * 3)
    # LSBFirst (0): blue, green, red, pad in memory; MSBFirst: pad, red, green, blue.
    order = (2, 1, 0) if byte_order == 0 else (1, 2, 3)
    for y in range(height):
        row = pixels[y * line_bytes:y * line_bytes + width * 4]
        out = y * width * 3
        for c, at in enumerate(order):
            rgb[out + c:out + width * 3:3] = row[at::4]
    return width, height, bytes(rgb)


def find_window(display, name, timeout=60, visible=False):
    """The X window whose name is `name`, once it is there (and on the screen, when
    `visible`); None after `timeout` s."""
    end = time.monotonic() + timeout
    only = ["--onlyvisible"] if visible else []
    while True:
        found = subprocess.run(["xdotool", "search"] + only + ["--name", f"^{name}$"],
                               env=dict(os.environ, DISPLAY=display), capture_output=True,
                               text=True).stdout.split()
        if found:
            return found[0]
        if time.monotonic() >= end:
            return None
        time.sleep(0.25)


def screenshot(display, window, tries=20):
    """The window's picture. Wine may make the X window of a Windows window anew (a
    full-screen one when the display mode changes), so it is looked up again by its
    name when it has gone."""
    env = dict(os.environ, DISPLAY=display)
    for _ in range(tries):
        dump = subprocess.run(["xwd", "-silent", "-id", window], env=env, capture_output=True)
        if dump.returncode == 0:
            return read_xwd(dump.stdout)
        time.sleep(0.25)
        window = find_window(display, "Tarvo Engine", timeout=5) or window
    raise RuntimeError("no picture of the window: " + dump.stderr.decode(errors="replace"))


def window_position(display, window):
    """(x, y) of the window on the screen."""
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                           env=dict(os.environ, DISPLAY=display), capture_output=True,
                           text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return int(values["X"]), int(values["Y"])


def key(display, name):
    subprocess.run(["xdotool", "key", name], env=dict(os.environ, DISPLAY=display), check=True)


def region(picture, x0, y0, x1, y1):
    width, _, rgb = picture
    return [rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]
            for y in range(y0, y1) for x in range(x0, x1)]


def black_rows(picture, rows):
    """How many of `rows` are black from edge to edge."""
    width, _, rgb = picture
    return sum(1 for y in rows if max(rgb[y * width * 3:(y + 1) * width * 3]) < 8)


def title_pixels(picture):
    """Pixels of the title's orange ("TARVO") where the show writes it, top left."""
    return sum(1 for r, g, b in region(picture, 40, 120, 600, 210)
               if r > 180 and 90 < g < 200 and b < 90)


def sound_from(data):
    """Samples from the first sounding frame on."""
    frame = 0
    while frame + FRAME_BYTES <= len(data) and data[frame:frame + FRAME_BYTES] == b"\0" * 4:
        frame += FRAME_BYTES
    return data[frame:]


def match_with_inserted_silence(played, rendered):
    """How far `played` holds `rendered`, every sample unchanged and in order, where
    `played` may also hold runs of silent frames that `rendered` has not: Wine's output
    writes silence in when its own feeding of the sound card is late (the song then goes
    on where it was; a ring of the demo's own that fell behind would instead play its
    older samples again). (frames of `rendered` matched from its start, [(at which frame
    of `rendered`, how many silent frames were written in)])."""
    silent = b"\0" * FRAME_BYTES
    i = j = 0
    gaps = []
    while j < len(rendered):
        # The common run from here: chunk by chunk, then the frame that differs.
        chunk = 1 << 16
        while j < len(rendered) and played[i:i + chunk] == rendered[j:j + chunk]:
            i, j = i + chunk, j + chunk
        while j < len(rendered) and i < len(played) and \
                played[i:i + FRAME_BYTES] == rendered[j:j + FRAME_BYTES]:
            i, j = i + FRAME_BYTES, j + FRAME_BYTES
        start = i
        while played[i:i + FRAME_BYTES] == silent:
            i += FRAME_BYTES
        if i == start or j >= len(rendered):
            break
        gaps.append((j // FRAME_BYTES, (i - start) // FRAME_BYTES))
    return min(j, len(rendered)) // FRAME_BYTES, gaps


class XmRenderTest(unittest.TestCase):
    @staticmethod
    def render_both(song, work):
        """(native result, Windows result, the two WAV files' bytes or None)."""
        stem = os.path.join(work, os.path.basename(song))
        ours, theirs = stem + ".native.wav", stem + ".windows.wav"
        n = native(ARGS.tarvo_xm, ["render", song, ours])
        w = wine("tarvo-xm.exe", ["render", windows_path(song), windows_path(theirs)])
        wavs = []
        for path in (ours, theirs):
            if os.path.exists(path):
                with open(path, "rb") as f:
                    wavs.append(f.read())
                os.remove(path)
            else:
                wavs.append(None)
        return n, w, wavs

    def test_song_and_corpus_render_byte_identical(self):
        songs = [os.path.join(ARGS.source, "assets", "song.xm")]
        if os.path.isdir(ARGS.corpus):
            songs += sorted(os.path.join(ARGS.corpus, f) for f in os.listdir(ARGS.corpus)
                            if f.lower().endswith(".xm"))
        else:
            print(f"\nno corpus at {ARGS.corpus}: the song alone", file=sys.stderr)
        compared = 0
        with tempfile.TemporaryDirectory() as work, WineSession(), \
                concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            results = pool.map(lambda song: self.render_both(song, work), songs)
            for song, ((n_rc, _, n_err), (w_rc, _, w_err), (ours, theirs)) in zip(songs, results):
                with self.subTest(song=os.path.basename(song)):
                    self.assertEqual(w_rc, n_rc, w_err)
                    # The same notes and refusals, whatever the path is called there.
                    self.assertEqual(w_err.replace(windows_path(song), song),
                                     n_err)
                    if n_rc == 0:
                        self.assertTrue(ours == theirs, "the WAV files differ")
                        compared += 1
        print(f"\n{compared} renders byte-identical of {len(songs)} files", file=sys.stderr)
        self.assertGreater(compared, 0)

    def test_missing_and_damaged_files_refused_alike(self):
        with tempfile.TemporaryDirectory() as work, WineSession():
            damaged = os.path.join(work, "signature-only.xm")
            with open(damaged, "wb") as f:
                f.write(b"Extended Module: ")
            for path in (os.path.join(work, "no-such-file.xm"), damaged):
                for command in (["info", path], ["render", path, os.path.join(work, "x.wav")]):
                    with self.subTest(command=command[0], file=os.path.basename(path)):
                        n_rc, _, n_err = native(ARGS.tarvo_xm, command)
                        w_command = [windows_path(a) if a.startswith("/") else a for a in command]
                        w_rc, _, w_err = wine("tarvo-xm.exe", w_command)
                        self.assertEqual((w_rc, n_rc), (1, 1))
                        self.assertEqual(w_err.replace(windows_path(path), path), n_err)
                        self.assertTrue(n_err.startswith("tarvo-xm: "), n_err)


# The page test's frames: a coarse frame rate, the gears' seed, four moments of the show.
FPS, SEED = 2, 7
SHOW_SECONDS = (0.5, 4, 13, 26)


class CaptureTest(unittest.TestCase):
    MEAN_LIMIT, LARGEST_LIMIT = 1.0, 48  # per colour channel of 0..255, as the page's

    def test_frames_within_tolerance_and_soundtrack_identical(self):
        frames = [round(t * FPS) - 1 for t in SHOW_SECONDS]
        options = ["--fps", str(FPS), "--seed", str(SEED), "--frames", ",".join(map(str, frames))]
        with tempfile.TemporaryDirectory() as work, XServer() as x:
            ours, theirs = os.path.join(work, "native"), os.path.join(work, "windows")
            rc, _, err = native(ARGS.capture, ["--out", ours] + options)
            self.assertEqual(rc, 0, err)
            rc, _, err = wine("tarvo-capture.exe", ["--out", windows_path(theirs)] + options,
                              display=x.display)
            self.assertEqual(rc, 0, err)
            report = []
            for seconds, f in zip(SHOW_SECONDS, frames):
                name = f"frame-{f:06d}.png"
                with open(os.path.join(ours, name), "rb") as a, \
                        open(os.path.join(theirs, name), "rb") as b:
                    expected, got = png.read(a.read()), png.read(b.read())
                self.assertEqual(got[:2], (1280, 720))
                self.assertEqual(got[:2], expected[:2])
                mean, largest = png.difference(got[2], expected[2])
                report.append((f"{seconds:>4} s (frame {f}): mean {mean:.3f}, largest {largest}",
                               mean, largest))
            print("\ntarvo-capture.exe against tarvo-capture, per colour channel of 0..255:\n  "
                  + "\n  ".join(line for line, _, _ in report), file=sys.stderr)
            for line, mean, largest in report:
                self.assertLess(mean, self.MEAN_LIMIT, line)
                self.assertLessEqual(largest, self.LARGEST_LIMIT, line)
            with open(os.path.join(ours, "soundtrack.wav"), "rb") as a, \
                    open(os.path.join(theirs, "soundtrack.wav"), "rb") as b:
                self.assertTrue(a.read() == b.read(), "the soundtracks differ")


# ALSA's `file` plugin as Wine's sound card: what is played goes into a FIFO.
ASOUNDRC = """pcm.!default {
    type file
    slave.pcm "null"
    file "%s"
    format "raw"
}
"""


class SoundCard(threading.Thread):
    """The other end of the FIFO that ALSA's file plugin writes: it reads no faster than a
    card plays 44.1 kHz 16-bit stereo, so that Wine's output, whose null device would
    take anything at once, runs in real time, and keeps what was played."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        os.mkfifo(path)
        self.played = bytearray()
        self.stopping = threading.Event()
        self.start()

    def run(self):
        # Wine opens and closes the device more than once: each opening plays on.
        while not self.stopping.is_set():
            with open(self.path, "rb", buffering=0) as fifo:
                due = time.monotonic()
                while chunk := fifo.read(4096):
                    self.played += chunk
                    # A card late for a read (this thread starved) does not catch up
                    # faster than it plays: Wine's output never runs ahead of real time,
                    # whatever the load, and so never ahead of the demo's ring.
                    due = max(due, time.monotonic()) + len(chunk) / (SAMPLE_RATE * FRAME_BYTES)
                    time.sleep(max(0.0, due - time.monotonic()))

    def stop(self):
        self.stopping.set()
        try:  # wakes the reader up if it waits for a writer
            os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        self.join(10)
        return bytes(self.played)


class Demo:
    """tarvo.exe under Wine on the X server `x`, with a HOME whose sound card is a FIFO."""

    def __init__(self, x, home):
        self.x = x
        self.card = SoundCard(os.path.join(home, "sound.fifo"))
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(ASOUNDRC % self.card.path)
        # Mesa's software renderer on one thread: the show would take every core, and the
        # music's thread must keep its ring ahead of the sound card on a loaded machine.
        env = dict(wine_env(x.display, home), LP_NUM_THREADS="1")
        self.err = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["wine", os.path.join(ARGS.windows, "tarvo.exe")],
                                        env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.err)

    def answer(self, name):
        """Waits for the question to be on the screen, then answers it with the key
        `name`; again only if the box is still there long after (it may not have had the
        keyboard yet), since a second Esc would end the demo that the first one started."""
        box = find_window(self.x.display, "Screen Mode", visible=True)
        if not box:
            return None
        for _ in range(3):
            key(self.x.display, name)
            end = time.monotonic() + 20
            while time.monotonic() < end:
                if not find_window(self.x.display, "Screen Mode", timeout=0):
                    return box
                time.sleep(0.25)
        return None

    def window(self):
        return find_window(self.x.display, "Tarvo Engine")

    def end(self, timeout=30):
        """(exit code, standard error, the sound played) once it has ended; the code is
        negative when it had to be killed."""
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        err = read_all(self.err).decode(errors="replace")
        self.err.close()
        return self.process.returncode, err, self.card.stop()


def first_picture(display, window, timeout=60):
    """The first screenshot of the window in which the show is drawn (its middle rows
    not black), and when it was taken; (None, None) when none comes in `timeout` s."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        taken = time.monotonic()
        picture = screenshot(display, window)
        if picture[:2] == (1280, 720) and black_rows(picture, range(340, 380)) == 0:
            return picture, taken
        time.sleep(0.2)
    return None, None


def wait_until(seconds_since, start):
    time.sleep(max(0.0, start + seconds_since - time.monotonic()))


class DemoCase(unittest.TestCase):
    def start_show(self, demo, letter):
        """Answers the question with `letter`; (window, first picture, when it was taken)
        once the show is drawn."""
        self.assertTrue(demo.answer(letter), "no window captioned \"Screen Mode\"")
        window = demo.window()
        self.assertTrue(window, "no window titled \"Tarvo Engine\"")
        picture, start = first_picture(demo.x.display, window)
        self.assertTrue(picture, "the window stays black")
        return window, picture, start


class DemoTest(DemoCase):
    SOUND_SECONDS = 5

    def test_question_window_show_sound_and_escape(self):
        with tempfile.TemporaryDirectory() as home, XServer() as x:
            demo = Demo(x, home)
            window, early, start = self.start_show(demo, "n")
            wait_until(30, start)
            late = screenshot(x.display, window)
            key(x.display, "Escape")
            rc, err, sound = demo.end()
            self.assertEqual(rc, 0, err)

            self.assertEqual(early[:2], (1280, 720))
            # The curtains: black rows at the top and the bottom, the show between them.
            self.assertEqual(black_rows(early, range(0, 40)), 40)
            self.assertEqual(black_rows(early, range(680, 720)), 40)
            self.assertEqual(black_rows(early, range(340, 380)), 0)
            self.assertEqual(title_pixels(early), 0)
            # Then the curtains are gone and the title is there.
            self.assertEqual(black_rows(late, range(0, 720)), 0)
            self.assertGreater(title_pixels(late), 500)

            rc, _, err = native(ARGS.tarvo_xm, ["render", os.path.join(ARGS.source, "assets",
                                                                        "song.xm"),
                                                os.path.join(home, "render.wav"), "--seconds",
                                                str(self.SOUND_SECONDS), "--rules", "demo"])
            self.assertEqual(rc, 0, err)
            with open(os.path.join(home, "render.wav"), "rb") as f:
                rendered = sound_from(f.read()[44:])
            played = sound_from(sound)
            print(f"\n{len(played) / FRAME_BYTES / SAMPLE_RATE:.1f} s of sound reached Wine's "
                  f"output", file=sys.stderr)
            self.assertGreaterEqual(len(played), self.SOUND_SECONDS * SAMPLE_RATE * FRAME_BYTES)
            matched, gaps = match_with_inserted_silence(played, rendered)
            for at, frames in gaps:
                print(f"Wine's output wrote {frames / SAMPLE_RATE * 1000:.0f} ms of silence in "
                      f"at {at / SAMPLE_RATE:.2f} s", file=sys.stderr)
            self.assertEqual(matched, len(rendered) // FRAME_BYTES,
                             f"the sound differs from tarvo-xm render of the song from frame "
                             f"{matched} ({matched / SAMPLE_RATE:.2f} s) on")

    def test_escape_at_the_question_answers_no(self):
        with tempfile.TemporaryDirectory() as home, XServer() as x:
            demo = Demo(x, home)
            window, picture, _ = self.start_show(demo, "Escape")
            left, top = window_position(x.display, window)
            key(x.display, "Escape")
            rc, err, _ = demo.end()
            self.assertEqual(rc, 0, err)
            # No: a 1280x720 window in the middle of the 1600x900 desktop, not full screen.
            self.assertEqual(picture[:2], (1280, 720))
            self.assertGreater(left, 0)
            self.assertGreater(top, 0)


class DeviceLossTest(DemoCase):
    def test_full_screen_loses_the_device_away_and_comes_back(self):
        # Full screen: the display's own 1280x720 mode.
        with tempfile.TemporaryDirectory() as home, XServer(1280, 720) as x:
            demo = Demo(x, home)
            window, _, start = self.start_show(demo, "y")
            wait_until(30, start)
            before = screenshot(x.display, window)
            rc, out, err = wine("focus-switch.exe", ["2000"], display=x.display, home=home)
            self.assertEqual(rc, 0, err)
            time.sleep(1)
            after = screenshot(x.display, window)
            key(x.display, "Escape")
            rc, err, _ = demo.end()
            self.assertEqual(rc, 0, err)
            # Away (minimised, the device lost) and back in front.
            self.assertEqual(out.decode().split(), ["away", "yes,", "back", "yes"])
            self.assertEqual(after[:2], (1280, 720))
            # The show again where it was: the title in its place, no curtains, and the
            # rest the same show a few seconds on.
            self.assertGreater(title_pixels(after), 500)
            self.assertEqual(black_rows(after, range(0, 720)), 0)
            mean, _ = png.difference(bytes(b"".join(region(after, 40, 120, 600, 210))),
                                     bytes(b"".join(region(before, 40, 120, 600, 210))))
            self.assertLess(mean, 12.0)

    def test_held_frame_same_as_captured_before_and_after_the_loss(self):
        # The last of the capture test's moments: the title is in, the curtains gone.
        frame = round(SHOW_SECONDS[-1] * FPS) - 1
        with tempfile.TemporaryDirectory() as work, XServer(1280, 720) as x:
            rc, _, err = native(ARGS.capture, ["--out", work, "--fps", str(FPS), "--seed",
                                               str(SEED), "--frames", str(frame)])
            self.assertEqual(rc, 0, err)
            with open(os.path.join(work, f"frame-{frame:06d}.png"), "rb") as f:
                expected = png.read(f.read())
            show = HeldShow(x, frame)
            self.assertTrue(show.says("held", 180), "the frame is not held")
            window = find_window(x.display, "Tarvo Engine")
            before = screenshot(x.display, window)
            rc, out, err = wine("focus-switch.exe", ["2000"], display=x.display, home=work)
            self.assertEqual(rc, 0, err)
            shown_again = show.says("shown again", 120)
            after = screenshot(x.display, window) if shown_again else None
            key(x.display, "Escape")
            rc, err = show.end()
            self.assertEqual(rc, 0, err)
            self.assertEqual(out.decode().split(), ["away", "yes,", "back", "yes"])
            self.assertTrue(shown_again, "no frame drawn after a device reset")
            for name, picture in (("before the loss", before), ("after it", after)):
                self.assertEqual(picture[:2], expected[:2])
                mean, largest = png.difference(picture[2], expected[2])
                print(f"\nheld frame {frame} {name} against tarvo-capture: mean {mean:.3f}, "
                      f"largest {largest}", file=sys.stderr)
                self.assertLess(mean, CaptureTest.MEAN_LIMIT, name)
                self.assertLessEqual(largest, CaptureTest.LARGEST_LIMIT, name)


class HeldShow:
    """held-show.exe on the X server `x`: the show with the capture test's frame rate
    and seed, held at `frame`; its lines on standard output are collected as they come."""

    def __init__(self, x, frame):
        self.err = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["wine", os.path.join(ARGS.windows, "held-show.exe"), str(FPS), str(SEED),
             str(frame)], env=dict(wine_env(x.display), LP_NUM_THREADS="1"),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.err)
        self.lines = []
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(line.decode(errors="replace").strip())
                self.changed.notify_all()

    def says(self, line, timeout):
        """True once the program has said `line` (since it was last asked for)."""
        with self.changed:
            said = self.changed.wait_for(lambda: line in self.lines, timeout)
            if said:
                self.lines.remove(line)
            return said

    def end(self, timeout=30):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        # The reader may wait on: Wine's desktop process can hold the output pipe open.
        self.reader.join(1)
        err = read_all(self.err).decode(errors="replace")
        self.err.close()
        return self.process.returncode, err


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--windows", required=True)
    parser.add_argument("--tarvo-xm", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--init-prefix", action="store_true")
    ARGS, rest = parser.parse_known_args()
    ARGS.windows = os.path.abspath(ARGS.windows)  # Wine wants an absolute prefix
    if ARGS.init_prefix:
        init_prefix()
        return
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
