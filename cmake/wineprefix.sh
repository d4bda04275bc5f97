#!/usr/bin/env bash
# Prepares a Wine prefix of the build's once (wineboot takes seconds): a virtual
# desktop, so closed windows cost no window-manager wait and screenshots show
# captions, and Wine's fonts for readable text. Never touches ~/.wine.
#   cmake/wineprefix.sh PREFIX_DIR
# run.sh's prefix is BUILD_DIR/wineprefix, the tests' BUILD_DIR/test-wineprefix.
set -euo pipefail
mkdir -p "$1"
export WINEPREFIX=$(cd "$1" && pwd) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stamp=$WINEPREFIX/.prepared
recipe=$(md5sum < "$0")
[ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] && exit 0
# A prefix made by an older recipe is brought up to this one, never made anew:
# run.sh's prefix holds the user's configuration and pending print jobs.
xvfb-run -a sh -c '
  wineboot -i >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Wine\\Explorer" /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add "HKCU\\Software\\Wine\\Explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null 2>&1
  # A crashing program ends instead of waiting in a crash dialog.
  wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg delete "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug" /v Debugger /f >/dev/null 2>&1
  wineserver -w'
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
echo "$recipe" > "$stamp"
