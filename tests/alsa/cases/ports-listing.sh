#!/usr/bin/env bash
# The sequencer's ports reach ordo: a client that appears while it runs is
# listed at the next look, as a unit re-enumerating is.
set -euo pipefail
build="$1"

ports="$("$build/tools/ordo" ports)"
grep -q "Midi Through" <<<"$ports" || { echo "FAILED: Midi Through is not listed:"; echo "$ports"; exit 1; }
echo "ok: the sequencer's ports are listed"
