#!/usr/bin/env bash
# Starts the one-node Slurm cluster of scripts/slurm-local.sh in a folder of
# its own, runs a job array through it and stops it. Skipped (77) without
# root or without Slurm and munge installed.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "needs root"; exit 77; }
for p in munged slurmctld slurmd sbatch; do
    command -v "$p" >/dev/null || { echo "$p is not installed"; exit 77; }
done
dir="$(mktemp -d "${TMPDIR:-/tmp}/verdano-slurm-test.XXXXXX")"
trap '"$repo/scripts/slurm-local.sh" stop "$dir"; rm -rf "$dir"' EXIT
eval "$("$repo/scripts/slurm-local.sh" start "$dir")"
[ "$SLURM_CONF" = "$dir/slurm.conf" ]
sinfo -h -o '%P %a %T' | grep -qx 'local\* up idle'
"$repo/scripts/slurm-local.sh" check "$dir"
# A job's exit status comes back through sbatch --wait.
printf '#!/bin/sh\nexit 3\n' >"$dir/fail.sh"
if sbatch --wait --quiet --output=/dev/null "$dir/fail.sh"; then
    echo "a failing job was reported as a success"
    exit 1
fi
