#!/usr/bin/env bash
# mira-sim as a real USB MIDI device of the test machine (a gadget on the
# dummy host controller, found by Linux's USB MIDI driver): ordo lists it,
# sends it a mapping, hears its hand and upgrades it across its unplugging
# into the loader and back. The gadget goes when mira-sim stops.
set -uo pipefail
source "$(dirname "$0")/../unit-on-real-path.sh"

modprobe -a dummy_hcd libcomposite usb_f_midi snd-usb-audio || { echo "FAILED: the USB modules did not load"; exit 1; }
mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config

prove_unit "$1" --usb
[ -z "$(ls /sys/kernel/config/usb_gadget)" ] || fail "the gadget outlived mira-sim: $(ls /sys/kernel/config/usb_gadget)"
echo "ok: the gadget is gone from configfs"
