"""One small interface to drive the page in either browser engine.

    with launch("firefox") as browser:    # or "chromium"; a fresh profile each time
        page = browser.open(url)          # the one tab, loaded (before_load: a script
                                          # that runs before the page's own)
        page.evaluate("document.title")   # a JavaScript expression's value
        page.click_element("#no")         # a real mouse click (a user gesture)
        page.press_key("Escape")

Chromium is spoken to over the DevTools protocol (cdp.py), Firefox over its built-in
WebDriver BiDi (bidi.py); both are Debian's packages, nothing is downloaded. Both run
with a display, under their own Xvfb, so that WebGL 2 runs on Mesa as the native build
does; without Xvfb, Chromium runs headless on SwiftShader instead. The network is
closed on these machines: everything that would reach out is switched off.
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import websocket  # Debian's python3-websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from serve import PageServer  # noqa: E402,F401

ENGINES = ("chromium", "firefox")

# The viewport every page gets; the canvas is 1280x720 and letter-boxed inside it.
VIEWPORT = (1280, 720)


class ProtocolError(RuntimeError):
    pass


class ProtocolSocket:
    """Commands and their answers over one websocket, in the shape both protocols use:
    {id, method, params} out, {id, result} or {id, error} back. Every other message is
    an event, handed to `on_event`."""

    def __init__(self, url, on_event):
        self._ws = websocket.create_connection(url, timeout=120, suppress_origin=True)
        self._next_id = 0
        self._on_event = on_event

    def close(self):
        self._ws.close()

    def call(self, method, **params):
        self._next_id += 1
        ident = self._next_id
        self._ws.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self._ws.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise ProtocolError(f"{method}: {message['error']} {message.get('message', '')}")
                return message.get("result", {})
            self._on_event(message)


class Page:
    """One tab. An engine supplies evaluate, navigate, click_at and press_key."""

    console = ()  # the page's console lines, in order

    def evaluate(self, expression, await_promise=False):
        """The value of `expression` (JSON-like: numbers, strings, lists, dicts, None)."""
        raise NotImplementedError

    def navigate(self, url):
        raise NotImplementedError

    def click_at(self, x, y):
        """A left click at (x, y) of the viewport, as the user's mouse gives it."""
        raise NotImplementedError

    def press_key(self, key, code=None, key_code=0):
        """A key pressed and released: `key` as KeyboardEvent.key names it ("a", "F5",
        "Escape"), `code` and `key_code` as its code and Windows key code."""
        raise NotImplementedError

    def wait_for(self, expression, timeout=60.0, interval=0.05):
        """Polls `expression` until it is truthy; returns its value."""
        end = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > end:
                raise TimeoutError(f"waited {timeout} s for {expression}; console: {self.console[-10:]}")
            time.sleep(interval)

    def click_element(self, selector):
        # Two animation frames first: a click that comes before the page's first
        # frames reach the screen can be lost.
        self.evaluate("new Promise(function (done) {"
                      " requestAnimationFrame(function () { requestAnimationFrame(done); }); })",
                      await_promise=True)
        x, y = self.evaluate(
            f"(function(){{var r=document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
            f"return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];}})()")
        self.click_at(x, y)

    def canvas_png(self, expression="document.getElementById('canvas').toDataURL('image/png')"):
        url = self.evaluate(expression)
        return base64.b64decode(url.split(",", 1)[1])

    def int16_array(self, expression, start, count):
        """`count` values from `start` of the Int16Array `expression`, as little-endian
        bytes (a base64 string on the wire, far smaller than a list of numbers)."""
        text = self.evaluate(
            f"(function (a) {{ var b = new Uint8Array(a.buffer, a.byteOffset + {2 * start}, {2 * count});"
            " var s = ''; for (var i = 0; i < b.length; i += 8192)"
            " s += String.fromCharCode.apply(null, b.subarray(i, i + 8192)); return btoa(s); })"
            f"({expression})")
        return base64.b64decode(text)


class VirtualDisplay:
    """An Xvfb server on a free display number, for one browser."""

    def __enter__(self):
        read, write = os.pipe()
        self._proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self._proc.kill()
            self._proc.wait()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.pid = self._proc.pid  # the server's, for its CPU time
        return self

    def __exit__(self, *exc):
        self._proc.terminate()
        try:
            self._proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            self._proc.wait()


class NullSoundServer:
    """A PulseAudio server of its own whose only output is a null sink: it takes the
    sound at the pace of a sound card and plays it nowhere (a browser that finds no
    sound device at all never starts its audio clock). `environment` points a client
    at it."""

    def __enter__(self):
        self._home = tempfile.mkdtemp(prefix="tarvo-pulse-")
        socket = os.path.join(self._home, "native")
        env = dict(os.environ, HOME=self._home, XDG_RUNTIME_DIR=self._home)
        self._proc = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--disable-shm=yes", "--load=module-null-sink sink_name=tarvo",
             f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
             "--log-target=stderr", "--log-level=error"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        end = time.monotonic() + 20
        while not os.path.exists(socket):
            if self._proc.poll() is not None or time.monotonic() > end:
                self.__exit__()
                raise RuntimeError("pulseaudio did not start")
            time.sleep(0.02)
        self.environment = {"PULSE_SERVER": "unix:" + socket}
        return self

    def __exit__(self, *exc):
        stop_process(self._proc)
        shutil.rmtree(self._home, ignore_errors=True)


def has_display_server():
    return shutil.which("Xvfb") is not None


def stop_process(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def launch(engine):
    """A browser of `engine` (one of ENGINES), to be entered with `with`."""
    if engine == "chromium":
        from cdp import Chromium
        return Chromium()
    if engine == "firefox":
        from bidi import Firefox
        return Firefox()
    raise ValueError(f"unknown browser engine {engine!r}; one of {', '.join(ENGINES)}")
