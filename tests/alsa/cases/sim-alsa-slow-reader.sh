#!/usr/bin/env bash
# A unit that reads its port slowly (mira-sim --alsa --slow-reader): the
# kernel's queue towards it fills and refuses ordo's writes (EAGAIN). ordo
# send must then wait and deliver every message, or fail: never "Done!" for
# a mapping that did not arrive whole.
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

grep -q "the sequencer's queue towards the unit overflowed" sim.log || fail "the slow unit's queue never filled"
echo "ok: the slow unit's queue filled and the kernel refused ordo's writes"

if [ "$status" -eq 0 ]; then
    grep -q '^transfer: mode logic, unit id 79, .* 250 messages$' sim.log ||
        fail "ordo send said Done! but the slow unit did not receive the whole mapping"
    echo "ok: ordo send waited for the slow unit and delivered every message"
else
    echo "ok: ordo send failed (exit $status) rather than lose messages"
fi
