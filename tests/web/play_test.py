#!/usr/bin/python3
# The web build played in headless Chromium, as `make test-web` runs it (docs/building.md):
#   1. level 1 won by an input script (tests/web/level1-win.txt): the log lines of the race, the
#      finish stage and the win screen, a screenshot of the race, CONTINUE saves into IndexedDB;
#   2. the page loaded again: the saved game comes back at level 2;
#   3. real touches (DevTools Input.dispatchTouchEvent) press START, start the race, and a hold
#      charges the runner, who then hits the first wall.
# Each failure says what was expected and what came (the last log lines), and where the
# screenshot of that moment is. Run with Debian's python3 (python3-websocket).
import argparse
import os
import re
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

# Game seconds pass at one frame each 1/60 s under a script; the slowest frames of SwiftShader
# on a loaded machine are a few times slower. Each wait below allows far more than it needs.
STEP_TIMEOUT = 180


class Run:
    def __init__(self, page, out):
        self.page, self.out = page, out
        self.cursor = 0  # the log lines before it have been matched

    def expect(self, what, pattern, timeout=STEP_TIMEOUT):
        """Waits for the next log line (after the last one matched) that matches `pattern`."""
        rx = re.compile(pattern)

        def found(_):
            for i in range(self.cursor, len(self.page.log)):
                if rx.search(self.page.log[i]):
                    return i + 1
            return 0

        self.cursor = self.page.wait_until("%s (a log line matching /%s/)" % (what, pattern), found, timeout)
        line = self.page.log[self.cursor - 1]
        print("  ok  %-48s %s" % (what, line))
        return line

    def expect_none(self, what, pattern):
        rx = re.compile(pattern)
        bad = [line for line in self.page.log if rx.search(line)]
        if bad:
            raise TestFailure("expected %s, but the log has: %s" % (what, bad[0]))
        print("  ok  %s" % what)

    def load(self, url, what):
        start = time.monotonic()
        self.page.open(url)
        self.cursor = 0
        state = self.page.wait_until("window.ramrun.ready (%s)" % what, lambda s: s["ready"] and s, 120)
        shown = self.page.wait_until("window.ramrun.firstFrameMs", lambda s: s["firstFrameMs"], 120)
        print("  ok  %-48s ready after %.1f s, first frame at %.0f ms, %d syncs so far"
              % (what, time.monotonic() - start, shown, state["syncs"]))


def play(server, page, out):
    run = Run(page, out)
    base = server.url + "index.html?log-time&trace-messages&seed=3"

    print("== level 1 won by an input script")
    run.load(base + "&input=test-scripts/level1-win.txt", "the page with the script")
    run.expect("START pressed", r"\] <color=[^>]*>Start game</color>$")
    run.expect("the camera at the runner", r"hub: showTap \(")
    run.expect("the race started", r"hub: run \(")
    run.expect("the first wall: GREAT", r"\] GREAT$")
    race = page.screenshot(os.path.join(out, "test-web-race.png"))
    print("  ok  %-48s %s" % ("a screenshot of the race", race))
    run.expect("the second wall: GREAT", r"\] GREAT$")
    run.expect("the third wall: GREAT", r"\] GREAT$")
    run.expect("the finish line", r"hub: viewToFire \(")
    run.expect("the hose stage", r"hub: startToShot \(.*\(FireController\)")
    run.expect("the level's end", r"hub: stopGame \(")
    run.expect("RANKING on the win screen: its leaderboard", r"End counting")
    run.expect_none("no lost race", r"Enemy first")
    run.expect_none("every click found its button", r"no interface element|there is no interface")
    before = page.poll()["syncs"]
    # CONTINUE follows 4 s after RANKING; it saves, and the page writes the store to IndexedDB.
    page.wait_until("window.ramrun.syncs above %d after CONTINUE" % before, lambda s: s["syncs"] > before,
                    STEP_TIMEOUT)
    settled = page.poll()["syncs"]
    time.sleep(1.0)
    while page.poll()["syncs"] != settled:
        settled = page.poll()["syncs"]
        time.sleep(1.0)
    print("  ok  %-48s %d -> %d" % ("CONTINUE saved: window.ramrun.syncs", before, settled))

    print("== the page loaded again: the saved game")
    run.load(base, "the page without a script")
    run.expect("level 2 restored from IndexedDB", r"saved game: level 2\b", 60)

    print("== real touches drive the game")
    page.tap(*START_TOUCH)
    run.expect("a touch on START starts the level", r"\] <color=[^>]*>Start game</color>$", 30)
    run.expect("the camera at the runner", r"hub: showTap \(")
    page.tap(WIDTH / 2, HEIGHT / 2)
    run.expect("a tap starts the race", r"hub: run \(", 30)
    time.sleep(0.5)
    page.touch("start", WIDTH / 2, HEIGHT / 2)
    time.sleep(1.5)
    page.touch("end")
    # The runner walked back while held and sprints at the wall when let go: the hit is rated
    # (how well depends on the frames the hold lasted, so any rating will do).
    run.expect("a hold charges the runner: the wall is hit", r"hub: damage \(.*data \"(GREAT|TOO WEAK|TOO STRONG)\"",
               60)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build-web", default="build-web", help="the folder make web built (index.html ...)")
    args = ap.parse_args()
    root = os.path.abspath(args.build_web)
    if not os.path.exists(os.path.join(root, "index.html")):
        print("test-web: %s/index.html is missing: run make web first" % root)
        return 2

    start = time.monotonic()
    server = StaticServer(root, {"/test-scripts/": HERE})
    browser = page = None
    try:
        browser = Chromium(WIDTH, HEIGHT)
        print("test-web: %s, page at %sindex.html" % (browser.version, server.url))
        page = browser.new_page(WIDTH, HEIGHT)
        play(server, page, root)
    except TestFailure as failure:
        report(failure, page, browser, server, root)
        return 1
    except Exception:
        traceback.print_exc()
        report(TestFailure("the test itself failed"), page, browser, server, root)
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
        for p in page.problems[-10:]:
            print("   page: " + p)
        try:
            print("-- the screenshot of that moment: " + page.screenshot(os.path.join(out, "test-web-failure.png")))
        except Exception as e:
            print("-- no screenshot: %s" % e)
    print("-- the last requests: " + "; ".join(server.requests[-8:]))
    if browser is not None:
        print("-- Chromium's last words:\n" + browser.stderr_tail(10))


if __name__ == "__main__":
    sys.exit(main())
