#!/usr/bin/env bash
# A USB unit unplugged in the middle of ordo's work: Send Data fails with the
# transfer's message instead of "Done!", and a monitor of the unit ends with
# the reason soon after, not when it is killed.
set -uo pipefail
source "$(dirname "$0")/../unit-on-real-path.sh"
ordo="$1/tools/ordo"
sim="$1/tools/mira-sim"

modprobe -a libcomposite usb_f_midi snd-usb-audio dummy_hcd || { echo "FAILED: the USB modules did not load"; exit 1; }
mountpoint -q /sys/kernel/config || mount -t configfs none /sys/kernel/config

start_usb_unit() {
    "$sim" --usb </dev/null >sim.log 2>&1 &
    sim_pid=$!
    poll 30 unit_listed "Mira Pro MIDI 1" 79 || fail "the USB unit was not listed"
}
# Unplugged as a unit's cable is pulled: mira-sim takes the gadget off the bus.
unplug() {
    kill -TERM "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_pid=""
}
trap 'stop_unit' EXIT

start_usb_unit
"$ordo" send --mode mackie >send.log 2>&1 &
send_pid=$!
sleep 0.25
unplug
wait "$send_pid"
status=$?
[ "$status" -ne 0 ] || fail "ordo send said $(tr '\n' ' ' <send.log)and exited 0 for a unit unplugged during the transfer"
grep -q "connection lost during transfer\|could not open device\|does not exist" send.log ||
    fail "ordo send failed without saying the unit went: $(cat send.log)"
! grep -qx "Done!" send.log || fail "ordo send said Done! for a unit unplugged during the transfer"
grep -q '^transfer incomplete: .* [1-9][0-9]* messages$' sim.log ||
    fail "the unit got nothing before it was unplugged: the transfer failed for another reason"
echo "ok: a USB unit unplugged during Send Data fails the transfer ($(head -n 1 send.log))"

start_usb_unit
"$ordo" monitor >monitor.log 2>monitor.err &
monitor_pid=$!
poll 20 lines_in monitor.err "monitoring" 1 || fail "ordo monitor did not start"
unplug
poll 10 sh -c "! kill -0 $monitor_pid 2>/dev/null" || fail "ordo monitor kept running after its USB unit was unplugged"
wait "$monitor_pid"
status=$?
monitor_pid=""
[ "$status" -eq 1 ] || fail "ordo monitor ended with $status, not 1, when its unit was unplugged"
grep -q "closed" monitor.err || fail "ordo monitor did not say why it ended: $(cat monitor.err)"
echo "ok: ordo monitor ends with 1 and the reason when its USB unit is unplugged"
