#!/usr/bin/env python3
"""Times compat-host as a whole process on a large store beside a RapidJSON program.

The reference (bench/process/rapidjson_store_copy.cpp, built with the benchmarks) reads the
store file with one fread, parses it, pretty-prints it into a buffer and writes that with one
fwrite: what any program that keeps its store in one JSON file does at least on a request that
saves it. Each figure runs compat-host and the reference in turn, RUNS times each after one
warm-up of both, every run under /usr/bin/time (wall time and peak resident size), and prints
the median with the lowest and highest of compat-host's time over the reference's run beside
it, and compat-host's peak over the store file's size.

    cmake --preset release && cmake --build --preset release --target compat_bench compat-host
    bench/compat_host_process.py build/release                  # 100,000 trusted-zone entries
    bench/compat_host_process.py build/release --entries 10000 --runs 3
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_STORE = os.path.join(HERE, "..", "tools", "compat_host", "make_large_store.py")


def timed(command):
    """(wall seconds, peak KiB) of one run of command; its output is discarded."""
    with tempfile.NamedTemporaryFile("r") as report:
        result = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report.name] + command,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(command), result.stderr))
        seconds, kib = report.read().split()
        return float(seconds), int(kib)


def figure(name, project, reference, runs, store):
    timed(project)
    timed(reference)
    ratios, times, peaks = [], [], []
    for _ in range(runs):
        project_time, project_peak = timed(project)
        reference_time, _ = timed(reference)
        ratios.append(project_time / max(reference_time, 0.01))
        times.append(project_time)
        peaks.append(project_peak * 1024 / os.path.getsize(store))
    print("%-34s time / RapidJSON %.2f (%.2f-%.2f), %.2f s; peak / file %.2f" %
          (name, statistics.median(ratios), min(ratios), max(ratios), statistics.median(times),
           statistics.median(peaks)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory (release preset)")
    parser.add_argument("--entries", type=int, default=100000, help="trusted-zone entries of the store")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each program per figure")
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "compat_host", "compat-host")
    reference = os.path.join(args.build, "bench", "rapidjson_store_copy")
    for program in (tool, reference):
        if not os.access(program, os.X_OK):
            sys.exit("%s is not built (build the compat_bench and compat-host targets)" % program)
    with tempfile.TemporaryDirectory() as work:
        store = os.path.join(work, "store.json")
        copy = os.path.join(work, "copy.json")
        subprocess.run([sys.executable, MAKE_STORE, "--trusted-zone", str(args.entries), "-o", store], check=True)

        def compat(*verb):
            return [tool] + list(verb) + ["--store", store]

        def get_into(source, kind, path):
            with open(path, "w") as out:
                subprocess.run(compat("get", "--type", source, "--kind", kind), stdout=out, check=True)

        other = os.path.join(work, "file_monitoring.json")
        entries = os.path.join(work, "exclusions.json")
        get_into("Policy", "File_Monitoring", other)
        # The first save writes every field of every entry: the store then has its canonical size.
        subprocess.run(compat("apply", "--type", "Policy", "--kind", "File_Monitoring", "--input", other),
                       stdout=subprocess.DEVNULL, check=True)
        # The trusted zone's entries are the Local profile's.
        get_into("Local", "Exclusions", entries)
        print("store: %d trusted-zone entries, %.0f MiB; %d runs each" %
              (args.entries, os.path.getsize(store) / 2**20, args.runs))
        ref = [reference, store, copy]
        figure("get of another kind", compat("get", "--type", "Policy", "--kind", "File_Monitoring"), ref,
               args.runs, store)
        figure("apply of another kind", compat("apply", "--type", "Policy", "--kind", "File_Monitoring",
                                               "--input", other), ref, args.runs, store)
        figure("apply of the entries (%.1f MB input)" % (os.path.getsize(entries) / 1e6),
               compat("apply", "--type", "Local", "--kind", "Exclusions", "--input", entries), ref, args.runs, store)


if __name__ == "__main__":
    main()
