#!/usr/bin/env bash
# The ALSA tests, run inside the test machine (tests/alsa/run.sh boots it):
# loads the sequencer, then runs every tests/alsa/cases/*.sh with the build
# folder as its argument, each with a runtime folder of its own. A case says
# "ok: ..." for what it proved and exits non-zero on a fault. Usage:
#   tests/alsa/suite.sh BUILD_FOLDER [CASE_NAME_PATTERN]
set -uo pipefail

build="$(cd "$1" && pwd)"
pattern="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"

modprobe -a snd-seq snd-seq-dummy snd-virmidi snd-hrtimer snd-seq-midi ||
    { echo "FAILED: the sequencer modules did not load" >&2; exit 1; }

failed=()
passed=0
for case_script in "$here"/cases/*.sh; do
    name="$(basename "$case_script" .sh)"
    [ -n "$pattern" ] && [[ "$name" != *$pattern* ]] && continue
    echo "== $name"
    runtime="$(mktemp -d /tmp/ordo-alsa-case.XXXXXX)"
    chmod 700 "$runtime"
    start=$(date +%s.%N)
    if (cd "$runtime" && XDG_RUNTIME_DIR="$runtime" HOME="$runtime" timeout --kill-after=5 300 \
        bash "$case_script" "$build"); then
        passed=$((passed + 1))
    else
        failed+=("$name")
        echo "FAILED: $name" >&2
    fi
    printf '   (%.1f s)\n' "$(echo "$(date +%s.%N) - $start" | bc 2>/dev/null || echo 0)"
    # Whatever a case left running must not reach the next one.
    pkill -f mira-sim 2>/dev/null || true
    pkill -f ordo-alsa-test-unit 2>/dev/null || true
    sleep 0.2
    rm -rf "$runtime"
done

echo "ALSA tests: $passed passed, ${#failed[@]} failed${failed:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
