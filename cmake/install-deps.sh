#!/usr/bin/env bash
# Installs the Debian packages the build needs; with "test" also what the test suite
# needs, with "run" what run.sh's demo needs (the LPD server, the network namespace and
# the screenshot).
# Only what is missing is installed; nothing happens when all is there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

pkgs=(cmake make g++-mingw-w64-x86-64 mingw-w64-tools wine wine64 xvfb xauth fonts-wine)
[ "${1:-}" = test ] && pkgs+=(googletest nsis pandoc)
[ -n "${1:-}" ] && pkgs+=(iproute2 util-linux imagemagick)

missing=()
for p in "${pkgs[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# The real LPD server that the end-to-end tests and the demo talk to.
if [ -n "${1:-}" ]; then
  bash "$here/../tests/lpd-server.sh" install
fi
