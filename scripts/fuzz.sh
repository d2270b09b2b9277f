#!/usr/bin/env bash
# Runs the fuzz targets for a while: scripts/fuzz.sh [--fresh] [--no-build] [TARGET] [SECONDS]
#
#   TARGET    fuzz_mapping_load, fuzz_catalogue, fuzz_image_body,
#             fuzz_loader_input, fuzz_midi_bytes, fuzz_xsettings, or all
#             (the default)
#   SECONDS   how long each target runs (default 300)
#   --fresh   start from the seed corpus alone, in a new folder that is
#             removed afterwards (the test command's short runs)
#   --no-build  use the fuzzers already built in build-asan/
#
# Everything a run writes stays in build-asan/fuzz-runs/TARGET/: the corpus
# it grows (from a copy of fuzz/corpus/TARGET, which is never written to),
# its log, and the input of any crash, time-out, leak or memory blow-up
# (crash-*, timeout-*, leak-*, oom-*). docs/fuzzing.md says how to replay one.
# Fails when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."

targets_all=(fuzz_mapping_load fuzz_catalogue fuzz_image_body fuzz_loader_input fuzz_midi_bytes fuzz_xsettings)
fresh=false
build=true

while [ $# -gt 0 ]; do
    case "$1" in
        --fresh) fresh=true; shift ;;
        --no-build) build=false; shift ;;
        -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) break ;;
    esac
done

target="${1:-all}"
seconds="${2:-300}"

if [ "$target" = all ]; then
    targets=("${targets_all[@]}")
elif [[ " ${targets_all[*]} " == *" $target "* ]]; then
    targets=("$target")
else
    echo "scripts/fuzz.sh: no fuzz target \"$target\" (${targets_all[*]} or all)" >&2
    exit 2
fi

if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "scripts/fuzz.sh: SECONDS must be a whole number of seconds, not \"$seconds\"" >&2
    exit 2
fi

if $build; then
    scripts/ensure-packages.sh build-essential cmake pkg-config ccache juce-modules-source \
        libgtest-dev libgmock-dev clang libclang-rt-14-dev
    CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORDO_WARNINGS_AS_ERRORS=ON \
        -DORDO_BUILD_GUI=OFF -DORDO_SANITIZE=address,undefined -DORDO_BUILD_FUZZERS=ON >/dev/null
    cmake --build build-asan --parallel "$(nproc)" --target ordo_fuzzers
fi

runs="$PWD/build-asan/fuzz-runs"
mkdir -p "$runs"

# Any report of the sanitizers ends the run as a crash; leaks count too.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

failed=()

for name in "${targets[@]}"; do
    folder="$runs/$name"
    mkdir -p "$folder"

    if $fresh; then
        corpus="$(mktemp -d "$folder/corpus.XXXXXX")"
    else
        corpus="$folder/corpus"
        mkdir -p "$corpus"
    fi
    cp fuzz/corpus/"$name"/* "$corpus"/

    # The mapping target keeps its files under TMPDIR; a crashed run leaves
    # them here.
    mkdir -p "$folder/tmp"

    log="$folder/fuzz.log"
    status=0
    TMPDIR="$folder/tmp" "build-asan/fuzz/$name" "$corpus" \
        -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 \
        -artifact_prefix="$folder/" -print_final_stats=1 >"$log" 2>&1 || status=$?

    if $fresh; then
        rm -rf "$corpus"
    fi

    runs_done="$(grep -o '^Done [0-9]* runs' "$log" | tail -1 || true)"

    if [ "$status" -ne 0 ]; then
        # The start of the report, and where the input went.
        echo "$name: FAILED (exit $status); from $log:"
        grep -v '^JUCE Assertion' "$log" |
            grep -m 1 -A 24 -E 'broken:|runtime error|ERROR:|ALARM:|Sanitizer' || true
        grep -E 'Test unit written to|SUMMARY' "$log" || true
        failed+=("$name")
    else
        echo "$name: ok, ${runs_done:-no runs} in ${seconds} s"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]} (inputs kept in $runs/TARGET/)" >&2
    exit 1
fi
