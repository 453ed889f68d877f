#!/usr/bin/env bash
# run.sh PREFIX REPEATS RECORDS EXE...  - runs each bench_log executable REPEATS times in PREFIX (a
# ready Wine prefix), the executables alternating and their order reversed every other repeat, and
# prints each run's lines under the executable's name, then the median of each side per executable,
# and the load average before and after.
set -euo pipefail
prefix=$1 repeats=$2 records=$3
shift 3
export WINEPREFIX=$prefix WINEDEBUG=-all
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
wine cmd /c exit >/dev/null 2>&1 || true  # the prefix's first start, not measured
for ((r = 0; r < repeats; r++)); do
    if ((r % 2 == 0)); then order=("$@"); else order=(); for ((i = $#; i >= 1; i--)); do order+=("${!i}"); done; fi
    for exe in "${order[@]}"; do
        wine "$exe" 'C:\benchlog' "$records" 3 | sed "s|^|$(basename "$exe") |" | tee -a "$out/all"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians over $repeats runs: microseconds per record, and per record against the floor of the same run:"
python3 - "$out/all" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
ratios = collections.defaultdict(list)
floor = {}
for line in open(sys.argv[1]):
    exe, side, value = line.split()[:3]
    runs[(exe, side)].append(float(value.split("=")[1]))
# Each run prints its floor before its steps, and one line per side: pair them run by run.
count = collections.Counter()
for line in open(sys.argv[1]):
    exe, side, value = line.split()[:3]
    count[(exe, side)] += 1
    if side == "floor":
        floor[(exe, count[(exe, side)])] = float(value.split("=")[1])
count.clear()
for line in open(sys.argv[1]):
    exe, side, value = line.split()[:3]
    count[(exe, side)] += 1
    ratios[(exe, side)].append(float(value.split("=")[1]) / floor[(exe, count[(exe, side)])])
for (exe, side), values in runs.items():
    print(f"{exe} {side} {statistics.median(values):.1f} us (runs {min(values):.1f}-{max(values):.1f})"
          f"  x floor {statistics.median(ratios[(exe, side)]):.2f}")
PY
