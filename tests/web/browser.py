# The pieces the browser test stands on: a static server for build-web/ on a free loopback port,
# headless Chromium with a fresh profile, and a page driven over the DevTools protocol (its
# program log, touches, screenshots). Debian's python3-websocket is the one dependency.
import base64
import functools
import http.server
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import websocket


class TestFailure(Exception):
    """A check that did not hold; the message says what was expected and what came."""


class StaticServer:
    """Serves `root` (and any extra folders under their URL prefixes) on 127.0.0.1, a free port."""

    TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream",
             ".html": "text/html", ".txt": "text/plain"}

    def __init__(self, root, extra=None):
        self.requests = []  # "GET /path 200", for a failure report
        mounts = dict(extra or {})
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **StaticServer.TYPES}

            def translate_path(self, path):
                clean = urllib.parse.unquote(path.split("?", 1)[0].split("#", 1)[0])
                for prefix, folder in mounts.items():
                    if clean.startswith(prefix):
                        base = os.path.realpath(folder)
                        full = os.path.realpath(os.path.join(base, clean[len(prefix):]))
                        return full if full.startswith(base + os.sep) else os.path.join(base, "-missing-")
                return super().translate_path(path)

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                super().end_headers()

            def log_message(self, fmt, *args):
                server.requests.append(fmt % args)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                     functools.partial(Handler, directory=os.path.abspath(root)))
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.url = "http://127.0.0.1:%d/" % self.port
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def find_chromium():
    """$CHROMIUM, or the first of the usual names on PATH."""
    if os.environ.get("CHROMIUM"):
        return os.environ["CHROMIUM"]
    for name in ("chromium", "chromium-browser", "google-chrome", "chrome"):
        path = shutil.which(name)
        if path:
            return path
    raise TestFailure("no Chromium found: install Debian's chromium or set CHROMIUM=/path/to/chromium")


def _die_with_parent():
    """In the browser's process before it starts: a test killed outright takes Chromium with it."""
    try:
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG (Linux)
    except Exception:
        pass


class Chromium:
    """Headless Chromium with a new empty profile and a DevTools port of its own choosing."""

    def __init__(self, width, height, timeout=60):
        self.profile = tempfile.mkdtemp(prefix="ramrun-chromium-")
        flags = [
            "--headless", "--disable-gpu", "--enable-unsafe-swiftshader",
            "--disable-quic", "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-extensions", "--mute-audio",
            # A hidden or occluded headless window must not throttle the game's frames.
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            "--disable-backgrounding-occluded-windows",
            "--autoplay-policy=no-user-gesture-required",
            "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
            "--window-size=%d,%d" % (width, height),
        ]
        # Chromium refuses to start as root with its sandbox; a user keeps it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.stderr = open(os.path.join(self.profile, "chromium-stderr.txt"), "w+")
        self.proc = subprocess.Popen([find_chromium(), *flags, "about:blank"], stdout=subprocess.DEVNULL,
                                     stderr=self.stderr, preexec_fn=_die_with_parent, start_new_session=True)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while not (os.path.exists(port_file) and open(port_file).read().count("\n") >= 1):
            if self.proc.poll() is not None:
                raise TestFailure("Chromium exited with code %d before it opened its DevTools port:\n%s"
                                  % (self.proc.returncode, self.stderr_tail()))
            if time.monotonic() > deadline:
                raise TestFailure("Chromium did not open its DevTools port within %d s:\n%s"
                                  % (timeout, self.stderr_tail()))
            time.sleep(0.05)
        port = open(port_file).read().split("\n")[0].strip()
        self.devtools = "http://127.0.0.1:%s" % port
        with urllib.request.urlopen(self.devtools + "/json/version", timeout=10) as r:
            info = json.load(r)
        self.version = info.get("Browser", "?")
        self.ws = websocket.create_connection(info["webSocketDebuggerUrl"], timeout=30, suppress_origin=True)
        self.next_id = 0
        self.events = {}  # session id -> queue of events

    def stderr_tail(self, lines=20):
        self.stderr.flush()
        self.stderr.seek(0)
        # Without a system bus (a container, CI) every start complains about D-Bus: not news.
        return "".join([l for l in self.stderr.readlines() if "dbus" not in l][-lines:])

    def call(self, method, params=None, session=None, timeout=60):
        """Sends one DevTools command and returns its result; events that come meanwhile are queued."""
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        self.ws.send(json.dumps(msg))
        deadline = time.monotonic() + timeout
        while True:
            self.ws.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                reply = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                raise TestFailure("Chromium did not answer %s within %d s" % (method, timeout))
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise TestFailure("%s failed: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            if "method" in reply:
                self.events.setdefault(reply.get("sessionId"), queue.Queue()).put(reply)

    def new_page(self, width, height):
        """A tab in a browser context of its own (its own storage), sized as a phone in portrait."""
        context = self.call("Target.createBrowserContext")["browserContextId"]
        target = self.call("Target.createTarget", {"url": "about:blank", "browserContextId": context})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, session, width, height)

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
            self.proc.wait(10)
        except Exception:
            pass
        # The browser's own group: whatever helper it left behind goes with it.
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        self.ws.close()
        self.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One tab: navigation, the program's log (window.ramrun.log), touches and screenshots."""

    def __init__(self, browser, session, width, height):
        self.browser, self.session = browser, session
        self.width, self.height = width, height
        self.log = []       # the program's lines of the current load
        self.problems = []  # uncaught exceptions and console errors of the page itself
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        self.call("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def call(self, method, params=None, timeout=60):
        return self.browser.call(method, params, self.session, timeout)

    def drain_events(self):
        q = self.browser.events.get(self.session)
        while q is not None and not q.empty():
            e = q.get()
            if e["method"] == "Runtime.exceptionThrown":
                d = e["params"]["exceptionDetails"]
                self.problems.append("exception: " + d.get("exception", {}).get("description", d.get("text", "?")))

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in r:
            raise TestFailure("the page could not evaluate %s: %s" % (expression, r["exceptionDetails"].get("text")))
        return r["result"].get("value")

    def open(self, url):
        """Loads `url` afresh; the log starts empty."""
        self.log = []
        self.call("Page.navigate", {"url": url})

    def poll(self):
        """Takes the program's new log lines; returns window.ramrun's other fields."""
        self.drain_events()
        state = self.evaluate(
            "(() => { const r = window.ramrun; if (!r) return null;"
            " return {lines: (r.log || []).slice(%d), ready: !!r.ready, syncs: r.syncs || 0,"
            " firstFrameMs: r.firstFrameMs === undefined ? null : r.firstFrameMs,"
            " exitStatus: r.exitStatus === undefined ? null : r.exitStatus}; })()" % len(self.log))
        if state is None:
            return {"ready": False, "syncs": 0, "firstFrameMs": None, "exitStatus": None}
        self.log.extend(state.pop("lines"))
        return state

    def wait_until(self, what, predicate, timeout):
        """Polls until predicate(state) holds; fails with `what` and the log's last lines."""
        deadline = time.monotonic() + timeout
        while True:
            state = self.poll()
            value = predicate(state)
            if value:
                return value
            if state["exitStatus"] is not None:
                raise TestFailure("expected %s, but the program ended with status %s" % (what, state["exitStatus"]))
            if self.problems:
                raise TestFailure("expected %s, but the page stopped on an uncaught %s" % (what, self.problems[0]))
            if time.monotonic() > deadline:
                raise TestFailure("expected %s within %d s; it did not come" % (what, timeout))
            time.sleep(0.1)

    def touch(self, kind, x=None, y=None):
        """One touch event: kind is "start", "move" or "end"; x, y in CSS pixels from the top left."""
        points = [] if kind == "end" else [{"x": x, "y": y, "id": 1, "radiusX": 4, "radiusY": 4, "force": 1}]
        self.call("Input.dispatchTouchEvent", {"type": "touch" + kind.capitalize(), "touchPoints": points})

    def tap(self, x, y):
        """A press and its release with nothing between them: at most a frame apart, as a quick tap."""
        self.touch("start", x, y)
        self.touch("end")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"}, timeout=120)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path
