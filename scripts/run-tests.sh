#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then runs the tests of the
# threaded parts (MIDI ports, transfers, firmware upgrades) again in a build
# with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DORDO_WARNINGS_AS_ERRORS=ON \
      -DORDO_BUILD_GUI=OFF -DORDO_SANITIZE=thread >/dev/null
cmake --build build-tsan --parallel "$(nproc)" --target ordo_core_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$(nproc)" \
          -R 'UpgradeRun|LoaderTiming|FirmwareServer|FirmwareDownloads|SimulatedLoader|LoaderProtocol|VirtualMidi|MidiByteParser|SimulatorRoundTrip|MappingTransfer'
