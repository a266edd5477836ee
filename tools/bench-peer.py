#!/usr/bin/env python3
"""The peer workload on both engines, interleaved in one run: Ramrun's bench_peer and, when
godot3-server is installed, the Godot 3 project of ../shared/peer-bench (WORKLOAD.md there defines
the workload). Every repetition runs each configuration at each frame count once on each engine,
one process per run, round-robin, so the machine's noise falls on both alike.

Per configuration it prints main-thread CPU per frame minus the same engine's empty loop (paired by
repetition; min / median over the repetitions), the ratio Godot / Ramrun of the minimums, and
whether the checks that show the same work was done agree (physics steps, ray hits, the movers'
sums; the boxes' resting figures are chaotic and shown side by side only).

usage: tools/bench-peer.py --ramrun build/bench/bench_peer [--peer DIR] [--reps 5]
       [--frames 600,3000] [--configs empty,full] [--godot godot3-server]
Standard library only; installs nothing.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys

CONFIGS = ["empty", "scripts", "boxes", "boxes_nosleep", "rays", "full"]

# check -> allowed difference between the engines (0: exact)
CHECKS = {
    "physics_frames": 0,
    "steps_hist": 0,
    "ray_a_hits": 0,
    "ray_b_first_frame": 2,
    "ray_b_hits": 3,
    "movers_sum_x": 1e-4,
    "movers_sum_basis_xz": 1e-2,
}
SHOWN = ["boxes_on_floor", "boxes_mean_y", "all_asleep_frame"]


def find_peer(repo, given):
    if given:
        return given
    for up in ("..", os.path.join("..", "..")):
        d = os.path.normpath(os.path.join(repo, up, "shared", "peer-bench"))
        if os.path.isdir(os.path.join(d, "project")):
            return d
    return None


def result_line(out, what):
    for line in out.splitlines():
        if line.startswith("RESULT "):
            return json.loads(line[len("RESULT "):])
    raise RuntimeError(f"{what}: no RESULT line in its output:\n{out[-2000:]}")


def run_ramrun(exe, cfg, n):
    p = subprocess.run([exe, "--config", cfg, "--frames", str(n)], capture_output=True, text=True)
    if p.returncode != 0:
        raise RuntimeError(f"ramrun {cfg} N={n}: exit {p.returncode}: {p.stderr.strip()}")
    r = result_line(p.stdout, f"ramrun {cfg} N={n}")
    r["loop_cpu"] = r["loop_main_cpu_s"]
    return r


def run_godot(godot, project, cfg, n):
    env = dict(os.environ, BENCH_CFG=cfg, BENCH_FRAMES=str(n), LANG="en_US.UTF-8")
    p = subprocess.run([godot, "--path", project, "--fixed-fps", "60"], capture_output=True, text=True, env=env)
    r = result_line(p.stdout, f"godot {cfg} N={n}")
    r["loop_cpu"] = (r["cpu_last"]["main_ns"] - r["cpu_first"]["main_ns"]) / 1e9
    return r


def per_frame(runs, empty):
    """(CPU - empty CPU) / (N - 1) in us, paired by repetition."""
    return [(r["loop_cpu"] - (e["loop_cpu"] if e is not r else 0.0)) / (r["frames"] - 1) * 1e6
            for r, e in zip(runs, empty)]


def compare(a, b):
    bad = []
    for k, tol in CHECKS.items():
        if k not in a and k not in b:
            continue
        x, y = a.get(k), b.get(k)
        same = x == y if tol == 0 or x is None or y is None else abs(x - y) <= tol
        if not same:
            bad.append(f"{k} {x} vs {y}")
    return bad


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("--ramrun", default=os.path.join(repo, "build", "bench", "bench_peer"))
    ap.add_argument("--peer", help="the peer-bench folder (default: ../shared/peer-bench next to the checkout)")
    ap.add_argument("--godot", default="godot3-server")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--frames", default="600,3000")
    ap.add_argument("--configs", default=",".join(CONFIGS))
    args = ap.parse_args()
    frames = [int(x) for x in args.frames.split(",")]
    configs = args.configs.split(",")
    if "empty" not in configs:
        configs.insert(0, "empty")
    peer = find_peer(repo, args.peer)
    godot = shutil.which(args.godot)
    have_godot = bool(godot and peer)
    if not godot:
        print(f"# {args.godot} is not installed (apt-get install -y godot3-server): Ramrun's side only")
    elif not peer:
        print("# no peer-bench folder (../shared/peer-bench, or --peer DIR): Ramrun's side only")
    else:
        ver = subprocess.run([godot, "--version"], capture_output=True, text=True).stdout.strip().splitlines()
        print(f"# Godot {ver[-1] if ver else '?'} ({godot}), project {peer}/project")
    print(f"# {os.cpu_count()} CPUs, {os.uname().release}; loadavg {' '.join(open('/proc/loadavg').read().split()[:3])}; "
          f"reps {args.reps}")

    engines = ["ramrun"] + (["godot"] if have_godot else [])
    runs = {(e, c, n): [] for e in engines for c in configs for n in frames}

    def once(e, c, n):
        if e == "ramrun":
            return run_ramrun(args.ramrun, c, n)
        return run_godot(godot, os.path.join(peer, "project"), c, n)

    for e in engines:  # warm-up: page cache, first-run costs
        once(e, "empty", 60)
    for rep in range(args.reps):
        for n in frames:
            for c in configs:
                for e in engines:
                    runs[(e, c, n)].append(once(e, c, n))
        print(f"  rep {rep + 1}/{args.reps} done", file=sys.stderr)

    print("main-thread CPU per frame minus the empty loop's, us: min / median"
          + (" | Godot / Ramrun (mins) | checks" if have_godot else ""))
    for n in frames:
        for c in configs:
            row = f"  {c:14s} N={n:<5d}"
            fig = {}
            for e in engines:
                v = per_frame(runs[(e, c, n)], runs[(e, "empty", n)])
                fig[e] = min(v)
                row += f" {e} {min(v):8.2f} / {statistics.median(v):8.2f}{' abs' if c == 'empty' else '    '}"
            if have_godot:
                # a cost within the noise of the empty loop's has no meaningful ratio
                ratio = f"{fig['godot'] / fig['ramrun']:6.1f}x" if fig["ramrun"] > 0.5 else "   n/a "
                a, b = runs[("ramrun", c, n)][0], runs[("godot", c, n)][0]
                bad = compare(a, b)
                row += f" | {ratio} | " + ("match" if not bad else "DIFFER: " + "; ".join(bad))
                shown = [f"{k} {a[k]} vs {b[k]}" for k in SHOWN if k in a and k in b]
                if shown:
                    row += " (boxes, not matched: " + ", ".join(shown) + ")"
            print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
