#!/usr/bin/env bash
# The lanes planning benchmarks of two builds side by side, taken in turn
# three times on the same machine; prints each one's median time and the
# ratio of the second to the first.
#
#   scripts/lanes_bench_pair.sh BEFORE/lanes_bench AFTER/lanes_bench [FILTER]
set -euo pipefail
before=$1
after=$2
filter=${3:-LanesPlan}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for round in 1 2 3; do
    for who in before after; do
        bin=$before
        [ "$who" = after ] && bin=$after
        "$bin" --benchmark_filter="$filter" --benchmark_format=json >"$out/$who-$round.json"
    done
done
python3 - "$out" <<'PY'
import json, statistics, sys, glob, os
out = sys.argv[1]
times = {}
for path in sorted(glob.glob(os.path.join(out, "*.json"))):
    who = os.path.basename(path).split("-")[0]
    for b in json.load(open(path))["benchmarks"]:
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b["time_unit"]]
        times.setdefault(b["name"], {}).setdefault(who, []).append(b["real_time"] * scale)
print(f"{'benchmark':58} {'before s':>10} {'after s':>10} {'after/before':>12}")
for name, t in times.items():
    b, a = statistics.median(t["before"]), statistics.median(t["after"])
    print(f"{name:58} {b:10.4f} {a:10.4f} {a / b:12.3f}")
PY
