#!/bin/bash
# The thread and scaling figures of bench/RESULTS.md and bench/afmclean/RESULTS.md in one go (about 10 minutes on
# 15 cores):
#  1. both transforms' thread tables (one thread against 2, 4, 8 and T threads, and the default), at rest and with
#     a busy process (while :; do :; done) on every core given, started before and ended by their process ids after;
#  2. the Auto chain on one thread and on T threads against two FFTW_ESTIMATE transforms, at rest and busy;
#  3. afmclean's scaling (64 scans of 512 x 512, --auto, -j 1 .. T) beside the ceiling, with the outputs on the disk
#     (/tmp) and in memory (/dev/shm), and the share of a -j 1 run outside the chain;
#  4. with OLD (an afmclean binary built from an older commit), -j 1 --auto and the default method in alternating
#     runs of the two binaries (bench/afmclean/against_binary.sh).
#
#   bench/threads_and_scaling.sh BUILD [CORES] [OLD]
#
# BUILD: a build folder with the benchmarks (a Release build: cmake -DCMAKE_BUILD_TYPE=Release); CORES: the cores
# to run on and load, as taskset takes them (default: every core, 0-(nproc-1)); OLD: the other afmclean. Everything
# runs pinned to CORES; the figures go to standard output, each part with the load average before and after.
set -euo pipefail
if [ $# -lt 1 ]; then
    sed -n '2,16p' "$0"
    exit 2
fi
build=$(cd "$1" && pwd)
cores=${2:-0-$(($(nproc) - 1))}
old=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
# The cores as a list (0-3,8 -> 0 1 2 3 8) and their count.
list=$(echo "$cores" | tr ',' '\n' | awk -F- '{ if (NF == 2) for (c = $1; c <= $2; ++c) print c; else print $1 }')
count=$(echo "$list" | wc -l)
pin=(taskset -c "$cores")
busy=()

start_busy() {
    for c in $list; do
        taskset -c "$c" bash -c 'while :; do :; done' &
        busy+=($!)
    done
    sleep 1
}
stop_busy() {
    for p in "${busy[@]}"; do kill "$p"; done
    wait "${busy[@]}" 2> /dev/null || true
    busy=()
}
trap 'stop_busy' EXIT

echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), cores $cores ($count), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
echo "== AVX-512: $(grep -q avx512f /proc/cpuinfo && echo yes || echo no), AVX2: $(grep -q avx2 /proc/cpuinfo && echo yes || echo no), FMA: $(grep -q ' fma ' /proc/cpuinfo && echo yes || echo no)"
cd "$build"
for mode in rest busy; do
    [ $mode = busy ] && start_busy
    echo "== transforms, threads, $mode (busy processes: ${busy[*]:-none})"
    "${pin[@]}" bench/ostrel/ostrel_signal_bench --only=threads --threads="$count" --max-bits=22 --rounds=11
    "${pin[@]}" bench/vanmoro/vanmoro_bench --only=threads --threads="$count" --max-bits=22 --rounds=11
    echo "== Auto chain, $mode"
    "${pin[@]}" bench/ostrel/ostrel_signal_bench --only=chain --threads="$count" --rounds=7
    [ $mode = busy ] && stop_busy
done
echo "== afmclean scaling, outputs on the disk (/tmp)"
"${pin[@]}" bench/afmclean/afmclean_bench 7 /tmp/afmclean-bench --only=scaling,outside 2> /dev/null
echo "== afmclean scaling, outputs in memory (/dev/shm)"
"${pin[@]}" bench/afmclean/afmclean_bench 7 /dev/shm/afmclean-bench --only=scaling 2> /dev/null
rm -rf /dev/shm/afmclean-bench
if [ -n "$old" ]; then
    echo "== against $old: -j 1 --auto"
    "${pin[@]}" "$here/afmclean/against_binary.sh" "$old" "$build/afmclean/afmclean" /tmp/afmclean-bench/session/512 7 \
        -- --auto -j 1
    echo "== against $old: -j 1, each binary's default method"
    "${pin[@]}" "$here/afmclean/against_binary.sh" "$old" "$build/afmclean/afmclean" /tmp/afmclean-bench/session/512 7 \
        -- -j 1
fi
echo "== done $(date -u '+%H:%M UTC'), load average $(cat /proc/loadavg)"
