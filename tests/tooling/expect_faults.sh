# Sourced by the tests of the checks: expect_faults PATTERN LINE... passes when $output, the text
# of a run that must have failed, holds each LINE and no other line matching PATTERN. Sets
# failures=1 and prints what went wrong otherwise.
expect_faults() {
    local pattern="$1" line reported
    shift
    for line in "$@"; do
        [[ "$output" == *"$line"* ]] || { echo "FAIL: no line '$line'"; failures=1; }
    done
    reported="$(grep -c -E "$pattern" <<<"$output")"
    [ "$reported" -eq $# ] || { echo "FAIL: $reported faults reported, $# expected"; failures=1; }
    [ "$failures" -eq 0 ] || echo "$output"
}
