#!/usr/bin/env bash
# Builds the editor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh ordo_editor
exec build/ordo-editor
