#!/usr/bin/env bash
# Installs what the build needs, then configures and builds into ./build.
# Extra arguments are build targets.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh \
    build-essential cmake pkg-config ccache \
    juce-modules-source libgtest-dev libgmock-dev \
    xvfb xdotool x11-utils imagemagick python3 help2man openbox xsettingsd x11-xserver-utils

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DORDO_WARNINGS_AS_ERRORS=ON >/dev/null

targets=()
for target in "$@"; do
    targets+=(--target "$target")
done

cmake --build build --parallel "$(nproc)" "${targets[@]}"
