#!/usr/bin/env bash
# Runs the ALSA tests (tests/alsa/suite.sh) in the test machine, against the
# programs of a build folder: tests/alsa/run.sh [BUILD_FOLDER] [CASE_PATTERN]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
exec "$here/run-in-vm.sh" --memory 768 --timeout 1800 -- bash "$here/suite.sh" "$build" "${2:-}"
