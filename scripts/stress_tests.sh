#!/usr/bin/env bash
# Runs the timing-sensitive tests (CTest label "timing") N times with a CPU
# load of its own beside them, one busy process per core, and prints how
# often each test passed. The output of every failed run is kept.
#
#   bash scripts/stress_tests.sh N [PRESET]     PRESET: dev (default) or sanitize
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-}
preset=${2:-dev}
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: bash scripts/stress_tests.sh N [PRESET]" >&2
    exit 2
fi
cores=$(nproc 2>/dev/null || echo 2)
jobs=${STRESS_JOBS:-$cores}

bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$cores" >/dev/null

logs=$(mktemp -d "${TMPDIR:-/tmp}/kov-stress-$preset.XXXXXX")
load=()
stop_load() {
    ((${#load[@]})) && kill "${load[@]}" 2>/dev/null
    wait 2>/dev/null || true
}
trap stop_load EXIT
for ((core = 0; core < cores; core++)); do
    (while :; do :; done) &
    load+=($!)
done

echo "stress: $runs runs of the timing tests ($preset build), $jobs at a time beside $cores busy processes"
declare -A passed failed
for ((run = 1; run <= runs; run++)); do
    log=$logs/run-$run.log
    ctest --preset "$preset" -L timing -j"$jobs" --output-on-failure >"$log" 2>&1 || true
    # "  12/40 Test  #7: Suite.Name/Param ....   Passed    0.16 sec", or
    # "... ***Failed", "***Timeout", "***Exception: ..."; a name may hold spaces.
    while IFS=$'\t' read -r verdict name; do
        if [[ $verdict == Passed ]]; then
            passed[$name]=$((${passed[$name]:-0} + 1))
        else
            failed[$name]=$((${failed[$name]:-0} + 1))
        fi
    done < <(awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
                 name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name)
                 sub(/ \.+( |\*\*\*).*$/, "", name)
                 print ($0 ~ / Passed +[0-9.]+ sec$/ ? "Passed" : "Failed") "\t" name }' "$log")
    bad=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*' "$log" || true)
    echo "run $run/$runs: $bad failed$( ((bad)) && echo " (output in $log)")"
done
stop_load
trap - EXIT

# Every test's tally goes to a file; the screen shows each suite, and each
# test that failed at least once.
tally=$logs/tally.txt
status=0
while IFS= read -r name; do
    ok=${passed[$name]:-0}
    printf '%3d/%d\t%s\n' "$ok" "$runs" "$name" >>"$tally"
    ((ok == runs)) || status=1
done < <(printf '%s\n' "${!passed[@]}" "${!failed[@]}" | sort -u)
echo
echo "tally per suite (runs passed of $runs, for each of its tests):"
awk -F '\t' -v runs="$runs" '{
        split($1, count, "/"); suite = $2; sub(/\.[^.]*$/, "", suite)
        tests[suite]++; if (count[1] == runs) clean[suite]++
        if (count[1] != runs) bad = bad sprintf("  %s  %s  <-- failed in %d runs\n", $1, $2, runs - count[1])
    } END {
        for (s in tests) printf "  %-60s %3d of %3d tests %d/%d\n", s, clean[s], tests[s], runs, runs
        if (bad != "") printf "\nfailed at least once:\n%s", bad
    }' "$tally" | sort
echo "every test's tally: $tally"
exit $status
