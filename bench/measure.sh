#!/usr/bin/env bash
# The measurements of bench/run.sh, run inside tests/sandbox.sh (the real LPD server on
# $ARDENVALE_LPD_HOST, queue "raw", which prints to /dev/null and drops each job).
# Appends one line per sample to OUT/samples.tsv: test client round kind value.
#   usage: bench/measure.sh BUILD_DIR OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 out=$2
bin=$build/bin data=$build/benchdata
host=${ARDENVALE_LPD_HOST:?no LPD server in this run}
queue=raw
sinkaddr=127.0.0.3 sinkport=9100
cups=${BENCH_CUPS_BACKEND:-}
samples=$out/samples.tsv
tmp=$(mktemp -d)

rounds_1k=${BENCH_ROUNDS_1K:-3}
rounds_64m=${BENCH_ROUNDS_64M:-7}
rounds_1g=${BENCH_ROUNDS_1G:-7}
cancels=${BENCH_CANCELS:-7}
jobs_1k=${BENCH_JOBS_1K:-200}
vornlpr_1k=${BENCH_VORNLPR_1K:-20}   # a Wine process start per job: fewer of them
sustain=${BENCH_SUSTAIN_SECONDS:-60}
sustain_limit=10   # seconds a whole-process job may take in the sustained runs

# ---- the files ----
mkdir -p "$data"
make_file() {  # name bytes
  [ "$(stat -c %s "$data/$1" 2>/dev/null || echo 0)" = "$2" ] && return 0
  head -c "$2" /dev/urandom > "$data/$1"
}
make_file 1k 1024
make_file 64m $((64 << 20))
sizes=(1k 64m)
# The 1 GiB file, and the server's copy of it, need room on the disk.
if [ "$(df -k --output=avail "$data" | tail -1)" -gt $((4 << 20)) ]; then
  make_file 1g $((1 << 30)); sizes+=(1g)
else
  echo "bench: less than 4 GiB free, no 1 GiB job" >&2
fi

# LPRng's lpr reads /etc/lprng/lpd.conf, whose printcap file is missing on a
# machine without printers: lpr then refuses to run. Here (this run's mount
# namespace only) it reads the test bed's configuration instead.
[ -e /etc/printcap ] || mount --bind "$build/lpd/etc/lpd.conf" /etc/lprng/lpd.conf

winpath() { echo "Z:$1" | tr / '\\'; }

# ---- the wineserver's share of the processor, for the Wine clients ----
wineserver_pid() {
  local dir pid
  dir=$(printf '/tmp/.wine-%d/server-%x-%x' "$(id -u)" $(stat -c '%d %i' "$WINEPREFIX"))
  for pid in /proc/[0-9]*; do
    [ "$(cat "$pid/comm" 2>/dev/null)" = wineserver ] || continue
    [ "$(readlink "$pid/cwd" 2>/dev/null)" = "$dir" ] && { basename "$pid"; return; }
  done
}
wspid=$(wineserver_pid)
ticks=$(getconf CLK_TCK)
wineserver_ms() {  # processor time of the wineserver so far
  [ -n "$wspid" ] || { echo 0; return; }
  awk -v t="$ticks" '{ print ($14 + $15) * 1000 / t }' "/proc/$wspid/stat"
}

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
TIMEFORMAT='%3U %3S'
sample() { printf '%s\t%s\t%s\t%s\t%s\n' "$@" >> "$samples"; }
now_ms() { local t=$EPOCHREALTIME; echo "${t/./}" | awk '{ printf "%.3f", $1 / 1000 }'; }

# ---- clients that time their own jobs: one process, COUNT jobs ----
# inproc: LPRSENDFILE in the benchmark client; before: the same with the library
# of BENCH_BASELINE (a directory with vornbench.exe and an older build's DLLs);
# raw: the plain TCP copy; wineraw: the same copy by a Win32 program under Wine;
# wineplain: a print job by a plain blocking Win32 sender to the same server.
run_inproc() {  # client test round file count
  local client=$1 test=$2 round=$3 file=$4 count=$5 ws0 ws1 cmd
  case $client in
    inproc | inproc1m) cmd=(wine "$bin/vornbench.exe" send "$host" "$queue" "$(winpath "$file")" "$count") ;;
    before) cmd=(wine "$BENCH_BASELINE/vornbench.exe" send "$host" "$queue" "$(winpath "$file")" "$count") ;;
    raw) cmd=(python3 "$here/rawcopy.py" send "$sinkaddr" "$sinkport" "$file" "$count") ;;
    wineraw) cmd=(wine "$bin/vornbench.exe" raw "$sinkaddr" "$sinkport" "$(winpath "$file")" "$count") ;;
    wineplain) cmd=(wine "$bin/vornbench.exe" plain "$host" "$queue" "$(winpath "$file")" "$count") ;;
  esac
  # inproc1m: the library read with VORN.INI's BlockSize at its largest.
  [ "$client" = inproc1m ] && wine "$bin/vornbench.exe" blocksize 1048576
  ws0=$(wineserver_ms)
  /usr/bin/time -f '%M' -o "$tmp/time" "${cmd[@]}" > "$tmp/out" 2>/dev/null || true
  ws1=$(wineserver_ms)
  [ "$client" = inproc1m ] && wine "$bin/vornbench.exe" blocksize -
  [ "$client" = raw ] && ws1=$ws0
  awk -v t="$test" -v c="$client" -v r="$round" -v n="$count" -v ws="$(calc "$ws1 - $ws0")" '
    $1 == "job" { printf "%s\t%s\t%s\twall_ms\t%s\n", t, c, r, $2 }
    $1 == "cpu" { printf "%s\t%s\t%s\tcpu_ms\t%.3f\n%s\t%s\t%s\tfailed\t%d\n", t, c, r, ($2 + ws) / n, t, c, r, $4 }
  ' "$tmp/out" >> "$samples"
  sample "$test" "$client" "$round" rss_kb "$(tail -1 "$tmp/time")"
}

# ---- clients that are a whole process per job ----
set_command() {  # client file: the command of one job in cmd
  case $1 in
    vornlpr) cmd=(wine "$bin/vornlpr.exe" -S "$host" -P "$queue" -l "$(winpath "$2")") ;;
    lpr) cmd=(lpr -P "$queue@$host" "$2") ;;
    cups) cmd=(env DEVICE_URI="lpd://$host/$queue" "$cups" 1 bench bench 1 "" "$2") ;;
  esac
}

run_process() {  # client test round file count
  local client=$1 test=$2 round=$3 file=$4 count=$5 i t0 t1 ws0 ws1 failed=0 u s m cmd
  set_command "$client" "$file"
  for ((i = 0; i < count; i++)); do
    ws0=$(wineserver_ms); t0=$(now_ms)
    # bash's time gives the processor time in milliseconds, GNU time the peak memory.
    { time /usr/bin/time -f '%M' -o "$tmp/time" timeout 300 "${cmd[@]}" >/dev/null 2>&1; } 2> "$tmp/cpu" ||
      failed=$((failed + 1))
    t1=$(now_ms); ws1=$(wineserver_ms)
    [ "$client" = vornlpr ] || ws1=$ws0
    sample "$test" "$client" "$round" wall_ms "$(calc "$t1 - $t0")"
    read -r u s < "$tmp/cpu"
    sample "$test" "$client" "$round" cpu_ms "$(calc "($u + $s) * 1000 + $ws1 - $ws0")"
    sample "$test" "$client" "$round" rss_kb "$(tail -1 "$tmp/time")"
  done
  sample "$test" "$client" "$round" failed "$failed"
}

run_client() {  # client test round file count
  case $1 in
    inproc | inproc1m | before | raw | wineraw | wineplain) run_inproc "$@" ;;
    *) run_process "$@" ;;
  esac
}

clients=(inproc inproc1m vornlpr lpr raw wineraw wineplain)
[ -n "$cups" ] && clients+=(cups)
[ -n "${BENCH_BASELINE:-}" ] && clients+=(before)

# Each round runs every client once, starting one client further on than the
# round before, so that no client always follows the same one.
run_rounds() {  # test rounds count
  local test=$1 rounds=$2 count=$3 r i n=${#clients[@]} c k
  for ((r = 1; r <= rounds; r++)); do
    for ((i = 0; i < n; i++)); do
      c=${clients[(i + r) % n]}
      # The block size does not matter to 1 KiB jobs, and their connections
      # hold reserved ports for a minute after them: the CUPS backend, which
      # waits for a free one, would wait behind another client's 1 KiB jobs.
      [ "$c" = inproc1m ] && [ "$test" = 1k ] && continue
      k=$count
      [ "$c" = vornlpr ] && [ "$test" = 1k ] && k=$vornlpr_1k
      echo "bench: $test round $r/$rounds: $c" >&2
      load_sample
      run_client "$c" "$test" "$r" "$data/$test" "$k"
    done
  done
}

# The machine's load (1-minute average) as each client starts: the other work
# it shared the processors with.
load_sample() { sample load machine 1 loadavg "$(cut -d' ' -f1 /proc/loadavg)"; }

# ---- a cancel during a long send: from the cancel's message to the request's end ----
run_cancels() {  # client file
  local client=$1 file=$2 dir=$bin
  [ "$client" = before ] && dir=$BENCH_BASELINE
  echo "bench: $cancels cancels during the 1 GiB send: $client" >&2
  wine "$dir/vornbench.exe" cancel "$host" "$queue" "$(winpath "$file")" "$cancels" 2>/dev/null |
    awk -v c="$client" '$1 == "cancel" {
      printf "cancel\t%s\t%d\twall_ms\t%s\ncancel\t%s\t%d\tseen_ms\t%s\n", c, NR, $2, c, NR, $3
      printf "cancel\t%s\t%d\tfailed\t%d\n", c, NR, $4 + 0 != 23 }' >> "$samples"
}

# ---- what the calls of a block and of a job cost, one by one ----
run_costs() {
  wine "$bin/vornbench.exe" costs 20000 2>/dev/null |
    awk '$1 == "cost" { printf "costs\t%s\t1\tns\t%s\n", $2, $3 }' >> "$samples"
}

# ---- jobs per second, sustained, with one and with two processes ----
sustain_loop() {  # client seconds: prints "ok failed"
  local client=$1 seconds=$2 ok=0 failed=0 end cmd
  if [ "$client" = inproc ]; then
    # Its exit status tells of failed jobs, which are counted here, not fatal.
    { wine "$bin/vornbench.exe" sustain "$host" "$queue" "$(winpath "$data/1k")" "$seconds" 2>/dev/null || true; } |
      awk '$1 == "jobs" { print $2, $4; if ($4 > 0) print "bench: first failure", $8 > "/dev/stderr" }'
    return
  fi
  set_command "$client" "$data/1k"
  end=$(($(date +%s) + seconds))
  while [ "$(date +%s)" -lt "$end" ]; do
    # A client that waits for ever (for a free reserved port, say) fails its job.
    if timeout "$sustain_limit" "${cmd[@]}" >/dev/null 2>&1; then
      ok=$((ok + 1))
    else
      failed=$((failed + 1))
    fi
  done
  echo "$ok $failed"
}

# lpd keeps each job until its printer has copied it to /dev/null, which is slower
# than the in-process client sends 1 KiB jobs; once it holds 1,000 jobs every job
# number is taken and it refuses the next job. While that client runs the queue
# is emptied every second, so that a failed job is the client's or the server's
# fault, not the backlog's. A job shows in the queue once its control file has
# come, which VORN sends last; LPRng's lpr sends it first, so emptying the queue
# would take its jobs while their data still comes. The whole-process clients
# send a few jobs a second, far from 1,000 in a run: their queue is only emptied
# before the run.
empty_queue() { lprm -P "$queue@$host" all >/dev/null 2>&1 || true; }
empty_queue_loop() { while :; do empty_queue; sleep 1; done; }

run_sustained() {  # client processes
  local client=$1 procs=$2 p ok=0 failed=0 a b t0 t1 cleaner=0 pids=()
  echo "bench: sustained $sustain s, $procs process(es): $client" >&2
  empty_queue
  if [ "$client" = inproc ]; then
    empty_queue_loop &
    cleaner=$!
  fi
  t0=$(now_ms)
  for ((p = 0; p < procs; p++)); do
    sustain_loop "$client" "$sustain" > "$tmp/sustain.$p" &
    pids+=($!)
  done
  wait "${pids[@]}"
  t1=$(now_ms)
  if [ "$cleaner" != 0 ]; then
    kill "$cleaner" 2>/dev/null || true
    wait "$cleaner" 2>/dev/null || true
  fi
  for ((p = 0; p < procs; p++)); do
    read -r a b < "$tmp/sustain.$p"
    ok=$((ok + ${a:-0})); failed=$((failed + ${b:-0}))
  done
  sample "sustain$procs" "$client" 1 jobs_per_s "$(calc "$ok * 1000 / ($t1 - $t0)")"
  sample "sustain$procs" "$client" 1 failed "$failed"
}

python3 "$here/rawcopy.py" sink "$sinkaddr" "$sinkport" &
sinkpid=$!
trap 'kill "$sinkpid" 2>/dev/null; rm -rf "$tmp"' EXIT
sleep 0.5
wine "$bin/vornbench.exe" user bench

# The local host-name lookup that every job makes, alone.
wine "$bin/vornbench.exe" lookup "$jobs_1k" |
  awk '{ printf "lookup\tdirect\t1\twall_ms\t%s\nlookup\tworker\t1\twall_ms\t%s\n", $2, $3 }' >> "$samples"
run_costs
run_rounds 1k "$rounds_1k" "$jobs_1k"
# Before the big files: lpd prints every job it took (to /dev/null), and the
# 1 GiB jobs keep it busy long after their rounds.
sustained=(inproc lpr)
[ -n "$cups" ] && sustained+=(cups)
if [ "$sustain" -gt 0 ]; then
  for procs in 1 2; do
    for c in "${sustained[@]}"; do run_sustained "$c" "$procs"; done
  done
fi
run_rounds 64m "$rounds_64m" 1
if [[ " ${sizes[*]} " == *" 1g "* ]]; then
  run_rounds 1g "$rounds_1g" 1
  if [ "$cancels" -gt 0 ]; then
    run_cancels inproc "$data/1g"
    [ -n "${BENCH_BASELINE:-}" ] && run_cancels before "$data/1g"
  fi
fi
