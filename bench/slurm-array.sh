#!/usr/bin/env bash
# An array job on a real cluster scheduler: a single-node Slurm started on this machine (Debian's
# slurm-wlm and munge, configured in a temporary folder, as root) runs an array of 4 tasks of
#     kestrova-batch --shard auto --recursive --skip-existing ...
# over a copy of the corpus and the shared JPEG samples. Checks that every picture was taken by
# exactly one task (each input in one task's report, once), and that a task killed mid-run and the
# array submitted again completes the set: every picture converted, those done before skipped.
#
# usage: bench/slurm-array.sh
# environment: KESTROVA_SHARED, KESTROVA_CORPUS as for the other benches
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "bench/slurm-array.sh: Slurm's daemons are started as root here" >&2
    exit 1
fi
kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" slurm-wlm munge
bench_corpus "$corpus"
bench_build kestrova-batch
batch="$build/bin/kestrova-batch"
work=$(mktemp -d -t kestrova-slurm.XXXXXX)
export SLURM_CONF="$work/slurm.conf"

stop_slurm() {
    scontrol shutdown >/dev/null 2>&1 || true
    sleep 1
    for pid_file in "$work"/slurmctld.pid "$work"/slurmd.pid; do
        [ -f "$pid_file" ] && kill "$(cat "$pid_file")" 2>/dev/null || true
    done
}
trap 'stop_slurm; rm -rf "$work"' EXIT

# Munge, which Slurm's daemons and commands authenticate with: its key once, its daemon unless
# one runs.
[ -f /etc/munge/munge.key ] || mungekey --create >/dev/null
mkdir -p /run/munge && chown munge:munge /run/munge
pgrep -x munged >/dev/null || runuser -u munge -- /usr/sbin/munged

host=$(hostname)
mkdir -p "$work/state" "$work/spool"
cat >"$SLURM_CONF" <<EOF
ClusterName=kestrova
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
SlurmctldPort=16817
SlurmdPort=16818
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName=$host CPUs=4 State=UNKNOWN
PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld
slurmd
for _ in $(seq 30); do
    sinfo -h -o %T 2>/dev/null | grep -q idle && break
    sleep 1
done

mkdir -p "$work/in/corpus" "$work/in/samples" "$work/reports"
cp "$corpus"/*.jpg "$work/in/corpus/"
cp "$shared"/testdata/jpeg/*.jpg "$work/in/samples/"

# Submits the array of 4 tasks, each writing its report apart; prints the job's id.
submit() {
    local round=$1
    sbatch --parsable --array=0-3 --output="$work/reports/$round-%a.log" --wrap \
        "$batch --shard auto --recursive --skip-existing --width 400 --jobs 1 \
         --report $work/reports/$round-\$SLURM_ARRAY_TASK_ID.jsonl \
         --target-folder $work/out $work/in"
}
wait_for() {
    for _ in $(seq 600); do
        [ -z "$(squeue -h -j "$1" 2>/dev/null)" ] && return 0
        sleep 0.5
    done
    echo "bench/slurm-array.sh: job $1 did not end" >&2
    return 1
}
# The inputs the reports of `round` name, one a line, with how often: "count input".
inputs_of() { cat "$work"/reports/"$1"-*.jsonl | sed 's/^{"input":"\([^"]*\)".*/\1/' | sort | uniq -c; }
status_count() { cat "$work"/reports/"$1"-*.jsonl | grep -c "\"status\":\"$2\"" || true; }

pictures=$(find "$work/in" -name '*.jpg' | wc -l)
job=$(submit 1)
wait_for "$job"
taken=$(inputs_of 1 | wc -l)
twice=$(inputs_of 1 | awk '$1 > 1' | wc -l)
converted=$(status_count 1 converted)
echo "array of 4: $pictures pictures, $taken taken by a task, $twice by more than one;" \
    "$converted converted, $(status_count 1 failed) failed (damaged samples)"
[ "$taken" -eq "$pictures" ] && [ "$twice" -eq 0 ]

# A task killed mid-run: its share is left part done; the array submitted again completes it.
rm -rf "$work/out"
job=$(submit 2)
for _ in $(seq 200); do
    [ -n "$(ls "$work/out/corpus" 2>/dev/null)" ] && break
    sleep 0.05
done
scancel "${job}_1"
wait_for "$job"
before=$(find "$work/out" -name '*.jpg' | wc -l)
job=$(submit 3)
wait_for "$job"
after=$(find "$work/out" -name '*.jpg' | wc -l)
echo "task 2 of 4 killed: $before outputs; the array again: $after outputs," \
    "$(status_count 3 skipped) skipped as done, $(status_count 3 converted) converted"
[ "$after" -eq "$converted" ]
echo "every picture converted exactly once, and the killed share completed"
