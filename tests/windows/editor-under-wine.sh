#!/usr/bin/env bash
# Starts the Windows ordo-editor.exe under Wine on a virtual X display and
# checks that its window keeps drawing after the first frame: a screenshot,
# then key 2 (the "Logic" mode), a second screenshot, which must differ from
# the first where the mode's caption and values are drawn, then key 1 (back
# to "MCP"), a third, which must be the first again. Escape then quits the
# editor, which must write its settings file; the script says where it is.
#
#   tests/windows/editor-under-wine.sh WINDOWS_EDITOR
#
# Needs Xvfb, xdotool and ImageMagick (import, compare). Wine's state, the
# display and the screenshots live in a temporary folder, removed at the end
# (ORDO_KEEP_SCREENSHOTS=DIR copies the screenshots there first).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: tests/windows/editor-under-wine.sh WINDOWS_EDITOR" >&2
    exit 2
fi

editor="$(realpath "$1")"
wine=/usr/lib/wine/wine64

work="$(mktemp -d)"
xvfb_pid=""
editor_pid=""
finish() {
    if [ -n "${ORDO_KEEP_SCREENSHOTS:-}" ]; then
        mkdir -p "$ORDO_KEEP_SCREENSHOTS"
        cp "$work"/*.png "$ORDO_KEEP_SCREENSHOTS"/ 2>/dev/null || true
    fi
    [ -z "$editor_pid" ] || kill "$editor_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A display number nobody uses.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.2
done

export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot --init >/dev/null 2>&1 || true

"$wine" "$editor" >"$work/editor.log" 2>&1 &
editor_pid=$!

window="$(timeout 120 xdotool search --sync --onlyvisible --name 'MiraPro/MiraEx Ordo' | head -n 1)" ||
    fail "the editor's window did not appear"

# A screenshot of the window, once it has settled (the window is drawn a part
# at a time).
shot() {
    import -window "$window" "$work/$1.png"
}
# Pixels that differ by more than a shade: where a part of the window is
# drawn again, the smoothing of a rounded corner at its edge can come out one
# step apart.
changed_pixels() {
    compare -fuzz 2% -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true
}
same() {
    [ "$(changed_pixels "$1" "$2")" = 0 ]
}
settle() {
    local name="$1" previous="$1-previous"
    shot "$previous"
    for _ in $(seq 20); do
        sleep 0.5
        shot "$name"
        same "$name" "$previous" && return 0
        mv "$work/$name.png" "$work/$previous.png"
    done
    fail "the window did not stop changing ($name)"
}

sleep 2
settle mcp

# Keys go to the window with the focus; a bare X server has no window
# manager to give it.
xdotool windowfocus --sync "$window"
xdotool key 2
sleep 1
settle logic
same mcp logic && fail "the window did not change after key 2 (the Logic mode): it draws no more frames"

# The caption and the controls' texts changed, not the whole window (the
# surface, the picture and the buttons below stay).
changed="$(changed_pixels mcp logic)"
total="$(identify -format '%[fx:w*h]' "$work/mcp.png")"
[ "$changed" -gt 50 ] || fail "only $changed pixels changed after key 2"
[ "$changed" -lt $((total / 4)) ] || fail "$changed of $total pixels changed after key 2: more than the mode's texts"

xdotool key 1
sleep 1
settle mcp-again
same mcp mcp-again || fail "the window after key 1 (back to MCP) is not the first one"

# Escape quits, and the editor writes its settings on the way out.
xdotool key Escape
for _ in $(seq 60); do
    kill -0 "$editor_pid" 2>/dev/null || break
    sleep 0.5
done
kill -0 "$editor_pid" 2>/dev/null && fail "the editor did not quit on Escape"
editor_pid=""

settings="$(cd "$WINEPREFIX/drive_c" && find . -name 'MiraProX.conf' | head -n 1)"
[ -n "$settings" ] || fail "the editor wrote no settings file MiraProX.conf"
echo "settings written to C:${settings#.}" | tr / '\\'
echo "PASS: the editor under Wine redraws after a mode change ($changed pixels changed)"
