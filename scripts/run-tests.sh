#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then runs the tests of the
# threaded parts (MIDI ports, transfers, firmware upgrades) again in a build
# with ThreadSanitizer, then the core tests in a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# few seconds (docs/fuzzing.md), and last the ALSA tests in a virtual machine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
# What the package test uses: dpkg-shlibdeps for cpack, the desktop-entry,
# AppStream and MIME validators, lintian, and debootstrap for the fresh
# Debian 12 root it installs the package into.
scripts/ensure-packages.sh dpkg-dev desktop-file-utils appstream shared-mime-info lintian debootstrap
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DORDO_WARNINGS_AS_ERRORS=ON \
      -DORDO_BUILD_GUI=OFF -DORDO_SANITIZE=thread >/dev/null
cmake --build build-tsan --parallel "$(nproc)" --target ordo_core_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" \
          -R 'UpgradeRun|LoaderTiming|FirmwareServer|FirmwareDownloads|SimulatedLoader|LoaderProtocol|VirtualMidi|MidiByteParser|SimulatorRoundTrip|MappingTransfer|MiraSimHand|CommandLine.Monitor'

# The core suite under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer, built with clang, with the fuzz targets. Every
# report, of a test or of an ordo or mira-sim process a test starts, ends
# the process that made it and goes to a file in sanitizer-reports/; any
# such file fails the command, whatever the test made of the process's end.
# The property test searches only the first 100 of its 1000 sequences of
# user actions here (the gcc build above searched them all): the sanitizers
# need to see the code run, not the whole search, which takes over five
# minutes with them.
scripts/ensure-packages.sh clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORDO_WARNINGS_AS_ERRORS=ON \
      -DORDO_BUILD_GUI=OFF -DORDO_SANITIZE=address,undefined -DORDO_BUILD_FUZZERS=ON >/dev/null
cmake --build build-asan --parallel "$(nproc)" --target ordo_core_tests ordo_fuzzers

reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
status=0
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/report" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report" \
ORDO_PROPERTY_SEQUENCES=100 \
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" || status=$?

if [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
        echo "== $report"
        cat "$report"
    done
    echo "The sanitizers reported faults (above)." >&2
    exit 1
fi

if [ "$status" -ne 0 ]; then
    exit "$status"
fi

scripts/fuzz.sh --fresh --no-build all 15

# The real MIDI path of a Linux user's unit: the ALSA sequencer (and a USB
# MIDI device), which these machines' kernel lacks, in a small virtual machine
# that boots Debian's kernel over this machine's programs (tests/alsa/).
scripts/ensure-packages.sh qemu-system-x86 linux-image-amd64 busybox-static alsa-utils
tests/alsa/run.sh build
