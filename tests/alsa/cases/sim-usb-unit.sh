#!/usr/bin/env bash
# mira-sim as a real USB MIDI device of the test machine (a gadget on the
# dummy host controller, found by Linux's USB MIDI driver): it says what the
# machine lacks for one; then ordo lists it, sends it a mapping, hears its
# hand and upgrades it across its unplugging into the loader and back. The
# gadget goes when mira-sim stops, and one left by a killed mira-sim is
# cleared by the next.
set -uo pipefail
source "$(dirname "$0")/../unit-on-real-path.sh"
sim="$1/tools/mira-sim"

# expect_refusal TEXT: mira-sim --usb ends with 1 and says TEXT.
expect_refusal() {
    "$sim" --usb </dev/null >refused.log 2>&1
    local status=$?
    [ "$status" -eq 1 ] && grep -qF "$1" refused.log ||
        fail "mira-sim --usb ended with $status, expected 1 and \"$1\": $(cat refused.log)"
}

modprobe -a libcomposite usb_f_midi snd-usb-audio || { echo "FAILED: the USB modules did not load"; exit 1; }
if ! mountpoint -q /sys/kernel/config; then
    expect_refusal "mount configfs there (mount -t configfs none /sys/kernel/config)"
    mount -t configfs none /sys/kernel/config
fi
if [ -z "$(ls /sys/class/udc 2>/dev/null)" ]; then
    expect_refusal "no USB device controller in /sys/class/udc: load one (modprobe dummy_hcd)"
    echo "ok: without configfs or a controller, mira-sim --usb says what is missing"
fi
modprobe dummy_hcd || { echo "FAILED: dummy_hcd did not load"; exit 1; }

prove_unit "$1" --usb
[ -z "$(ls /sys/kernel/config/usb_gadget)" ] || fail "the gadget outlived mira-sim: $(ls /sys/kernel/config/usb_gadget)"
echo "ok: the gadget is gone from configfs"

"$sim" --usb </dev/null >killed.log 2>&1 &
killed=$!
poll 20 lines_in killed.log 'ready at' 1 || fail "mira-sim --usb did not start again: $(cat killed.log)"
kill -KILL "$killed"
wait "$killed" 2>/dev/null
"$sim" --usb </dev/null >sim.log 2>&1 &
sim_pid=$!
poll 20 lines_in sim.log 'port "Mira Pro" ready at' 1 || fail "after a killed run, mira-sim --usb could not plug in"
stop_unit
[ -z "$(ls /sys/kernel/config/usb_gadget)" ] || fail "a killed run's gadget was left: $(ls /sys/kernel/config/usb_gadget)"
echo "ok: the gadget of a killed mira-sim is cleared by the next"
