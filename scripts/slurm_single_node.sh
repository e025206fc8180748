#!/usr/bin/env bash
# A single-node Slurm on this machine, for the grid tests: munged, slurmctld and slurmd on the
# loopback address with a generated slurm.conf, all state under one folder.
#
#     scripts/slurm_single_node.sh start DIR   # prints the SLURM_CONF to export
#     scripts/slurm_single_node.sh stop DIR
#
# Nothing outside DIR is written: munged gets its own key and socket, and the daemons listen on
# ports of their own, so a real Slurm on the machine is left alone. Needs Debian's slurm-wlm and
# munge, and root (slurmd starts the jobs as their users).
set -euo pipefail
action=${1:?usage: slurm_single_node.sh start|stop DIR}
dir=${2:?usage: slurm_single_node.sh start|stop DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
conf=$dir/slurm.conf

stop() {
  local name pid
  for name in slurmd slurmctld munged; do
    if [ -f "$dir/$name.pid" ]; then
      pid=$(cat "$dir/$name.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      rm -f "$dir/$name.pid"
    fi
  done
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi
[ "$action" = start ] || { echo "usage: slurm_single_node.sh start|stop DIR" >&2; exit 1; }

stop
mkdir -p "$dir/state" "$dir/spool" "$dir/munge"
chmod 700 "$dir/munge"
[ -f "$dir/munge/munge.key" ] || { dd if=/dev/urandom bs=1 count=1024 of="$dir/munge/munge.key" 2>/dev/null; chmod 600 "$dir/munge/munge.key"; }
# munged refuses to run as root unless forced; the key and socket are this folder's own.
munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/socket" \
  --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munge/seed"

cpus=$(nproc)
[ "$cpus" -le 4 ] || cpus=4
cat >"$conf" <<CONF
ClusterName=tolvekgrid
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SchedulerType=sched/backfill
NodeName=gridnode NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=$cpus State=UNKNOWN
PartitionName=grid Nodes=gridnode Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$conf
slurmctld -i
slurmd -N gridnode
# Ready when the node answers as idle.
for _ in $(seq 100); do
  if sinfo -h -N -o %T 2>/dev/null | grep -qx idle; then
    echo "$conf"
    exit 0
  fi
  sleep 0.2
done
echo "slurm_single_node.sh: the node did not come up; logs in $dir" >&2
sinfo -N 2>&1 >&2 || true
exit 1
