#!/usr/bin/env bash
# A study run as a Slurm array of shards and merged from a shell glob, on a
# one-node cluster started here (Debian's slurmctld, slurmd and munge, as
# root, without systemd), compared byte for byte with the whole run.
#
# Usage: array_merge.sh NESTPROP WORKDIR
#
# Every daemon listens and talks on 127.0.0.1 only. The daemons started here
# are stopped on exit, whatever happens. A lab's cluster admin can read the
# sbatch and srun lines below as the way to run a study on a cluster: one
# task a shard with --jobs 1, and a merge that waits for the whole array.
set -euo pipefail

nestprop=$(readlink -f "$1")
work=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
examples="$here/../../examples/lab"
shards=12

rm -rf "$work"
mkdir -p "$work/slurm/state" "$work/slurm/spool" "$work/munge" "$work/study"
conf="$work/slurm/slurm.conf"
node=$(hostname -s)
cat > "$conf" <<EOF
ClusterName=nestprop-ci
SlurmctldHost=$node(127.0.0.1)
SlurmctldParameters=enable_configless
SlurmUser=root
SlurmdUser=root
SlurmctldPort=6817
SlurmdPort=6818
AuthType=auth/munge
CredType=cred/munge
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
# A failed task cancels the merge that depends on it, rather than leaving it
# waiting for ever.
DependencyParameters=kill_invalid_depend
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=ci Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$conf"

started=()
stop_all() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT

# munge: its own key, socket and logs under the work folder.
dd if=/dev/urandom of="$work/munge/munge.key" bs=1 count=1024 status=none
chmod 600 "$work/munge/munge.key"
munged --force --foreground --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" --seed-file="$work/munge/seed" \
  > "$work/munge/munged.out" 2>&1 &
started+=($!)
export MUNGE_SOCKET="$work/munge/socket"
for _ in $(seq 50); do [ -S "$MUNGE_SOCKET" ] && break; sleep 0.1; done
# Slurm's munge plugins take the socket from AuthInfo.
printf 'AuthInfo=socket=%s\n' "$MUNGE_SOCKET" >> "$conf"

slurmctld -D -f "$conf" > "$work/slurm/slurmctld.out" 2>&1 &
started+=($!)
slurmd -D -f "$conf" -N "$node" > "$work/slurm/slurmd.out" 2>&1 &
started+=($!)
ready=""
for _ in $(seq 100); do
  if sinfo -h -o '%T' 2>/dev/null | grep -qE '^(idle|mixed|allocated)'; then ready=yes; break; fi
  sleep 0.2
done
if [ -z "$ready" ]; then
  echo "the Slurm cluster did not come up"; sinfo || true
  tail -n 20 "$work/slurm/slurmctld.log" "$work/slurm/slurmd.log" || true
  exit 1
fi

# The study: the example's tables, in a shared folder.
cp "$examples/genotypes.csv" "$examples/families.csv" "$work/study/"
cd "$work/study"
study=(--genotypes genotypes.csv --families families.csv --seed 20261213 --quiet --no-wait)

# One task a shard, each with --jobs 1: a task sees every core of its node.
cat > shard.sbatch <<EOF
#!/bin/bash
#SBATCH --array=1-$shards
#SBATCH --cpus-per-task=1
#SBATCH --output=shard-%a.log
"$nestprop" ${study[*]} --jobs 1 --shard \$SLURM_ARRAY_TASK_ID/$shards \\
  --table table-\$SLURM_ARRAY_TASK_ID.csv --posterior posterior-\$SLURM_ARRAY_TASK_ID.csv --plots plots
EOF
array=$(sbatch --parsable shard.sbatch)
echo "array job $array: $shards shards"

# The merge waits for every task of the array, and a glob lists the shards
# (table-1, table-10, table-11, table-12, table-2, ...): --merge orders them.
srun --dependency=afterok:"$array" --ntasks=1 --cpus-per-task=1 --output=merge.log \
  bash -c "'$nestprop' --merge --table table.csv --posterior posterior.csv --plots plots table-*.csv posterior-*.csv"
cat merge.log

"$nestprop" "${study[@]}" --jobs 2 --table whole.csv --posterior whole-posterior.csv --plots whole-plots
cmp table.csv whole.csv
cmp posterior.csv whole-posterior.csv
diff -r plots whole-plots
echo "the Slurm array's $shards shards, merged from a glob, are the whole run byte for byte"
