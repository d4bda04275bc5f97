#!/usr/bin/env bash
# Builds what running needs (not the tests) and starts the spooler TOLVANE.EXE under
# Wine, in a prefix of its own: build/wineprefix (the tests use build/test-wineprefix
# and never touch this one).
# While that prefix has no spooler configuration, it runs the demo instead
# (tools/demo.sh): a queue to a real LPD server on loopback set up with tolvanectl, a
# printer on it, a test page printed from a Windows program and followed to the server.
# Without a display the spooler runs on a virtual X display (Xvfb) and a screenshot is
# saved; the demo then ends, a configured spooler runs until Ctrl+C.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/cmake/install-deps.sh"
"$root/cmake/build.sh" programs
mkdir -p "$BUILD_DIR/wineprefix"
"$root/cmake/wineprefix.sh" "$BUILD_DIR/wineprefix"
export WINEPREFIX=$(cd "$BUILD_DIR/wineprefix" && pwd) WINEDEBUG=-all

# The spooler is configured once WIN.INI [TOLVANE] names its queue setup file.
configured() {
  awk '{ sub(/\r$/, "") } tolower($0) ~ /^\[/ { s = tolower($0) == "[tolvane]" }
       s && tolower($0) ~ /^ini-file=./ { found = 1 } END { exit !found }' \
      "$WINEPREFIX/drive_c/windows/win.ini" 2>/dev/null
}
if ! configured; then
  "$root/cmake/install-deps.sh" run
  exec "$root/tools/demo.sh"
fi

cd "$BUILD_DIR/bin"
if [ -n "${DISPLAY:-}" ]; then
  exec wine TOLVANE.EXE
fi
export SCREENSHOT=$BUILD_DIR/tolvane-screen.png
echo "DISPLAY is not set: running the spooler on a virtual X display (Xvfb)."
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wine TOLVANE.EXE & spooler=$!
  sleep "${SCREENSHOT_DELAY:-10}"
  if command -v import >/dev/null && import -window root "$SCREENSHOT" 2>/dev/null; then
    echo "Screenshot of the running spooler: $SCREENSHOT"
  fi
  echo "The spooler runs on the virtual display $DISPLAY; press Ctrl+C to stop it."
  wait $spooler'
