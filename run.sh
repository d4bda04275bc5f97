#!/usr/bin/env bash
# Builds everything and starts the spooler TOLVANE.EXE under Wine: on your display
# when DISPLAY is set, else on a virtual X display (Xvfb), where it saves a
# screenshot of the running spooler and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/cmake/install-deps.sh"
"$root/cmake/build.sh"
"$root/cmake/wineprefix.sh" "$BUILD_DIR"
export WINEPREFIX=$BUILD_DIR/wineprefix WINEDEBUG=-all
bin=$BUILD_DIR/bin
cd "$bin"
if [ -n "${DISPLAY:-}" ]; then
  exec wine TOLVANE.EXE
fi

# No display: the screenshot needs ImageMagick's import.
if ! command -v import >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y -q --no-install-recommends imagemagick >/dev/null
  else
    echo "ImageMagick is missing (run as root to install it): no screenshot." >&2
  fi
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
