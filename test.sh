#!/usr/bin/env bash
# Builds everything and runs the whole test suite under Wine (CTest, under xvfb-run,
# in a private network namespace). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/cmake/install-deps.sh" test
"$root/cmake/build.sh"
"$root/cmake/wineprefix.sh" "$BUILD_DIR/test-wineprefix"
# A failed test runs once more (the log keeps both runs): the tests wait on real
# windows, printers and servers, whose timing a loaded machine can stretch past
# a test's patience; a fault that repeats still fails the run.
"$root/tests/sandbox.sh" "$BUILD_DIR" ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300 \
  --repeat until-pass:2 "$@"
