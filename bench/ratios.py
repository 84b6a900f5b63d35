#!/usr/bin/env python3
"""Runs the benchmarks interleaved and prints, per case and size, how many times longer the
project's code takes than each reference (median over the repetitions, with the spread from the
lowest to the highest repetition), and the growth exponent k between consecutive sizes (total
time ~ n^k). Then the goals: each figure beside its goal, with its spread and whether it is met.

    bench/ratios.py build/release/bench/compat_bench [--repetitions 5] [benchmark options...]
    bench/ratios.py --from results.json      # a run saved with --save or --benchmark_format=json

Benchmarks are named <Case>_<implementation>/<n>; implementations whose name starts with
"project" are the project's code, the others are references. The binary fixes glibc's malloc
thresholds itself (bench_main.cpp); the same thresholds are also passed through GLIBC_TUNABLES
so that a run of another build behaves alike.
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
from collections import defaultdict

# Fixed thresholds: a moving mmap threshold moves the growth exponents by up to 0.2 between runs.
TUNABLES = "glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=134217728"

# The goals. kind "ratio": project / reference at most `limit` at every size listed (all sizes
# when None); "growth": k of the implementation between consecutive sizes at most `limit`, or at
# most n log n when limit is "nlogn"; "flat": time at the largest size at most `limit` times the
# time at the smallest; "share": project / other project implementation (`reference`) at most `limit`.
GOALS = [
    ("JsonDump", "ratio", "project", "jsoncpp", 0.5, None),
    ("JsonDump", "ratio", "project", "rapidjson", 3.0, None),
    ("JsonDump", "ratio", "project_trace", "jsoncpp", 0.5, None),
    ("JsonDump", "ratio", "project_trace", "rapidjson", 3.0, None),
    ("JsonDump", "growth", "project", None, 1.05, (1000, 100000)),
    ("JsonDump", "growth", "project_trace", None, 1.05, (1000, 100000)),
    ("DeepCopy", "ratio", "project", "plain", 2.0, None),
    ("CopyAssign", "ratio", "project", "plain", 2.0, None),
    # Not a goal of its own: the standard containers' assignment that reuses every buffer.
    ("CopyAssign", "ratio", "project", "plainreuse", 2.0, None),
    ("ProductStringAppend", "growth", "project", None, 1.1, None),
    ("CVectorAppend", "growth", "project", None, 1.1, None),
    ("FacadeGet", "ratio", "project", "deepcopy", 50.0, None),
    ("FacadeGet", "flat", "project", None, 1.5, None),
    ("FacadeCheck", "share", "project", "FacadeGet:project", 0.1, None),
    # Not a goal of its own: the check's decision alone, without taking the manager's kept profiles.
    ("FacadeCheck", "share", "projectdecision", "FacadeGet:project", 0.1, None),
    ("TrustedZoneRead", "ratio", "project", "deepcopy", 5.0, None),
    ("TrustedZoneRead", "growth", "project", None, "nlogn", None),
    ("TrustedZoneApply", "ratio", "project", "deepcopy", 5.0, None),
    ("TrustedZoneApply", "growth", "project", None, "nlogn", None),
    ("DeviceControlRead", "ratio", "project", "deepcopy", 5.0, None),
    ("DeviceControlRead", "growth", "project", None, "nlogn", None),
    ("DeviceControlApply", "ratio", "project", "deepcopy", 5.0, None),
    ("DeviceControlApply", "growth", "project", None, "nlogn", None),
    ("WebControlRead", "ratio", "project", "deepcopy", 5.0, None),
    ("WebControlRead", "growth", "project", None, "nlogn", None),
    ("WebControlApply", "ratio", "project", "deepcopy", 5.0, None),
    ("WebControlApply", "growth", "project", None, "nlogn", None),
    ("AppControlRead", "ratio", "project", "deepcopy", 5.0, None),
    ("AppControlRead", "growth", "project", None, "nlogn", None),
    ("AppControlApply", "ratio", "project", "deepcopy", 5.0, None),
    ("AppControlApply", "growth", "project", None, "nlogn", None),
    ("HipsReconcile", "ratio", "project1pct", "deepcopy", 5.0, None),
    ("HipsReconcile", "ratio", "projectall", "deepcopy", 5.0, None),
    ("HipsReconcile", "growth", "project1pct", None, "nlogn", None),
    ("HipsReconcile", "growth", "projectall", None, "nlogn", None),
    ("CompatHostStore", "ratio", "project", "rapidjson", 3.0, None),
    ("CompatHostStore", "growth", "project", None, "nlogn", None),
]


def run(binary, repetitions, extra):
    command = [binary, "--benchmark_enable_random_interleaving=true",
               "--benchmark_repetitions=%d" % repetitions, "--benchmark_format=json"] + extra
    env = dict(os.environ)
    env["GLIBC_TUNABLES"] = TUNABLES
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, env=env).stdout
    return json.loads(out)


def samples(results):
    """{case: {implementation: {n: [seconds per repetition]}}}."""
    table = defaultdict(lambda: defaultdict(lambda: defaultdict(list)))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    for b in results["benchmarks"]:
        if b.get("error_occurred"):
            print("error in %s: %s" % (b["name"], b.get("error_message")), file=sys.stderr)
            continue
        if b.get("run_type", "iteration") != "iteration":
            continue
        name, _, size = b["run_name"].partition("/")
        case, _, implementation = name.partition("_")
        table[case][implementation][int(size)].append(b["real_time"] * scale[b["time_unit"]])
    return table


class Figure:
    """A median with the spread of the repetitions."""

    def __init__(self, values):
        self.values = [v for v in values if v is not None and math.isfinite(v)]

    def __bool__(self):
        return bool(self.values)

    @property
    def median(self):
        return statistics.median(self.values)

    def text(self, digits=2):
        if not self.values:
            return "-"
        if len(self.values) == 1:
            return "%.*f" % (digits, self.values[0])
        return "%.*f [%.*f-%.*f]" % (digits, self.median, digits, min(self.values), digits, max(self.values))


def pairwise(a, b, combine):
    """One figure per repetition (the i-th run of each), so the spread shows run-to-run noise."""
    count = min(len(a), len(b))
    out = []
    for i in range(count):
        try:
            out.append(combine(a[i], b[i]))
        except (ZeroDivisionError, ValueError):
            pass
    return Figure(out)


def ratio(a, b):
    return pairwise(a, b, lambda x, y: x / y)


def exponent(a, b, na, nb):
    return pairwise(a, b, lambda x, y: math.log(y / x) / math.log(nb / na))


def nlogn_exponent(na, nb):
    """The k that n log n gives between two sizes."""
    return math.log((nb * math.log(nb)) / (na * math.log(na))) / math.log(nb / na)


def report(table):
    for case in sorted(table):
        implementations = table[case]
        mine = sorted(i for i in implementations if i.startswith("project"))
        references = sorted(i for i in implementations if not i.startswith("project"))
        print("== %s" % case)
        sizes = sorted({n for i in implementations.values() for n in i})
        print("%10s" % "n" + "".join("  %28s" % ("%s/%s" % (m, r)) for m in mine for r in references))
        for n in sizes:
            row = "%10d" % n
            for m in mine:
                for r in references:
                    row += "  %28s" % ratio(implementations[m].get(n, []), implementations[r].get(n, [])).text()
            print(row)
        for i in mine + references:
            times = implementations[i]
            steps = ["%d->%d: k=%s" % (a, b, exponent(times[a], times[b], a, b).text())
                     for a, b in zip(sorted(times), sorted(times)[1:])]
            print("   growth %-16s %s" % (i, "  ".join(steps)))
        print()


# Rows printed beside the goals for reading only: judged by no goal of their own.
READING = {("CopyAssign", "plainreuse"), ("FacadeCheck", "FacadeGet:project", "projectdecision")}


def reading_only(case, mine, reference):
    return (case, reference) in READING or (case, reference, mine) in READING


def goal_rows(table):
    rows = []
    for case, kind, mine, reference, limit, only in GOALS:
        implementations = table.get(case)
        if not implementations or mine not in implementations:
            continue
        times = implementations[mine]
        sizes = sorted(n for n in times if only is None or n in only)
        if kind == "ratio" and reference in implementations:
            for n in sizes:
                figure = ratio(times[n], implementations[reference].get(n, []))
                rows.append(("%s %s/%s" % (case, mine, reference), n, figure, "<= %g" % limit,
                             figure and figure.median <= limit, reading_only(case, mine, reference)))
        elif kind == "growth":
            for a, b in zip(sizes, sizes[1:]):
                bound = nlogn_exponent(a, b) if limit == "nlogn" else limit
                figure = exponent(times[a], times[b], a, b)
                label = "n log n, k <= %.3f" % bound if limit == "nlogn" else "k <= %g" % bound
                rows.append(("%s %s growth" % (case, mine), "%d->%d" % (a, b), figure, label,
                             figure and figure.median <= bound, False))
        elif kind == "flat" and len(sizes) >= 2:
            figure = ratio(times[sizes[-1]], times[sizes[0]])
            rows.append(("%s %s n=%d / n=%d" % (case, mine, sizes[-1], sizes[0]), "", figure, "<= %g" % limit,
                         figure and figure.median <= limit, False))
        elif kind == "share":
            other_case, _, other = reference.partition(":")
            other_times = table.get(other_case, {}).get(other, {})
            for n in sizes:
                figure = ratio(times[n], other_times.get(n, []))
                rows.append(("%s %s / %s %s" % (case, mine, other_case, other), n, figure, "<= %g" % limit,
                             figure and figure.median <= limit, reading_only(case, mine, reference)))
    return rows


def report_goals(table):
    rows = goal_rows(table)
    if not rows:
        return
    print("== Goals (median [lowest-highest repetition])")
    for what, n, figure, goal, met, reading in rows:
        verdict = "(reading, no goal)" if reading else "met" if met else "NOT MET"
        print("%-52s %12s  %24s  %-22s %s" % (what, n, figure.text(), goal, verdict))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--from", dest="source")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--save", help="also write the run's JSON to this file (read it back with --from)")
    args, extra = parser.parse_known_args()
    if args.source:
        with open(args.source) as f:
            results = json.load(f)
    elif args.binary:
        results = run(args.binary, args.repetitions, extra)
        if args.save:
            with open(args.save, "w") as f:
                json.dump(results, f)
    else:
        parser.error("give the benchmark binary or --from a saved run")
    table = samples(results)
    report(table)
    report_goals(table)


if __name__ == "__main__":
    main()
