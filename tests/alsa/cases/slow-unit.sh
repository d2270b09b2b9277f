#!/usr/bin/env bash
# A unit that reads slowly: the sequencer refuses events while its pool is
# full, and ordo waits for room instead of dropping them, so every message
# arrives. A unit that stops reading altogether fails the transfer within
# the send time-out, with the transfer's message.
set -euo pipefail
source "$(dirname "$0")/../unit.sh"

"$ordo" stream --mode mackie >expected.txt
# Ending the connection puts a notice into the unit's pool too: ordo waits
# for room for it as for a message, or the notice would empty a full pool
# and take the transfer's last messages with it (the unit says so when it
# reads after that).
start_unit unit --client "Mira Pro" --port "Mira Pro MIDI 1" --record unit.rec --read-every 4 --pool 4
out="$("$ordo" send --mode mackie --port "Mira Pro MIDI 1" 2>&1)" || fail "ordo send to a slow unit: $out"
[ "$out" = "Done!" ] || fail "ordo send said: $out"
grep -q "pool was full" unit.err || fail "the unit's pool was never full: the case proves nothing"
# The unit reads the last ones after Done!.
wait_until 5 bash -c "[ \$(wc -l <unit.rec) -ge $(wc -l <expected.txt) ]" || true
grep -q "events were lost" unit.err && fail "ordo wrote into the unit's full pool: the sequencer threw events away"
cut -d' ' -f2- unit.rec >received.txt
diff expected.txt received.txt >/dev/null ||
    fail "a slow unit got other bytes than the stream: $(diff expected.txt received.txt | head -20)"
echo "ok: a slow unit got all $(wc -l <expected.txt) messages, none dropped"

# A unit that takes nothing more.
kill -STOP "$(unit_pid unit)"
: >unit.rec
status=0
began=$(date +%s%N)
out="$("$ordo" send --mode mackie --port "Mira Pro MIDI 1" 2>&1)" || status=$?
took=$(( ($(date +%s%N) - began) / 1000000 ))
kill -CONT "$(unit_pid unit)"
[ "$status" -eq 1 ] || fail "ordo send to a stopped unit ended with $status: $out"
grep -q "Mira Pro MIDI 1: connection lost during transfer" <<<"$out" || fail "ordo send said: $out"
echo "ok: a unit that stopped reading failed the transfer after ${took} ms: $out"
