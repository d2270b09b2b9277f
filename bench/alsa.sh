#!/usr/bin/env bash
# The transfer and the firmware upgrade through the ALSA sequencer, against
# mira-sim as a sequencer client, in the test machine of tests/alsa/ (a
# virtual machine: these machines' kernel has no sequencer). Prints what
# bench/transfer.sh and bench/upgrade.sh print, with the gaps between sends
# as the sender sees them. Usage: bench/alsa.sh [TRANSFERS] [UPGRADES]
#
# Under software emulation (TCG, where KVM cannot run the guest) everything
# in the guest runs several times slower than on the machine itself, timers
# included: wall times and CPU shares there are upper bounds, and only the
# lower bound of the gaps (no gap under 2 ms after a paced message) carries
# over to a user's machine as it stands.
set -euo pipefail
cd "$(dirname "$0")/.."

transfers="${1:-10}"
upgrades="${2:-1}"
scripts/build.sh mira-sim ordo_transfer_bench ordo_upgrade_bench >/dev/null
scripts/ensure-packages.sh qemu-system-x86 linux-image-amd64 busybox-static alsa-utils >/dev/null
exec tests/alsa/run-in-vm.sh --memory 768 --timeout 1200 -- bash bench/alsa-guest.sh "$transfers" "$upgrades"
