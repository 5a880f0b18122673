#!/usr/bin/env bash
# A real one-node Slurm cluster on this machine, for tests: munged, slurmctld
# and slurmd from Debian's packages (slurm-wlm, munge), started as root
# without systemd, every file of theirs in one folder.
#
#   scripts/slurm-local.sh start [DIR]   start it; prints "export SLURM_CONF=..."
#   scripts/slurm-local.sh stop [DIR]    stop its daemons (the folder stays, logs in it)
#   scripts/slurm-local.sh status [DIR]  sinfo, or status 1 when it is not running
#   scripts/slurm-local.sh check [DIR]   a 4-task job array through sbatch --wait
#
# DIR defaults to ${TMPDIR:-/tmp}/verdano-slurm. A typical test:
#
#   eval "$(scripts/slurm-local.sh start)"
#   sbatch --wait --array=0-3 job.sh
#   scripts/slurm-local.sh stop
#
# The folder holds slurm.conf, a munge key made for it, the daemons' state,
# spool, sockets, pid files and logs (slurmctld.log, slurmd.log, munged.log).
# munged listens on a socket of its own in the folder (slurm.conf points
# Slurm at it), so a munge the system runs is left alone. The one node is
# this machine under its short host name, with the processor layout
# `slurmd -C` finds and 90 % of its memory; one partition "local" holds it.
# No cgroups and no accounting, so it also runs in a container.
# Ports: VERDANO_SLURMCTLD_PORT (default 6817) and VERDANO_SLURMD_PORT (6818).
set -euo pipefail

command="${1:-}"
dir="${2:-${TMPDIR:-/tmp}/verdano-slurm}"
timeout_s=30

die() { echo "slurm-local: $*" >&2; exit 1; }

pid_alive() { [ -s "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# Waits until "$@" succeeds, up to timeout_s, unless the daemon whose pid
# file is the first argument ends; false when it never succeeded.
wait_for() {
    local pidfile="$1" deadline=$((SECONDS + timeout_s))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        # A daemon writes its pid file once it runs; one that ended, failed.
        [ ! -s "$pidfile" ] || pid_alive "$pidfile" || return 1
        sleep 0.2
    done
}

show_log() { [ -f "$1" ] && tail -n 20 "$1" >&2 || true; }

write_conf() {
    local host node_line memory
    host="$(hostname -s)"
    # slurmd's own view of the node, so that it registers without a
    # mismatch; memory a little under the real, as Slurm wants.
    node_line="$(slurmd -C | head -n 1)"
    memory="$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<<"$node_line")"
    [ -n "$memory" ] || die "slurmd -C gave no memory: $node_line"
    node_line="$(sed "s/RealMemory=[0-9]*/RealMemory=$((memory * 9 / 10))/" <<<"$node_line")"
    node_line="$(sed "s/^NodeName=[^ ]*/NodeName=$host NodeAddr=127.0.0.1/" <<<"$node_line")"

    cat >"$dir/slurm.conf" <<EOF
ClusterName=verdano-local
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=${VERDANO_SLURMCTLD_PORT:-6817}
SlurmdPort=${VERDANO_SLURMD_PORT:-6818}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
KillWait=5
Waittime=0
MailProg=/bin/true
$node_line State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
}

start_munge() {
    mkdir -p "$dir/munge"
    chmod 755 "$dir/munge"
    if [ ! -s "$dir/munge/munge.key" ]; then
        (umask 077 && dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none)
    fi
    chmod 400 "$dir/munge/munge.key"
    # munged refuses root without --force; its checks of the key and the
    # folders still run and their warnings go to the log.
    munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/munged.log" \
        --seed-file="$dir/munge/munged.seed" ||
        { show_log "$dir/munged.log"; die "munged did not start"; }
    wait_for "$dir/munge/munged.pid" test -S "$dir/munge/munge.socket" ||
        { show_log "$dir/munged.log"; die "munged made no socket"; }
}

node_idle() {
    sinfo -h -N -o '%T' | grep -qx 'idle'
}

start() {
    for p in munged slurmctld slurmd sbatch; do
        command -v "$p" >/dev/null || die "$p is missing (apt-get install slurm-wlm munge)"
    done
    [ "$(id -u)" -eq 0 ] || die "must run as root (the daemons run as root)"
    if pid_alive "$dir/slurmctld.pid" || pid_alive "$dir/slurmd.pid" ||
        pid_alive "$dir/munge/munged.pid"; then
        die "a cluster is already running in $dir (stop it first)"
    fi
    # A start that fails leaves no daemon behind.
    trap 'status=$?; ((status == 0)) || stop; exit $status' EXIT
    # A fresh start: no jobs or node state from an earlier one.
    rm -rf "$dir/state" "$dir/spool" "$dir/check"
    rm -f "$dir"/*.log "$dir"/*.pid "$dir/munge/munged.pid"
    mkdir -p "$dir/state" "$dir/spool"
    chmod 755 "$dir"
    write_conf
    export SLURM_CONF="$dir/slurm.conf"

    start_munge
    slurmctld -f "$SLURM_CONF" || { show_log "$dir/slurmctld.log"; die "slurmctld did not start"; }
    wait_for "$dir/slurmctld.pid" scontrol ping || { show_log "$dir/slurmctld.log"; die "slurmctld does not answer"; }
    slurmd -f "$SLURM_CONF" || { show_log "$dir/slurmd.log"; die "slurmd did not start"; }
    if ! wait_for "$dir/slurmd.pid" node_idle; then
        show_log "$dir/slurmd.log"
        show_log "$dir/slurmctld.log"
        sinfo -N >&2 || true
        die "the node did not come up idle"
    fi
    trap - EXIT
    echo "export SLURM_CONF=$SLURM_CONF"
}

stop_daemon() {
    local name="$1" pidfile="$2" pid
    pid_alive "$pidfile" || return 0
    pid="$(cat "$pidfile")"
    kill "$pid" 2>/dev/null || true
    local deadline=$((SECONDS + timeout_s))
    while kill -0 "$pid" 2>/dev/null; do
        if ((SECONDS >= deadline)); then
            echo "slurm-local: $name ($pid) did not end, killing it" >&2
            kill -9 "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.1
    done
}

stop() {
    # slurmd first: it ends the job steps it runs.
    stop_daemon slurmd "$dir/slurmd.pid"
    stop_daemon slurmctld "$dir/slurmctld.pid"
    stop_daemon munged "$dir/munge/munged.pid"
}

status() {
    export SLURM_CONF="$dir/slurm.conf"
    pid_alive "$dir/slurmctld.pid" || { echo "not running ($dir)"; return 1; }
    sinfo
}

check() {
    export SLURM_CONF="$dir/slurm.conf"
    local out="$dir/check"
    rm -rf "$out"
    mkdir -p "$out"
    cat >"$out/task.sh" <<'EOF'
#!/bin/sh
echo "task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT on $(hostname -s)"
EOF
    sbatch --wait --quiet --array=0-3 --chdir="$out" --output="$out/task-%a.out" "$out/task.sh"
    for i in 0 1 2 3; do
        grep -q "^task $i of 4 " "$out/task-$i.out" || die "task $i wrote no line"
    done
    scontrol show node "$(hostname -s)" | grep -q 'State=IDLE' || die "scontrol: node not idle"
    echo "4 array tasks ran"
}

case "$command" in
    start) start ;;
    stop) stop ;;
    status) status ;;
    check) check ;;
    *) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac
