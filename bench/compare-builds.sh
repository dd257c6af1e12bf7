#!/usr/bin/env bash
# Runs one benchmark of two release trees side by side: row by row, the two builds alternate run
# by run on the same pinned core, so both see the same load, and each row's median over the
# rounds is printed with the second build's ratio to the first.
#
#   bash bench/compare-builds.sh BEFORE_TREE AFTER_TREE [BENCH] [FILTER] [ROUNDS]
#
# BENCH is the benchmark's path inside a tree (default bench/DSP/dsp_engine_bench), FILTER a
# --benchmark_filter (default every row), ROUNDS the runs of each build (default 5). The core is
# NORVA_BENCH_CPU (default the last one); NORVA_BENCH_MIN_TIME sets each row's minimum time in
# seconds (default 0.2). Rows only one build has show with the other column empty.
set -euo pipefail

if [[ $# -lt 2 ]]; then
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
before_tree=$1
after_tree=$2
bench=${3:-bench/DSP/dsp_engine_bench}
filter=${4:-.}
rounds=${5:-5}
cpu=${NORVA_BENCH_CPU:-$(($(nproc) - 1))}
min_time=${NORVA_BENCH_MIN_TIME:-0.2}

for tree in "$before_tree" "$after_tree"; do
    if [[ ! -x "$tree/$bench" ]]; then
        echo "no benchmark at $tree/$bench" >&2
        exit 1
    fi
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Row by row, so that both builds' runs of a row lie close together in time; rows only one build
# has run in that build alone.
rows() { (cd "$(dirname "$1/$bench")" && "./$(basename "$bench")" --benchmark_list_tests \
    --benchmark_filter="$filter" 2>/dev/null); }
mapfile -t names < <({ rows "$after_tree"; rows "$before_tree"; } | awk '!seen[$0]++')
row=0
for name in "${names[@]}"; do
    row=$((row + 1))
    echo "row $row/${#names[@]}: $name" >&2
    for ((r = 0; r < rounds; ++r)); do
        # Which build goes first alternates too, so neither always runs on a warmer machine.
        if ((r % 2 == 0)); then order=(before after); else order=(after before); fi
        for which in "${order[@]}"; do
            if [[ $which == before ]]; then tree=$before_tree; else tree=$after_tree; fi
            (cd "$(dirname "$tree/$bench")" &&
                taskset -c "$cpu" "./$(basename "$bench")" --benchmark_filter="^${name}\$" \
                    --benchmark_min_time="$min_time" --benchmark_format=json \
                    >"$out/$which-$row-$r.json" 2>/dev/null) || true
        done
    done
done

/usr/bin/python3 - "$out" <<'EOF'
import json, os, statistics, sys

folder = sys.argv[1]
times = {"before": {}, "after": {}}
order = []
files = sorted(os.listdir(folder), key=lambda f: [int(p) if p.isdigit() else p for p in f[:-5].split("-")])
for file in files:
    which = file.split("-")[0]
    try:
        with open(os.path.join(folder, file)) as f:
            rows = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        continue
    for row in rows:
        if row.get("run_type", "iteration") != "iteration":
            continue
        name = row["name"]
        if name not in order:
            order.append(name)
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[row.get("time_unit", "ns")]
        times[which].setdefault(name, []).append(row["real_time"] * scale)

def cell(values):
    return f"{statistics.median(values):.3f}" if values else ""

print("| row | before µs | after µs | after ÷ before |")
print("|---|---|---|---|")
for name in order:
    b = times["before"].get(name, [])
    a = times["after"].get(name, [])
    ratio = f"{statistics.median(a) / statistics.median(b):.2f}" if a and b else ""
    print(f"| {name} | {cell(b)} | {cell(a)} | {ratio} |")
EOF
