#!/usr/bin/env bash
# Measures the spooler end to end against the project's real LPD server, in the test
# sandbox: documents printed back to back through a Wine printer, the latency from a
# job closed into a port until the server has it (watch on and off), 1,000 files
# through one port next to LPRng's lpr sending the same number, and the idle CPU with
# 200 queues. Replaces the section "Spooler end to end" at the end of BENCHMARKS.md.
# Takes about fifteen minutes.
#   usage: bench/spooler_run.sh   (BUILD_DIR: the build to measure, default build-bench;
#                                  BENCH_SPOOLER_FILES: files of the throughput run, 1000;
#                                  BENCH_SPOOLER_ROUNDS: throughput rounds, each the
#                                  spooler then lpr, 2;
#                                  BENCH_IDLE_SECONDS: the idle CPU's period, 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build-bench}

if [ -z "${ARDENVALE_SANDBOX:-}" ]; then
  "$root/cmake/install-deps.sh" test
  "$root/tests/lpd-server.sh" install
  cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target spoolerbench TOLVANE >/dev/null
  "$root/cmake/wineprefix.sh" "$BUILD_DIR/test-wineprefix"
  out=$(mktemp)
  "$root/tests/sandbox.sh" "$BUILD_DIR" "$0" "$out"
  section=$(cat "$out")
  rm -f "$out"
  # The section goes last; an earlier run's section is replaced.
  python3 - "$root/BENCHMARKS.md" "$section" <<'PY'
import sys
path, section = sys.argv[1], sys.argv[2]
text = open(path).read()
mark = "\n## Spooler end to end\n"
if mark in text:
    text = text[:text.index(mark)]
open(path, "w").write(text.rstrip("\n") + "\n" + mark + "\n" + section.strip("\n") + "\n")
PY
  echo "$section"
  exit 0
fi

# Inside the sandbox: the LPD server runs, ARDENVALE_LPD_SPOOL is its spool directory.
out=$1
begun=$(date -u '+%Y-%m-%d %H:%M')
here=$root/bench
bin=$BUILD_DIR/bin
queue=$ARDENVALE_LPD_SPOOL/lp
files=${BENCH_SPOOLER_FILES:-1000}
idle_seconds=${BENCH_IDLE_SECONDS:-60}
rounds=${BENCH_SPOOLER_ROUNDS:-2}
work=$(mktemp -d)
# The run sets the spooler's WIN.INI keys: the prefix gets its WIN.INI back afterwards.
ini=$WINEPREFIX/drive_c/windows/win.ini
cp "$ini" "$work/win.ini"
trap 'mv "$work/win.ini" "$ini"; rm -rf "$work"' EXIT
# LPRng's lpr reads /etc/lprng/lpd.conf, whose printcap file is missing on a
# machine without printers: here (this run's mount namespace only) it reads the
# test bed's configuration instead.
[ -e /etc/printcap ] || mount --bind "$BUILD_DIR/lpd/etc/lpd.conf" /etc/lprng/lpd.conf

fail() { echo "spooler_run: $*" >&2; exit 1; }
winpath() { echo "Z:$1" | tr / '\\'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# Waits up to $2 seconds for the file $1.
wait_file() {
  local i
  for i in $(seq 1 $(($2 * 10))); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
# The process of this run's Wine prefix whose name (as /proc shows it) matches $1.
prefix_pid() {
  local p
  for p in /proc/[0-9]*; do
    # shellcheck disable=SC2053  # $1 is a pattern
    [[ "$(cat "$p/comm" 2>/dev/null)" == $1 ]] || continue
    tr '\0' '\n' < "$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      { basename "$p"; return 0; }
  done
  return 1
}
# Processor time (user and system, in clock ticks) of a process so far.
ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Percent of one core that $1 ticks over $2 seconds are.
percent() { calc '%.2f' "$1 / $(getconf CLK_TCK) / $2 * 100"; }

# ---- idle cost first: nothing else of this run has loaded the machine yet ----
echo "spooler_run: idle CPU, 2 x $idle_seconds s" >&2
ws=$(prefix_pid "wineserver*") || fail "no wineserver for $WINEPREFIX"
sleep 5  # Wine's services, started with the sandbox, have settled
idle_load=$(load)
t0=$EPOCHREALTIME; w0=$(ticks_of "$ws"); sleep "$idle_seconds"
base_ws=$(percent "$(($(ticks_of "$ws") - w0))" "$(calc %.3f "$EPOCHREALTIME - $t0")")
cd "$bin"
wine spoolerbench.exe idle "$(winpath "$work/stop")" > "$work/idle.out" &
idle=$!
for i in $(seq 1 600); do grep -q ready "$work/idle.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/idle.out" || fail "the idle spooler did not start within 60 s"
tol=$(prefix_pid TOLVANE.EXE) || fail "no TOLVANE.EXE for $WINEPREFIX"
t0=$EPOCHREALTIME; s0=$(ticks_of "$tol"); w0=$(ticks_of "$ws"); sleep "$idle_seconds"
s1=$(ticks_of "$tol"); w1=$(ticks_of "$ws"); t1=$EPOCHREALTIME
touch "$work/stop"
wait "$idle" || fail "spoolerbench idle failed"
elapsed=$(calc %.3f "$t1 - $t0")
idle_tol=$(percent "$((s1 - s0))" "$elapsed")
idle_ws=$(percent "$((w1 - w0))" "$elapsed")
idle_sum=$(calc %.2f "$idle_tol + $idle_ws - $base_ws")

# ---- back to back and latency ----
echo "spooler_run: back to back and latency" >&2
e2e_load=$(load)
wine spoolerbench.exe endtoend "$(winpath "$queue/")" > "$work/endtoend.md" ||
  fail "spoolerbench endtoend failed"

# ---- throughput: the same files through the spooler and through lpr ----
# Each file is "job N" and 10 KB. bench/lpd_drain.py counts the jobs as the server
# receives them and removes each one at once, for both senders alike.
data=$work/data
mkdir "$data"
chmod 755 "$work" "$data"  # lpr as an ordinary user reads them
for i in $(seq 1 "$files"); do
  { printf 'job %s\n' "$i"; head -c 10000 /dev/zero | tr '\0' t; } > "$data/$i"
done
start_drain() {  # result file, seconds without an arrival that end the count
  rm -f "$1" "$1.ready" "$1.stop"
  python3 "$here/lpd_drain.py" "$queue" "$data" "$files" "$1" "$2" &
  drain=$!
  wait_file "$1.ready" 30 || fail "lpd_drain.py did not start"
}
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' "$2"; }
row() {  # sender, drain result, start time, processor time in ms
  local took
  [ "$(field received "$2")" != 0 ] || { echo "| $1 | $files | 0 | | | | | | |"; return; }
  took=$(calc %.1f "$(field last "$2") - $3")
  echo "| $1 | $files | $(field received "$2") | $(field intact "$2") | $(field duplicates "$2") | ${took} s | **$(calc %.1f "$(field received "$2") / $took")** | $(field gap_median "$2") / $(field gap_p95 "$2") ms | $(calc %.1f "$4 / $files") ms |"
}
# Processor time in ms: of a process so far, of this shell's ended children.
process_ms() { calc %.0f "$(ticks_of "$1") * 1000 / $(getconf CLK_TCK)"; }
children_ms() { awk -v t="$(getconf CLK_TCK)" '{ print ($16 + $17) * 1000 / t }' /proc/$$/stat; }

# Connections to the server in TIME_WAIT, held by the sender (who closed first)
# and by the server: while the sender holds them, their reserved source ports
# (both senders bind one) stay taken.
server_hex=$(printf '%02X' $(echo "$ARDENVALE_LPD_HOST" | tr . ' ' | awk '{ print $4, $3, $2, $1 }')):0203
time_waits() {
  awk -v s="$server_hex" '$4 == "06" && $3 == s { c++ } $4 == "06" && $2 == s { v++ }
    END { printf "%d by the sender, %d by the server", c, v }' /proc/net/tcp
}
# Before each round: up to 90 s for the round before's connections to be gone,
# so that each sender starts with every reserved port free.
free_ports() {
  local i
  for i in $(seq 1 900); do
    [ "$(time_waits)" = "0 by the sender, 0 by the server" ] && return 0
    sleep 0.1
  done
  echo "spooler_run: connections in TIME_WAIT still there after 90 s: $(time_waits)" >&2
}
# The throughput run's spooler waits for the release file, so that its processor
# time can be read once the server has every job.
release() {  # spoolerbench's PID
  touch "$work/release"
  wait "$1" || echo "spooler_run: spoolerbench throughput failed" >&2
}
# One round of the spooler: a row of the table, and a line on the driver's side.
spooler_round() {  # round
  local so=$work/spooler.$1 count=$work/spooler.$1.count bench tol tol0 ws0 cpu wscpu load
  echo "spooler_run: round $1, $files files through the spooler" >&2
  free_ports
  load=$(load)
  rm -f "$work/release"
  start_drain "$count" 60
  wine spoolerbench.exe throughput "$(winpath "$data/")" "$files" "$(winpath "$work/release")" \
    > "$so" &
  bench=$!
  for i in $(seq 1 600); do grep -q running "$so" 2>/dev/null && break; sleep 0.1; done
  grep -q running "$so" || { release "$bench"; fail "the throughput run's spooler did not start within 60 s"; }
  tol=$(prefix_pid TOLVANE.EXE) || { release "$bench"; fail "no TOLVANE.EXE for $WINEPREFIX"; }
  tol0=$(process_ms "$tol"); ws0=$(process_ms "$ws")
  wait "$drain" || { release "$bench"; fail "lpd_drain.py failed"; }
  cpu=$(($(process_ms "$tol") - tol0)); wscpu=$(($(process_ms "$ws") - ws0))
  release "$bench"
  grep -q pending "$so" || fail "spoolerbench throughput reported nothing"
  row "TOLVANE.EXE, round $1 (load $load)" "$count" "$(field start "$so")" \
    "$((cpu + wscpu))" >> "$work/rows"
  echo "- Round $1: TOLVANE.EXE $cpu ms of CPU, the wineserver $wscpu ms; writing all $files files took $(calc %.1f "$(field written "$so") - $(field start "$so")") s; a file waited for the one before to be taken over median $(field wait_median "$so") ms, p95 $(field wait_p95 "$so") ms, at most $(field wait_max "$so") ms; the server had the last job $(calc %.1f "$(field last "$count") - $(field written "$so")") s after the last file was written; $(field pending "$so") files were still pending at the end; connections in TIME_WAIT when the server had the last job: $(time_waits)." >> "$work/notes"
}

# lpr as root binds a source port from 512 to 1023 (as RFC 1179 asks), and each
# stays taken for a minute (TIME_WAIT) after its job; as an ordinary user it
# connects from any port.
lpr_round() {  # round, root or user
  local count=$work/lpr.$1.$2.count cpu0 start failed=0 load as=() what
  what="LPRng lpr as root (source ports 512-1023)"
  [ "$2" = root ] || { as=(setpriv --reuid=65534 --regid=65534 --clear-groups); what="LPRng lpr as an ordinary user (any source port)"; }
  echo "spooler_run: round $1, $files files through lpr as $2" >&2
  free_ports
  load=$(load)
  # lpr's own retries leave minutes without an arrival: its count ends when lpr is done.
  start_drain "$count" 1800
  cpu0=$(children_ms)
  start=$EPOCHREALTIME
  for i in $(seq 1 "$files"); do
    "${as[@]}" lpr -P "lp@$ARDENVALE_LPD_HOST" "$data/$i" 2>> "$count.log" ||
      failed=$((failed + 1))
  done
  cpu0=$(calc %.0f "$(children_ms) - $cpu0")
  touch "$count.stop"
  wait "$drain" || fail "lpd_drain.py failed"
  row "$what, one process per file, round $1 (load $load; $failed failed)" "$count" \
    "$start" "$cpu0" >> "$work/rows"
  echo "- $what, round $1: connections in TIME_WAIT when the server had the last job: $(time_waits); lpr said \"Address already in use\" $(grep -c 'Address already in use' "$count.log") times." >> "$work/notes"
}

: > "$work/rows"; : > "$work/notes"
for round in $(seq 1 "$rounds"); do
  spooler_round "$round"
  lpr_round "$round" root
  lpr_round "$round" user
done

{
  echo "Measured $begun-$(date -u '+%H:%M') UTC with bench/spooler_run.sh (Wine $(wine --version | sed 's/wine-//'); $(nproc) cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)), $(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) memory, shared with other work): TOLVANE.EXE as a program of its own, TimerTick 10, LPRng on loopback (queue lp)."
  echo
  echo "### Idle cost"
  echo
  echo "CPU of the idle spooler with 200 queues, watch on, TimerTick 10, over $idle_seconds s (user and system time from /proc, percent of one core; load average $idle_load at the start):"
  echo
  echo "| process | CPU |"
  echo "|---|---|"
  echo "| TOLVANE.EXE | $idle_tol% |"
  echo "| its wineserver | $idle_ws% |"
  echo "| the same wineserver in the $idle_seconds s before, without the spooler | $base_ws% |"
  echo "| spooler's share (TOLVANE.EXE and the wineserver's rise) | $idle_sum% |"
  echo
  cat "$work/endtoend.md"
  echo
  echo "(Load average at the start of back to back and latency: $e2e_load.)"
  echo
  echo "### Throughput"
  echo
  echo "The same $files files of 10 KB (\"job N\" and 10,000 bytes). The spooler: each file written into one port once the one before was taken over (the port file gone), watch on, TimerTick 10. lpr: one \`lpr -P lp@host\` per file, one after another, as root (which binds a reserved source port, as the spooler does) and as an ordinary user (any source port); the server accepts both. A failed lpr gives up after its own retries (10 s apart). bench/lpd_drain.py counts each job as the server has it whole and removes it at once (the queue keeps jobs, and a job number still in it would be refused); the time runs from the first file written (or the first lpr started) until the server had the last job."
  echo
  echo "| sender | files | received | intact | duplicates | took | jobs/s | between arrivals, median / p95 | sender's CPU per job |"
  echo "|---|---|---|---|---|---|---|---|---|"
  cat "$work/rows"
  echo
  echo "The sender's CPU: TOLVANE.EXE and the whole wineserver of the run for the spooler (the wineserver also serves the program writing the files); the lpr processes for lpr (the server's CPU is in neither). Between arrivals: as the counter saw them, polling every 10 ms. Each round starts once no connection to the server is left in TIME_WAIT. The spooler's side, and the ports:"
  echo
  cat "$work/notes"
} > "$out"
