#!/usr/bin/env python3
"""Opens the web build in headless Chromium and looks at it: the time to the first frame, the
page's log, and screenshots at given times, with optional taps. A developer's tool for looking
(make test-web is the real test); the DevTools protocol runs over a pipe, so nothing but
Chromium and this script is needed.

    tools/web/look.py --url http://127.0.0.1:8080/ --shot 3:start.png --tap 4 --shot 8:race.png
    tools/web/look.py --url http://127.0.0.1:8080/ --first-frame --runs 5

Times are seconds after the page's first frame. Chromium runs with SwiftShader's WebGL 2 and
without any of its own network traffic.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, width, height, scale):
        self.profile = tempfile.mkdtemp(prefix="ramrun-look-")
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            sys.exit("look: no chromium (apt-get install chromium)")
        args = [exe, "--headless=new", "--remote-debugging-pipe", "--enable-unsafe-swiftshader",
                "--use-angle=swiftshader", "--disable-gpu-sandbox", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run", "--no-default-browser-check",
                "--autoplay-policy=user-gesture-required", "--user-data-dir=" + self.profile,
                "--window-size=%d,%d" % (width, height), "--force-device-scale-factor=%g" % scale, "about:blank"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        to_r, to_w = os.pipe()
        from_r, from_w = os.pipe()
        # Chromium reads commands on fd 3 and writes answers on fd 4.
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, pass_fds=(3, 4),
                                     preexec_fn=lambda: (os.dup2(to_r, 3), os.dup2(from_w, 4)))
        os.close(to_r)
        os.close(from_w)
        self.out = os.fdopen(to_w, "wb", buffering=0)
        self.inp = os.fdopen(from_r, "rb", buffering=0)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.session = None
        self.width, self.height, self.scale = width, height, scale

    def _read(self):
        while b"\0" not in self.buf:
            chunk = self.inp.read(65536)
            if not chunk:
                raise RuntimeError("chromium went away")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, params=None, session=True):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        self.out.write(json.dumps(msg).encode() + b"\0")
        while True:
            m = self._read()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError("%s: %s" % (method, m["error"]))
                return m.get("result", {})
            self.events.append(m)

    def open(self, url):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        # A phone: its screen size, its pixel ratio, touch as the pointer.
        self.call("Emulation.setDeviceMetricsOverride", {"width": self.width, "height": self.height,
                                                         "deviceScaleFactor": self.scale, "mobile": True})
        self.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        self.call("Page.navigate", {"url": url})

    def eval(self, expr):
        r = self.call("Runtime.evaluate", {"expression": expr, "returnByValue": True})
        return r.get("result", {}).get("value")

    def wait_for(self, expr, timeout):
        end = time.time() + timeout
        while time.time() < end:
            v = self.eval(expr)
            if v:
                return v
            time.sleep(0.02)
        return None

    def touch(self, kind, x, y):
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1}]
        self.call("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def shot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--url", required=True)
    p.add_argument("--size", default="405x720", help="the window in CSS pixels (default 405x720)")
    p.add_argument("--scale", type=float, default=1.0, help="device pixel ratio (default 1)")
    p.add_argument("--shot", action="append", default=[], help="T:FILE: a screenshot T s after the first frame")
    p.add_argument("--tap", action="append", default=[],
                   help="T[:HOLD][@X,Y]: a touch at T s held HOLD s, at X,Y (fractions of the screen; default the centre)")
    p.add_argument("--first-frame", action="store_true", help="print the first frame's time after navigation start")
    p.add_argument("--runs", type=int, default=1, help="with --first-frame: how many page loads (fresh browser each)")
    p.add_argument("--log", action="store_true", help="print window.ramrun.log at the end")
    p.add_argument("--reload-after-sync", metavar="FILE", help="once a save reached IndexedDB (window.ramrun.syncs"
                   " above 0, and --reload-when holds), reload the page (the query dropped) and save a screenshot"
                   " 2 s after its first frame")
    p.add_argument("--reload-when", default="true", help="a JavaScript condition for --reload-after-sync")
    p.add_argument("--timeout", type=float, default=30.0)
    a = p.parse_args()
    w, h = (int(v) for v in a.size.split("x"))

    firsts = []
    for run in range(a.runs):
        b = Browser(w, h, a.scale)
        try:
            b.open(a.url)
            first = b.wait_for("window.ramrun && window.ramrun.firstFrameMs", a.timeout)
            if first is None:
                print("look: no first frame within %g s; log:" % a.timeout)
                print("\n".join(b.eval("window.ramrun ? window.ramrun.log : []") or []))
                for e in b.events:
                    if e.get("method") == "Runtime.exceptionThrown":
                        print("exception:", e["params"]["exceptionDetails"].get("exception", {}).get("description"))
                    elif e.get("method") == "Runtime.consoleAPICalled":
                        print("console:", " ".join(str(x.get("value", x.get("description"))) for x in e["params"]["args"]))
                sys.exit(1)
            # performance.now() counts from the navigation's start, so this is from the page load.
            firsts.append(first)
            if a.first_frame:
                t = b.eval("JSON.stringify({ready: window.ramrun.readyMs, res: performance.getEntriesByType('resource')"
                           ".map(e => [e.name.split('/').pop(), Math.round(e.startTime), Math.round(e.responseEnd), e.transferSize])})")
                print("run %d: first frame %.0f ms after the page load began %s" % (run + 1, first, t))
            steps = []
            for s in a.shot:
                t, f = s.split(":", 1)
                steps.append((float(t), "shot", f))
            for s in a.tap:
                s, _, where = s.partition("@")
                fx, fy = (float(v) for v in where.split(",")) if where else (0.5, 0.5)
                t, _, hold = s.partition(":")
                steps.append((float(t), "down", (fx * w, fy * h)))
                steps.append((float(t) + (float(hold) if hold else 0.1), "up", (fx * w, fy * h)))
            steps.sort(key=lambda s: s[0])
            start = time.time()
            for t, kind, arg in steps:
                delay = start + t - time.time()
                if delay > 0:
                    time.sleep(delay)
                if kind == "shot":
                    b.shot(arg)
                    print("look: %s at %.1f s" % (arg, time.time() - start))
                elif kind == "down":
                    b.touch("touchStart", *arg)
                else:
                    b.touch("touchEnd", *arg)
            if a.reload_after_sync:
                before = None
                if not b.wait_for("(%s) && window.ramrun.syncs > 0" % a.reload_when, a.timeout):
                    sys.exit("look: no save reached IndexedDB within %g s" % a.timeout)
                # The sync that follows the condition: the save itself.
                before = b.eval("window.ramrun.syncs")
                b.wait_for("window.ramrun.syncs > %d" % before, 5)
                if a.log:
                    print("\n".join(b.eval("window.ramrun.log") or []))
                b.call("Page.navigate", {"url": a.url.split("?")[0]})
                time.sleep(0.5)
                if not b.wait_for("window.ramrun && window.ramrun.firstFrameMs", a.timeout):
                    sys.exit("look: the reloaded page showed no frame")
                time.sleep(2)
                b.shot(a.reload_after_sync)
                print("look: %s after the reload" % a.reload_after_sync)
            if a.log:
                print("\n".join(b.eval("window.ramrun.log") or []))
        finally:
            b.close()
    if a.first_frame and len(firsts) > 1:
        s = sorted(firsts)
        print("first frame: median %.0f ms, min %.0f, max %.0f over %d loads" % (s[len(s) // 2], s[0], s[-1], len(s)))


if __name__ == "__main__":
    main()
