#!/usr/bin/python3
"""The Python module against the command's own code, in alternating rounds
in one process (medians of the rounds):

1. overhead: afmclean.clean(scan) as a Python call against the library call
   it makes (the cleaner table on a map made beforehand, timed inside), on a
   generated 512 x 512 scan, per method;
2. throughput: afmclean.dask.clean_many on a distributed.LocalCluster of N
   worker processes (one thread each, on 127.0.0.1) against the command
   `afmclean -j N` on the same folder of generated scans, each run into a
   fresh OUTDIR.

    /usr/bin/python3 bench/python/python_bench.py [--build build] [--rounds 15] [--workers 4,8]
        [--scans 64] [--only overhead|throughput]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def generated(folder, count, size, build):
    folder.mkdir(parents=True, exist_ok=True)
    for k in range(count):
        subprocess.run([str(build / "tools" / "make_sample_scans"), str(folder / f"scan-{k:03d}.000"), str(size),
                        str(size), str(k + 1), str(1 + k % 2)], check=True, capture_output=True)
    return folder


def overhead(afmclean, work, build, rounds):
    scan = afmclean.read(generated(work / "one", 1, 512, build) / "scan-000.000")
    print(f"## Overhead of the Python call at 512 x 512 ({rounds} rounds, transforms on one core)")
    print("| method | library call, ms | afmclean.clean, ms | overhead (medians) | overhead (median of round ratios) |")
    print("|---|---|---|---|---|")
    for method in ("destripe", "auto", "correction", "median-rows"):
        afmclean.clean(scan, method)  # the plans and arrays of that size made once
        library, python = [], []
        for _ in range(rounds):
            library.append(afmclean._afmclean._library_seconds(scan, method))
            start = time.perf_counter()
            afmclean.clean(scan, method)
            python.append(time.perf_counter() - start)
        lib, py = statistics.median(library), statistics.median(python)
        # Each round's two calls ran side by side, under the same load.
        paired = statistics.median(p / l for p, l in zip(python, library))
        print(f"| {method} | {lib * 1e3:.2f} | {py * 1e3:.2f} | {100 * (py - lib) / lib:+.1f} % | "
              f"{100 * (paired - 1):+.1f} % |")
    print()


def throughput(afmclean, work, build, rounds, workers, count):
    import afmclean.dask
    from distributed import Client, LocalCluster

    folder = generated(work / "session", count, 512, build)
    command = build / "afmclean" / "afmclean"
    print(f"## Throughput: {count} scans of 512 x 512, --destripe ({rounds} rounds)")
    print("| N | afmclean -j N, files/s | clean_many on N workers, files/s | clean_many / command |")
    print("|---|---|---|---|")
    for n in workers:
        with LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                          dashboard_address=None) as cluster, Client(cluster) as client:
            ours, theirs = [], []
            for k in range(rounds + 1):
                out = work / f"out-{n}-{k}"
                start = time.perf_counter()
                subprocess.run([str(command), "-q", "-j", str(n), "--destripe", str(folder), "-o", str(out) + "-c"],
                               check=True)
                theirs.append(time.perf_counter() - start)
                start = time.perf_counter()
                record = afmclean.dask.clean_many([folder], str(out) + "-d", client, method="destripe")
                ours.append(time.perf_counter() - start)
                assert record["summary"]["cleaned"] == count, record["summary"]
                shutil.rmtree(str(out) + "-c")
                shutil.rmtree(str(out) + "-d")
            # The first round warms the workers (imports, plans): left out.
            command_rate, dask_rate = count / statistics.median(theirs[1:]), count / statistics.median(ours[1:])
            print(f"| {n} | {command_rate:.1f} | {dask_rate:.1f} | {dask_rate / command_rate:.2f} |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--workers", default="4,8")
    parser.add_argument("--scans", type=int, default=64)
    parser.add_argument("--only", choices=("overhead", "throughput"))
    options = parser.parse_args()
    build = Path(options.build).resolve()
    # One core for each transform: the figures are per scan, not per machine.
    os.environ.setdefault("AFM_THREADS", "1")
    sys.path.insert(0, str(build / "python"))
    import afmclean

    print(f"load average {os.getloadavg()[0]:.1f}, {os.cpu_count()} cores\n")
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        if options.only in (None, "overhead"):
            overhead(afmclean, work, build, options.rounds)
        if options.only in (None, "throughput"):
            throughput(afmclean, work, build, options.rounds, [int(n) for n in options.workers.split(",")],
                       options.scans)


if __name__ == "__main__":
    main()
