#!/usr/bin/env bash
# The answers and pictures of docs/capacity.md, written to a scratch folder
# (default /tmp/verdano-capacity): the sample garden's capacity curves for
# random and lanes mowing, and a maker's data sheet on an open lawn.
# Prints a line per answer. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-/tmp/verdano-capacity}
mkdir -p "$out"
batch=build/tools/verdano-batch
# The sample garden as in the README: its station below the terrace door, an
# hour's battery that charges in an hour, 09:00-17:00, a 0.25 m cutter, grass
# that grows 4 mm a day, 14 days.
garden=(examples/area2.bmp --no-slope --cut-width 0.25 --station 115,192 --battery 60,60
        --hours 09:00-17:00 --growth 4 --days 14 --capacity --quiet)
"$batch" "${garden[@]}" --strategy random --plot "$out/capacity-random.png" > "$out/random.jsonl"
"$batch" "${garden[@]}" --strategy lanes --plot "$out/capacity-lanes.png" > "$out/lanes.jsonl"
# An open lawn 300 x 200 pixels, its station at the middle of its left edge.
python3 - "$out/open.bmp" <<'PY'
import struct, sys
w, h = 300, 200
row = bytes((40, 170, 40)) * w  # blue, green, red
data = row * h                   # 900 bytes a row: no padding
head = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(head + info + data)
PY
# A maker's sheet: a 22 cm cutter at 0.4 m/s, 60 minutes' run and 60 minutes'
# charge, out from 07:00 to 21:00; the lawn 30 m wide (600 m2).
"$batch" "$out/open.bmp" --width 30 --no-slope --cut-width 0.22 --speed 0.4 --station 0,100 \
    --battery 60,60 --hours 07:00-21:00 --growth 4 --days 14 --strategy random,lanes \
    --capacity --quiet > "$out/maker.jsonl"
for f in random lanes maker; do
    python3 -c '
import json, sys
for line in open(sys.argv[1]):
    c = json.loads(line)["capacity"]
    print("%s %s: %.0f m2 (%.0f-%s), %.1f m wide, %d runs over %d areas, a pixel %.1f cm, %.1f m2 per working hour"
          % (sys.argv[2], c["strategy"], c["area"], c["area_low"] or 0,
             "%.0f" % c["area_high"] if c["area_high"] else "?", c["width"], c["runs"],
             len(c["curve"]), c["pixel_size"] * 100, c["m2_per_working_hour"]))
' "$out/$f.jsonl" "$f"
done
