#!/usr/bin/env bash
# The real LPD server of the tests and benchmarks: LPRng's lpd (Debian package lprng),
# listening on 127.0.0.2:515 only, with its configuration, spool and log in a directory
# of the caller's.
#
#   tests/lpd-server.sh install      installs lprng when it is missing
#   tests/lpd-server.sh start DIR    starts lpd for DIR; prints its PID
#   tests/lpd-server.sh stop [DIR]   stops the lpd of DIR (default: the one started last in
#                                    this network namespace)
#
# Queues, each spooled in DIR/spool/<queue>:
#   lp      printing disabled: received jobs stay in the spool (hfA*, dfA* files), any
#           user may list and remove them
#   raw     printed to /dev/null and removed at once (a sink for benchmarks)
#   strict  like lp, but only the job's owner (or root) may remove a job
# Clients may connect from any port. The server log is DIR/lpd.log.
# LPD_SERVER_ADDR chooses another loopback address. Run it as root (port 515, a mount
# namespace), in the network namespace of the clients (tests/sandbox.sh does so).
set -euo pipefail

addr=${LPD_SERVER_ADDR:-127.0.0.2}
port=515
# The server started last in this network namespace (each test run has its own), for "stop".
last=${TMPDIR:-/tmp}/ardenvale-lpd-server.$(readlink /proc/self/ns/net | tr -dc 0-9).last

fail() { echo "lpd-server: $*" >&2; exit 1; }
need_root() { [ "$(id -u)" = 0 ] || fail "must run as root"; }

# Whether something listens on addr:port (or on every address) in this network namespace.
listening() {
  local a
  a=$(printf '%02X' $(echo "$addr" | tr . ' ' | awk '{ print $4, $3, $2, $1 }'))
  awk -v want="$a:$(printf '%04X' "$port")" -v any="00000000:$(printf '%04X' "$port")" \
      'NR > 1 && $4 == "0A" && ($2 == want || $2 == any) { found = 1 } END { exit !found }' \
      /proc/net/tcp
}

# A live process (not a zombie), and one that is lpd.
alive() {
  [ -n "${1:-}" ] && [ -e "/proc/$1/stat" ] &&
    [ "$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" != Z ]
}
is_lpd() { alive "$1" && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = lpd ]; }

cmd_install() {
  [ "$(dpkg-query -W -f='${Status}' lprng 2>/dev/null || true)" = "install ok installed" ] && return 0
  need_root
  export DEBIAN_FRONTEND=noninteractive
  # The package would start a system-wide lpd on every address: its service must not start.
  local guard=/usr/sbin/policy-rc.d placed=0
  if [ ! -e "$guard" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$guard"; chmod 755 "$guard"; placed=1
  fi
  apt-get update -qq
  apt-get install -y -q --no-install-recommends lprng >/dev/null
  [ "$placed" = 1 ] && rm -f "$guard"
  return 0
}

write_config() {
  local d=$1
  mkdir -p "$d/etc" "$d/spool/lp" "$d/spool/raw" "$d/spool/strict"
  cat > "$d/etc/lpd.conf" <<EOF
lpd_listen_port=$addr%$port
lpd_port=$port
printcap_path=$d/etc/printcap
lpd_printcap_path=$d/etc/printcap
perms_path=$d/etc/lpd.perms
lockfile=$d/lpd.lock
unix_socket_path=off
user=root
group=root
EOF
  cat > "$d/etc/printcap" <<EOF
lp:sd=$d/spool/lp:lp=/dev/null:sh:mx=0:mc=0
raw:sd=$d/spool/raw:lp=/dev/null:sh:mx=0:mc=0:done_jobs=0
strict:sd=$d/spool/strict:lp=/dev/null:sh:mx=0:mc=0
EOF
  # First matching line decides. Removals (M) from anyone except on queue strict, where
  # only the job's owner or root may remove; with DEFAULT ACCEPT a REJECT for M alone
  # does not stop removals, so everything else is accepted line by line.
  cat > "$d/etc/lpd.perms" <<EOF
REJECT NOT REMOTEIP=127.0.0.0/8
ACCEPT SERVICE=X
ACCEPT SERVICE=R
ACCEPT SERVICE=Q
ACCEPT SERVICE=P
ACCEPT SERVICE=M PRINTER=lp,raw
ACCEPT SERVICE=M SAMEUSER
ACCEPT SERVICE=M REMOTEUSER=root
DEFAULT REJECT
EOF
  printf 'printing_disabled=0x1\n' > "$d/spool/lp/control.pr"
  printf 'printing_disabled=0x1\n' > "$d/spool/strict/control.pr"
  printf 'printing_disabled=0x0\n' > "$d/spool/raw/control.pr"
}

# Runs a command that sees DIR's configuration as /etc/lprng/lpd.conf (the only path this
# build of LPRng reads), bind-mounted in a mount namespace of its own.
with_config() {
  local conf=$1; shift
  unshare --mount --propagation private \
    sh -c 'mount --bind "$0" /etc/lprng/lpd.conf && exec "$@"' "$conf" "$@"
}

cmd_start() {
  local d=${1:-} pid i
  [ -n "$d" ] || fail "usage: $0 start DIR"
  need_root
  [ -x /usr/sbin/lpd ] && [ -e /etc/lprng/lpd.conf ] || fail "lprng is not installed: run '$0 install'"
  mkdir -p "$d"; d=$(cd "$d" && pwd -P)
  cmd_stop "$d" >/dev/null
  listening && fail "something else listens on $addr:$port"
  write_config "$d"
  with_config "$d/etc/lpd.conf" /usr/sbin/checkpc -f > "$d/checkpc.log" 2>&1 || true
  # A session of its own: the caller's terminal signals do not reach it. lpd -F stays in
  # the foreground, so $! is lpd itself (setsid, unshare and sh all exec).
  setsid unshare --mount --propagation private \
    sh -c 'mount --bind "$0" /etc/lprng/lpd.conf && exec /usr/sbin/lpd -F' "$d/etc/lpd.conf" \
    < /dev/null >> "$d/lpd.log" 2>&1 &
  pid=$!
  # Up to 20 s: a busy machine may take long to start it.
  for i in $(seq 1 400); do
    listening && is_lpd "$pid" && break
    alive "$pid" || break  # before lpd runs, the process is still setsid, unshare or sh
    sleep 0.05
  done
  if ! { listening && is_lpd "$pid"; }; then
    kill "$pid" 2>/dev/null || true
    tail -n 20 "$d/lpd.log" >&2 || true
    fail "lpd did not start (log: $d/lpd.log)"
  fi
  echo "$pid" > "$d/lpd.pid"
  echo "$d" > "$last"
  echo "$pid"
}

cmd_stop() {
  local d=${1:-} pids="" p i
  [ -n "$d" ] || d=$(cat "$last" 2>/dev/null || true)
  [ -n "$d" ] || { echo "not running"; return 0; }
  need_root
  # lpd forks a worker that holds the listening socket; its PID is in the lock file.
  for p in $(cat "$d/lpd.pid" 2>/dev/null) $(cat "$d/lpd.lock.$port" 2>/dev/null | tr -dc '0-9\n'); do
    is_lpd "$p" && pids="$pids $p"
  done
  rm -f "$d/lpd.pid"
  [ -n "$pids" ] || { echo "not running"; return 0; }
  kill -TERM $pids 2>/dev/null || true
  for i in $(seq 1 100); do
    local alive=0
    for p in $pids; do is_lpd "$p" && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.05
  done
  for p in $pids; do is_lpd "$p" && kill -KILL "$p" 2>/dev/null || true; done
  [ "$(cat "$last" 2>/dev/null)" = "$d" ] && rm -f "$last"
  echo "stopped$pids"
}

case "${1:-}" in
  install) cmd_install ;;
  start) cmd_start "${2:-}" ;;
  stop) cmd_stop "${2:-}" ;;
  *) echo "usage: $0 install | start DIR | stop [DIR]" >&2; exit 2 ;;
esac
