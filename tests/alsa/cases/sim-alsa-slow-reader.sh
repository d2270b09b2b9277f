#!/usr/bin/env bash
# A unit that reads its port slowly (mira-sim --alsa --slow-reader): the
# kernel's queue towards it would fill, refuse a write, and be emptied at
# the unit's next read, losing what waited there. ordo send must wait for
# room instead and deliver every message: never "Done!" for a mapping that
# did not arrive whole, and never an overflow at the unit.
set -uo pipefail
source "$(dirname "$0")/../unit-on-real-path.sh"
build="$1"
ordo="$build/tools/ordo"

"$build/tools/mira-sim" --alsa --slow-reader 50 </dev/null >sim.log 2>&1 &
sim_pid=$!
trap stop_unit EXIT
poll 20 lines_in sim.log 'port "Mira Pro" ready at ' 1 || fail "mira-sim did not become ready"
poll 20 unit_listed "Mira Pro MIDI 1" 79 || fail "the slow unit is not listed"

"$ordo" send --mode logic >send.log 2>&1
status=$?
# 250 messages, one read every 50 ms.
poll 40 lines_in sim.log '^transfer' 1 || fail "the unit reported no transfer"

! grep -q "the sequencer's queue towards the unit overflowed" sim.log ||
    fail "ordo overfilled the slow unit's queue, which the kernel then emptied"
[ "$status" -eq 0 ] || fail "ordo send failed (exit $status) for a unit that reads slowly but reads: $(cat send.log)"
grep -q '^transfer: mode logic, unit id 79, .* 250 messages$' sim.log ||
    fail "ordo send said Done! but the slow unit did not receive the whole mapping"
echo "ok: ordo send waited for room at the slow unit and delivered every message, without an overflow"
