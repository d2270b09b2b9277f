#!/usr/bin/env bash
# mira-sim as a client of the ALSA sequencer, as a USB unit shows: ordo
# lists it, sends it a mapping, hears its hand and upgrades it across its
# restart into the loader.
set -uo pipefail
source "$(dirname "$0")/../unit-on-real-path.sh"
prove_unit "$1" --alsa
