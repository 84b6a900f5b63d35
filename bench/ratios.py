#!/usr/bin/env python3
"""Runs the benchmarks interleaved and prints, per case and size, how many times longer the
project's code takes than each reference (medians of the repetitions), and the growth exponent
k between consecutive sizes (total time ~ n^k).

    bench/ratios.py build/release/bench/compat_bench [--repetitions 5] [benchmark options...]
    bench/ratios.py --from results.json      # a run saved with --benchmark_format=json

Benchmarks are named <Case>_<implementation>/<n>; implementations whose name starts with
"project" are the project's code, the others are references.
"""
import argparse
import json
import math
import subprocess
import sys
from collections import defaultdict


def run(binary, repetitions, extra):
    command = [binary, "--benchmark_enable_random_interleaving=true",
               "--benchmark_repetitions=%d" % repetitions, "--benchmark_format=json"] + extra
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def medians(results):
    """{case: {implementation: {n: seconds}}} from the median aggregates (or single runs)."""
    table = defaultdict(lambda: defaultdict(dict))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    have_aggregates = any(b.get("run_type") == "aggregate" for b in results["benchmarks"])
    for b in results["benchmarks"]:
        if b.get("error_occurred"):
            print("error in %s: %s" % (b["name"], b.get("error_message")), file=sys.stderr)
            continue
        if have_aggregates and not (b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"):
            continue
        name, _, size = b["run_name"].partition("/")
        case, _, implementation = name.partition("_")
        table[case][implementation][int(size)] = b["real_time"] * scale[b["time_unit"]]
    return table


def growth(times):
    sizes = sorted(times)
    return ["%d->%d: k=%.2f" % (a, b, math.log(times[b] / times[a]) / math.log(b / a))
            for a, b in zip(sizes, sizes[1:]) if times[a] > 0]


def report(table):
    for case in sorted(table):
        implementations = table[case]
        mine = sorted(i for i in implementations if i.startswith("project"))
        references = sorted(i for i in implementations if not i.startswith("project"))
        print("== %s" % case)
        sizes = sorted({n for i in implementations.values() for n in i})
        header = "%10s" % "n" + "".join("  %24s" % ("%s/%s" % (m, r)) for m in mine for r in references)
        print(header)
        for n in sizes:
            row = "%10d" % n
            for m in mine:
                for r in references:
                    a = implementations[m].get(n)
                    b = implementations[r].get(n)
                    row += "  %24s" % ("%.2f" % (a / b) if a and b else "-")
            print(row)
        for i in mine + references:
            print("   growth %-16s %s" % (i, "  ".join(growth(implementations[i]))))
        print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--from", dest="source")
    parser.add_argument("--repetitions", type=int, default=5)
    args, extra = parser.parse_known_args()
    if args.source:
        with open(args.source) as f:
            results = json.load(f)
    elif args.binary:
        results = run(args.binary, args.repetitions, extra)
    else:
        parser.error("give the benchmark binary or --from a saved run")
    report(medians(results))


if __name__ == "__main__":
    main()
