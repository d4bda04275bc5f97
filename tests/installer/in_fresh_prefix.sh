#!/usr/bin/env bash
# Runs a command in a new Wine prefix of its own, made for this run and removed
# after it: nothing of an earlier run, of the build's prefix or of ~/.wine.
#   usage: in_fresh_prefix.sh DIR COMMAND...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$1; shift
rm -rf "$dir"
mkdir -p "$dir/home"
# Wine links the prefix's Desktop and Documents to $HOME: a home of the run's
# own keeps whatever lands there out of the user's.
export HOME=$dir/home
unset XDG_DATA_HOME XDG_CONFIG_HOME
"$root/cmake/wineprefix.sh" "$dir/wineprefix" >/dev/null
export WINEPREFIX=$dir/wineprefix WINEDEBUG=-all
wineserver -p
# Shortcuts stay shortcuts: no menu entries for the Linux desktop.
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1
set +e
"$@"
rc=$?
set -e
wineserver -k || true
rm -rf "$dir"
exit $rc
