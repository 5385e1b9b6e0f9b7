#!/usr/bin/env bash
# Builds everything, then runs a short session of each driver module
# against the simulated radio, showing the host's view and the radio's
# decoded trace of every frame.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
work=$(mktemp -d)
sim_pid=
kovd_pid=
cleanup() {
    [[ -n $kovd_pid ]] && kill "$kovd_pid" 2>/dev/null && wait "$kovd_pid" 2>/dev/null
    [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

echo "Building the modules and the tools (the first time takes a few minutes)..."
# In the test command's first build tree, so neither undoes the other; only
# what the demo runs, not the tests.
cmake --preset dev >"$work/build.log"
cmake --build --preset dev -j"$(nproc 2>/dev/null || echo 2)" \
    --target kov_ft99 kov_ft73 radiosim kovhost kovd >>"$work/build.log" 2>&1 ||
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

# The daemon: kovd serves the simulated FT-990 over the rigctld protocol, and
# Hamlib's rigctl drives it as WSJT-X or fldigi would.
printf '\n=== kovd: the FT-990 for rigctld clients ===\n\n'
mkfifo "$work/device"
build/bin/radiosim --radio ft990 --seed scripts/demo/ft990.seed --pace-step-ms 0 \
    --trace "$work/kovd.trace" --exit-after-close 1 --timeout 60 >"$work/device" &
sim_pid=$!
read -r device <"$work/device"
rm -f "$work/device"
mkfifo "$work/address"
build/bin/kovd --module ft990 --device "$device" --listen 127.0.0.1:0 --http none \
    >"$work/address" 2>"$work/kovd.log" &
kovd_pid=$!
read -r address <"$work/address"
printf 'kovd listens on %s\n' "$address"
printf '$ rigctl -m 2 -r %s f F 7074000 f M USB 2400 m V VFOB f V VFOA l STRENGTH\n' "$address"
rigctl -m 2 -r "$address" f F 7074000 f M USB 2400 m V VFOB f V VFOA l STRENGTH
kill -TERM "$kovd_pid"
wait "$kovd_pid"
kovd_pid=
wait "$sim_pid" || true
sim_pid=
printf -- '\n--- kovd log ---\n'
cat "$work/kovd.log"
printf -- '\n--- radio view (radiosim trace) ---\n'
cat "$work/kovd.trace"
printf '\nAll sessions succeeded.\n'
