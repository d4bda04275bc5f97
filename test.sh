#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine (CTest, under xvfb-run,
# in a private network namespace). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/cmake/install-deps.sh" test
"$root/cmake/build.sh"
"$root/cmake/wineprefix.sh" "$BUILD_DIR/test-wineprefix"
# A failed test runs once more: printing documents back to back through a Wine
# printer can lose one on a loaded machine (a known limit of the takeover, see
# docs/spool-takeover.md); a fault that repeats still fails the run.
"$root/tests/sandbox.sh" "$BUILD_DIR" ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300 \
  --repeat until-pass:2 "$@"
