#!/usr/bin/env bash
# Screenshots of the spooler's windows under Xvfb, in the tests' Wine prefix:
# every scene of tolvane_scenes.exe (tools/screenshots/) is set up in turn and the
# whole screen is taken with ImageMagick's import.
#   tools/screenshots.sh [SCENE...]     default: all scenes
# The pictures land in $BUILD_DIR/screenshots/SCENE.png (BUILD_DIR default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
# The test set: the sandbox's tools, the LPD server and ImageMagick.
"$root/cmake/install-deps.sh" test
"$root/cmake/build.sh"
"$root/cmake/wineprefix.sh" "$BUILD_DIR/test-wineprefix"
build=$(cd "$BUILD_DIR" && pwd)
out=$build/screenshots
mkdir -p "$out"
export WINEPREFIX=$build/test-wineprefix WINEDEBUG=-all SHOTS_OUT=$out SHOTS_BIN=$build/bin

# In the test sandbox (Xvfb, the wineserver, the real LPD server), so that a
# scene can send a job to the server.
"$root/tests/sandbox.sh" "$build" bash -c '
  set -u
  cd "$SHOTS_BIN"
  if [ $# -eq 0 ]; then
    set -- $(wine tolvane_scenes.exe --list 2>/dev/null | cut -f1 | tr -d "\r")
  fi
  rc=0
  for scene in "$@"; do
    ready=$(mktemp -u /tmp/ardenvale-scene.XXXXXX)
    wine tolvane_scenes.exe "$scene" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
      [ -e "$ready" ] || ! kill -0 "$pid" 2>/dev/null && break
      sleep 0.1
    done
    if [ -e "$ready" ]; then
      sleep 1
      import -window root "$SHOTS_OUT/$scene.png"
      echo "$SHOTS_OUT/$scene.png"
      rm -f "$ready"
    else
      echo "scene $scene did not come up" >&2
      rc=1
      kill "$pid" 2>/dev/null || true
    fi
    wait "$pid" || true
  done
  exit $rc' screenshots "$@"
