#!/usr/bin/env python3
"""End to end against the plain one-thread reference, both sides in one run.

Each round runs, in turn: the literal paver and the literal sampler on one thread (the
`sivia_a_literal` and `montecarlo_a_literal` cases of bench_estimation: the plain forms of
tests/support/reference_model.h with both bitmaps and "info.txt" written), then whole
`morvelle-batch` processes (process start, data generation, files): 95/20/20 SIVIA on all
cores and on one thread, 95/20/20 Monte-Carlo on all cores, the worst case 100/20/20 on all
cores (with its peak memory), the typed model p1*sin(p2*t) beside model a (95/20/20 SIVIA on
all cores and on one thread, Monte-Carlo on all cores: the typed run's time over model a's),
and, given --large FILE, that measurement file at q = 95 % of m. The ratios are taken round by
round (the reference of a round against the runs of the same round), so that a change of the
machine's load between rounds moves both sides.

    cmake --preset bench && cmake --build --preset bench
    python3 bench/end_to_end.py --rounds 5 [--large lab50k.csv] [--check]

With --check the exit status is 1 when a median misses its target.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

TARGETS = {
    "sivia_all": ("ratio", 60.0),
    "sivia_one": ("ratio", 6.0),
    "montecarlo_all": ("ratio", 50.0),
    "worst_seconds": ("at most", 0.6),
    "worst_mb": ("at most", 100.0),
    "large_seconds": ("at most", 6.0),
    "typed_sivia_all": ("ratio at most", 1.3),
    "typed_sivia_one": ("ratio at most", 1.3),
    "typed_mc_all": ("ratio at most", 1.3),
}
TYPED = ["--model", "p1*sin(p2*t)"]


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def literal_ms(bench, name):
    out = subprocess.run(
        [bench, "--benchmark_filter=^" + name + "/", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    return runs[0]["real_time"]


def process(argv):
    """Wall seconds and peak resident megabytes of one process."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    err = child.stderr.read().decode()
    child.stderr.close()
    if status != 0:
        sys.exit("failed (%d): %s\n%s" % (status, " ".join(argv), err))
    return seconds, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build/bench", help="the bench build (default build/bench)")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--large", help="a measurement file to estimate at q = 95 %% of m")
    ap.add_argument("--check", action="store_true", help="exit 1 when a median misses its target")
    ap.add_argument("--before", help="another morvelle-batch (an earlier build) run in each round "
                    "beside this one, for before and after in one run")
    a = ap.parse_args()
    bench = os.path.join(a.build, "bench", "bench_estimation")
    batch = os.path.join(a.build, "src", "batch", "morvelle-batch")
    rows = {k: [] for k in ["literal_sivia_ms", "literal_mc_ms", "sivia_all_s", "sivia_one_s",
                            "mc_all_s", "worst_seconds", "worst_mb", "large_seconds", "large_mb",
                            "sivia_all", "sivia_one", "montecarlo_all", "typed_sivia_all",
                            "typed_sivia_one", "typed_mc_all"]}
    before = {}
    print("load average before:", load())
    with tempfile.TemporaryDirectory() as out:
        common = [batch, "--quiet", "--dir", out]
        for r in range(a.rounds):
            lit_s = literal_ms(bench, "sivia_a_literal")
            lit_mc = literal_ms(bench, "montecarlo_a_literal")
            cases = [["--q", "95", "estimate-a"], ["--q", "95", "--threads", "1", "estimate-a"],
                     ["--q", "95", "--method", "monte-carlo", "estimate-a"],
                     ["--q", "100", "estimate-a"]]
            if a.before:
                # The earlier build first, case by case, then this one.
                old = [process([a.before] + common[1:] + c) for c in cases]
                for k, (sec, mb) in zip(["sivia_all_s", "sivia_one_s", "mc_all_s", "worst"], old):
                    before.setdefault(k, []).append((sec, mb))
            (s_all, _), (s_one, _), (mc, _), (w_s, w_mb) = [process(common + c) for c in cases]
            # The typed model with the same settings as the first three cases.
            typed = [process(common + TYPED + c[:-1] + ["estimate-custom"]) for c in cases[:3]]
            for k, (sec, _), a_sec in zip(["typed_sivia_all", "typed_sivia_one", "typed_mc_all"],
                                          typed, [s_all, s_one, mc]):
                rows[k].append(sec / a_sec)
            for k, v in [("literal_sivia_ms", lit_s), ("literal_mc_ms", lit_mc),
                         ("sivia_all_s", s_all), ("sivia_one_s", s_one), ("mc_all_s", mc),
                         ("worst_seconds", w_s), ("worst_mb", w_mb),
                         ("sivia_all", lit_s / 1000 / s_all), ("sivia_one", lit_s / 1000 / s_one),
                         ("montecarlo_all", lit_mc / 1000 / mc)]:
                rows[k].append(v)
            if a.large:
                # q = 95 % of m: the slider at 95.
                l_s, l_mb = process(common + ["--data", a.large, "--q", "95", "estimate-a"])
                rows["large_seconds"].append(l_s)
                rows["large_mb"].append(l_mb)
            print("round %d: literal %.0f / %.1f ms; SIVIA all %.3f s (%.1fx), one %.3f s "
                  "(%.2fx); Monte-Carlo %.4f s (%.1fx); worst %.3f s %.0f MB; typed over a %.2f / "
                  "%.2f / %.2f; load %s"
                  % (r + 1, lit_s, lit_mc, s_all, rows["sivia_all"][-1], s_one,
                     rows["sivia_one"][-1], mc, rows["montecarlo_all"][-1], w_s, w_mb,
                     rows["typed_sivia_all"][-1], rows["typed_sivia_one"][-1],
                     rows["typed_mc_all"][-1], load()),
                  flush=True)
    print("load average after:", load())
    if before:
        lit = rows["literal_sivia_ms"]
        lit_mc = rows["literal_mc_ms"]
        for k, ref, now in [("sivia_all_s", lit, "sivia_all_s"), ("sivia_one_s", lit, "sivia_one_s"),
                            ("mc_all_s", lit_mc, "mc_all_s"), ("worst", None, "worst_seconds")]:
            secs = [sec for sec, _ in before[k]]
            line = "before %-12s median %.4f s (after %.4f s)" % (
                k, statistics.median(secs), statistics.median(rows[now]))
            if ref is not None:
                line += ", ratio before %.2fx" % statistics.median(
                    [r / 1000 / b for r, b in zip(ref, secs)])
            else:
                line += ", %.0f MB" % statistics.median([mb for _, mb in before[k]])
            print(line)
    missed = []
    print("%-16s %10s %10s %10s  %s" % ("", "median", "best", "worst", "target"))
    for k, (kind, target) in TARGETS.items():
        v = rows[k]
        if not v:
            continue
        med = statistics.median(v)
        higher = kind == "ratio"  # the others are better when lower
        best, worst = (max(v), min(v)) if higher else (min(v), max(v))
        ok = med >= target if higher else med <= target
        if not ok:
            missed.append(k)
        print("%-16s %10.3f %10.3f %10.3f  %s %g: %s"
              % (k, med, best, worst, "at least" if kind == "ratio" else "at most", target,
                 "met" if ok else "MISSED"))
    return 1 if a.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
