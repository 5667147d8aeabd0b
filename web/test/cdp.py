"""A small driver for headless Chromium over the DevTools protocol.

    with Browser() as browser:            # Debian's chromium, a fresh profile
        page = browser.open(url)          # a tab, loaded
        page.evaluate("document.title")   # a JavaScript expression's value
        page.click_element("#no")         # a real mouse click (a user gesture)
        page.press_key("Escape")

The network is closed on these machines: Chromium runs with everything that would
reach out switched off, on SwiftShader for WebGL 2.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import sys
import threading
import time
import urllib.request

import websocket  # Debian's python3-websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from serve import PageServer  # noqa: E402,F401

CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic", "--no-default-browser-check", "--mute-audio",
    "--disable-dev-shm-usage",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows", "--window-size=1280,720",
]


def _console_text(arg):
    """One console argument as text: its value, or for an object its class or type."""
    for key in ("value", "unserializableValue", "className", "type"):
        if key in arg:
            return str(arg[key])
    return ""


class ProtocolError(RuntimeError):
    pass


class Page:
    """One tab, spoken to over its own DevTools socket."""

    def __init__(self, ws_url):
        self._ws = websocket.create_connection(ws_url, timeout=120, suppress_origin=True)
        self._next_id = 0
        self.events = []
        self.console = []
        self.call("Runtime.enable")
        self.call("Page.enable")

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
                    raise ProtocolError(f"{method}: {message['error']}")
                return message.get("result", {})
            self._note(message)

    def _note(self, message):
        method = message.get("method")
        if method == "Runtime.consoleAPICalled":
            args = message["params"].get("args", [])
            self.console.append(" ".join(_console_text(a) for a in args))
        elif method == "Runtime.exceptionThrown":
            self.console.append("exception: " + json.dumps(message["params"]["exceptionDetails"])[:400])
        elif method:
            self.events.append(message)

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression[:80]}: {result['exceptionDetails']}")
        return result["result"].get("value")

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

    def navigate(self, url):
        self.call("Page.navigate", url=url)
        self.wait_for("document.readyState === 'complete'")

    def click_element(self, selector):
        box = self.evaluate(
            f"(function(){{var r=document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
            f"return [r.left + r.width / 2, r.top + r.height / 2];}})()")
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left",
                      clickCount=1)

    def press_key(self, key, code=None, key_code=0):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code or key,
                      windowsVirtualKeyCode=key_code)

    def canvas_png(self, expression="document.getElementById('canvas').toDataURL('image/png')"):
        url = self.evaluate(expression)
        return base64.b64decode(url.split(",", 1)[1])


class Browser:
    """Debian's headless chromium with a fresh profile and remote debugging."""

    def __init__(self, extra_flags=()):
        self.extra_flags = list(extra_flags)

    def __enter__(self):
        self._profile = tempfile.mkdtemp(prefix="tarvo-chromium-")
        binary = shutil.which("chromium") or "/usr/bin/chromium"
        self._proc = subprocess.Popen(
            [binary, *CHROMIUM_FLAGS, *self.extra_flags, f"--user-data-dir={self._profile}",
             "--remote-debugging-port=0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port_file = os.path.join(self._profile, "DevToolsActivePort")
        end = time.monotonic() + 60
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self._proc.poll() is not None or time.monotonic() > end:
                raise RuntimeError("chromium did not start: " + self._proc.stderr.read()[-2000:])
            time.sleep(0.05)
        with open(port_file) as f:
            self._port = int(f.read().split()[0])
        threading.Thread(target=self._proc.stderr.read, daemon=True).start()
        self._pages = []
        return self

    def open(self, url):
        with urllib.request.urlopen(f"http://127.0.0.1:{self._port}/json/list") as r:
            targets = [t for t in json.load(r) if t["type"] == "page"]
        page = Page(targets[0]["webSocketDebuggerUrl"])
        self._pages.append(page)
        page.navigate(url)
        return page

    def __exit__(self, *exc):
        for page in self._pages:
            try:
                page.close()
            except Exception:
                pass
        self._proc.terminate()
        try:
            self._proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            self._proc.wait()
        self._proc.stderr.close()
        shutil.rmtree(self._profile, ignore_errors=True)
