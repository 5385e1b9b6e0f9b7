#!/usr/bin/env bash
# Runs one libFuzzer target for as long as asked, on one core, niced:
#
#     bash scripts/fuzz.sh TARGET SECONDS
#
# TARGET is one of the fuzz targets of tests/fuzz (ft990_fuzz, ft736r_fuzz,
# radiosim_frames_fuzz, radiosim_state_fuzz, kovhost_command_fuzz, ...).
# Builds the targets with Clang in build-fuzz first. The corpus it grows, the
# log and any input that breaks the target stay in build-fuzz/campaign/TARGET/;
# the seeds in tests/fuzz/corpus/TARGET/ are read, never written. Ends with
# one summary line: executions, coverage (cov/ft) and findings.
set -euo pipefail
cd "$(dirname "$0")/.."

if (($# != 2)) || [[ ! $2 =~ ^[0-9]+$ ]]; then
    echo "usage: bash scripts/fuzz.sh TARGET SECONDS" >&2
    exit 2
fi
target=$1
seconds=$2
if [[ ! -d tests/fuzz/corpus/$target ]]; then
    echo "fuzz.sh: no fuzz target '$target' (targets: $(ls tests/fuzz/corpus | tr '\n' ' '))" >&2
    exit 2
fi

cmake --preset fuzz >/dev/null
nice -n 10 cmake --build --preset fuzz --target "$target" -j2 >/dev/null

dir=build-fuzz/campaign/$target
mkdir -p "$dir/corpus" "$dir/artifacts"
# A copy of the binary, so that a rebuild during a long run changes nothing.
cp build-fuzz/bin/"$target" "$dir/$target"

status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=8:quarantine_size_mb=16} \
    nice -n 10 "$dir/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "tests/fuzz/corpus/$target" >"$dir/log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$dir/log" | tail -1)
findings=$(find "$dir/artifacts" -type f | wc -l)
echo "$target: ${runs:-?} executions in ${seconds} s, ${coverage:-no coverage line}," \
    "$findings findings (exit $status; log $dir/log)"
exit "$status"
