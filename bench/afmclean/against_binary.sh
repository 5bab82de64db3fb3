#!/bin/bash
# Two builds of afmclean in alternating runs over the same scans: the other
# binary, then this one, then the other, ... ROUNDS rounds after one untimed
# run of each; prints each run's seconds and the medians, and the ratio of
# the medians (other / this: above 1, this one is faster).
#
#   against_binary.sh OTHER THIS SCANS [ROUNDS] [-- ARGS...]
#
# ARGS go to both (for instance --auto -j 1); the default is "-j 1". SCANS is
# a folder of scans, such as the 64 scans of 512 x 512 that afmclean_bench
# writes into /tmp/afmclean-bench/session/512. Outputs go to a scratch folder
# that is removed before each run and at the end.
set -euo pipefail
if [ $# -lt 3 ]; then
    sed -n '2,12p' "$0"
    exit 2
fi
other=$1 this=$2 scans=$3
shift 3
rounds=7
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    rounds=$1
    shift
fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
args=("$@")
[ ${#args[@]} -eq 0 ] && args=(-j 1)
out=$(mktemp -d /tmp/against-binary.XXXXXX)
trap 'rm -rf "$out"' EXIT

run() {  # run BINARY: prints its wall seconds
    rm -rf "$out/o"
    local start end
    start=$(date +%s.%N)
    "$1" "$scans" -o "$out/o" -q "${args[@]}"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "load average at start: $(cat /proc/loadavg)"
echo "arguments: ${args[*]}"
run "$other" > /dev/null
run "$this" > /dev/null
: > "$out/other" && : > "$out/this"
for ((r = 1; r <= rounds; ++r)); do
    a=$(run "$other")
    b=$(run "$this")
    echo "$a" >> "$out/other"
    echo "$b" >> "$out/this"
    printf 'round %d: other %.3f s, this %.3f s\n' "$r" "$a" "$b"
done
mo=$(median < "$out/other")
mt=$(median < "$out/this")
printf 'medians of %d rounds: other %.3f s, this %.3f s; other / this %.2f\n' "$rounds" "$mo" "$mt" \
    "$(echo "$mo / $mt" | bc -l)"
echo "load average at end: $(cat /proc/loadavg)"
