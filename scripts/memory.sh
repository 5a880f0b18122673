#!/usr/bin/env bash
# Time and peak memory of verdano-batch on large and hostile lawns, made here
# in a temporary folder: a plain 8000 x 8000 lawn for 10 M steps (one run,
# two runs, with the heatmap, the lanes mower), three million samples to the CSV and the plot,
# videos of 100 and 5000 frames, the lanes mower's plan (one step) on plain lawns and on lawns
# with 10 % of their pixels black at random, 2000 and 10000 pixels a side, and at 10000 with
# 30 % black and with lanes at 45 degrees (the lawn alone is the random mower's run), tiny files announcing
# gigabytes and a pipe with a picture's signature followed by a gigabyte of zeros, which must
# fail at once, runs that outpace their reader, stopped after 20 s, and studies
# and databases: 3 * 10^7 samples of one run into --db, a study of 10^8 runs
# stopped after 5 s (with the runs it wrote by then) and --report on 10^6 runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
batch=$PWD/build/tools/verdano-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
import random, struct, zlib

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

def png(path, width, height, colour_type, row):
    z = zlib.compressobj(9)
    data = b''.join(z.compress(b'\0' + row) for _ in range(height)) + z.flush()
    header = struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', data) + chunk(b'IEND', b''))

def bmp(path, width, height, bits, compression, palette, pixels):
    offset = 14 + 40 + 4 * len(palette)
    with open(path, 'wb') as f:
        f.write(struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset))
        f.write(struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, compression, len(pixels),
                            2835, 2835, len(palette), 0))
        f.write(b''.join(bytes((b, g, r, 0)) for r, g, b in palette))
        f.write(pixels)

png('plain.png', 8000, 8000, 2, bytes((0, 200, 0)) * 8000)

def lawn(path, side, percent):
    # Green, or black for about `percent` % of the pixels at random (the same on every run).
    rng = random.Random(5489)
    black = bytes(0 if b * 100 < percent * 256 else 200 for b in range(256))
    z = zlib.compressobj(6)
    data = []
    for _ in range(side):
        row = bytearray(3 * side)
        row[1::3] = rng.randbytes(side).translate(black)
        data.append(z.compress(b'\0' + bytes(row)))
    data.append(z.flush())
    header = struct.pack('>IIBBBBB', side, side, 8, 2, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', b''.join(data)) + chunk(b'IEND', b''))

for side in (2000, 10000):
    lawn(f'plain{side}.png', side, 0)
    lawn(f'scattered{side}.png', side, 10)
lawn('dense10000.png', 10000, 30)
png('png-bomb.bmp', 20000, 20000, 0, bytes(20000))
bmp('rle8-bomb.bmp', 16384, 16384, 8, 1, [(0, 200, 0)] * 256, bytes(1024))
bmp('rle4-bomb.bmp', 30000, 8000, 4, 2, [(0, 200, 0)] * 16, bytes(2))
stride = 16384 // 8
bmp('mono-16384.bmp', 16384, 16384, 1, 0, [(0, 0, 0), (0, 200, 0)], b'\xff' * stride * 16384)
PY

# Wall time and peak resident memory of one verdano-batch run, and its exit status.
measure() {
    local name=$1; shift
    local status=0
    /usr/bin/time -o time.txt -f '%e s, %M KB peak' "$batch" "$@" >/dev/null 2>err.txt || status=$?
    printf '%-46s %s, exit %d\n' "$name:" "$(tail -1 time.txt)" "$status"
}
cp "$OLDPWD/examples/area2.bmp" .
measure "8000 x 8000, 10 M steps" plain.png --steps 10000000
measure "8000 x 8000, 10 M steps, 2 runs" plain.png --steps 10000000 --runs 2
measure "8000 x 8000, 10 M steps, --heatmap" plain.png --steps 10000000 --heatmap heat.png
measure "8000 x 8000, 10 M steps, --strategy lanes" plain.png --steps 10000000 --strategy lanes
measure "area2, 3 M samples to --csv and --plot" area2.bmp --steps 3000000 --every 1 --csv c.csv --plot p.png
# A video's frames are encoded as they come: 100 frames or 5000, the same peak
# (the program's and ffmpeg's, whichever is larger).
measure "area2, --video of 100 frames" area2.bmp --no-slope --until-coverage 99 --video v.mp4 --video-seconds 4
measure "area2, --video of 5000 frames" area2.bmp --no-slope --until-coverage 99 --video v.mp4 --video-seconds 200
for side in 2000 10000; do
    for kind in plain scattered; do
        measure "$side x $side, $kind, lanes plan (--steps 1)" $kind$side.png --strategy lanes --steps 1
    done
done
measure "10000 x 10000, dense (30 % black), lanes plan" dense10000.png --strategy lanes --steps 1
for kind in plain scattered dense; do
    measure "10000 x 10000, $kind, lanes at 45 degrees" ${kind}10000.png --strategy lanes --steps 1 --lane-angle 45
done
measure "10000 x 10000, scattered, random (the lawn alone)" scattered10000.png --steps 1
for bomb in rle8-bomb.bmp rle4-bomb.bmp png-bomb.bmp mono-16384.bmp; do
    measure "$bomb ($(stat -c %s "$bomb") bytes), refused" "$bomb"
done
measure "a pipe: PNG signature, 1 GB of zeros, refused" \
    <(printf '\x89PNG\r\n\x1a\n'; head -c 1073741824 /dev/zero)

# Runs finished faster than their lines are read wait for them: memory stays
# flat however many runs are asked for. Each is stopped after 20 s, by
# timeout or by the reader that never read ending.
measure_stopped() {
    local name=$1 reader=$2; shift 2
    if [ "$reader" = /dev/null ]; then
        /usr/bin/time -o time.txt -f '%e s, %M KB peak' timeout 20 "$batch" "$@" >/dev/null 2>err.txt || true
    else
        { /usr/bin/time -o time.txt -f '%e s, %M KB peak' "$batch" "$@" 2>err.txt || true; } | sleep 20 || true
    fi
    printf '%-46s %s, stopped\n' "$name:" "$(tail -1 time.txt)"
}
measure_stopped "area2, 10^9 runs of 0 steps > /dev/null" /dev/null area2.bmp --runs 1000000000 --steps 0
measure_stopped "area2, 10^6 runs of 1000 steps | sleep" sleep area2.bmp --runs 1000000 --steps 1000
measure_stopped "area2, 10^6 runs, --csv | sleep" sleep area2.bmp --runs 1000000 --steps 1000 --csv c.csv

# A study's runs are made one at a time: memory stays flat in their number.
# 3 * 10^7 samples of one run go to the database as to the CSV.
measure "area2, 3 * 10^7 samples to --db" area2.bmp --steps 30000000 --every 1 --db samples.db
measure "area2, 3 * 10^7 samples to --csv" area2.bmp --steps 30000000 --every 1 --csv samples.csv
rm -f samples.db samples.csv
for runs in 1000000 100000000; do
    printf 'lawns = "area2.bmp"\nseeds = {first = 0, count = %d}\nsteps = 1000\n' "$runs" > big.toml
    rm -f big.db
    /usr/bin/time -o time.txt -f '%e s, %M KB peak' timeout 5 "$batch" --study big.toml --db big.db >/dev/null 2>err.txt || true
    printf '%-46s %s, stopped, %s runs written\n' "a study of $runs runs, stopped after 5 s:" "$(tail -1 time.txt)" \
        "$(sqlite3 big.db 'SELECT count(*) FROM runs')"
done
# A database of 10^6 runs: those written above, and copies of them under
# other seeds up to 10^6 in all.
columns=$(sqlite3 big.db "SELECT group_concat('\"' || name || '\"', ',') FROM pragma_table_info('runs')
                          WHERE name NOT IN ('id', 'key', 'seed')")
sqlite3 big.db "
  CREATE TEMP TABLE n (i INTEGER PRIMARY KEY);
  WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000 - (SELECT count(*) FROM runs))
    INSERT INTO n SELECT i FROM c;
  CREATE TEMP TABLE model AS SELECT row_number() OVER (ORDER BY id) - 1 AS k, * FROM runs;
  INSERT INTO runs (key, seed, $columns)
    SELECT 'copy ' || n.i, 1000000000 + n.i, $columns FROM n JOIN model ON model.k = n.i % (SELECT count(*) FROM model);"
measure "--report on $(sqlite3 big.db 'SELECT count(*) FROM runs') runs" --report big.db
