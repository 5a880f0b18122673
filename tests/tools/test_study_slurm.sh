#!/usr/bin/env bash
# A small study through examples/study.sbatch on the one-node Slurm cluster
# of scripts/slurm-local.sh: a 4-task job array, one share each, merged by
# the last task, must give the database a single --study run writes (the
# same runs with the same figures and samples). Skipped (77) without root or
# without Slurm and munge installed.
#
#   test_study_slurm.sh VERDANO_BATCH
set -euo pipefail
batch="$(realpath "$1")"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
for p in munged slurmctld slurmd sbatch sqlite3; do
    command -v "$p" >/dev/null || { echo "$p is not installed"; exit 77; }
done

dir="$(mktemp -d "${TMPDIR:-/tmp}/verdano-study-slurm.XXXXXX")"
trap '"$repo/scripts/slurm-local.sh" stop "$dir/slurm"; rm -rf "$dir"' EXIT
work="$dir/work"
mkdir -p "$work" "$dir/slurm"
cp "$repo/examples/area2.bmp" "$work/"
# 2 strategies x 2 cutters x 3 seeds: 12 runs, three a task.
cat >"$work/study.toml" <<'EOF'
lawns = "area2.bmp"
strategy = ["random", "lanes"]
cut_width = ["none", 0.3]
slope = false
seeds = { first = 1, count = 3 }
steps = 30000
every = 10000
EOF

eval "$("$repo/scripts/slurm-local.sh" start "$dir/slurm")"

# Wall-clock seconds since "$1", a value of $EPOCHREALTIME.
since() {
    local now=${EPOCHREALTIME/./} then=${1/./}
    printf '%d.%02d' $(((now - then) / 1000000)) $(((now - then) % 1000000 / 10000))
}

start=$EPOCHREALTIME
# sbatch --wait looks at the job at ever longer intervals: squeue tells
# sooner when the array is through, and scontrol how each task ended.
# The tasks take the submitter's environment; --export=ALL,NAME=... would
# have slurmd read root's login environment first, which takes seconds.
job=$(VERDANO_BATCH="$batch" sbatch --parsable --array=1-4 --chdir="$work" \
    --output="$work/task-%a.out" "$repo/examples/study.sbatch" study.toml merged.sqlite)
while squeue -h -j "$job" 2>/dev/null | grep -q .; do
    sleep 0.1
done
states="$(scontrol -o show job "$job" | grep -o 'JobState=[A-Z]*' | sort | uniq -c)"
if [ "$(grep -c 'JobState=COMPLETED' <<<"$states")" != 1 ] || ! grep -q ' 4 JobState=COMPLETED' <<<"$states"; then
    echo "the array's tasks: $states"
    tail -n 20 "$work"/task-*.out
    exit 1
fi
array=$(since "$start")
start=$EPOCHREALTIME
(cd "$work" && "$batch" --study study.toml --db single.sqlite >/dev/null)
single=$(since "$start")
echo "4-task array ${array} s, one --study run ${single} s"

# Every share ran its own runs, and the last task merged them all.
for i in 1 2 3 4; do
    [ "$(sqlite3 "$work/merged.sqlite.shards/$i-of-4.sqlite" 'SELECT count(*) FROM runs')" = 3 ] ||
        { echo "share $i does not hold 3 runs"; exit 1; }
done
[ "$(ls "$work/merged.sqlite.shards"/done-*/merged | wc -l)" = 1 ] || { echo "merged more than once"; exit 1; }

# What a database holds of its runs, whatever order they were written in.
contents() {
    local columns
    columns="$(sqlite3 "$1" "SELECT group_concat('quote(\"' || name || '\")', ', ') FROM
        (SELECT name FROM pragma_table_info('runs') WHERE name NOT IN ('id', 'study_id') ORDER BY name)")"
    sqlite3 "$1" "SELECT count(*) FROM runs"
    sqlite3 "$1" "SELECT $columns FROM runs ORDER BY key"
    sqlite3 "$1" "SELECT r.key, s.steps, quote(s.time), quote(s.path), quote(s.coverage)
        FROM samples s JOIN runs r ON r.id = s.run_id ORDER BY r.key, s.steps"
    sqlite3 "$1" "SELECT file_name, file_text FROM study ORDER BY id"
}
contents "$work/single.sqlite" >"$dir/single.txt"
contents "$work/merged.sqlite" >"$dir/merged.txt"
[ "$(head -n 1 "$dir/single.txt")" = 12 ] || { echo "the single run holds $(head -n 1 "$dir/single.txt") runs"; exit 1; }
diff "$dir/single.txt" "$dir/merged.txt" || { echo "the merged shares differ from the single run"; exit 1; }
echo "merged shares = single run: 12 runs"
