#!/usr/bin/env bash
# A unit that goes away during Send Data (its client ends, as an unplugged USB
# unit's does): ordo send says the connection was lost and exits 1, and the
# unit got only part of the stream.
set -euo pipefail
source "$(dirname "$0")/../unit.sh"

start_unit unit --client "Mira Pro" --port "Mira Pro MIDI 1" --record unit.rec

"$ordo" send --mode mackie --port "Mira Pro MIDI 1" >send.out 2>&1 &
send=$!
started "$send"
wait_until 10 bash -c '[ "$(wc -l <unit.rec)" -ge 20 ]' || fail "the transfer did not begin: $(cat send.out)"
kill -KILL "$(unit_pid unit)"

status=0
wait "$send" || status=$?
received=$(wc -l <unit.rec)
[ "$status" -eq 1 ] || fail "ordo send ended with $status after $received messages: $(cat send.out)"
grep -q "Mira Pro MIDI 1: connection lost during transfer" send.out || fail "ordo send said: $(cat send.out)"
[ "$received" -lt "$("$ordo" stream --mode mackie | wc -l)" ] || fail "the whole stream arrived before the unplug"
echo "ok: unplugged after $received messages, ordo send said: $(cat send.out)"
