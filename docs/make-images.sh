#!/usr/bin/env bash
# Makes the user guide's pictures anew: every docs/images/SCENE.png that
# docs/user-guide.md shows is photographed by tools/screenshots.sh, cut to the
# windows on the screen and made small (pngquant, optipng).
#   docs/make-images.sh      (BUILD_DIR as for tools/screenshots.sh)
set -euo pipefail
docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")
build=${BUILD_DIR:-$root/build}
for p in pngquant optipng imagemagick xdotool; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$p" >/dev/null
done

# installer.png is the installer's options page; every other picture is a scene.
mapfile -t scenes < <(grep -o 'images/[a-z0-9_]*\.png' "$docs/user-guide.md" |
                      sed 's|images/||; s|\.png||' | grep -vx installer | sort -u)
# The build renders the guide with its pictures: a new one needs a stand-in first.
for scene in "${scenes[@]}" installer; do
  [ -e "$docs/images/$scene.png" ] || convert -size 1x1 xc:white "$docs/images/$scene.png"
done
BUILD_DIR=$build "$root/tools/screenshots.sh" "${scenes[@]}" >/dev/null

# The installer, run in a prefix of its own up to its options page (Enter
# passes the welcome and folder pages).
cmake --build "$build" --target package >/dev/null
xvfb-run -a -s "-screen 0 1024x768x24" "$root/tests/installer/in_fresh_prefix.sh" \
  "$build/installer-shot" bash -c '
    wine "$0" >/dev/null 2>&1 &
    sleep 5; xdotool key Return; sleep 1; xdotool key Return; sleep 2
    import -window root "$1"' \
  "$build/packages/Ardenvale-$(sed -n 's/^project(Ardenvale VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")-win64-setup.exe" \
  "$build/screenshots/installer.png"
scenes+=(installer)

for scene in "${scenes[@]}"; do
  shot=$build/screenshots/$scene.png
  out=$docs/images/$scene.png
  # The desktop's colour (the lower right corner) framed around the picture
  # makes -trim keep exactly the windows.
  desktop=$(convert "$shot" -format '%[pixel:p{1023,767}]' info:)
  convert "$shot" -bordercolor "$desktop" -border 1 -trim +repage "$out"
  pngquant --force --quality 65-90 --strip --output "$out" "$out"
  optipng -quiet -o2 "$out"
  echo "$out $(stat -c %s "$out") bytes"
done
