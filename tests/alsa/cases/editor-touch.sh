#!/usr/bin/env bash
# The editor's touch listener through the sequencer: a control touched on the
# unit is selected on the screen; the unit unplugged and plugged in again is
# picked up again, and a touch then still selects. The editor runs under a
# private Xvfb in the test machine; a selection is seen as a change of the
# pixels of that control's area.
set -euo pipefail
build="$1"
work="$PWD"

fail() {
    echo "FAILED: $*" >&2
    [ -e "$work/editor.log" ] && tail -n 20 "$work/editor.log" >&2
    [ -e "$work/sim.log" ] && tail -n 20 "$work/sim.log" >&2
    exit 1
}
poll() {
    local seconds="$1"
    shift
    for _ in $(seq 1 $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
pids=()
cleanup() {
    exec 7>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb :7 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:7
poll 30 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb did not start"

mkfifo "$work/hand"
exec 7<>"$work/hand"
start_unit() {
    "$build/tools/mira-sim" --alsa --product 79 <"$work/hand" >"$work/sim.log" 2>&1 &
    sim_pid=$!
    pids+=("$sim_pid")
    poll 30 sh -c "'$build/tools/ordo' ports | grep -q 'Mira Pro MIDI 1'" || fail "the unit's port did not appear"
}
subscribed() {
    aconnect -l 2>/dev/null | grep -A3 "'Mira Pro'" | grep -q "Connected From\|Connecting To"
}
start_unit

ORDO_SETTINGS_ROOT="$work/settings" "$build/ordo-editor" >"$work/editor.log" 2>&1 &
editor_pid=$!
pids+=("$editor_pid")
window=""
find_window() { window="$(xdotool search --onlyvisible --name '^MiraPro/MiraEx Ordo' 2>/dev/null | head -n 1)"; [ -n "$window" ]; }
poll 90 find_window || fail "the editor's window did not appear"
poll 30 subscribed || fail "the editor did not listen to the unit's port"
xdotool key --window "$window" 1 # the MCP mode, whose mapping the unit holds
xdotool mousemove 0 0
sleep 2

area() {
    case "$1" in
        rec1) echo 51x25+24+226 ;;
        rec2) echo 51x25+88+226 ;;
    esac
}
grab() { import -window "$window" -crop "$(area "$1")" +repage "$work/$1-$2.png" 2>/dev/null; }
changed_since() {
    grab "$1" now && [ "$(compare -metric AE "$work/$1-now.png" "$work/$1-$2.png" null: 2>&1 | cut -d' ' -f1)" -gt 60 ]
}
grab rec1 start
grab rec2 start

echo "press 1" >&7
poll 30 changed_since rec1 start || fail "pressing REC 1 on the unit did not mark it on the screen"
echo "ok: a control pressed on the unit is selected on the screen, through the sequencer"

# Unplugged: the client and its port go. Plugged in again: a new client.
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
poll 30 sh -c "! '$build/tools/ordo' ports | grep -q 'Mira Pro MIDI 1'" || fail "the unit's port did not go"
sleep 1
start_unit
poll 30 subscribed || fail "the editor did not pick the unit up again when it came back"
echo "press 2" >&7
poll 30 changed_since rec2 start || fail "pressing REC 2 after the unit came back did not mark it"
echo "ok: the unit unplugged and plugged in again is picked up again"

xdotool key --window "$window" Escape 2>/dev/null || true
poll 30 sh -c "! kill -0 $editor_pid 2>/dev/null" || fail "the editor did not quit on Escape"
