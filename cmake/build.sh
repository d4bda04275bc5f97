#!/usr/bin/env bash
# Configures and builds into $BUILD_DIR (default: build) with the MinGW-w64 toolchain:
# everything, or only the targets named (cmake/build.sh programs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" ${1:+--target "$@"}
