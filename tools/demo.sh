#!/usr/bin/env bash
# run.sh's demo, for a Wine prefix without spooler configuration. In a private network
# namespace with only loopback it starts the project's LPD server (LPRng, queue lp on
# 127.0.0.2), sets up with tolvanectl a spool directory, a queue setup file with one
# queue DEMO.PRN to that server, the user name and a Windows printer on the queue's
# port, starts the spooler, prints a test page through that printer from a Windows
# program and waits until the job has reached the server.
# Without a display: a screenshot of the spooler, then the demo ends (exit 0 when the
# page arrived). With one the spooler stays open; closing it ends the demo.
#   WINEPREFIX=... BUILD_DIR=... tools/demo.sh      (run.sh sets both)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD_DIR:?}" && pwd)
: "${WINEPREFIX:?}"
lpdserver=$root/tests/lpd-server.sh
lpd=$build/demo-lpd
printer="Ardenvale Demo"

case "${1:-}" in
"")
  if [ "$(id -u)" != 0 ]; then
    echo "The demo needs root (a network namespace of its own, an LPD server on port 515)." >&2
    echo "Run ./run.sh as root, or set the spooler up with tolvanectl (see README.md)." >&2
    exit 1
  fi
  echo "No spooler configuration in $WINEPREFIX yet: running the demo."
  exec unshare -n -m --propagation private "$0" namespace
  ;;
namespace)
  ip link set lo up
  # Names that are not in /etc/hosts fail at once instead of asking a name server.
  echo "nameserver 127.0.0.1" > "$build/demo-resolv.conf"
  mount --bind "$build/demo-resolv.conf" /etc/resolv.conf
  rm -rf "$lpd"
  bash "$lpdserver" start "$lpd" >/dev/null
  trap 'bash "$lpdserver" stop "$lpd" >/dev/null 2>&1 || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # The demo's wineserver lives in this namespace: it must not outlive it, or
  # later Wine programs of the prefix would get their sockets here.
  trap 'wineserver -k 2>/dev/null || true; bash "$lpdserver" stop "$lpd" >/dev/null 2>&1 || true' EXIT
  if [ -n "${DISPLAY:-}" ]; then
    "$0" run shown
  else
    xvfb-run -a -s "-screen 0 1024x768x24" "$0" run headless
  fi
  ;;
run)
  cd "$build/bin"
  # Wine's sockets live in the wineserver: it must run inside this namespace.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  wine tolvanectl.exe add DEMO.PRN lp 127.0.0.2 -p "$printer" | tr -d '\r'
  wine TOLVANE.EXE </dev/null >/dev/null 2>&1 &
  spooler=$!
  # Up once it has written its timing settings and read the queues.
  for _ in $(seq 1 300); do
    grep -qi '^TimerTick=' "$WINEPREFIX/drive_c/windows/win.ini" && break
    sleep 0.1
  done
  sleep 1
  echo "The spooler runs. Printing a test page on the Windows printer \"$printer\"..."
  start=$(date +%s.%N)
  wine testpage.exe "$printer" "Ardenvale demo page, printed $(date -u '+%Y-%m-%d %H:%M:%S UTC')" |
    tr -d '\r'
  data=""
  for _ in $(seq 1 1200); do
    # The job ticket (hfA) comes once the whole job is in.
    ls "$lpd/spool/lp"/hfA* >/dev/null 2>&1 && data=$(ls "$lpd/spool/lp"/dfA* 2>/dev/null | head -n 1)
    [ -n "$data" ] && break
    sleep 0.1
  done
  rc=0
  if [ -n "$data" ]; then
    arrived=$(date +%s.%N)
    name=$(basename "$data")
    job=$(echo "$name" | sed 's/^dfA\([0-9]*\).*/\1/')
    awk -v job="$job" -v bytes="$(stat -c %s "$data")" -v s="$start" -v a="$arrived" 'BEGIN {
      printf "The test page reached the LPD server: queue lp, job %s, %s bytes, %.1f s from print to arrival.\n",
             job, bytes, a - s }'
  else
    echo "The test page did not reach the LPD server within 120 s (server log: $lpd/lpd.log)." >&2
    rc=1
  fi
  if [ "${2:-}" = shown ]; then
    echo "The spooler stays open; closing it ends the demo and its LPD server."
    wait "$spooler" || true
    exit "$rc"
  fi
  sleep 2  # the spooler counts the sent job in its window
  shot=$build/tolvane-demo.png
  if import -window root "$shot" 2>/dev/null; then
    echo "Screenshot of the spooler with the sent job: $shot"
  fi
  wineserver -k
  wait "$spooler" 2>/dev/null || true
  exit "$rc"
  ;;
esac
