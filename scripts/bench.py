#!/usr/bin/env python3
"""Runs every benchmark of vek_bench in a fresh process of its own, from an empty folder, and
prints each figure and each limit of bench/targets.txt beside what was measured.

usage: bench.py <vek_bench> [--filter REGEX] [--rounds N] [--no-pin] [--strict]

A benchmark never sees what another one left behind (symbols, classes, caches): each runs in
its own process. Those whose name begins "BM_Windowed" open windows: each starts as a program
that shows windows (VEK_BENCH_WINDOWED=1) on a virtual display of its own (scripts/with-xvfb.sh).

A limit that compares two benchmarks runs them as a pair: the two processes one right after the
other, both bound to the same processor, the order swapped from one round to the next and the
processor changed. The limit takes the median of the pairs' ratios (or differences), so a
processor or a stretch of time that runs slower weighs on both sides of a pair alike. A
benchmark in several pairs runs once in each; its own figure is the median of all its runs. With
several rounds the runs are interleaved, round after round. --no-pin leaves the processes
unbound. --strict makes a missed limit fail the run.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
# Runs a command on a virtual display of its own.
WITH_XVFB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "with-xvfb.sh")
# Suffixes the benchmark library adds to a name for how it was run, not what it measures.
RUN_SUFFIX = re.compile(r"/(iterations:\d+|repeats:\d+|min_time:[0-9.]+s?|manual_time|real_time)")


def plain_name(name):
    return RUN_SUFFIX.sub("", name)


def ere_escape(text):
    return re.sub(r"([.\[\]{}()*+?^$|\\])", r"\\\1", text)


def list_benchmarks(binary, pattern, cwd):
    out = subprocess.run([binary, "--benchmark_list_tests"], capture_output=True, text=True,
                         cwd=cwd, check=True).stdout
    names = [line.strip() for line in out.splitlines() if line.strip()]
    return [n for n in names if not pattern or re.search(pattern, n)]


def run_one(binary, name, cwd, cpu=None):
    """The figures of one benchmark run alone in a fresh process (bound to processor `cpu` when
    given, its children too): CPU ns and counters."""
    command = [binary, "--benchmark_filter=^" + ere_escape(name) + "$", "--benchmark_format=json"]
    env = None
    preexec = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    if name.startswith("BM_Windowed"):
        command.insert(0, WITH_XVFB)
        env = dict(os.environ, VEK_BENCH_WINDOWED="1")
    proc = subprocess.run(command, capture_output=True, text=True, cwd=cwd, env=env,
                          preexec_fn=preexec)
    try:
        runs = json.loads(proc.stdout).get("benchmarks", [])
    except json.JSONDecodeError:
        runs = []
    if proc.returncode != 0 or not runs:
        return {"error": "exit %d" % proc.returncode}
    run = runs[0]
    if run.get("error_occurred"):
        return {"error": run.get("error_message", "error")}
    # Manual time is what the benchmark measured itself (a child's CPU time, say).
    field = "real_time" if name.endswith("/manual_time") else "cpu_time"
    skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
            "iterations", "real_time", "cpu_time", "time_unit", "family_index",
            "per_family_instance_index", "label", "aggregate_name", "aggregate_unit"}
    counters = {k: v for k, v in run.items() if k not in skip and isinstance(v, (int, float))}
    return {"ns": run[field] * UNITS[run["time_unit"]], "counters": counters}


def median_of(results):
    good = [r for r in results if "error" not in r]
    if not good:
        return results[0]
    counters = {}
    for key in good[0]["counters"]:
        values = [r["counters"][key] for r in good if key in r["counters"]]
        counters[key] = statistics.median(values)
    return {"ns": statistics.median(r["ns"] for r in good), "counters": counters}


def read_targets(path):
    targets = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            text, _, note = line.partition("#")
            words = text.split()
            if not words:
                continue
            kinds = {"ratio": 4, "time": 3, "counter": 4, "above": 4}
            if words[0] not in kinds or len(words) != kinds[words[0]]:
                sys.exit("%s:%d: not a limit: %s" % (path, number, line.rstrip()))
            targets.append({"kind": words[0], "max": float(words[1]), "args": words[2:],
                            "note": note.strip()})
    return targets


def show_time(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return "%.3g %s" % (ns / scale, unit)
    return "%.3g ns" % ns


def compare(kind, a, b):
    """A pair's figure: the ratio of the two CPU times, or how far the first is above the second."""
    return a["ns"] / b["ns"] if kind == "ratio" else a["ns"] - b["ns"]


def check(target, figures, pairs):
    """(figure text, limit text, met) of a limit, or None when a benchmark it needs did not run.
    A comparison takes the median over the pairs run for it."""
    kind, limit, args = target["kind"], target["max"], target["args"]
    if kind in ("ratio", "above"):
        values = [compare(kind, a, b) for a, b in pairs.get(tuple(args), [])
                  if "error" not in a and "error" not in b]
        if not values:
            return None
        value = statistics.median(values)
        if kind == "ratio":
            return "%.2fx" % value, "<= %gx" % limit, value <= limit
        return show_time(value) + " above", "<= " + show_time(limit), value <= limit
    if args[0] not in figures or "error" in figures[args[0]]:
        return None
    a = figures[args[0]]
    if kind == "time":
        return show_time(a["ns"]), "<= " + show_time(limit), a["ns"] <= limit
    if args[1] not in a["counters"]:
        return None
    value = a["counters"][args[1]]
    return "%s %.4g" % (args[1], value), "<= %g" % limit, value <= limit


def pairs_of(targets, full):
    """The pairs (benchmark, peer) the comparing limits ask for, by plain name, each once."""
    pairs = []
    for target in targets:
        pair = tuple(target["args"][:2])
        if target["kind"] in ("ratio", "above") and all(n in full for n in pair):
            if pair not in pairs:
                pairs.append(pair)
    return pairs


def run_rounds(binary, names, pairs, rounds, pin, cwd):
    """Runs every round: the pairs (same processor, order swapped each round), then the rest.
    Returns each benchmark's runs and each pair's runs, both by plain name."""
    full = {plain_name(n): n for n in names}
    cpus = sorted(os.sched_getaffinity(0))
    paired = {n for pair in pairs for n in pair}
    runs = {plain_name(n): [] for n in names}
    pair_runs = {pair: [] for pair in pairs}
    for round_index in range(rounds):
        for index, pair in enumerate(pairs):
            cpu = cpus[(index + round_index) % len(cpus)] if pin else None
            order = pair if (index + round_index) % 2 == 0 else pair[::-1]
            got = {n: run_one(binary, full[n], cwd, cpu) for n in order}
            for n in order:
                runs[n].append(got[n])
            pair_runs[pair].append((got[pair[0]], got[pair[1]]))
        for name in names:
            if plain_name(name) not in paired:
                runs[plain_name(name)].append(run_one(binary, name, cwd))
        print("round %d of %d done" % (round_index + 1, rounds), file=sys.stderr, flush=True)
    return runs, pair_runs


def describe(target):
    args = target["args"]
    if target["kind"] in ("ratio", "above"):
        text = "%s vs %s" % (args[0], args[1])
    elif target["kind"] == "counter":
        text = "%s %s" % (args[0], args[1])
    else:
        text = args[0]
    return text + ("  (" + target["note"] + ")" if target["note"] else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--filter", default=os.environ.get("BENCH_FILTER", ""))
    parser.add_argument("--rounds", type=int, default=int(os.environ.get("BENCH_ROUNDS", "1")))
    parser.add_argument("--targets",
                        default=os.path.join(os.path.dirname(__file__), "..", "bench",
                                             "targets.txt"))
    parser.add_argument("--no-pin", action="store_true")
    parser.add_argument("--strict", action="store_true")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    targets = read_targets(options.targets)

    with tempfile.TemporaryDirectory(prefix="vekbench") as cwd:
        names = list_benchmarks(binary, options.filter, cwd)
        pairs = pairs_of(targets, {plain_name(n) for n in names})
        runs, pair_runs = run_rounds(binary, names, pairs, options.rounds, not options.no_pin,
                                     cwd)

    figures = {n: median_of(rs) for n, rs in runs.items()}
    for name in names:
        r = figures[plain_name(name)]
        shown = r["error"] if "error" in r else show_time(r["ns"])
        extra = " ".join("%s=%.4g" % kv for kv in r.get("counters", {}).items())
        print("%-64s %12s  %s" % (name, shown, extra), flush=True)
    print("\nLimits (%d round%s, medians; comparisons: medians of pairs%s):"
          % (options.rounds, "" if options.rounds == 1 else "s",
             "" if options.no_pin else " on one processor each"))
    missed = 0
    for target in targets:
        outcome = check(target, figures, pair_runs)
        if outcome is None:
            if not options.filter:
                print("  not run  %s" % describe(target))
            continue
        figure, limit, met = outcome
        missed += not met
        print("  %-6s   %-22s %-14s %s" % ("met" if met else "MISSED", figure, limit,
                                           describe(target)))
    if missed:
        print("%d limit%s missed" % (missed, "" if missed == 1 else "s"))
    return 1 if missed and options.strict else 0


if __name__ == "__main__":
    sys.exit(main())
