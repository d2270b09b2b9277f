#!/usr/bin/env bash
# ordo monitor shows what the unit sends, and ends with exit 1 and the reason
# soon after the unit goes away.
set -euo pipefail
source "$(dirname "$0")/../unit.sh"

start_unit unit --client "Mira Pro" --port "Mira Pro MIDI 1"

"$ordo" monitor --port "Mira Pro MIDI 1" >monitor.out 2>monitor.err &
monitor=$!
started "$monitor"
wait_until 5 grep -q monitoring monitor.err || fail "the monitor did not start: $(cat monitor.err)"
say_to_unit unit "send 90 3C 7F"
wait_until 5 grep -q "velocity 127" monitor.out || fail "the monitor did not show the unit's note: $(cat monitor.out)"

kill -KILL "$(unit_pid unit)"
gone=$(date +%s%N)
status=0
wait_until 2 bash -c "! kill -0 $monitor 2>/dev/null" || { kill "$monitor"; fail "the monitor still ran 2 s after its unit went away"; }
wait "$monitor" || status=$?
took=$(( ($(date +%s%N) - gone) / 1000000 ))
[ "$status" -eq 1 ] || fail "the monitor ended with $status: $(cat monitor.err)"
grep -q 'the MIDI input "Mira Pro MIDI 1" closed: the unit was disconnected or switched off' monitor.err ||
    fail "the monitor said: $(cat monitor.err)"
echo "ok: the monitor ended ${took} ms after its unit went away, exit 1, with the reason"
