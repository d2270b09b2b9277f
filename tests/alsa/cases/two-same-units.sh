#!/usr/bin/env bash
# Two identical units show the same port name: ordo lists the second as
# "NAME (2)", both as product 79, and --port reaches each one by its name.
set -euo pipefail
source "$(dirname "$0")/../unit.sh"

start_unit first --client "Mira Pro" --port "Mira Pro MIDI 1" --record first.rec
start_unit second --client "Mira Pro" --port "Mira Pro MIDI 1" --record second.rec

ports="$("$ordo" ports)"
for line in $'in\tMira Pro MIDI 1\t79' $'in\tMira Pro MIDI 1 (2)\t79' \
            $'out\tMira Pro MIDI 1\t79' $'out\tMira Pro MIDI 1 (2)\t79'; do
    grep -qxF "$line" <<<"$ports" || fail "not listed: $line; the list: $ports"
done
echo "ok: both units are listed, the second as \"Mira Pro MIDI 1 (2)\", both product 79"

"$ordo" send --mode mackie --port "Mira Pro MIDI 1 (2)" >/dev/null || fail "ordo send to the second unit failed"
[ -s second.rec ] && [ ! -s first.rec ] || fail "--port \"Mira Pro MIDI 1 (2)\" reached the wrong unit"
"$ordo" send --mode logic --port "Mira Pro MIDI 1" >/dev/null || fail "ordo send to the first unit failed"
[ -s first.rec ] || fail "--port \"Mira Pro MIDI 1\" did not reach the first unit"
[ "$(wc -l <second.rec)" -eq "$("$ordo" stream --mode mackie | wc -l)" ] || fail "the second unit got the first's stream too"
echo "ok: each unit is reached by its own name"

# The monitor too hears the unit it was given.
"$ordo" monitor --port "Mira Pro MIDI 1 (2)" >monitor.out 2>monitor.err &
monitor=$!
started "$monitor"
wait_until 5 grep -q monitoring monitor.err || fail "the monitor did not start: $(cat monitor.err)"
say_to_unit first "send 90 3D 7F"
say_to_unit second "send 90 3C 7F"
wait_until 5 grep -q "number 60" monitor.out || fail "the second unit's note did not arrive: $(cat monitor.out)"
sleep 0.3
kill "$monitor"; wait "$monitor" || true
grep -q "number 61" monitor.out && fail "the monitor of the second unit heard the first"
echo "ok: the monitor of \"Mira Pro MIDI 1 (2)\" hears that unit only"
