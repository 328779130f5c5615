#!/usr/bin/env bash
# scripts/bench-table on a sample result: medians of repeated runs, run options dropped from the
# names, ratio, time and counter goals, a pair without a goal, and a goal whose benchmark is gone.
# usage: bench_table_test.sh <path to scripts/bench-table>
set -uo pipefail
tool="$1"
data="$(dirname "$0")/data"
failures=0
stderr="$(mktemp)"
trap 'rm -f "$stderr"' EXIT
table="$("$tool" "$data/bench_sample.json" 2>"$stderr")"
rc=$?
errors="$(cat "$stderr")"
if ! diff <(printf '%s\n' "$table") "$data/bench_sample.table"; then
    echo "FAIL: the table differs from $data/bench_sample.table (above: < printed, > expected)"
    failures=1
fi
[ "$rc" -eq 1 ] || { echo "FAIL: exit status $rc, 1 expected for the missing figure"; failures=1; }
[ "$errors" = "error: sample_bench: no figure for BM_Renamed" ] ||
    { echo "FAIL: errors: $errors"; failures=1; }
[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
