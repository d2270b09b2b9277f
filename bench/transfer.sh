#!/usr/bin/env bash
# Sends the factory mapping to mira-sim N times (default 20) and prints the
# median wall time of sendMapping, its ratio to the 496 ms floor, and the CPU
# time spent per transfer. Usage: bench/transfer.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."

count="${1:-20}"
scripts/build.sh mira-sim ordo_transfer_bench >/dev/null

runtime="$(mktemp -d)"
export XDG_RUNTIME_DIR="$runtime"
build/tools/mira-sim --product 79 >"$runtime/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$runtime"' EXIT

for _ in $(seq 200); do
    [ -S "$runtime/ordo-midi/Mira Pro" ] && break
    sleep 0.05
done

build/bench/transfer-bench --port="Mira Pro" --count="$count" --gaps
echo "mira-sim saw:"
grep -E '^(transfer|error)' "$runtime/sim.log" | tail -n 3
