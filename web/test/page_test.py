#!/usr/bin/python3
"""The page in a browser: the question, the music, Esc, bad parameters.

    page_test.py --dist DIR [--engine chromium|firefox] [--tarvo-xm PATH --song FILE]
                 [--capture PATH] [unittest arguments]

DIR holds the built page (index.html, tarvo.js, tarvo.wasm); tarvo-xm renders the
song (by the demo's rules) that the page's music must equal, tarvo-capture the pictures
that its canvas must show. Every case runs the same in either engine (driver.py).
"""
import argparse
import base64
import os
import subprocess
import sys
import tempfile
import time
import unittest
import wave
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402
from driver import ENGINES, PageServer, launch  # noqa: E402

ARGS = None
SAMPLE_RATE = 44100


def visible(selector):
    return f"!document.querySelector({selector!r}).hidden"


class PageCase(unittest.TestCase):
    def setUp(self):
        self.server = PageServer(ARGS.dist).__enter__()
        self.browser = launch(ARGS.engine).__enter__()

    def tearDown(self):
        self.browser.__exit__(None, None, None)
        self.server.__exit__(None, None, None)

    def open(self, query=""):
        return self.browser.open(self.server.url + "index.html" + query)

    def start(self, page, button="#no"):
        page.wait_for(visible("#question"))
        page.click_element(button)
        page.wait_for("Module.tarvoAudioState && Module.tarvoAudioState.played > 0")

    def played(self, page):
        return page.evaluate("Module.tarvoAudioState ? Module.tarvoAudioState.played : -1")


class QuestionTest(PageCase):
    def test_asks_then_no_starts_the_show(self):
        page = self.open()
        page.wait_for(visible("#question"))
        self.assertEqual(page.evaluate("document.title"), "Tarvo Engine")
        self.assertEqual(page.evaluate("document.getElementById('question-caption').textContent"),
                         "Screen Mode")
        self.assertEqual(page.evaluate("document.querySelector('#question p').textContent"),
                         "Full Screen ?")
        self.assertEqual(page.evaluate("[...document.querySelectorAll('#question button')]"
                                       ".map(b => b.textContent)"), ["Yes", "No"])
        # The icon is the demo's own, taken from the module's embedded content.
        with open(os.path.join(ARGS.source, "assets", "icon.bmp"), "rb") as f:
            icon = f.read()
        href = page.evaluate("document.getElementById('icon').href")
        self.assertTrue(href.startswith("data:image/bmp;base64,"), href[:40])
        self.assertEqual(base64.b64decode(href.split(",", 1)[1]), icon)
        # Nothing plays before the answer.
        self.assertEqual(self.played(page), -1)

        self.start(page, "#no")
        self.assertFalse(page.evaluate(visible("#question")))
        self.assertEqual(page.evaluate("[canvas.width, canvas.height]"), [1280, 720])
        # Scaled to fit the window and letter-boxed, whatever its size.
        self.assertEqual(page.evaluate("getComputedStyle(canvas).objectFit"), "contain")
        self.assertIsNone(page.evaluate("document.fullscreenElement"))
        first = self.played(page)
        time.sleep(0.5)
        self.assertGreater(self.played(page), first)
        # The embedded content: no file but the page, its script and its module.
        self.assertEqual(sorted(set(self.server.requests)),
                         ["/index.html", "/tarvo.js", "/tarvo.wasm"])

    def test_yes_asks_for_full_screen_on_the_canvas(self):
        page = self.open()
        self.start(page, "#yes")
        page.wait_for("document.fullscreenElement === canvas", timeout=10)
        self.assertEqual(page.evaluate("[canvas.width, canvas.height]"), [1280, 720])


def render_song(case, seconds):
    """The first `seconds` of the song from tarvo-xm render: interleaved 16-bit samples."""
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "song.wav")
        # The page plays by the demo's rules, as the demo does.
        subprocess.run([ARGS.tarvo_xm, "render", ARGS.song, wav, "--seconds", str(seconds),
                        "--rules", "demo"], check=True, stdout=subprocess.DEVNULL)
        with wave.open(wav) as w:
            case.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()),
                             (2, 2, SAMPLE_RATE))
            expected = array("h", w.readframes(w.getnframes()))
    case.assertEqual(len(expected), seconds * SAMPLE_RATE * 2)
    case.assertTrue(any(expected), "the render is silent")
    return expected


# Installs the tap for `count` samples on a page whose question is up.
def install_tap(page, count):
    page.evaluate(f"Module.tarvoAudioTap = {{samples: new Int16Array({count}), length: 0, drift: 0}}")


# The samples the page handed to its audio output, once the tap is full.
def tapped(page, count, timeout):
    page.wait_for(f"Module.tarvoAudioTap.length === {count}", timeout=timeout)
    got = array("h")
    # Fetched in slices: one protocol message per second of music.
    step = SAMPLE_RATE * 2
    for start in range(0, count, step):
        got.frombytes(page.int16_array("Module.tarvoAudioTap.samples", start, min(step, count - start)))
    if sys.byteorder != "little":
        got.byteswap()
    return got


class MusicCase(PageCase):
    def assertSameSamples(self, got, expected):
        self.assertEqual(len(got), len(expected))
        if got != expected:
            first = next(i for i in range(len(got)) if got[i] != expected[i])
            self.fail(f"sample {first} (frame {first // 2}) differs: page {got[first]}, "
                      f"render {expected[first]}")


class MusicTest(MusicCase):
    SECONDS = 10

    def test_samples_handed_to_web_audio_equal_the_render(self):
        expected = render_song(self, self.SECONDS)
        page = self.open()
        page.wait_for(visible("#question"))
        install_tap(page, len(expected))
        self.start(page)
        self.assertSameSamples(tapped(page, len(expected), self.SECONDS * 4), expected)


class StallTest(MusicCase):
    SECONDS, STALL_AT, STALL_MS = 8, 3, 600
    QUANTUM = 128  # frames of one Web Audio render quantum
    DRIFT_LIMIT = 2048  # frames; under a tenth of the stall

    def test_sound_plays_on_while_the_main_thread_is_held(self):
        expected = render_song(self, self.SECONDS)
        page = self.open()
        page.wait_for(visible("#question"))
        install_tap(page, len(expected))
        self.start(page)
        page.wait_for(f"Module.tarvoAudioState.played >= {self.STALL_AT * SAMPLE_RATE}",
                      timeout=30)
        # The main thread busy: no poll, no message, no animation frame.
        before = page.evaluate(
            "(function () { var played = Module.tarvoAudioState.played;"
            f" var end = performance.now() + {self.STALL_MS};"
            " while (performance.now() < end) {} return played; })()")
        time.sleep(0.1)  # the messages that waited behind the busy thread arrive
        after = page.evaluate("Module.tarvoAudioState.played")
        # The output took frames all through: as many as the time held, and more.
        held = self.STALL_MS * SAMPLE_RATE // 1000
        self.assertGreaterEqual(after - before, held)
        got = tapped(page, len(expected), self.SECONDS * 4)
        # Every sample went out at its own time on the audio clock: none waited for the
        # main thread (the bound leaves the few quanta that a loaded machine's audio
        # device skips by itself; a wait for the held thread is the whole stall) ...
        self.assertLess(page.evaluate("Module.tarvoAudioTap.drift"), self.DRIFT_LIMIT)
        # ... with sound in every render quantum of the held time, not silence ...
        for frame in range(before, before + held, self.QUANTUM):
            self.assertTrue(any(got[2 * frame:2 * (frame + self.QUANTUM)]),
                            f"silence at frame {frame}, {frame - before} frames into the stall")
        # ... and the song's own samples, during the stall and after it.
        self.assertSameSamples(got, expected)


class SimdFallbackTest(MusicCase):
    SECONDS = 2

    def test_without_simd_the_page_plays_the_scalar_module(self):
        expected = render_song(self, self.SECONDS)
        # A browser without WebAssembly SIMD validates no SIMD instruction.
        page = self.browser.open(self.server.url + "index.html",
                                 before_load="WebAssembly.validate = function () { return false; };")
        page.wait_for(visible("#question"))
        install_tap(page, len(expected))
        self.start(page)
        self.assertSameSamples(tapped(page, len(expected), self.SECONDS * 6), expected)
        self.assertGreater(page.evaluate("Module.tarvoFrames"), 0)
        self.assertEqual(sorted(set(self.server.requests)),
                         ["/index.html", "/tarvo-scalar.js", "/tarvo-scalar.wasm"])


class EscapeTest(PageCase):
    def test_escape_ends_the_show_and_other_keys_are_consumed(self):
        page = self.open()
        self.start(page)
        page.evaluate("window.tarvoKeys = []; window.addEventListener('keydown', "
                      "e => tarvoKeys.push([e.key, e.defaultPrevented]))")
        page.press_key("a", code="KeyA", key_code=65)
        page.press_key("F5", key_code=116)
        self.assertEqual(page.evaluate("tarvoKeys"), [["a", True], ["F5", True]])
        self.assertFalse(page.evaluate(visible("#message")))

        page.press_key("Escape", key_code=27)
        page.wait_for(visible("#message"), timeout=5)
        self.assertEqual(page.evaluate("document.getElementById('message-text').textContent"),
                         "The show has ended.")
        # The music stops: no node pulls from the ring any more.
        self.assertEqual(self.played(page), -1)
        # No further frame: the count stays, and the canvas is no longer drawn.
        frames = page.evaluate("Module.tarvoFrames")
        self.assertGreater(frames, 0)
        time.sleep(1.0)
        self.assertEqual(page.evaluate("Module.tarvoFrames"), frames)


# The canvas's picture of the frames in `frames` (numbers from 0), as PNG bytes, from a
# page opened with `query`. `during(n)`, when given, is JavaScript run after frame n.
def capture_page(case, query, frames, during=None, timeout=300):
    page = case.open(query)
    page.wait_for(visible("#question"))
    wanted = ",".join(str(f) for f in frames)
    extra = f"({during})(n);" if during else ""
    page.evaluate("window.shots = {}; window.wanted = new Set([" + wanted + "]);"
                  "Module.tarvoFrameDone = function (n) {"
                  "  if (wanted.has(n)) shots[n] = canvas.toDataURL('image/png');" + extra + "};")
    page.click_element("#no")
    page.wait_for(f"Object.keys(shots).length === {len(frames)}", timeout=timeout)
    return page, {f: base64.b64decode(page.evaluate(f"shots[{f}]").split(",", 1)[1])
                  for f in frames}


# Live GL objects in emscripten's tables on the page, by kind.
GL_OBJECTS = ("({textures: GL.textures, buffers: GL.buffers, programs: GL.programs,"
              " shaders: GL.shaders, framebuffers: GL.framebuffers,"
              " renderbuffers: GL.renderbuffers, vaos: GL.vaos, samplers: GL.samplers})")
COUNT_GL_OBJECTS = ("(function (t) { var o = {}; for (var k in t) o[k] = (t[k] || [])"
                    ".filter(function (x) { return x; }).length; return o; })" + GL_OBJECTS)

# A coarse frame rate keeps the runs short on SwiftShader; the show's computation is
# the same at any frame time.
FPS, SEED = 2, 7
SHOW_SECONDS = (0.5, 4, 13, 26)


def frame_at(seconds):
    """The frame whose picture shows `seconds` of show time (frame k ends at (k+1)/FPS)."""
    return round(seconds * FPS) - 1


class ShowTest(PageCase):
    MEAN_LIMIT, LARGEST_LIMIT = 1.0, 48

    def test_canvas_matches_tarvo_capture(self):
        frames = [frame_at(t) for t in SHOW_SECONDS]
        with tempfile.TemporaryDirectory() as out:
            env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
                       LIBGL_ALWAYS_SOFTWARE="1")
            subprocess.run([ARGS.capture, "--out", out, "--fps", str(FPS), "--seed", str(SEED),
                            "--frames", ",".join(map(str, frames))], check=True, env=env,
                           stdout=subprocess.DEVNULL)
            expected = {}
            for f in frames:
                with open(os.path.join(out, f"frame-{f:06d}.png"), "rb") as image:
                    expected[f] = png.read(image.read())
        _, shots = capture_page(self, f"?fps={FPS}&seed={SEED}", frames)
        report = []
        for seconds, f in zip(SHOW_SECONDS, frames):
            width, height, got = png.read(shots[f])
            self.assertEqual((width, height), (1280, 720))
            self.assertEqual((width, height), expected[f][:2])
            mean, largest = png.difference(got, expected[f][2])
            report.append(f"{seconds:>4} s (frame {f}): mean {mean:.3f}, largest {largest}")
        print("\ncanvas against tarvo-capture, per colour channel of 0..255:\n  " +
              "\n  ".join(report), file=sys.stderr)
        for line, (seconds, f) in zip(report, zip(SHOW_SECONDS, frames)):
            mean, largest = png.difference(png.read(shots[f])[2], expected[f][2])
            self.assertLess(mean, self.MEAN_LIMIT, line)
            self.assertLessEqual(largest, self.LARGEST_LIMIT, line)
        # Not all one colour: the pictures show the show.
        self.assertGreater(len(set(png.read(shots[frames[-1]])[2][::97])), 10)


class ContextLossTest(PageCase):
    LOSSES = 20

    def test_show_survives_context_losses_with_the_same_pictures_and_no_leak(self):
        # Lose the context at frames 4, 7, ...; restore it two frames later; compare the
        # frame after the last restore with a run without losses.
        lose = [4 + 3 * i for i in range(self.LOSSES)]
        restore = [n + 2 for n in lose]
        last = restore[-1] + 4
        during = ("function (n) {"
                  " if (!window.tarvoLose) {"
                  "   window.tarvoLose = canvas.getContext('webgl2')"
                  "     .getExtension('WEBGL_lose_context');"
                  "   window.tarvoLosses = [0, 0];"
                  "   canvas.addEventListener('webglcontextlost', function () { tarvoLosses[0]++; });"
                  "   canvas.addEventListener('webglcontextrestored',"
                  "     function () { tarvoLosses[1]++; });"
                  " }"
                  " var ext = window.tarvoLose;"
                  f" if ([{','.join(map(str, lose))}].indexOf(n) >= 0) ext.loseContext();"
                  f" if ([{','.join(map(str, restore))}].indexOf(n) >= 0) ext.restoreContext();"
                  f" if (n === {last}) window.glObjects = {COUNT_GL_OBJECTS};"
                  "}")
        page, lossy = capture_page(self, f"?fps={FPS}&seed={SEED}", [last], during)
        self.assertEqual(page.evaluate("window.tarvoLosses"), [self.LOSSES, self.LOSSES])
        after = page.evaluate("window.glObjects")
        self.tearDown()
        self.setUp()
        during = f"function (n) {{ if (n === {last}) window.glObjects = {COUNT_GL_OBJECTS}; }}"
        page, clean = capture_page(self, f"?fps={FPS}&seed={SEED}", [last], during)
        baseline = page.evaluate("window.glObjects")
        self.assertEqual(after, baseline)
        self.assertGreater(baseline["textures"], 0)
        mean, largest = png.difference(png.read(lossy[last])[2], png.read(clean[last])[2])
        self.assertEqual((mean, largest), (0, 0))
        self.assertGreater(len(set(png.read(clean[last])[2][::97])), 10, "a blank picture")


class ParameterTest(PageCase):
    def test_out_of_range_parameters_are_refused_on_the_page(self):
        cases = [
            ("?fps=0", "fps must be a whole number from 1 to 240, not '0'"),
            ("?fps=241", "fps must be a whole number from 1 to 240, not '241'"),
            ("?fps=3.5", "fps must be a whole number from 1 to 240, not '3.5'"),
            ("?seed=4294967296", "seed must be a whole number from 0 to 4294967295"),
            ("?seed=-1", "seed must be a whole number from 0 to 4294967295"),
            ("?fps=30&fps=30", "fps is given twice"),
            ("?speed=2", "unknown page parameter 'speed'"),
        ]
        page = self.open()
        for query, reason in cases:
            with self.subTest(query=query):
                page.navigate(self.server.url + "index.html" + query)
                page.wait_for(visible("#message"))
                text = page.evaluate("document.getElementById('message-text').textContent")
                self.assertIn(reason, text)
                self.assertFalse(page.evaluate(visible("#question")))
        page.navigate(self.server.url + "index.html?fps=240&seed=4294967295")
        page.wait_for(visible("#question"))
        self.assertFalse(page.evaluate(visible("#message")))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--engine", choices=ENGINES, default="chromium")
    parser.add_argument("--tarvo-xm", dest="tarvo_xm")
    parser.add_argument("--song")
    parser.add_argument("--capture")
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
