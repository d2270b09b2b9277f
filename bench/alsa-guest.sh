#!/usr/bin/env bash
# Inside the test machine (bench/alsa.sh boots it): mira-sim as a sequencer
# client, then the transfer and the upgrade benchmarks against it.
set -euo pipefail
cd "$(dirname "$0")/.."
transfers="$1"
upgrades="$2"

modprobe -a snd-seq snd-seq-dummy snd-hrtimer
runtime="$(mktemp -d)"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"

echo "kernel $(uname -r), $(grep -c ^processor /proc/cpuinfo) processor(s), $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1)"
build/tools/mira-sim --alsa --product 79 --upgrade-delay 100 >"$runtime/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$runtime"' EXIT

for _ in $(seq 100); do
    build/tools/ordo ports 2>/dev/null | grep -q "Mira Pro MIDI 1" && break
    sleep 0.1
done

echo "== Send Data through the sequencer"
build/bench/transfer-bench --port="Mira Pro MIDI 1" --count="$transfers" --gaps
echo "== a 16 KiB firmware upgrade through the sequencer"
build/bench/upgrade-bench --count="$upgrades"
echo "mira-sim saw:"
grep -E '^(transfer|mira-sim: firmware|error)' "$runtime/sim.log" | tail -n 3
