#!/usr/bin/env bash
# One benchmark program in a smoke run (bench/bench_smoke.h): every benchmark once, on small
# fixtures, twice: the console output with the JSON file scripts/bench reads, then CSV on both
# sides, so the program is seen to run under each of Google Benchmark's output formats. Fails
# when the program ends with another status than 0 (a crash at exit included) or a benchmark
# reports an error.
# usage: bench_smoke_test.sh <benchmark program>
set -uo pipefail
program="$1"
# The vaults' temporary folders in memory (/dev/shm) when the machine has it: a smoke run measures
# nothing, and its many small commits would otherwise each wait on the disk.
parent="${TMPDIR:-/tmp}"
[ -w /dev/shm ] && parent=/dev/shm
scratch="$(mktemp -d -p "$parent" bench-smoke.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
export VARNEL_BENCH_SMOKE=1 QT_QPA_PLATFORM=offscreen TMPDIR="$scratch"
for format in json csv; do
    display=console
    [ "$format" = csv ] && display=csv
    results="$scratch/results.$format"
    "$program" --benchmark_min_time=0 --benchmark_format="$display" --benchmark_out="$results" \
        --benchmark_out_format="$format"
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: $(basename "$program") ended with status $status (output: $display, file: $format)"
        exit 1
    fi
    python3 - "$format" "$results" <<'PYTHON' || exit 1
import csv, json, sys
form, path = sys.argv[1], sys.argv[2]
if form == "json":
    runs = json.load(open(path))["benchmarks"]
    errors = [(b["name"], b.get("error_message", "")) for b in runs if b.get("error_occurred")]
else:
    # The CSV file: the run's context, then a header that names every column of every row,
    # counters included.
    lines = open(path).read().splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("name,")), len(lines))
    rows = list(csv.DictReader(lines[start:]))
    if not rows:
        print("FAIL: the CSV file holds no row")
        sys.exit(1)
    errors = [(r["name"], r["error_message"]) for r in rows if r["error_occurred"] == "true"]
for name, message in errors:
    print(f"FAIL: {name}: {message}")
sys.exit(1 if errors else 0)
PYTHON
done
