#!/bin/bash
# A study as a Slurm job array: each task runs one share of the study's runs
# into a database of its own, and the last task to end merges the shares.
#
#   sbatch examples/study.sbatch STUDY.toml RESULTS.sqlite
#
# The array's size is the number of shares: 4 here, or sbatch --array=1-N.
# Each task uses the processors Slurm gives it (--cpus-per-task). The shares
# go to RESULTS.sqlite.shards/ beside the results, which must be on a file
# system every node sees (the cluster's home or scratch). verdano-batch is
# $VERDANO_BATCH, or found on PATH. A task that fails leaves the merge
# undone; submitting again runs only the runs its share still lacks.
#
#SBATCH --job-name=verdano-study
#SBATCH --array=1-4
#SBATCH --cpus-per-task=1
#SBATCH --output=verdano-study-%A_%a.out
set -euo pipefail

study="${1:?usage: sbatch study.sbatch STUDY.toml RESULTS.sqlite}"
results="${2:?usage: sbatch study.sbatch STUDY.toml RESULTS.sqlite}"
batch="${VERDANO_BATCH:-verdano-batch}"
task="${SLURM_ARRAY_TASK_ID:?run it with sbatch, as a job array}"
count="${SLURM_ARRAY_TASK_COUNT}"
share=$((task - ${SLURM_ARRAY_TASK_MIN:-1} + 1))

shares="$results.shards"
mkdir -p "$shares"
"$batch" --study "$study" --db "$shares/$share-of-$count.sqlite" --shard "$share/$count"

# The last task of this job to get here merges every share.
done_dir="$shares/done-$SLURM_ARRAY_JOB_ID"
mkdir -p "$done_dir"
touch "$done_dir/$share"
(
    flock 9
    if [ "$(find "$done_dir" -maxdepth 1 -type f -name '[0-9]*' | wc -l)" -eq "$count" ] &&
        [ ! -e "$done_dir/merged" ]; then
        parts=()
        for ((i = 1; i <= count; i++)); do
            parts+=("$shares/$i-of-$count.sqlite")
        done
        "$batch" --merge "$results" "${parts[@]}"
        touch "$done_dir/merged"
    fi
) 9>"$shares/merge.lock"
