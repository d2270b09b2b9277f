#!/usr/bin/env bash
# Upgrades mira-sim (answering at once) with a 16 KiB image N times (default
# 3) and prints the median wall time of runUpgrade, its ratio to the pacing
# floor of the image, and the CPU time of a run. Usage: bench/upgrade.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."

count="${1:-3}"
scripts/build.sh mira-sim ordo_upgrade_bench >/dev/null

runtime="$(mktemp -d)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
build/tools/mira-sim --product 79 --upgrade-delay 100 >"$runtime/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$runtime"' EXIT

build/bench/upgrade-bench --count="$count"
echo "mira-sim saw:"
grep -E '^(mira-sim: firmware|error)' "$runtime/sim.log" | tail -n 3
