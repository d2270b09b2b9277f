#!/usr/bin/env bash
# Send Data through the sequencer: the unit gets every message of the stream,
# byte for byte, one event each (the System Exclusive whole), and the sender
# keeps its pause of at least 2 ms after each programming message. The pauses
# are measured at the sender, from the times its writes to the sequencer
# began (strace); what the unit sees has the sequencer's jitter on top.
set -euo pipefail
source "$(dirname "$0")/../unit.sh"

start_unit unit --client "Mira Pro" --port "Mira Pro MIDI 1" --record unit.rec

for mode in mackie user-defined; do
    : >unit.rec
    out="$(strace -f -ttt -e trace=openat,write -o trace.txt "$ordo" send --mode "$mode" --port "Mira Pro MIDI 1" 2>&1)" ||
        fail "ordo send --mode $mode: $out"
    [ "$out" = "Done!" ] || fail "ordo send --mode $mode said: $out"

    "$ordo" stream --mode "$mode" >expected.txt
    wait_until 5 bash -c "[ \$(wc -l <unit.rec) -ge $(wc -l <expected.txt) ]" || true
    cut -d' ' -f2- unit.rec >received.txt
    diff expected.txt received.txt >/dev/null ||
        fail "the unit got other bytes than the stream ($mode): $(diff expected.txt received.txt | head -20)"
    echo "ok: $mode: all $(wc -l <expected.txt) messages arrived byte for byte, one event each"

    # A programming message is followed by at least 2 ms; the SysEx messages
    # (event type 130, octal 202) are not paced.
    seq_fd="$(grep -m1 '"/dev/snd/seq"' trace.txt | sed 's/.* = //')"
    grep -F " write($seq_fd, " trace.txt >writes.txt
    [ "$(wc -l <writes.txt)" -eq "$(wc -l <expected.txt)" ] ||
        fail "$(wc -l <writes.txt) writes to the sequencer for $(wc -l <expected.txt) messages ($mode)"
    sysex="write($seq_fd, \"\\202" awk '
        NR > 1 && previousPaced {
            gap = ($2 - previousTime) * 1000
            if (gap < 2.0) { printf "a gap of %.3f ms after message %d\n", gap, NR - 1; bad = 1 }
        }
        { previousTime = $2; previousPaced = index($0, ENVIRON["sysex"]) == 0 }
        END { exit bad }' writes.txt || fail "the sender paused less than 2 ms ($mode)"
    echo "ok: $mode: no pause under 2 ms at the sender"
done
