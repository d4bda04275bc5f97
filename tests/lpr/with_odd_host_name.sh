#!/bin/sh
# Runs a command whose machine has a host name with an escape sequence, a blank
# and a tab in it: in a UTS namespace of its own, so the real name stays as it is.
# The X display's cookie is keyed by host name: the command gets a copy that
# holds for any name.
#   usage: with_odd_host_name.sh COMMAND...
auth=$(mktemp)
xauth nlist "$DISPLAY" | sed 's/^..../ffff/' | xauth -f "$auth" nmerge -
XAUTHORITY=$auth unshare --uts \
  sh -c 'printf "odd\033[7m name\tx" > /proc/sys/kernel/hostname && exec "$@"' sh "$@"
rc=$?
rm -f "$auth"
exit $rc
