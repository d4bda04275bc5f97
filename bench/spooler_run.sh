#!/usr/bin/env bash
# Measures the spooler end to end against the project's real LPD server, in the test
# sandbox: documents printed back to back through a Wine printer, the latency from a
# job closed into a port until the server has it (watch on and off), 1,000 files
# through one port next to LPRng's lpr sending the same number, and the idle CPU with
# 200 queues. Replaces the section "Spooler end to end" at the end of BENCHMARKS.md.
# Takes about ten minutes.
#   usage: bench/spooler_run.sh   (BUILD_DIR: the build to measure, default build-bench;
#                                  BENCH_SPOOLER_FILES: files of the throughput run, 1000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build-bench}

if [ -z "${ARDENVALE_SANDBOX:-}" ]; then
  "$root/cmake/install-deps.sh" test
  "$root/tests/lpd-server.sh" install
  cmake -S "$root" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target spoolerbench TOLVANE >/dev/null
  "$root/cmake/wineprefix.sh" "$BUILD_DIR"
  out=$(mktemp)
  "$root/tests/sandbox.sh" "$BUILD_DIR" "$0" "$out"
  section=$(cat "$out")
  rm -f "$out"
  # The section goes last; an earlier run's section is replaced.
  python3 - "$root/BENCHMARKS.md" "$section" <<'PY'
import sys
path, section = sys.argv[1], sys.argv[2]
text = open(path).read()
mark = "\n## Spooler end to end\n"
if mark in text:
    text = text[:text.index(mark)]
open(path, "w").write(text.rstrip("\n") + "\n" + mark + "\n" + section.strip("\n") + "\n")
PY
  echo "$section"
  exit 0
fi

# Inside the sandbox: the LPD server runs, ARDENVALE_LPD_SPOOL is its spool directory.
out=$1
# The run sets the spooler's WIN.INI keys: the prefix gets its WIN.INI back afterwards.
ini=$WINEPREFIX/drive_c/windows/win.ini
cp "$ini" "$out.win.ini"
trap 'mv "$out.win.ini" "$ini"' EXIT
files=${BENCH_SPOOLER_FILES:-1000}
bin=$BUILD_DIR/bin
winspool="Z:$(echo "$ARDENVALE_LPD_SPOOL/lp/" | tr / '\\')"
cd "$bin"
wine spoolerbench.exe "$winspool" "$files" > "$out.spooler"

# LPRng's lpr sends the same number of 10 KB files, one job (one lpr) each.
data=$(mktemp -d)
for i in $(seq 1 "$files"); do
  { printf 'lpr job %s' "$i"; head -c 10000 /dev/zero | tr '\0' t; } > "$data/$i"
done
start=$(date +%s.%N)
for i in $(seq 1 "$files"); do lpr -P "lp@$ARDENVALE_LPD_HOST" "$data/$i"; done
end=$(date +%s.%N)
rm -rf "$data"
lprrate=$(python3 -c "print(f'{$files / ($end - $start):.1f}')")
{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') with bench/spooler_run.sh (Wine $(wine --version | sed 's/wine-//'), $(nproc) cores)."
  echo
  sed "s/(LPRng lpr: see below)/(LPRng lpr, one process per file: $lprrate jobs\/s)/" "$out.spooler"
} > "$out"
rm -f "$out.spooler"
