"""Debian's Chromium over the DevTools protocol, behind driver.py's interface.

With Xvfb it runs with a display and WebGL 2 through ANGLE on Mesa's OpenGL
(--use-angle=gl), the renderer the native build uses; without, headless on
SwiftShader.
"""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

from driver import (VIEWPORT, Page, ProtocolError, ProtocolSocket, VirtualDisplay,
                    has_display_server, stop_process)

COMMON_FLAGS = [
    "--no-sandbox", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-quic", "--no-default-browser-check",
    "--mute-audio", "--disable-dev-shm-usage", "--disable-background-timer-throttling",
    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows",
    "--window-size=1280,720",
]
DISPLAY_FLAGS = ["--use-angle=gl", "--ignore-gpu-blocklist"]
HEADLESS_FLAGS = ["--headless=new", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"]


def _console_text(arg):
    """One console argument as text: its value, or for an object its class or type."""
    for key in ("value", "unserializableValue", "className", "type"):
        if key in arg:
            return str(arg[key])
    return ""


class CdpPage(Page):
    """One tab, spoken to over its own DevTools socket."""

    def __init__(self, ws_url):
        self._socket = ProtocolSocket(ws_url, self._note)
        self.call = self._socket.call
        self.console = []
        self.call("Runtime.enable")
        self.call("Page.enable")

    def close(self):
        self._socket.close()

    def _note(self, message):
        method = message.get("method")
        if method == "Runtime.consoleAPICalled":
            args = message["params"].get("args", [])
            self.console.append(" ".join(_console_text(a) for a in args))
        elif method == "Runtime.exceptionThrown":
            self.console.append("exception: " + json.dumps(message["params"]["exceptionDetails"])[:400])

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression[:80]}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", url=url)
        self.wait_for("document.readyState === 'complete'")

    def click_at(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def press_key(self, key, code=None, key_code=0):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code or key,
                      windowsVirtualKeyCode=key_code)


class Chromium:
    """Debian's chromium with a fresh profile and remote debugging."""

    engine = "chromium"

    def __init__(self):
        self.on_gl = has_display_server()

    def __enter__(self):
        self._display = VirtualDisplay().__enter__() if self.on_gl else None
        self._profile = tempfile.mkdtemp(prefix="tarvo-chromium-")
        binary = shutil.which("chromium") or "/usr/bin/chromium"
        flags = COMMON_FLAGS + (DISPLAY_FLAGS if self.on_gl else HEADLESS_FLAGS)
        env = dict(os.environ)
        if self._display:
            env["DISPLAY"] = self._display.name
        self._proc = subprocess.Popen(
            [binary, *flags, f"--user-data-dir={self._profile}", "--remote-debugging-port=0",
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        port_file = os.path.join(self._profile, "DevToolsActivePort")
        end = time.monotonic() + 60
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if self._proc.poll() is not None or time.monotonic() > end:
                stderr = self._proc.stderr.read()[-2000:] if self._proc.poll() is not None else ""
                self.__exit__()
                raise RuntimeError("chromium did not start: " + stderr)
            time.sleep(0.05)
        with open(port_file) as f:
            self._port = int(f.read().split()[0])
        threading.Thread(target=self._proc.stderr.read, daemon=True).start()
        self._pages = []
        return self

    def open(self, url, before_load=None):
        with urllib.request.urlopen(f"http://127.0.0.1:{self._port}/json/list") as r:
            targets = [t for t in json.load(r) if t["type"] == "page"]
        page = CdpPage(targets[0]["webSocketDebuggerUrl"])
        self._pages.append(page)
        if self.on_gl:
            self._fit_viewport(page)
        if before_load:
            page.call("Page.addScriptToEvaluateOnNewDocument", source=before_load)
        page.navigate(url)
        return page

    @staticmethod
    def _fit_viewport(page):
        """Grows the window by its tool bars, so that the page's viewport is VIEWPORT
        (--window-size counts them in)."""
        window = page.call("Browser.getWindowForTarget")["windowId"]
        bars = page.evaluate("[outerWidth - innerWidth, outerHeight - innerHeight]")
        page.call("Browser.setWindowBounds", windowId=window,
                  bounds={"width": VIEWPORT[0] + bars[0], "height": VIEWPORT[1] + bars[1]})

    def __exit__(self, *exc):
        for page in getattr(self, "_pages", []):
            try:
                page.close()
            except Exception:
                pass
        stop_process(self._proc)
        self._proc.stderr.close()
        shutil.rmtree(self._profile, ignore_errors=True)
        if self._display:
            self._display.__exit__()
