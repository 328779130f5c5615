#!/usr/bin/env bash
# One benchmark program in a smoke run (bench/bench_smoke.h): every benchmark once, on small
# fixtures. Fails when the program ends with another status than 0 (a crash at exit included)
# or a benchmark reports an error.
# usage: bench_smoke_test.sh <benchmark program>
set -uo pipefail
program="$1"
# The vaults' temporary folders in memory (/dev/shm) when the machine has it: a smoke run measures
# nothing, and its many small commits would otherwise each wait on the disk.
parent="${TMPDIR:-/tmp}"
[ -w /dev/shm ] && parent=/dev/shm
scratch="$(mktemp -d -p "$parent" bench-smoke.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
results="$scratch/results.json"
export VARNEL_BENCH_SMOKE=1 QT_QPA_PLATFORM=offscreen TMPDIR="$scratch"
"$program" --benchmark_min_time=0 --benchmark_out="$results" --benchmark_out_format=json
status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: $(basename "$program") ended with status $status"
    exit 1
fi
python3 - "$results" <<'PYTHON'
import json, sys
errors = [(b["name"], b.get("error_message", "")) for b in json.load(open(sys.argv[1]))["benchmarks"]
          if b.get("error_occurred")]
for name, message in errors:
    print(f"FAIL: {name}: {message}")
sys.exit(1 if errors else 0)
PYTHON
