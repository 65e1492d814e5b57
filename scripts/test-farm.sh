#!/usr/bin/env bash
# The farm on a real Slurm cluster of one machine: starts munged, slurmctld and
# slurmd with a generated configuration under a temporary folder (own ports,
# state, spool, key and socket; process tracking and task launch that need no
# cgroups), then
#   1. submits a 40-frame sequence in 8 chunks with `vozezuva submit slurm`;
#   2. cancels one array task while it is rendering, requeues it once the rest
#      are done, and checks that it rendered only the frames it lacked;
#   3. checks every frame byte for byte against a local render of the range and
#      that `vozezuva verify` passes;
#   4. damages one frame and checks that `verify` names it.
# It stops only the daemons it started, by their process ids, on any exit. When
# the daemons cannot start here it says SKIPPED and why, and exits 0.
#
# Usage: scripts/test-farm.sh [BUILD_FOLDER]   (default build/release)
set -euo pipefail

build=$(cd "${1:-build/release}" && pwd)
vozezuva="$build/bin/vozezuva"
[ -x "$vozezuva" ] || { echo "farm: $vozezuva is not built" >&2; exit 1; }

say() { echo "farm: [${SECONDS}s] $*" >&2; }
fail() { echo "farm: FAILED: $*" >&2; exit 1; }
skip() { echo "farm: SKIPPED: $* (the Slurm cluster test did not run)"; exit 0; }

tools=(mungekey munged slurmctld slurmd sbatch squeue scontrol scancel sinfo)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null && continue
  # slurm-wlm and munge are listed in scripts/deps/farm.txt.
  bash "$(dirname "$0")/install-deps.sh" >&2 || true
  break
done
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian: slurm-wlm, munge)"
done

root=$(mktemp -d /tmp/vozezuva-farm.XXXXXX)
daemons=()  # process ids of what this script started, in start order
keep=0
job=""
stop_daemons() {
  local status=$?
  # Tasks still running belong to this test's job: end them while the
  # controller is there to do it.
  if [ -n "$job" ]; then
    scancel "$job" 2>/dev/null || true
    for _ in $(seq 100); do [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break; sleep 0.1; done
  fi
  for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
    kill "${daemons[i]}" 2>/dev/null || true
  done
  for pid in "${daemons[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] || [ "$keep" -ne 0 ]; then
    for log in "$root"/log/*.log "$root"/munge/munged.log; do
      [ -f "$log" ] && { echo "--- $log (last lines)" >&2; tail -n 15 "$log" >&2; }
    done
    echo "farm: files kept in $root" >&2
  else
    rm -rf "$root"
  fi
}
trap stop_daemons EXIT
trap 'exit 130' INT TERM

# --- The cluster -----------------------------------------------------------
mkdir -p "$root/munge" "$root/state" "$root/spool" "$root/log"
chmod 700 "$root/munge"
mungekey --create --keyfile="$root/munge/munge.key" --force >/dev/null 2>&1 ||
  skip "mungekey could not make a key"
chmod 600 "$root/munge/munge.key"
socket="$root/munge/munge.socket"
munged --foreground --force --socket="$socket" --key-file="$root/munge/munge.key" \
  --log-file="$root/munge/munged.log" --pid-file="$root/munge/munged.pid" \
  --seed-file="$root/munge/munged.seed" 2>>"$root/munge/munged.log" &
daemons+=($!)

node=$(hostname -s)
cpus=$(nproc)
memory=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
cat >"$root/slurm.conf" <<CONF
ClusterName=vozezuva-farm-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
# A requeued job waits until its earlier credential has expired (120 s unless
# set); a short lifetime keeps the requeue step of this test short.
AuthInfo=socket=$socket,cred_expire=10
CredType=cred/munge
SlurmUser=$(id -un)
StateSaveLocation=$root/state
SlurmdSpoolDir=$root/spool
SlurmctldPidFile=$root/slurmctld.pid
SlurmdPidFile=$root/slurmd.pid
SlurmctldLogFile=$root/log/slurmctld.log
SlurmdLogFile=$root/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
KillWait=5
MinJobAge=600
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=render Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$root/slurm.conf"

for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || skip "munged did not start (see $root/munge/munged.log)"
slurmctld -D -i -f "$SLURM_CONF" 2>>"$root/log/slurmctld.log" &
daemons+=($!)
slurmd -D -f "$SLURM_CONF" 2>>"$root/log/slurmd.log" &
daemons+=($!)

ready=0
for _ in $(seq 60); do
  if [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = "idle" ]; then ready=1; break; fi
  sleep 0.5
done
[ "$ready" -eq 1 ] || { keep=1; skip "slurmctld and slurmd did not bring node $node up within 30 s"; }
say "cluster up: node $node, $cpus CPUs, $memory MB, daemons ${daemons[*]}"

# --- A sequence on the farm ------------------------------------------------
# A folder and a plate with a space and a quote in their names: every path
# goes through the batch script's quoting.
shot="$root/shot 010's"
mkdir -p "$shot/farm" "$shot/local"
plate="$shot/plate.png"
"$vozezuva" render -o "$plate" --size 1920,1080 --saturation 30
look=(--noise grain --grain-size 2 --hue 0:2,39:12 --saturation 25 --speed 0:24,20:60 --variant fixed)
farm_out="$shot/farm/noisy.####.png"

submitted=$("$vozezuva" submit slurm "$plate" -o "$farm_out" --frames 0-39 "${look[@]}" \
  --chunks 8 --cpus-per-task 1 --partition render --time 10:00)
echo "$submitted"
job=$(sed -n 's/^Submitted job \([0-9]*\):.*/\1/p' <<<"$submitted")
[ -n "$job" ] || fail "submit printed no job id"
grep -q "^  vozezuva verify .*noisy.####.png' --frames 0-39$" <<<"$submitted" ||
  fail "submit did not print the verify command"

frame_file() { printf '%s/farm/noisy.%04d.png' "$shot" "$1"; }
# Chunk 3 of 8 is frames 10-14. Cancel its task once it has written a frame
# and before it has written them all.
victim="${job}_3"
caught=0
for _ in $(seq 3600); do
  present=0
  for f in 10 11 12 13 14; do [ -f "$(frame_file "$f")" ] && present=$((present + 1)); done
  if [ "$present" -ge 1 ]; then
    [ "$present" -lt 5 ] && caught=1
    break
  fi
  sleep 0.05
done
[ "$caught" -eq 1 ] || fail "task $victim was not caught while rendering ($present of 5 frames)"
scancel "$victim"
for _ in $(seq 100); do
  state=$(scontrol -o show job "$victim" 2>/dev/null | grep -o 'JobState=[A-Z_]*' || true)
  [ "$state" = "JobState=CANCELLED" ] && break
  sleep 0.1
done
[ "$state" = "JobState=CANCELLED" ] || fail "task $victim did not end after scancel ($state)"
[ ! -e "$shot/farm/noisy.frames-0010-0014.manifest.json" ] ||
  fail "the cancelled task wrote its manifest"
before=()
missing=0
for f in 10 11 12 13 14; do
  file=$(frame_file "$f")
  if [ -f "$file" ]; then before+=("$f $(stat -c '%i %.9Y' "$file")"); else missing=$((missing + 1)); fi
done
[ "$missing" -ge 1 ] || fail "task $victim had written every frame before it was cancelled"
say "cancelled $victim with $((5 - missing)) of 5 frames written"

wait_for_job() {
  for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && return 0
    sleep 0.5
  done
  fail "job $job did not finish within 300 s: $(squeue -j "$job" 2>&1)"
}
wait_for_job
say "the other tasks are done; requeueing $victim"
scontrol requeue "$victim"
scontrol -o show job "$victim" | grep -o 'JobState=[A-Z_]* Reason=[^ ]*\|EligibleTime=[^ ]*' >&2
wait_for_job

states=$(scontrol -o show job "$job" | grep -o 'JobState=[A-Z_]*' | sort | uniq -c | tr -s ' ')
[ "$(scontrol -o show job "$job" | grep -c 'JobState=COMPLETED')" -eq 8 ] ||
  fail "not every task of job $job completed: $states"
for entry in "${before[@]}"; do
  read -r f stamp <<<"$entry"
  [ "$(stat -c '%i %.9Y' "$(frame_file "$f")")" = "$stamp" ] ||
    fail "the requeued task rendered frame $f again, which was already there"
done
logs=$(find "$shot/farm/logs" -name "noisy.${job}_*.log" | wc -l)
[ "$logs" -eq 8 ] || fail "$logs task logs in $shot/farm/logs, expected 8"
say "job $job: 8 tasks completed; the requeued task rendered only its $missing missing frames"

# --- Byte for byte, and verify ---------------------------------------------
"$vozezuva" render "$plate" -o "$shot/local/noisy.####.png" --frames 0-39 "${look[@]}"
for f in $(seq 0 39); do
  name=$(printf 'noisy.%04d.png' "$f")
  cmp -s "$shot/farm/$name" "$shot/local/$name" || fail "$name from the farm differs from the local render"
done
"$vozezuva" verify "$farm_out" --frames 0-39 || fail "verify refused the farm's sequence"
say "40 frames identical to a local render; verify passed"

# --- A damaged delivery ----------------------------------------------------
damaged=$(frame_file 17)
size=$(stat -c %s "$damaged")
printf '\x5a' | dd of="$damaged" bs=1 seek=$((size / 2)) conv=notrunc status=none
if report=$("$vozezuva" verify "$farm_out" --frames 0-39); then
  fail "verify passed a sequence with a damaged frame"
fi
grep -q "^frame 17: $damaged: " <<<"$report" || fail "verify did not name frame 17: $report"
[ "$(grep -c '^frame ' <<<"$report")" -eq 1 ] || fail "verify named more than frame 17: $report"
say "verify named the damaged frame: $(grep '^frame 17' <<<"$report" | cut -c1-100)"
say "passed"
