#!/usr/bin/env bash
# A System Exclusive message that reaches the sequencer in several events (as
# a USB unit's driver delivers it) comes out of ordo's input as one message,
# and a channel message after it is its own.
set -euo pipefail
source "$(dirname "$0")/../unit.sh"

start_unit unit --client "Mira Pro" --port "Mira Pro MIDI 1"

"$ordo" monitor --port "Mira Pro MIDI 1" >monitor.out 2>monitor.err &
monitor=$!
started "$monitor"
wait_until 5 grep -q monitoring monitor.err || fail "the monitor did not start: $(cat monitor.err)"
say_to_unit unit "send F0 1D 03"
say_to_unit unit "send 00 4F 00"
say_to_unit unit "send 01 7F F7"
say_to_unit unit "send 90 3C 7F"
wait_until 5 grep -q "velocity 127" monitor.out || fail "nothing arrived: $(cat monitor.out)"
kill "$monitor"; wait "$monitor" || true

[ "$(wc -l <monitor.out)" -eq 2 ] || fail "not two messages: $(cat monitor.out)"
head -1 monitor.out | grep -q "^F0 1D 03 00 4F 00 01 7F F7" || fail "the SysEx did not arrive whole: $(cat monitor.out)"
echo "ok: a SysEx in three pieces arrived as one message: $(head -1 monitor.out)"
