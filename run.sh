#!/usr/bin/env bash
# Builds everything and starts the spooler TOLVANE.EXE under Wine: on your display
# when DISPLAY is set, else on a virtual X display (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/cmake/install-deps.sh"
"$root/cmake/build.sh"
"$root/cmake/wineprefix.sh" "$BUILD_DIR"
export WINEPREFIX=$BUILD_DIR/wineprefix WINEDEBUG=-all
bin=$BUILD_DIR/bin
if [ ! -f "$bin/TOLVANE.EXE" ]; then
  echo "The spooler TOLVANE.EXE is not part of this build yet. Built in $bin:"
  (cd "$bin" && ls -1 ./*.DLL ./*.dll ./*.exe 2>/dev/null | grep -viE '_test\.exe$' | sed 's|^\./|  |')
  exit 0
fi
cd "$bin"
if [ -n "${DISPLAY:-}" ]; then
  exec wine TOLVANE.EXE
fi
echo "DISPLAY is not set: running the spooler on a virtual X display (Xvfb)."
exec xvfb-run -a -s "-screen 0 1024x768x24" wine TOLVANE.EXE
