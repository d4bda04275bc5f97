#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine (CTest, under xvfb-run,
# in a private network namespace). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/cmake/install-deps.sh" test
"$root/cmake/build.sh"
"$root/cmake/wineprefix.sh" "$BUILD_DIR/test-wineprefix"
"$root/tests/sandbox.sh" "$BUILD_DIR" ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300 "$@"
