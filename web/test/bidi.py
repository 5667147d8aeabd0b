"""Debian's firefox-esr over its built-in WebDriver BiDi, behind driver.py's interface.

Firefox runs with a display, under its own Xvfb, with a fresh profile that forces
WebGL on (Firefox refuses a software renderer otherwise, and headless it has no
WebGL at all); WebGL 2 then runs on Mesa's llvmpipe. Its sound goes to a PulseAudio
null sink of its own: without a sound device Firefox never starts an AudioContext.
The profile also turns off whatever would reach out to the network.
"""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

from driver import (VIEWPORT, NullSoundServer, Page, ProtocolError, ProtocolSocket,
                    VirtualDisplay, stop_process)

PREFERENCES = {
    "webgl.force-enabled": True,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.page": 0,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "full-screen-api.warning.timeout": 0,
    "full-screen-api.transition-duration.enter": "0 0",
    "full-screen-api.transition-duration.leave": "0 0",
}

# WebDriver's code points for the keys that are not characters.
KEYS = {"Escape": "\ue00c", "F5": "\ue035", "Enter": "\ue007", "Tab": "\ue004"}


def _value(remote):
    """A BiDi remote value as a Python value."""
    kind = remote.get("type")
    value = remote.get("value")
    if kind in ("undefined", "null"):
        return None
    if kind == "number":
        return {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"),
                "-Infinity": float("-inf")}.get(value, value) if isinstance(value, str) else value
    if kind in ("string", "boolean"):
        return value
    if kind == "bigint":
        return int(value)
    if kind in ("array", "set"):
        return [_value(v) for v in value or []]
    if kind in ("object", "map"):
        return {(k if isinstance(k, str) else str(_value(k))): _value(v) for k, v in value or []}
    return {"type": kind}  # nodes, windows, functions: only their kind


class BidiPage(Page):
    """The one tab (a top-level browsing context) of a BiDi session."""

    def __init__(self, session, context):
        self._session = session
        self._context = context
        self.console = session.console

    def evaluate(self, expression, await_promise=False):
        result = self._session.call(
            "script.evaluate", expression=expression, target={"context": self._context},
            awaitPromise=await_promise, resultOwnership="none",
            serializationOptions={"maxObjectDepth": 16})
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise ProtocolError(f"{expression[:80]}: {details.get('text')}")
        return _value(result["result"])

    def navigate(self, url):
        self._session.call("browsingContext.navigate", context=self._context, url=url,
                           wait="complete")

    def click_at(self, x, y):
        self._session.call("input.performActions", context=self._context, actions=[{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}])

    def press_key(self, key, code=None, key_code=0):
        value = KEYS.get(key, key)
        self._session.call("input.performActions", context=self._context, actions=[{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}])


class BidiSession(ProtocolSocket):
    """A WebDriver BiDi session's socket; it keeps the console's lines."""

    def __init__(self, port):
        self.console = []
        super().__init__(f"ws://127.0.0.1:{port}/session", self._note)

    def _note(self, message):
        if message.get("method") == "log.entryAdded":
            self.console.append(message["params"].get("text", ""))


class Firefox:
    """Debian's firefox-esr with a fresh profile and WebDriver BiDi, under Xvfb."""

    engine = "firefox"
    on_gl = True

    def __init__(self):
        self._preferences = dict(PREFERENCES)

    def __enter__(self):
        self._session = None
        self._display = VirtualDisplay().__enter__()
        self._sound = NullSoundServer().__enter__()
        self._profile = tempfile.mkdtemp(prefix="tarvo-firefox-")
        with open(os.path.join(self._profile, "user.js"), "w") as f:
            for name, value in self._preferences.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        binary = shutil.which("firefox-esr") or shutil.which("firefox") or "/usr/bin/firefox-esr"
        env = dict(os.environ, DISPLAY=self._display.name, MOZ_CRASHREPORTER_DISABLE="1",
                   **self._sound.environment)
        self._proc = subprocess.Popen(
            [binary, "--profile", self._profile, "--no-remote", "--new-instance",
             "--remote-debugging-port", "0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        self._stderr = []
        self._stderr_reader = threading.Thread(target=self._keep_stderr, daemon=True)
        self._stderr_reader.start()
        port_file = os.path.join(self._profile, "WebDriverBiDiServer.json")
        end = time.monotonic() + 90
        port = None
        while port is None:
            try:
                with open(port_file) as f:
                    port = json.load(f)["ws_port"]
            except (OSError, ValueError, KeyError):
                if self._proc.poll() is not None or time.monotonic() > end:
                    self.__exit__()
                    raise RuntimeError("firefox did not start: " + "".join(self._stderr[-20:]))
                time.sleep(0.1)
        self._session = BidiSession(port)
        self._session.call("session.new", capabilities={})
        self._session.call("session.subscribe", events=["log.entryAdded"])
        return self

    def _keep_stderr(self):
        for line in self._proc.stderr:
            self._stderr = (self._stderr + [line])[-50:]

    def open(self, url, before_load=None):
        # A window of its own: the one Firefox starts with never gets the focus that a
        # user's window has, and Firefox refuses full screen to a page without it.
        context = self._session.call("browsingContext.create", type="window")["context"]
        self._session.call("browsingContext.setViewport", context=context,
                           viewport={"width": VIEWPORT[0], "height": VIEWPORT[1]})
        if before_load:
            self._session.call("script.addPreloadScript", contexts=[context],
                               functionDeclaration=f"function () {{ {before_load} }}")
        page = BidiPage(self._session, context)
        page.navigate(url)
        return page

    def __exit__(self, *exc):
        if self._session:
            try:
                self._session.call("browser.close")
            except Exception:
                pass
            self._session.close()
        try:
            self._proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            stop_process(self._proc)
        self._stderr_reader.join(timeout=5)
        self._proc.stderr.close()
        shutil.rmtree(self._profile, ignore_errors=True)
        self._sound.__exit__()
        self._display.__exit__()
