#!/usr/bin/env bash
# The sequencer's ports reach ordo by their port names, with the right
# directions and without Ordo's own; a unit that appears while ordo runs is
# seen at its next look, as a unit restarting into its loader is.
set -euo pipefail
source "$(dirname "$0")/../unit.sh"

ports="$("$ordo" ports)"
grep -q "Midi Through" <<<"$ports" || fail "Midi Through is not listed: $ports"
grep -q "Ordo" <<<"$ports" && fail "Ordo's own ports are listed: $ports"
echo "ok: the sequencer's ports are listed"

start_unit unit --client "Mira Pro" --port "Mira Pro MIDI 1" --record unit.rec
ports="$("$ordo" ports)"
grep -qx $'in\tMira Pro MIDI 1\t79' <<<"$ports" || fail "the unit is not an input of product 79: $ports"
grep -qx $'out\tMira Pro MIDI 1\t79' <<<"$ports" || fail "the unit is not an output of product 79: $ports"
echo "ok: a unit is listed by its port name, as an input and an output, as product 79"

# The ports of another Ordo (a monitor, or the editor listening for touches)
# are no device.
"$ordo" monitor --port "Mira Pro MIDI 1" >monitor.out 2>monitor.err &
monitor=$!
started "$monitor"
wait_until 5 grep -q monitoring monitor.err || fail "the monitor did not start: $(cat monitor.err)"
ports="$("$ordo" ports)"
grep -q "Ordo" <<<"$ports" && fail "another Ordo's ports are listed: $ports"
kill "$monitor"; wait "$monitor" || true
echo "ok: another Ordo's ports are not listed"

kill "$(unit_pid unit)"; wait "$(unit_pid unit)" || true
"$ordo" ports | grep -q "Mira Pro MIDI 1" && fail "a unit that ended is still listed"
echo "ok: a unit that ended is no longer listed"

# Discovery while ordo runs: an upgrade waits for the loader's port, which
# appears only after ordo has asked the unit to restart.
start_unit unit --client "Mira Pro" --port "Mira Pro MIDI 1" --record unit.rec
head -c 4096 /dev/urandom >mira_pro_ex_1.15.bin
"$ordo" upgrade --product 79 --file mira_pro_ex_1.15.bin --port "Mira Pro MIDI 1" --yes >upgrade.out 2>&1 &
upgrade=$!
started "$upgrade"
wait_until 10 grep -q "^[0-9.]* F0 1D 03 00 4F" unit.rec || fail "the unit got no upgrade request: $(cat upgrade.out)"
start_unit loader --client "Varo firmware upgrade" --port "Varo firmware upgrade" --record loader.rec
wait_until 10 test -s loader.rec || fail "the loader's port, which appeared while ordo ran, got nothing: $(cat upgrade.out)"
kill "$upgrade" 2>/dev/null || true
wait "$upgrade" || true
echo "ok: a port that appeared while ordo ran was found and written to"
