#!/usr/bin/env bash
# Sourced by the cases that drive mira-sim on the machine's real MIDI paths
# (--alsa, --usb): one run of ordo's jobs against the unit, the same for each
# path. Each step says "ok: ..." or fails the case.
#   prove_unit BUILD_FOLDER MIRA_SIM_OPTION...

fail() {
    echo "FAILED: $*"
    for log in sim.log monitor.log monitor.err send.log upgrade.log; do
        [ -s "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
    done
    exit 1
}

# poll SECONDS COMMAND...: until the command succeeds, every tenth of a second.
poll() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.1
    done
}

lines_in() { [ "$(grep -c -- "$2" "$1" 2>/dev/null)" -ge "$3" ]; }

unit_listed() { "$ordo" ports | grep -qP "^in\t$1\t$2\$" && "$ordo" ports | grep -qP "^out\t$1\t$2\$"; }

stop_unit() {
    [ -n "${sim_pid:-}" ] || return 0
    kill -TERM "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
    sim_status=$?
    sim_pid=""
    exec 7>&- 2>/dev/null || true
}

prove_unit() {
    local build="$1"
    shift
    ordo="$build/tools/ordo"
    sim="$build/tools/mira-sim"
    trap 'stop_unit; [ -n "${monitor_pid:-}" ] && kill "$monitor_pid" 2>/dev/null' EXIT

    # The hand's commands come through a pipe that stays open.
    mkfifo hand
    "$sim" "$@" --upgrade-delay 500 --dump received.ordo --dump-firmware flashed.bin <hand >sim.log 2>&1 &
    sim_pid=$!
    exec 7>hand
    poll 20 lines_in sim.log 'port "Mira Pro" ready at ' 1 || fail "mira-sim did not become ready"
    poll 20 unit_listed "Mira Pro MIDI 1" 79 || fail "ordo ports does not list \"Mira Pro MIDI 1\" as product 79"
    echo "ok: ordo ports lists \"Mira Pro MIDI 1\", product 79, both ways"

    "$ordo" export --mode logic sent.ordo >/dev/null || fail "ordo export failed"
    "$ordo" send --mode logic >send.log 2>&1 || fail "ordo send failed"
    grep -qx "Done!" send.log || fail "ordo send did not say Done!"
    poll 20 lines_in sim.log '^transfer' 1 || fail "the unit reported no transfer"
    grep -q '^transfer: mode logic, unit id 79, .* 250 messages$' sim.log || fail "the transfer did not arrive whole"
    ! grep -q '^error:' sim.log || fail "the unit found protocol errors"
    cmp -s sent.ordo received.ordo || fail "the mapping the unit decoded is not the one sent"
    echo "ok: ordo send arrived whole; the unit decoded the mapping sent, byte for byte"

    "$ordo" monitor >monitor.log 2>monitor.err &
    monitor_pid=$!
    poll 20 grep -q "^ordo: monitoring" monitor.err || fail "ordo monitor did not start"
    if [ "$1" = --alsa ]; then
        poll 20 lines_in sim.log 'port "Mira Pro": 1 connection' 1 || fail "the unit did not see the monitor subscribe"
    fi
    echo "press 1" >&7
    poll 20 lines_in monitor.log . 2 || fail "the hand's press did not reach ordo monitor"
    head -n 1 monitor.log | grep -q "velocity 127" || fail "the press arrived as something else"
    sed -n 2p monitor.log | grep -q "velocity 0" || fail "the release arrived as something else"
    grep -q "^sent: control 1: " sim.log || fail "the unit did not say what it sent"
    echo "ok: the hand's press of control 1 reached ordo monitor (press and release)"
    kill -TERM "$monitor_pid"
    wait "$monitor_pid" 2>/dev/null
    monitor_pid=""

    head -c 1300 /dev/urandom >mira_pro_ex_1.15.bin
    timeout 120 "$ordo" upgrade --product 79 --file mira_pro_ex_1.15.bin --yes >upgrade.log 2>&1 ||
        fail "ordo upgrade failed (exit $?)"
    grep -q "mira-sim: upgrade mode requested" sim.log || fail "the unit was not asked into upgrade mode"
    grep -q 'port "Varo firmware upgrade" ready at ' sim.log || fail "the loader did not appear"
    poll 20 test -s flashed.bin || fail "the unit wrote no image"
    cmp -s <(head -c 1300 flashed.bin) mira_pro_ex_1.15.bin || fail "the unit received another image"
    poll 20 lines_in sim.log 'port "Mira Pro" ready at ' 2 || fail "the unit did not come back after the reset"
    poll 20 unit_listed "Mira Pro MIDI 1" 79 || fail "the unit's port is not listed again after the upgrade"
    ! "$ordo" ports | grep -q "Varo firmware upgrade" || fail "the loader's port is still listed"
    echo "ok: ordo upgrade went through the restart into the loader and back; the image arrived whole"

    stop_unit
    [ "$sim_status" -eq 0 ] || fail "mira-sim ended with $sim_status on SIGTERM"
    ! "$ordo" ports | grep -q "Mira Pro" || fail "the unit's port outlived mira-sim"
    echo "ok: the unit's port goes with mira-sim"
}
