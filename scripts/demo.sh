#!/usr/bin/env bash
# Builds everything, then runs a short session of each driver module
# against the simulated radio, showing the host's view and the radio's
# decoded trace of every frame.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
work=$(mktemp -d)
sim_pid=
cleanup() {
    [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

echo "Building (the first time takes a few minutes)..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/build.log"
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; exit 1; }

# run_session MODULE RADIO PORT TITLE
run_session() {
    local module=$1 radio=$2 port=$3 title=$4
    mkfifo "$work/device"
    build/bin/radiosim --radio "$radio" --seed "scripts/demo/$radio.seed" \
        --trace "$work/$radio.trace" --exit-after-close 1 --timeout 60 >"$work/device" &
    sim_pid=$!
    local device
    read -r device <"$work/device"
    rm -f "$work/device"

    printf '\n=== %s: %s against radiosim on %s (COM%s) ===\n\n' "$title" "$module" "$device" "$port"
    printf -- '--- host view (kovhost) ---\n'
    env "KOV_COM$port=$device" build/bin/kovhost --echo "build/lib/$module.so" \
        --script "scripts/demo/$radio.kov"
    wait "$sim_pid" || true
    sim_pid=
    printf -- '\n--- radio view (radiosim trace) ---\n'
    cat "$work/$radio.trace"
}

echo "The FT-990 paces its 1,493-byte status reply (5 ms between bytes): its first"
echo "status takes about 8 s, as on a real line."
run_session kov_ft99 ft990 1 "Yaesu FT-990"
run_session kov_ft73 ft736r 2 "Yaesu FT-736R"
printf '\nBoth sessions succeeded.\n'
