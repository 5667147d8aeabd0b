#!/usr/bin/python3
"""The page in headless Chromium: the question, the music, Esc, bad parameters.

    page_test.py --dist DIR --tarvo-xm PATH --song FILE [unittest arguments]

DIR holds the built page (index.html, tarvo.js, tarvo.wasm); tarvo-xm renders the
song that the page's music must equal.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest
import wave
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, PageServer  # noqa: E402

ARGS = None
SAMPLE_RATE = 44100


def visible(selector):
    return f"!document.querySelector({selector!r}).hidden"


class PageCase(unittest.TestCase):
    def setUp(self):
        self.server = PageServer(ARGS.dist).__enter__()
        self.browser = Browser().__enter__()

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
        import base64
        self.assertEqual(base64.b64decode(href.split(",", 1)[1]), icon)
        # Nothing plays before the answer.
        self.assertEqual(self.played(page), -1)

        self.start(page, "#no")
        self.assertFalse(page.evaluate(visible("#question")))
        self.assertEqual(page.evaluate("[canvas.width, canvas.height]"), [1280, 720])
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


class MusicTest(PageCase):
    SECONDS = 10

    def test_samples_handed_to_web_audio_equal_the_render(self):
        with tempfile.TemporaryDirectory() as work:
            wav = os.path.join(work, "song.wav")
            subprocess.run([ARGS.tarvo_xm, "render", ARGS.song, wav, "--seconds",
                            str(self.SECONDS)], check=True, stdout=subprocess.DEVNULL)
            with wave.open(wav) as w:
                self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()),
                                 (2, 2, SAMPLE_RATE))
                expected = array("h", w.readframes(w.getnframes()))
        count = self.SECONDS * SAMPLE_RATE * 2
        self.assertEqual(len(expected), count)

        page = self.open()
        page.wait_for(visible("#question"))
        page.evaluate(f"Module.tarvoAudioTap = {{samples: new Int16Array({count}), length: 0}}")
        self.start(page)
        page.wait_for(f"Module.tarvoAudioTap.length === {count}", timeout=self.SECONDS * 4)
        got = array("h")
        # Fetched in slices: one protocol message per second of music.
        step = SAMPLE_RATE * 2
        for start in range(0, count, step):
            got.extend(page.evaluate(
                f"Array.from(Module.tarvoAudioTap.samples.subarray({start}, {start + step}))"))
        self.assertEqual(len(got), count)
        if got != expected:
            first = next(i for i in range(count) if got[i] != expected[i])
            self.fail(f"sample {first} (frame {first // 2}) differs: page {got[first]}, "
                      f"render {expected[first]}")
        self.assertTrue(any(expected), "the render is silent")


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
        frames = page.evaluate("Module.tarvoFrameCount ? Module.tarvoFrameCount() : 0")
        time.sleep(0.5)
        self.assertEqual(page.evaluate("Module.tarvoFrameCount ? Module.tarvoFrameCount() : 0"),
                         frames)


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
    parser.add_argument("--tarvo-xm", dest="tarvo_xm")
    parser.add_argument("--song")
    parser.add_argument("--source", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
