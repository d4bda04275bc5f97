#!/usr/bin/env bash
# Runs a command inside a private network namespace with only loopback, so that no
# test can reach anything off this machine (not even a DNS query: names that are not
# in /etc/hosts fail at once). Inside it: the real LPD server on 127.0.0.2 (started by
# tests/lpd-server.sh), an X display, and one persistent wineserver for the run.
#   usage: tests/sandbox.sh BUILD_DIR COMMAND...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd); shift

if [ -z "${ARDENVALE_SANDBOX:-}" ]; then
  export ARDENVALE_SANDBOX=1
  exec unshare -n -m --propagation private "$0" "$build" "$@"
fi

ip link set lo up
resolv=$build/sandbox-resolv.conf
echo "nameserver 127.0.0.1" > "$resolv"
mount --bind "$resolv" /etc/resolv.conf

# The tests' own prefix: run.sh's (build/wineprefix) is the user's and stays untouched.
export WINEPREFIX=$build/test-wineprefix WINEDEBUG=-all
# The end-to-end tests need the real server: no server, no run.
server=$root/tests/lpd-server.sh
rm -rf "$build/lpd"
if ! bash "$server" start "$build/lpd" >/dev/null; then
  echo "sandbox: the LPD server could not be started" >&2
  exit 1
fi
export ARDENVALE_LPD_HOST=127.0.0.2 ARDENVALE_LPD_SPOOL=$build/lpd/spool
# The server goes with the run, also when the run is interrupted.
trap 'bash "$server" stop "$build/lpd" >/dev/null 2>&1 || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

set +e
# Wine's services (devices, the desktop) start with the first program and live as
# long as the wineserver: start them here, away from the tests' output pipes, or
# CTest would wait for them to close those pipes.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
  "$@"; rc=$?
  wineserver -k
  exit $rc' sandbox "$@"
rc=$?
set -e
exit $rc
