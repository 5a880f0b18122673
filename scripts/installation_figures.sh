#!/usr/bin/env bash
# The sample garden's plan installed three ways (the shortest way home, the
# boundary wire, a guide wire through the hedge's passage with 40 % of the
# sessions starting 8 m along it): each day's kept share of the upper and
# the lower garden, the travel, and the capacity; then the trips home by the
# boundary against the shortest way. Prints the figures of
# docs/installations.md; writes nothing. BODY="--body 0.5" runs the kept
# share with a body.
set -euo pipefail
cd "$(dirname "$0")/.."
B=${B:-build/tools/verdano-batch}
body=${BODY:-}
common="examples/garden.geojson --no-slope --cut-width 0.25 --battery 60,60 --hours 09:00-17:00 --growth 4 --days 14"
ways=("" "--way-home boundary" "--way-home guide --start-points 8:40")
echo "# kept share, 16 seeds, 14 days ${body}"
for inst in "${ways[@]}"; do
    printf '%s: ' "${inst:-shortest}"
    # shellcheck disable=SC2086
    $B $common $body --runs 16 $inst | python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin if l.startswith("{\"seed\"")]
travel = sum(d["travel_time"] for d in rows) / sum(d["time"] + d["travel_time"] for d in rows)
up = min(g["zones"]["upper"] for d in rows for g in d["grass"][2:])
lo = min(g["zones"]["lower"] for d in rows for g in d["grass"][2:])
keeps = sum(d["keeps"] for d in rows)
print("travel %.1f %% of the driving; least kept on days 3-14: upper %.1f %%, lower %.1f %%; %d of %d runs keep the lawn"
      % (100 * travel, 100 * up, 100 * lo, keeps, len(rows)))'
done
[ -n "$body" ] && exit 0
echo "# capacity, up to 64 seeds an area"
for inst in "${ways[@]}"; do
    printf '%s: ' "${inst:-shortest}"
    # shellcheck disable=SC2086
    $B $common $inst --capacity --quiet | python3 -c '
import json, sys
c = json.loads(sys.stdin.readline())["capacity"]
f = lambda v: "none" if v is None else "%.0f" % v
print("%s m2 (%s to %s), %s runs, %.1f m2 a working hour"
      % (f(c["area"]), f(c["area_low"]), f(c["area_high"]), c["runs"], c["m2_per_working_hour"]))'
done
echo "# trips home, 8 seeds, 3 days, a 30-minute battery"
open=$(mktemp -d)
trap 'rm -rf "$open"' EXIT
convert -size 400x300 xc:'#28AA28' "$open/open.png"
for lawn in "examples/garden.geojson" "$open/open.png --width 20 --station 200,150"; do
    for way in shortest boundary; do
        printf '%s, %s: ' "$(basename "${lawn%% *}")" "$way"
        # shellcheck disable=SC2086
        $B $lawn --no-slope --cut-width 0.25 --battery 30,30 --hours 09:00-17:00 --until-days 3 \
            --runs 8 --way-home $way | python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin if l.startswith("{\"seed\"")]
trips = sum(d["trips_home"] for d in rows)
travel = sum(d["travel_time"] for d in rows)
print("%d trips, %.0f s a trip home (%.1f m)" % (trips, travel / trips, travel / trips * 0.5))'
    done
done
