#!/usr/bin/env bash
# Measures print jobs side by side against the project's real LPD server, in the test
# sandbox: LPRSENDFILE in one process (vornbench), the vornlpr tool, LPRng's lpr, the
# CUPS lpd backend, and a plain TCP copy as the limit. Prints the table and writes it
# to BENCHMARKS.md. Takes about a quarter of an hour; run it on a quiet machine.
#   usage: bench/run.sh        (BUILD_DIR: the build to measure, default build-bench)
# Smaller runs: BENCH_ROUNDS_1K, BENCH_ROUNDS_64M, BENCH_ROUNDS_1G, BENCH_JOBS_1K,
# BENCH_VORNLPR_1K, BENCH_SUSTAIN_SECONDS (0: none), BENCH_CANCELS. BENCH_BASELINE: a
# directory holding vornbench.exe with an older build's VORN.DLL and QUENTARO.DLL,
# measured in the same rounds as client "before".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build-bench}

"$root/cmake/install-deps.sh" test   # the sandbox needs ip and unshare
"$root/tests/lpd-server.sh" install
# Only what is measured is built: the rest of the tree need not build for a run.
cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vornbench vornlpr >/dev/null
"$root/cmake/wineprefix.sh" "$BUILD_DIR/test-wineprefix"
mkdir -p "$BUILD_DIR"

# The CUPS lpd backend as a second peer. The cups package cannot be installed next
# to lprng (cups-client conflicts with it), so the backend is taken out of the package.
cups=$BUILD_DIR/bench-tools/cups-lpd
if [ ! -x "$cups" ]; then
  fetch=$(mktemp -d)
  chmod 755 "$fetch"
  if (cd "$fetch" && apt-get download -q cups >/dev/null 2>&1 ||
      { apt-get update -qq && apt-get download -q cups >/dev/null 2>&1; }) &&
     dpkg-deb -x "$fetch"/cups_*.deb "$fetch/x"; then
    mkdir -p "$(dirname "$cups")"
    install -m 0755 "$fetch/x/usr/lib/cups/backend-available/lpd" "$cups"
  fi
  rm -rf "$fetch"
fi
if [ -x "$cups" ] && ldd "$cups" | grep -q 'not found'; then
  apt-get install -y -q --no-install-recommends libcups2 >/dev/null || true
fi
[ -x "$cups" ] || { echo "bench: no CUPS lpd backend, measured without it" >&2; cups=; }
command -v python3 >/dev/null || apt-get install -y -q --no-install-recommends python3 >/dev/null

out=$BUILD_DIR/bench-results
rm -rf "$out"
mkdir -p "$out"
BENCH_CUPS_BACKEND=$cups "$root/tests/sandbox.sh" "$BUILD_DIR" bash "$root/bench/measure.sh" "$BUILD_DIR" "$out"
python3 "$root/bench/report.py" "$out/samples.tsv" "$root/BENCHMARKS.md" "$cups"
