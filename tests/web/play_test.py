#!/usr/bin/python3
"""The web build played in headless Chromium, as `make test-web` runs it (docs/building.md).

  1. Level 1 won by an input script (tests/web/level1-win.txt): the log lines of the race, the
     finish stage and the win screen, a screenshot of the race; CONTINUE saves into IndexedDB.
  2. The page loaded again: the saved game comes back at level 2.
  3. A new game in a fresh browser context, played with real touches (the DevTools protocol's
     Input.dispatchTouchEvent): a tap on START, a press that starts the race and, held, charges
     the runner, whose release breaks the first wall.

Each failure says what was expected and what came (the last log lines), and where the screenshot
of that moment is. Runs with Debian's python3 and python3-websocket.
"""
import argparse
import os
import re
import signal
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Chromium, StaticServer, TestFailure  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# The phone the page is shown on: portrait, small enough that SwiftShader keeps up.
WIDTH, HEIGHT = 360, 640
# START is anchored to the bottom middle of the 1080 x 1920 interface, 380 units up
# (content/screens_templates.cpp); the interface scales to the screen.
START_TOUCH = (WIDTH / 2, HEIGHT * (1 - 380 / 1920))
# How long the finger stays down on the first wall. Held 1.5 s of game time the charge is just
# right for glass; longer is too strong. Frames of a loaded machine may give less game time
# than wall time, so the hold is twice what glass needs.
HOLD_SECONDS = 3.0

# Under a script a game second is 60 frames, and SwiftShader's frames on a loaded machine may
# take several times 1/60 s: every wait allows far more than it needs.
STEP_TIMEOUT = 180


class Run:
    """One page load's log, matched line after line in order."""

    def __init__(self, page):
        self.page = page
        self.cursor = 0  # the log lines before it have been matched
        self.loaded = time.monotonic()

    def say(self, what, detail=""):
        print("  ok  %5.1f s  %-46s %s" % (time.monotonic() - self.loaded, what, detail))

    def load(self, url, what):
        self.loaded = time.monotonic()
        self.page.open(url)
        self.cursor = 0
        state = self.page.wait_until("window.ramrun.ready (%s)" % what, lambda s: s["ready"] and s, 120)
        shown = self.page.wait_until("window.ramrun.firstFrameMs (%s)" % what, lambda s: s["firstFrameMs"], 120)
        self.say(what, "first frame at %.0f ms after the page began; %d syncs so far" % (shown, state["syncs"]))

    def expect(self, what, pattern, timeout=STEP_TIMEOUT):
        """Waits for the next log line (after the last one matched) that matches `pattern`."""
        rx = re.compile(pattern)

        def found(_):
            for i in range(self.cursor, len(self.page.log)):
                if rx.search(self.page.log[i]):
                    return i + 1
            return 0

        self.cursor = self.page.wait_until("%s (a log line matching /%s/)" % (what, pattern), found, timeout)
        self.say(what, self.page.log[self.cursor - 1])

    def expect_none(self, what, pattern, since=0):
        """No log line from `since` on matches `pattern`."""
        self.page.poll()
        rx = re.compile(pattern)
        bad = [line for line in self.page.log[since:] if rx.search(line)]
        if bad:
            raise TestFailure("expected %s, but the log has: %s" % (what, bad[0]))
        self.say(what)


def scripted(server, page, out):
    """Steps 1 and 2: the scripted win, its save, and the page loaded again."""
    run = Run(page)
    base = server.url + "index.html?log-time&trace-messages&seed=3"

    print("== level 1 won by an input script")
    run.load(base + "&input=test-scripts/level1-win.txt", "the page with the script")
    run.expect("START pressed", r"\] <color=[^>]*>Start game</color>$")
    run.expect("the camera at the runner", r"hub: showTap \(")
    run.expect("the race started", r"hub: run \(")
    run.expect("the first wall: GREAT", r"\] GREAT$")
    run.say("a screenshot of the race", page.screenshot(os.path.join(out, "test-web-race.png")))
    run.expect("the second wall: GREAT", r"\] GREAT$")
    run.expect("the third wall: GREAT", r"\] GREAT$")
    run.expect("the finish line", r"hub: viewToFire \(")
    run.expect("the hose stage", r"hub: startToShot \(.*\(FireController\)")
    run.expect("the level's end", r"hub: stopGame \(")
    run.expect("RANKING on the win screen: its leaderboard", r"End counting")
    run.expect_none("no lost race", r"Enemy first")
    run.expect_none("every click found its button", r"no interface element|there is no interface")

    # CONTINUE comes 4 s after RANKING; it saves, and the page writes the store to IndexedDB.
    before = page.poll()["syncs"]
    page.wait_until("window.ramrun.syncs above %d after CONTINUE" % before, lambda s: s["syncs"] > before,
                    STEP_TIMEOUT)
    settled = page.poll()["syncs"]
    while True:  # until no sync is under way
        time.sleep(1.0)
        now = page.poll()["syncs"]
        if now == settled:
            break
        settled = now
    run.say("CONTINUE saved: window.ramrun.syncs", "%d -> %d" % (before, settled))

    print("== the page loaded again: the saved game")
    run.load(base, "the page without a script")
    run.expect("level 2 back from IndexedDB", r"saved game: level 2$", 60)


def touched(page, server):
    """Step 3: a new game (the page's context has storage of its own) played with touches."""
    run = Run(page)
    print("== real touches drive the game (a new game)")
    run.load(server.url + "index.html?log-time&trace-messages", "the page in a fresh context")
    page.tap(*START_TOUCH)
    run.expect("a tap on START starts the level", r"\] <color=[^>]*>Start game</color>$", 30)
    run.expect("the camera at the runner", r"hub: showTap \(")
    # Held from the start: the press starts the race and the runner walks back while it lasts.
    pressed = time.monotonic()
    page.touch("start", WIDTH / 2, HEIGHT / 2)
    run.expect("a touch starts the race", r"hub: run \(", 30)
    time.sleep(max(0.0, pressed + HOLD_SECONDS - time.monotonic()))
    run.expect_none("no hit while the finger is down", r"hub: damage \(", since=run.cursor)
    page.touch("end")
    # Level 1's first wall is glass, the lightest: the hold breaks it (GREAT, or TOO STRONG once
    # the charge is past glass). TOO WEAK would mean the hold did not charge.
    run.expect("the release: the glass broken", r"hub: damage \(.*data \"(GREAT|TOO STRONG)\"$", 60)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build-web", default="build-web", help="the folder make web built (index.html, ...)")
    args = ap.parse_args()
    root = os.path.abspath(args.build_web)
    if not os.path.exists(os.path.join(root, "index.html")):
        print("test-web: %s/index.html is missing: run make web first" % root)
        return 2

    # Stopped from outside (a CI timeout, Ctrl-C): still close the browser and the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    start = time.monotonic()
    server = StaticServer(root, {"/test-scripts/": HERE})
    browser = page = None
    try:
        browser = Chromium(WIDTH, HEIGHT)
        print("test-web: %s, the page at %sindex.html" % (browser.version, server.url))
        page = browser.new_page(WIDTH, HEIGHT)
        scripted(server, page, root)
        page = browser.new_page(WIDTH, HEIGHT)
        touched(page, server)
    except TestFailure as failure:
        report(str(failure), page, browser, server, root)
        return 1
    except Exception:
        report("the test itself failed:\n" + traceback.format_exc(), page, browser, server, root)
        return 1
    finally:
        if browser:
            browser.close()
        server.close()
    print("test-web: passed in %.0f s" % (time.monotonic() - start))
    return 0


def report(failure, page, browser, server, out):
    print("\ntest-web: FAILED: %s" % failure)
    if page is not None:
        try:
            page.poll()
        except Exception:
            pass
        print("-- what came: the last log lines of the page (of %d)" % len(page.log))
        for line in page.log[-30:]:
            print("   " + line)
        for problem in page.problems[-10:]:
            print("   page: " + problem)
        try:
            print("-- the screenshot of that moment: " + page.screenshot(os.path.join(out, "test-web-failure.png")))
        except Exception as e:
            print("-- no screenshot: %s" % e)
    print("-- the server's last requests: " + "; ".join(server.requests[-8:]))
    if browser is not None:
        print("-- Chromium's last lines:\n" + browser.stderr_tail(10))


if __name__ == "__main__":
    sys.exit(main())
