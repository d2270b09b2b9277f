#!/usr/bin/env bash
# The editor end to end, in a real (virtual) X server: with a simulated MiraPro
# on a virtual MIDI port, the editor's window must appear in the full layout,
# "Send Data" must deliver the factory MCP mapping to the unit, a click on the
# product picture must switch to the compact layout, Escape must quit and save
# the modes to the settings file. With a simulated MiraEx the editor must start
# in the compact layout. A mapping file named on the command line is loaded,
# and so is one named by a second start, in the running editor. Screenshots of
# the layouts are kept for people to look at.
#
# With --part upgrader it drives the firmware upgrader instead: from the
# editor's "Firmware Upgrade" button through the five steps to a flashed
# simulated unit, with the image from a firmware server on loopback; and a
# unit whose loader never answers the erase block.
#
# With --part window-manager it starts the editor again and again under a
# window manager (openbox) on its X server, every second time with the window
# manager late to answer: each start must open the whole window, 1010 x 670,
# at the centre of the screen, and neither a layout switch, a resize by the
# window manager nor a maximise request may leave it at another size or move
# its widgets.
#
# With --part scale it starts the editor on X servers at 96, 144 and 192 dpi,
# stated as a desktop states them (the resource Xft.dpi, a settings manager),
# and checks that the window grows with the scale and keeps the user's zoom.
#
# The window's title must name the project's version (--version, CMake's
# PROJECT_VERSION), the one the program is built with.
#
# Usage: editor-end-to-end.sh [--part editor|upgrader|window-manager|scale] --editor PATH --sim PATH
#                             --ordo PATH --screenshots DIR --version X.Y [--server firmware-server.py]
#                             [--starts N]
# Exit code 77 (skipped) when Xvfb, xdotool or ImageMagick's import is missing
# (and, for --part window-manager, openbox or xwininfo).
set -euo pipefail

editor="" sim="" ordo="" screenshots="" server_script="" part="editor" starts=20 version=""
while [ $# -gt 0 ]; do
    case "$1" in
        --part) part="$2"; shift 2 ;;
        --server) server_script="$2"; shift 2 ;;
        --editor) editor="$2"; shift 2 ;;
        --sim) sim="$2"; shift 2 ;;
        --ordo) ordo="$2"; shift 2 ;;
        --screenshots) screenshots="$2"; shift 2 ;;
        --starts) starts="$2"; shift 2 ;;
        --version) version="$2"; shift 2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

if [ -z "$editor" ] || [ -z "$sim" ] || [ -z "$ordo" ] || [ -z "$screenshots" ] || [ -z "$version" ]; then
    echo "usage: $0 --editor PATH --sim PATH --ordo PATH --screenshots DIR --version X.Y" >&2
    exit 2
fi

# Absolute, since some runs start the editor in another folder.
editor="$(cd "$(dirname "$editor")" && pwd)/$(basename "$editor")"

for tool in Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: '$tool' is not installed (Debian packages: xvfb xdotool imagemagick;" \
             "scripts/run-tests.sh installs them when run as root)."
        exit 77
    fi
done
if [ "$part" = window-manager ]; then
    for tool in openbox xwininfo xprop; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: '$tool' is not installed (Debian packages: openbox x11-utils;" \
                 "scripts/run-tests.sh installs them when run as root)."
            exit 77
        fi
    done
fi

readonly title="MiraPro/MiraEx Ordo V$version"
readonly title_pattern="^MiraPro/MiraEx Ordo V${version//./\\.}\$"

# Positions in window coordinates (centres of the controls).
readonly rec_key_x=$((24 + 51 / 2)) rec_key_y=$((66 + 160 + 25 / 2))  # REC, strip 1
readonly send_x=$((419 + 94 / 2)) send_y=$((637 + 23 / 2))          # "Send Data"
# The product picture's bottom rows, which the channel strip area overlaps
# (from y 66): a click there must still switch the layout.
readonly picture_x=$((92 + (556 - 165) / 2 + 165 / 2)) picture_y=$((24 + 54 - 3))  # full layout
readonly compact_picture_x=$((92 + (556 - 177) / 2 + 177 / 2)) compact_picture_y=$((24 + 58 - 3))

tmp="$(mktemp -d)"
chmod 700 "$tmp"
mkdir -m 700 "$tmp/home" "$tmp/runtime"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" TMPDIR="$tmp"
# The editor keeps its settings under this folder, not in the machine's own
# (which it reads back at start-up).
export ORDO_SETTINGS_ROOT="$tmp/settings"
unset DISPLAY

xvfb_pid="" sim_pid="" editor_pid="" server_pid="" wm_pid=""

stop() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 60); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

show_logs() {
    for log in editor sim openbox; do
        if [ -s "$tmp/$log.log" ]; then
            echo "----- output of ${log/sim/mira-sim} -----"
            cat "$tmp/$log.log"
        fi
    done
}

cleanup() {
    local status=$?
    set +e
    trap '' PIPE
    stop "$editor_pid"
    stop "$sim_pid"
    stop "$server_pid"
    stop "$wm_pid"
    stop "$xvfb_pid"
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        show_logs
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Repeats a command every 50 ms until it succeeds or SECONDS_ seconds passed.
poll() {
    local seconds="$1"
    shift
    local tries=$((seconds * 20))
    for _ in $(seq 1 "$tries"); do
        if "$@"; then
            return 0
        fi
        sleep 0.05
    done
    return 1
}

#------------------------------------------------------------------------------
# The X server
start_xvfb() {
    local n
    for n in $(seq 90 99); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        if poll 10 xvfb_answers; then
            return 0
        fi
        stop "$xvfb_pid"
        xvfb_pid=""
    done
    cat "$tmp/xvfb.log" >&2
    fail "could not start Xvfb on any display from :90 to :99"
}

# True once the server answers; false at once if Xvfb gave up (display taken).
xvfb_answers() {
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    xdotool getdisplaygeometry >/dev/null 2>&1
}

#------------------------------------------------------------------------------
# The simulated unit and the editor
start_sim() {
    local product="$1" port="$2"
    shift 2
    : >"$tmp/sim.log"
    "$sim" --product "$product" --dump "$tmp/received.ordo" "$@" <"${sim_input:-/dev/null}" >"$tmp/sim.log" 2>&1 &
    sim_pid=$!
    poll 15 grep -q "^mira-sim: port \"$port\" ready at " "$tmp/sim.log" \
        || fail "mira-sim --product $product did not report its port \"$port\" ready within 15 s"
}

# The words given are the editor's command line; it runs in $editor_dir when
# that is set.
start_editor() {
    : >"$tmp/editor.log"
    (cd "${editor_dir:-.}" && exec "$editor" "$@") >"$tmp/editor.log" 2>&1 &
    editor_pid=$!
}

find_window() {
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor ended before its window appeared"
    window="$(xdotool search --onlyvisible --name "$title_pattern" 2>/dev/null | head -n 1)" || true
    [ -n "$window" ]
}

wait_for_window() {
    window=""
    poll 15 find_window || fail "no window titled \"$title\" appeared within 15 s"
}

window_size() {
    local WIDTH="" HEIGHT=""
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    echo "${WIDTH}x${HEIGHT}"
}

has_size() {
    size="$(window_size)"
    [ "$size" = "$1" ]
}

expect_size() {
    local expected="$1" what="$2"
    size=""
    poll 5 has_size "$expected" || fail "$what: the window is $size, expected $expected"
    echo "ok: $what: the window is $expected"
}

click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

screenshot() {
    local file="$screenshots/$1"
    # The pointer leaves the window, so no tooltip or hover state is captured,
    # and the last paint gets a moment to reach the screen.
    xdotool mousemove 0 0
    sleep 0.3
    import -window "$window" "$file" || fail "could not take the screenshot $file"
    echo "screenshot: $file"
}

quit_editor() {
    kill -0 "$editor_pid" 2>/dev/null || fail "the editor had ended before it was asked to quit"
    # Every run: the window has its icon, and nothing of the X server's
    # complaints reached the terminal.
    xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep -q '^_NET_WM_ICON(CARDINAL)' ||
        fail "the editor's window has no icon (_NET_WM_ICON)"
    ! grep -q "X returned" "$tmp/editor.log" ||
        fail "the editor printed X errors: $(grep -c "X returned" "$tmp/editor.log") lines like $(grep -m1 "X returned" "$tmp/editor.log")"
    # The window may be gone before xdotool sends the key's release: that
    # error is the expected end, so only the process's ending counts.
    xdotool key --window "$window" Escape 2>/dev/null || true
    poll 15 editor_ended || fail "the editor did not quit within 15 s of Escape"
    local status=0
    wait "$editor_pid" || status=$?
    editor_pid=""
    [ "$status" -eq 0 ] || fail "the editor quit with exit code $status"
    echo "ok: Escape quit the editor (exit code 0)"
}

focus_is_on_window() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}

editor_ended() {
    ! kill -0 "$editor_pid" 2>/dev/null
}

find_alert() {
    alert="$(xdotool search --onlyvisible --name '^Send Mapping$' 2>/dev/null | head -n 1)" || true
    [ -n "$alert" ]
}

alert_closed() {
    ! xdotool search --onlyvisible --name '^Send Mapping$' >/dev/null 2>&1
}

#------------------------------------------------------------------------------
# The settings file: JUCE's compressed binary property file ("CPRP", then a
# zlib stream holding a count and NUL-terminated key/value pairs). The "modes"
# value is the XML of the four mode documents.
check_settings() {
    local file="$1" marker="$2"
    [ -f "$file" ] || fail "the settings file $file was not written"
    [ "$file" -nt "$marker" ] || fail "the settings file $file was not written by this run"
    python3 - "$file" <<'EOF' || fail "the settings file $file does not hold the four modes"
import struct, sys, zlib
import xml.etree.ElementTree as ET

data = open(sys.argv[1], "rb").read()
if data[:4] != b"CPRP":
    sys.exit("not a compressed property file: starts with %r" % data[:4])
body = zlib.decompress(data[4:])
count = struct.unpack_from("<i", body)[0]
texts = body[4:].split(b"\0")
properties = dict(zip(texts[0:2 * count:2], texts[1:2 * count:2]))
if b"modes" not in properties:
    sys.exit("no \"modes\" among the keys %s" % sorted(properties))
modes = ET.fromstring(properties[b"modes"].decode("utf-8"))
maps = modes.findall("map")
keys = sorted(m.get("mode") for m in maps)
if modes.tag != "modes" or keys != ["logic", "mackie", "pro-tools", "user-defined"]:
    sys.exit("\"modes\" holds <%s> with maps for %s" % (modes.tag, keys))
for m in maps:
    if len(m.findall("controls/control")) != 108:
        sys.exit("the %s map has %d controls" % (m.get("mode"), len(m.findall("controls/control"))))
EOF
    echo "ok: $file holds \"modes\" with the four mode documents"
}

settings_file="$ORDO_SETTINGS_ROOT/VaroProAudio/MiraProX/MiraProX.conf"

# Answers the "Save Mapping" chooser: the path in its "file:" box, then its
# "Save" button.
save_as() {
    wait_for_named '^Save Mapping$' 15 "after Ctrl+S"
    local chooser="$found" WIDTH="" HEIGHT=""
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$chooser" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    click_in "$chooser" $((WIDTH / 2)) $((HEIGHT - 64))
    # Typed as a keyboard would (not sent to the window): keys sent to a
    # window carry no time, and the framework takes the first key like the
    # one of Ctrl+S for that key's repeat and drops it.
    xdotool windowfocus --sync "$chooser" 2>/dev/null || true
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    shot_of "$chooser" "save-chooser-$(basename "$1" .ordo).png"
    # "Save", again until the chooser has gone: a click that comes while the
    # window is still being drawn can miss.
    local closed=""
    for _ in 1 2 3 4 5; do
        click_in "$chooser" $((WIDTH - 57)) $((HEIGHT - 24)) 2>/dev/null || true
        if poll 2 window_gone "$chooser"; then
            closed=yes
            break
        fi
    done
    [ -n "$closed" ] || fail "the \"Save Mapping\" chooser did not close"
    poll 10 test -s "$1" || fail "Ctrl+S did not write $1"
    echo "ok: Ctrl+S saved $1"
}

#------------------------------------------------------------------------------
# The firmware upgrader. Positions in the upgrader window's coordinates.
step_x() { echo $((17 + 96 * $1 + 45)); }
readonly step_y=$((92 + 10))
readonly firmware_button_x=$((35 + 94 / 2)) firmware_button_y=$((637 + 23 / 2))

find_named() {
    found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)" || true
    [ -n "$found" ]
}

# Waits for a window whose title matches, and sets $found to it.
wait_for_named() {
    found=""
    poll "$2" find_named "$1" || fail "no window titled like $1 appeared within $2 s${3:+ ($3)}"
}

named_gone() {
    ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

# A key on a window, again until the window has gone: a key that comes
# while a new window is still being mapped can be lost.
press_key_on() {
    local key="$1" box="$2"
    for _ in 1 2 3 4 5; do
        xdotool windowfocus "$box" key "$key" 2>/dev/null || true
        poll 2 window_gone "$box" && return 0
    done
    return 1
}

press_return_on() {
    press_key_on Return "$1"
}

window_gone() {
    ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"
}

# Without a window manager a dialog's content sits at the top left of its
# window (the window keeps room below it for a title bar that is not drawn).
click_in() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# A chooser's content fills its window, and its buttons keep to the bottom
# right: "OK" is centred 160 from the right and 25 from the bottom.
# A click that comes while a new window is still being laid out can miss:
# clicked again until the chooser has gone.
click_chooser_ok() {
    local chooser="$1" pattern="$2" WIDTH="" HEIGHT=""
    for _ in 1 2 3 4 5; do
        eval "$(xdotool getwindowgeometry --shell "$chooser" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
        click_in "$chooser" $((WIDTH - 160)) $((HEIGHT - 25)) 2>/dev/null || true
        poll 2 named_gone "$pattern" && return 0
    done
    return 1
}

shot_of() {
    xdotool mousemove 0 0
    sleep 0.3
    import -window "$1" "$screenshots/$2" || fail "could not take the screenshot $2"
    echo "screenshot: $screenshots/$2"
}

start_server() {
    stop "$server_pid"
    python3 "$server_script" --root "$tmp/server" "$@" >"$tmp/server.log" 2>&1 &
    server_pid=$!
    poll 15 grep -q serving "$tmp/server.log" || fail "the firmware server did not start"
    server_address="$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$tmp/server.log")"
    mkdir -p "$HOME/.config/ordo"
    echo "firmware-server = $server_address" >"$HOME/.config/ordo/ordo.conf"
}

# Opens the upgrader from the editor and answers the warning with OK.
open_upgrader() {
    # Again if no warning came: a click that comes while the new window is
    # still settling can be lost, and once the warning is up, the window
    # behind it takes no clicks.
    local attempt
    for attempt in 1 2 3; do
        click "$firmware_button_x" "$firmware_button_y"
        poll 5 find_named '^Firmware Upgrader about to start$' && break
    done
    wait_for_named '^Firmware Upgrader about to start$' 10
    press_return_on "$found" || fail "the warning did not close on Return"
    wait_for_named '^Firmware Upgrade$' 10 "after the warning was accepted"
    upgrader="$found"
    shot_of "$upgrader" upgrader-open.png
    echo "ok: the warning was accepted and the upgrader opened"
}

# Clicks a step button, then answers the port chooser that it opens with OK.
# Again if no chooser came: a click that comes while the window is still
# settling can be lost; once the chooser is up the window behind it takes no
# clicks, and a click while the step is busy does nothing.
choose_port_after_step() {
    local attempt
    for attempt in 1 2 3; do
        click_in "$upgrader" "$(step_x "$1")" "$step_y"
        poll 5 find_named '^Choose Your Varo Device$' && break
    done
    wait_for_named '^Choose Your Varo Device$' 15 "after step $(($1 + 1))"
    shot_of "$found" "upgrader-port-chooser-$1.png"
    click_chooser_ok "$found" '^Choose Your Varo Device$' || fail "the port chooser did not close on OK"
}

# Connect, Erase and Activate. With erase_twice=yes, Erase is clicked twice,
# 0.2 s apart, as an impatient user does while the unit restarts.
steps_to_activate() {
    choose_port_after_step 0
    wait_for_named '^Firmware Upgrade: ' 10 "after Connect"
    echo "ok: Connect recognised the product"
    click_in "$upgrader" "$(step_x 1)" "$step_y"
    if [ "${erase_twice:-}" = yes ]; then
        sleep 0.2
        click_in "$upgrader" "$(step_x 1)" "$step_y"
    fi
    poll 10 grep -q "upgrade mode requested" "$tmp/sim.log" || fail "Erase sent no upgrade-mode request"
    poll 10 grep -q "port \"Varo firmware upgrade\" ready" "$tmp/sim.log" || fail "the unit did not enter upgrade mode"
    echo "ok: Erase put the unit into upgrade mode"
    sleep 1.5 # the step's own wait for the restart
    choose_port_after_step 2
    sleep 0.5
}

# The steps up to an image loaded from the firmware server.
steps_to_version() {
    steps_to_activate
    click_in "$upgrader" "$(step_x 3)" "$step_y"
    wait_for_named '^Firmware Version$' 20 "after Select Version"
    click_chooser_ok "$found" '^Firmware Version$' || fail "the version chooser did not close on OK"
    sleep 1 # the download
    echo "ok: Activate and Select Version"
}

# A box with this title appears; its screenshot is kept; Return closes it.
expect_box() {
    wait_for_named "^$1\$" "$2" "$3"
    local box="$found"
    [ -n "${4:-}" ] && shot_of "$box" "$4"
    press_return_on "$box" || fail "the box \"$1\" did not close on Return"
    poll 10 named_gone "^$1\$" || fail "the box \"$1\" did not close on Return"
    echo "ok: the box \"$1\" was shown and closed"
}

close_upgrader() {
    # A click on an empty part of the page gives it the keyboard, as a user's
    # would after a box closed.
    click_in "$upgrader" 257 450
    xdotool key --window "$upgrader" Escape 2>/dev/null || true
    if ! poll 10 named_gone '^Firmware Upgrade'; then
        import -window root "$screenshots/upgrader-not-closed.png" || true
        xdotool search --onlyvisible --name '.' getwindowname %@ >&2 || true
        fail "the upgrader window did not close on Escape"
    fi
    sleep 0.5 # the editor's own modal loop ends

}

back_in_running_mode() {
    [ "$(grep -c 'port "Mira Pro" ready' "$tmp/sim.log")" -ge 2 ]
}

run_upgrader() {
    mkdir -p "$tmp/server/images"
    head -c 2000 /dev/urandom >"$tmp/server/images/mira_pro_ex_1.15.bin"
    printf '%s\n' '<firmwares><firmware pid="79" name="MiraPro" version="1.15" fw="images/mira_pro_ex_1.15.bin"/></firmwares>' \
        >"$tmp/server/firmware.xml"
    start_server

    echo "== upgrader 1: a MiraPro, flashed with the server's image"
    start_sim 79 "Mira Pro" --upgrade-delay 300 --dump-firmware "$tmp/flashed.bin"
    start_editor
    wait_for_window
    open_upgrader
    steps_to_version
    shot_of "$upgrader" upgrader-step-4.png
    click_in "$upgrader" "$(step_x 4)" "$step_y"
    expect_box "Firmware Upgrade Success" 60 "after Upgrade" upgrader-success.png
    poll 10 test -f "$tmp/flashed.bin" || fail "the unit did not write the image it received"
    cmp <(head -c 2000 "$tmp/flashed.bin") "$tmp/server/images/mira_pro_ex_1.15.bin" \
        || fail "the unit received an image other than the one served"
    poll 10 back_in_running_mode || fail "the unit did not come back in its running mode"
    echo "ok: the unit holds the served image and is back in running mode"
    close_upgrader
    quit_editor
    stop "$sim_pid"
    sim_pid=""

    echo "== upgrader 2: a loader that never answers the erase block"
    start_sim 79 "Mira Pro" --upgrade-delay 300 --no-answer erase
    start_editor
    wait_for_window
    open_upgrader
    steps_to_version
    click_in "$upgrader" "$(step_x 4)" "$step_y"
    expect_box "Firmware Upgrade Error" 30 "after Upgrade" upgrader-erase-error.png
    grep -q "loader: erase" "$tmp/sim.log" || fail "the unit saw no erase block"
    ! grep -q "loader: packet" "$tmp/sim.log" || fail "packets were sent after an unanswered erase"
    close_upgrader
    poll 10 back_in_running_mode || fail "closing the upgrader did not bring the unit back to its running mode"
    echo "ok: closing the upgrader brought the unit back to its running mode"

    echo "== upgrader 3: M, then Load File with an image named for another product"
    head -c 2000 /dev/urandom >"$tmp/tonda_3_v2.bin"
    open_upgrader
    steps_to_activate
    # After Connect, which goes back to the mode the upgrader was opened in.
    xdotool key --window "$upgrader" m
    poll 5 find_named '^Firmware Upgrade \[M\]$' || fail "M did not switch the upgrader to its file mode"
    click_in "$upgrader" "$(step_x 3)" "$step_y"
    wait_for_named '^Choose The Firmware File$' 15 "after Select Version in file mode"
    sleep 0.5
    chooser="$found"
    # The chooser's "file:" box runs along its bottom, above the buttons.
    eval "$(xdotool getwindowgeometry --shell "$chooser" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    click_in "$chooser" $((WIDTH / 2)) $((HEIGHT - 64))
    xdotool type --window "$chooser" --delay 5 "$tmp/tonda_3_v2.bin"
    shot_of "$chooser" upgrader-file-chooser.png
    click_in "$chooser" $((WIDTH - 57)) $((HEIGHT - 24)) # "Open"
    expect_box "Load File" 15 "after choosing the file" upgrader-not-matching.png
    close_upgrader
    quit_editor

    echo "== upgrader 4: the image breaks off on its way"
    start_server --cut-images
    start_editor
    wait_for_window
    open_upgrader
    steps_to_version
    expect_box "Firmware Donwload" 30 "after a download that broke off" upgrader-download-failed.png
    close_upgrader
    quit_editor

    echo "== upgrader 5: a catalogue without an entry for the unit"
    start_server --empty
    start_editor
    wait_for_window
    open_upgrader
    steps_to_activate
    click_in "$upgrader" "$(step_x 3)" "$step_y"
    # A box says why the server had nothing to offer, then the file chooser.
    expect_box "Firmware Version" 20 "after Select Version with an empty catalogue" upgrader-empty-catalogue.png
    wait_for_named '^Choose The Firmware File$' 20 "after the empty catalogue's box"
    chooser="$found"
    ! find_named '^Firmware Version$' || fail "the version chooser opened for an empty catalogue"
    press_key_on Escape "$chooser" || fail "the file chooser did not close on Escape"
    poll 10 named_gone '^Choose The Firmware File$' || fail "the file chooser did not close on Escape"
    echo "ok: an empty catalogue leads to the file chooser"
    close_upgrader
    quit_editor

    echo "== upgrader 6: Erase clicked twice, the upgrade still goes through"
    stop "$sim_pid"
    sim_pid=""
    rm -f "$tmp/flashed.bin"
    start_server
    start_sim 79 "Mira Pro" --upgrade-delay 300 --dump-firmware "$tmp/flashed.bin"
    start_editor
    wait_for_window
    open_upgrader
    erase_twice=yes steps_to_version
    click_in "$upgrader" "$(step_x 4)" "$step_y"
    expect_box "Firmware Upgrade Success" 60 "after Upgrade, Erase clicked twice" upgrader-erase-twice-success.png
    [ "$(grep -c "upgrade mode requested" "$tmp/sim.log")" -eq 1 ] \
        || fail "the second click on Erase asked the unit for upgrade mode again"
    poll 10 test -f "$tmp/flashed.bin" || fail "the unit did not write the image it received"
    cmp <(head -c 2000 "$tmp/flashed.bin") "$tmp/server/images/mira_pro_ex_1.15.bin" \
        || fail "the unit received an image other than the one served"
    echo "ok: with Erase clicked twice the unit holds the served image"
    close_upgrader
    quit_editor

    echo "PASSED"
    exit 0
}

#------------------------------------------------------------------------------
# Under a window manager. The screen is 1280 x 800; the editor asks for its
# window at the centre, and openbox puts the frame's top left corner there,
# so the window's own top left is that corner plus the frame's left and top.
readonly screen_width=1280 screen_height=800

start_window_manager() {
    # A fresh HOME, so openbox runs with its own default settings.
    openbox >"$tmp/openbox.log" 2>&1 &
    wm_pid=$!
    poll 15 window_manager_answers || fail "openbox did not take charge of the screen within 15 s"
    echo "openbox on $DISPLAY"
}

window_manager_answers() {
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended at its start"
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# "X Y WIDTH HEIGHT" of the window on the screen, as the X server has it.
window_geometry() {
    xwininfo -id "$window" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

# The frame's "LEFT RIGHT TOP BOTTOM", once the window manager has framed the
# window; empty before.
frame_extents() {
    xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p' | tr -d ','
}

# True once the window is framed and the X server gives the same geometry
# twice, a tenth of a second apart: whatever the window and the window
# manager had to do to the window at its start is done.
settled() {
    [ -n "$(frame_extents)" ] || return 1
    local first
    first="$(window_geometry)"
    # An answer that did not come (the X server busy) is no geometry.
    [[ "$first" =~ ^-?[0-9]+\ -?[0-9]+\ [0-9]+\ [0-9]+$ ]] || return 1
    sleep 0.1
    [ "$first" = "$(window_geometry)" ]
}

# The whole window at the centre, WIDTHxHEIGHT: the editor asks for its
# window's own area at the centre of the screen; the window manager puts
# either that area there or its frame's top left corner, so the window's top
# left corner is at most the frame's left and top from the centre's.
expect_whole_window() {
    local expected="$1" what="$2" width height left right top bottom x y w h
    width="${expected%x*}" height="${expected#*x}"
    poll 15 settled || fail "$what: the window did not settle within 15 s (it is $(window_geometry))"
    read -r left right top bottom <<<"$(frame_extents)"
    read -r x y w h <<<"$(window_geometry)"
    local centre_x=$(((screen_width - width) / 2)) centre_y=$(((screen_height - height) / 2))
    [ "$w" -eq "$width" ] && [ "$h" -eq "$height" ] \
        && [ "$x" -ge "$centre_x" ] && [ "$x" -le $((centre_x + left)) ] \
        && [ "$y" -ge "$centre_y" ] && [ "$y" -le $((centre_y + top)) ] \
        || fail "$what: the window is $w x $h at ($x, $y), expected $width x $height at the centre," \
                "($centre_x, $centre_y) to ($((centre_x + left)), $((centre_y + top)))"
    geometry="$x $y $w $h"
}

# The window's size only, wherever the window manager put it.
expect_window_size() {
    local expected="$1" what="$2" got=""
    window_has_size() {
        got="$(window_geometry)"
        [ "$(echo "$got" | awk '{ print $3 "x" $4 }')" = "$1" ]
    }
    poll 10 window_has_size "$expected" || fail "$what: the window is at x y width height $got, expected ${expected/x/ by }"
    poll 10 settled || fail "$what: the window did not settle"
    window_has_size "$expected" || fail "$what: the window is at x y width height $got, expected ${expected/x/ by }"
    echo "ok: $what: the window is $expected"
}

# The window's picture, with the pointer away from it.
grab_window() {
    xdotool mousemove 0 0
    sleep 0.3
    import -window "$window" "$tmp/window-$1.png" 2>/dev/null || fail "could not grab the window"
}

# The window looks as it did (a few pixels of smoothing aside).
looks_as() {
    grab_window now
    local apart
    apart="$(compare -metric AE "$tmp/window-now.png" "$tmp/window-$1.png" null: 2>&1 | cut -d' ' -f1)"
    [ "$apart" -le 20 ] || {
        cp "$tmp/window-now.png" "$screenshots/window-manager-$2.png"
        fail "$2: the window differs from its first picture in $apart pixels (see $screenshots/window-manager-$2.png)"
    }
    echo "ok: $2: every widget is where it was"
}

# _NET_WM_STATE, asked of the window manager as a window's own menu asks it
# (the message a desktop's maximise button sends): add or remove, then one
# or two states.
ask_window_manager() {
    python3 - "$window" "$@" <<'PYEOF'
import ctypes, sys

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
atom = lambda name: x.XInternAtom(display, name.encode(), 0)
event = ClientMessage()
event.type = 33  # ClientMessage
event.send_event = 1
event.display = display
event.window = int(sys.argv[1])
event.message_type = atom("_NET_WM_STATE")
event.format = 32
event.data[0] = 1 if sys.argv[2] == "add" else 0
for i, name in enumerate(sys.argv[3:5]):
    event.data[1 + i] = atom(name)
event.data[3] = 1  # from an application
x.XSendEvent(display, x.XDefaultRootWindow(display), 0, (1 << 19) | (1 << 20), ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PYEOF
}

# The editor's window (mapped or not) has asked the window manager for its
# final size and place.
asked_for_its_size() {
    kill -0 "$editor_pid" 2>/dev/null || return 1
    local id
    for id in $(xdotool search --name "$title_pattern" 2>/dev/null); do
        xprop -id "$id" WM_NORMAL_HINTS 2>/dev/null | grep -q 'user specified size: 1010 by 670' && return 0
    done
    return 1
}

geometry_changed_from() {
    [ "$(window_geometry | cut -d' ' -f1,2)" != "$(echo "$1" | cut -d' ' -f1,2)" ]
}

run_window_manager() {
    start_window_manager

    echo "== $starts starts under openbox"
    # Each start where the first one was. Every second start meets a window
    # manager that is late: it answers nothing (it is stopped) until the
    # editor has asked for its window's final size, and then carries out all
    # the editor's requests at once, as a busy machine's can.
    local i first="" geometry=""
    for i in $(seq 1 "$starts"); do
        if [ $((i % 2)) -eq 0 ]; then
            kill -STOP "$wm_pid"
            start_editor
            poll 15 asked_for_its_size || { kill -CONT "$wm_pid"; fail "start $i of $starts: the editor made no window of its size"; }
            # The editor goes on meanwhile into its event loop; whatever it
            # did by then, the window must come out whole.
            sleep 0.5
            kill -CONT "$wm_pid"
        else
            start_editor
        fi
        wait_for_window
        expect_whole_window 1010x670 "start $i of $starts"
        [ -n "$first" ] || first="$geometry"
        [ "$geometry" = "$first" ] \
            || fail "start $i of $starts: the window is at x y width height $geometry, the first start's was at $first"
        quit_editor >/dev/null
    done
    echo "ok: each of $starts starts opened the whole window, 1010 x 670, at the centre of the screen" \
         "(every second one with a late window manager)"

    echo "== layouts, a resize by the window manager, a maximise"
    start_editor
    wait_for_window
    expect_whole_window 1010x670 "one more start"
    screenshot window-manager-start.png
    grab_window full

    click "$picture_x" "$picture_y"
    expect_window_size 760x670 "after a click on the product picture"
    click "$compact_picture_x" "$compact_picture_y"
    expect_window_size 1010x670 "after a second click on the product picture"
    looks_as full "back in the full layout"

    xdotool windowsize "$window" 1010 128
    expect_window_size 1010x670 "after the window manager made it 1010 x 128"
    looks_as full "after the window manager made it 1010 x 128"

    xdotool windowsize "$window" 1200 760
    expect_window_size 1010x670 "after the window manager made it 1200 x 760"
    looks_as full "after the window manager made it 1200 x 760"

    ask_window_manager add _NET_WM_STATE_MAXIMIZED_VERT _NET_WM_STATE_MAXIMIZED_HORZ \
        || fail "could not send the maximise request"
    # The window manager carries out requests in turn: once the move that
    # follows the maximise request is done, its answer to that request is
    # out too.
    local before
    before="$(window_geometry)"
    xdotool windowmove "$window" 100 50
    poll 10 geometry_changed_from "$before" || fail "the window manager did not move the window"
    expect_window_size 1010x670 "after a maximise request"
    looks_as full "after a maximise request"

    # Full screen, which openbox grants a window of a fixed size: the screen
    # keeps its size and its widgets their places, at the window's top left.
    ask_window_manager add _NET_WM_STATE_FULLSCREEN || fail "could not send the full screen request"
    expect_window_size "${screen_width}x${screen_height}" "in full screen"
    xdotool mousemove 0 0
    sleep 0.3
    import -window "$window" -crop 1010x670+0+0 +repage "$tmp/window-now.png" 2>/dev/null || fail "could not grab the window"
    local apart
    apart="$(compare -metric AE "$tmp/window-now.png" "$tmp/window-full.png" null: 2>&1 | cut -d' ' -f1)"
    [ "$apart" -le 20 ] || {
        screenshot window-manager-full-screen.png
        fail "in full screen: the editor differs from its first picture in $apart pixels"
    }
    echo "ok: in full screen: every widget is where it was"
    ask_window_manager remove _NET_WM_STATE_FULLSCREEN || fail "could not send the request to leave full screen"
    expect_window_size 1010x670 "after full screen"
    looks_as full "after full screen"
    screenshot window-manager-after-resizes.png

    quit_editor
    echo "PASSED"
    exit 0
}

#------------------------------------------------------------------------------
# The editor at the desktop's scale (--part scale)

# An X server at this dpi, large enough for the window zoomed at 192 dpi (one
# larger than the screen lost keys here). -noreset: what
# xrdb leaves on the server would go with its last client otherwise.
start_scaled_xvfb() {
    local dpi="$1" n
    for n in $(seq 90 99); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 3200x2000x24 -dpi "$dpi" -noreset -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        poll 10 xvfb_answers && return 0
        stop "$xvfb_pid"
        xvfb_pid=""
    done
    fail "could not start Xvfb on any display from :90 to :99"
}

# The desktop states its scale: "xrdb DPI" loads the resource Xft.dpi,
# "xsettings DPI" runs a settings manager publishing Xft/DPI.
state_scale() {
    local how="$1" dpi="$2"
    if [ "$how" = xrdb ]; then
        echo "Xft.dpi: $dpi" | xrdb -nocpp -merge
        xrdb -query | grep -q "^Xft.dpi:[[:space:]]*$dpi\$" || fail "xrdb did not set Xft.dpi $dpi"
    else
        echo "Xft/DPI $((dpi * 1024))" >"$tmp/xsettingsd.conf"
        xsettingsd -c "$tmp/xsettingsd.conf" >"$tmp/xsettingsd.log" 2>&1 &
        settings_pid=$!
        poll 10 grep -q "Created window" "$tmp/xsettingsd.log" \
            || fail "xsettingsd did not start: $(cat "$tmp/xsettingsd.log")"
    fi
}

# The window is WIDTHxHEIGHT give or take a pixel (a zoomed size need not be
# whole, and the framework rounds it either way).
has_size_near() {
    size="$(window_size)"
    awk -v s="$size" -v e="$1" 'BEGIN { split(s, a, "x"); split(e, b, "x");
        exit !(a[1] - b[1] <= 1 && b[1] - a[1] <= 1 && a[2] - b[2] <= 1 && b[2] - a[2] <= 1) }'
}

expect_size_near() {
    size=""
    poll 5 has_size_near "$1" || fail "$2: the window is $size, expected about $1"
    echo "ok: $2: the window is $size (about $1)"
}

# Keys typed into the editor's window, once it has been drawn (keys that come
# earlier may find no component holding the focus) and has the focus.
type_into_editor() {
    poll 15 grep -q "first paint at" "$tmp/editor.log" || fail "the editor's window was not drawn within 15 s"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    poll 5 focus_is_on_window || fail "the editor's window did not take the keyboard focus"
    xdotool key --delay 50 "$@"
}

# Escape typed into the focused window (as the zoom keys are) quits the editor.
quit_scaled_editor() {
    type_into_editor Escape 2>/dev/null || true
    poll 15 editor_ended || fail "the editor did not quit within 15 s of Escape"
    local status=0
    wait "$editor_pid" || status=$?
    editor_pid=""
    [ "$status" -eq 0 ] || fail "the editor quit with exit code $status"
}

run_scale() {
    for tool in xrdb xsettingsd; do
        command -v "$tool" >/dev/null || {
            echo "SKIPPED: '$tool' is not installed (Debian packages: x11-xserver-utils xsettingsd)"
            exit 77
        }
    done
    settings_pid=""
    export ORDO_REPORT_FIRST_PAINT=1
    local how dpi expected zoomed
    for run in "xrdb 96 1010x670" "xsettings 144 1515x1005" "xrdb 192 2020x1340"; do
        read -r how dpi expected <<<"$run"
        echo "== the editor at $dpi dpi, stated by $how"
        export ORDO_SETTINGS_ROOT="$tmp/settings-$dpi"
        start_scaled_xvfb "$dpi"
        state_scale "$how" "$dpi"
        start_editor
        wait_for_window
        expect_size "$expected" "at $dpi dpi"
        screenshot "scale-$dpi-dpi.png"

        # Ctrl+= zooms by a step (125 %) and is kept for the next start.
        zoomed="$(awk -v s="$expected" 'BEGIN { split(s, a, "x"); printf "%dx%d", a[1] * 1.25 + 0.5, a[2] * 1.25 + 0.5 }')"
        type_into_editor ctrl+equal
        expect_size_near "$zoomed" "at $dpi dpi after Ctrl+="
        quit_scaled_editor
        start_editor
        wait_for_window
        expect_size_near "$zoomed" "at $dpi dpi, started again after Ctrl+="
        type_into_editor ctrl+0
        expect_size "$expected" "at $dpi dpi after Ctrl+0"
        quit_scaled_editor

        stop "$settings_pid"
        settings_pid=""
        stop "$xvfb_pid"
        xvfb_pid=""
    done
    echo "PASSED"
    exit 0
}

mkdir -p "$screenshots"
[ "$part" = scale ] && run_scale
start_xvfb
echo "Xvfb on $DISPLAY"

if [ "$part" = window-manager ]; then
    run_window_manager
fi

if [ "$part" = upgrader ]; then
    [ -n "$server_script" ] || fail "--part upgrader needs --server"
    run_upgrader
fi


echo "== run 1: a MiraPro"
start_sim 79 "Mira Pro"
touch "$tmp/before-run-1"
start_editor
wait_for_window
expect_size 1010x670 "at start with a MiraPro"

click "$rec_key_x" "$rec_key_y"
screenshot full-layout.png

click "$send_x" "$send_y"
poll 15 grep -q "^transfer: mode mackie, unit id 79," "$tmp/sim.log" \
    || fail "mira-sim did not report a complete mackie transfer to unit 79 within 15 s of \"Send Data\""
"$ordo" export --mode mackie "$tmp/factory-mackie.ordo"
cmp "$tmp/factory-mackie.ordo" "$tmp/received.ordo" \
    || fail "the unit received a mapping other than the factory mackie mapping (diff below)" \
    "$(diff "$tmp/factory-mackie.ordo" "$tmp/received.ordo" | head -n 20)"
echo "ok: the unit received the factory mackie mapping"

alert=""
poll 10 find_alert || fail "no \"Send Mapping\" alert appeared after the transfer"
xdotool windowfocus "$alert" key Return
poll 10 alert_closed || fail "the \"Send Mapping\" alert did not close on Return"
echo "ok: the \"Send Mapping\" alert was shown and closed"

# A second start hands over to the running editor, which comes forward, and
# ends without a window of its own.
second_status=0
timeout 15 "$editor" >"$tmp/second.log" 2>&1 || second_status=$?
[ "$second_status" -eq 0 ] || fail "a second start of the editor ended with $second_status" "$(cat "$tmp/second.log")"
[ "$(xdotool search --onlyvisible --name "$title_pattern" 2>/dev/null | wc -l)" -eq 1 ] \
    || fail "a second start opened a window of its own"
poll 5 focus_is_on_window || fail "the running editor did not take the keyboard focus after a second start"
echo "ok: a second start handed over to the running editor and ended"

click "$picture_x" "$picture_y"
expect_size 760x670 "after a click on the bottom of the product picture"
screenshot compact-layout.png
click "$compact_picture_x" "$compact_picture_y"
expect_size 1010x670 "after a click on the bottom of the compact product picture"

quit_editor
check_settings "$settings_file" "$tmp/before-run-1"
stop "$sim_pid"
sim_pid=""

echo "== run 2: a MiraEx, and a settings file that cannot be restored"
printf 'not a settings file' >"$settings_file"
start_sim 89 "Mira Ex"
start_editor
wait_for_window
expect_size 760x670 "at start with a MiraEx"
wait_for_named '^Restore Mappings$' 10 "with a damaged settings file"
press_return_on "$found" || fail "the \"Restore Mappings\" alert did not close on Return"
! poll 1 find_named '^Restore Mappings$' || fail "the \"Restore Mappings\" alert came again"
[ "$(cat "$settings_file.bad" 2>/dev/null)" = "not a settings file" ] \
    || fail "the damaged settings file was not kept as $settings_file.bad"
echo "ok: a damaged settings file was kept as .bad and said so once"
screenshot start-as-miraex.png
quit_editor
check_settings "$settings_file" "$settings_file.bad"
stop "$sim_pid"
sim_pid=""

echo "== run 3: keyboard only, and the edit is there at the next start"
start_sim 79 "Mira Pro"
start_editor
wait_for_window
keys() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    poll 5 focus_is_on_window || fail "the editor's window did not take the keyboard focus"
    xdotool key --delay 50 "$@"
}
# Ctrl+S, and once more if no chooser came (a key pressed while the window
# was still settling can be lost; once the chooser is up, the window takes
# no keys).
save_with_ctrl_s() {
    keys ctrl+s
    poll 5 find_named '^Save Mapping$' || keys ctrl+s
    save_as "$1"
}
# The user-defined mode, a control chosen with the arrows, its channel one up.
sleep 0.5 # the window settles
keys 4 Right Right Down bracketright
save_with_ctrl_s "$tmp/keyboard.ordo"
"$ordo" export --mode user-defined "$tmp/factory-user.ordo"
python3 - "$tmp/keyboard.ordo" "$tmp/factory-user.ordo" <<'PYEOF' \
    || fail "the file saved with Ctrl+S is not the user-defined mapping with one channel changed"
import sys
import xml.etree.ElementTree as ET
saved, factory = (ET.parse(f).getroot() for f in sys.argv[1:3])
assert saved.get("mode") == "user-defined", saved.get("mode")
def controls(root):
    return {c.get("id"): dict(c.attrib) for c in root.iter("control")}
a, b = controls(saved), controls(factory)
changed = [i for i in b if a[i] != b[i]]
assert len(changed) == 1, changed
c = changed[0]
assert {k for k in b[c] if a[c][k] != b[c][k]} == {"chan"}, (a[c], b[c])
assert int(a[c]["chan"]) == int(b[c]["chan"]) + 1, (a[c], b[c])
print("ok: control %s has channel %s" % (c, a[c]["chan"]))
PYEOF
keys ctrl+Return
poll 15 grep -q "^transfer: mode user-defined, unit id 79," "$tmp/sim.log" \
    || fail "Ctrl+Return did not send the user-defined mapping"
cmp "$tmp/keyboard.ordo" "$tmp/received.ordo" || fail "the unit received another mapping than the one saved"
expect_box "Send Mapping" 10 "after Ctrl+Return"
echo "ok: Ctrl+Return sent the edited mapping"
quit_editor

start_editor
wait_for_window
sleep 0.5
save_with_ctrl_s "$tmp/restored.ordo"
cmp "$tmp/keyboard.ordo" "$tmp/restored.ordo" \
    || fail "the next start did not restore the edited user-defined mapping as the current one"
echo "ok: the next start restored the edit and the mode"
quit_editor
stop "$sim_pid"
sim_pid=""

echo "== run 4: a control touched on the unit is selected on the screen"
# The unit's hand takes its commands from a FIFO that this script holds open.
mkfifo "$tmp/hand"
exec 7<>"$tmp/hand"
sim_input="$tmp/hand" start_sim 79 "Mira Pro"
start_editor
wait_for_window
poll 15 grep -q '^mira-sim: port "Mira Pro": [1-9][0-9]* connection' "$tmp/sim.log" \
    || fail "the editor did not open the unit's port to listen to it"
keys 1 # the MCP mode, whose mapping the unit holds
xdotool mousemove 0 0
sleep 0.3

# Areas of the window: REC of strip 1 (control 1), the knob of strip 1
# (control 91), the fader of strip 1 (control 100), REC of strip 2 (control 2).
area() {
    case "$1" in
        rec1) echo 51x25+24+226 ;;
        knob1) echo 51x25+24+120 ;;
        fader1) echo 42x68+29+457 ;;
        rec2) echo 51x25+88+226 ;;
        window) echo "$(window_size)+0+0" ;;
    esac
}
grab() {
    import -window "$window" -crop "$(area "$1")" +repage "$tmp/$1-$2.png" 2>/dev/null
}
# How many pixels differ: a few from smoothing that is not repainted the
# same way each time, hundreds from a mark.
pixels_apart() {
    compare -metric AE "$tmp/$1-$2.png" "$tmp/$1-$3.png" null: 2>&1 | cut -d' ' -f1
}
same() {
    [ "$(pixels_apart "$@")" -le 20 ]
}
changed_since() {
    grab "$1" now && [ "$(pixels_apart "$1" now "$2")" -gt 60 ]
}
back_as() {
    grab "$1" now && same "$1" now "$2"
}
hand() {
    echo "$1" >&7
    poll 10 grep -q "^sent: control $(echo "$1" | cut -d' ' -f2):" "$tmp/sim.log" \
        || fail "mira-sim did not send for \"$1\""
}
for name in rec1 knob1 fader1 rec2; do grab "$name" start; done

hand "press 1"
poll 10 changed_since rec1 start || fail "pressing REC 1 on the unit did not mark it on the screen"
echo "ok: a pressed button is selected"
hand "move 91 70"
poll 10 changed_since knob1 start || fail "turning knob 1 on the unit did not mark it on the screen"
poll 10 back_as rec1 start || fail "REC 1 stayed marked after knob 1 was turned"
echo "ok: a turned knob is selected, and the button no longer"
hand "move 100 9000"
poll 10 changed_since fader1 start || fail "moving fader 1 on the unit did not mark it on the screen"
poll 10 back_as knob1 start || fail "knob 1 stayed marked after fader 1 was moved"
screenshot touched-fader.png
echo "ok: a moved fader is selected"

# The compact layout hides the master fader (control 108): touching it
# selects nothing, and the fader of strip 1 stays selected.
click "$picture_x" "$picture_y"
expect_size 760x670 "after a click on the product picture"
xdotool mousemove 0 0
sleep 0.5
grab window before
hand "move 108 4000"
sleep 1
grab window now
same window now before || fail "touching a control that the compact layout hides changed the screen"
hand "press 2"
poll 10 changed_since rec2 start || fail "pressing REC 2 in the compact layout did not mark it"
echo "ok: in the compact layout a hidden control is not selected, a visible one is"
quit_editor
exec 7>&-
stop "$sim_pid"
sim_pid=""

# An edit, then a file handed over by a second start, then Ctrl+Z: the state
# before the hand-over comes back, edit included, in the mode the edit was
# made in; Ctrl+Shift+Z loads the file again. The file is the factory Logic
# mapping, which equals the editor's own Logic mapping: the load changes the
# mode shown and no mapping, and is still the one step that Ctrl+Z takes back.
undo_after_second_start() {
    echo "== undo: Ctrl+Z takes back a file handed over by a second start, and only that"
    # Settings of their own, so that the edit starts from the factory mappings.
    ORDO_SETTINGS_ROOT="$tmp/settings-undo" start_editor
    wait_for_window
    sleep 0.5 # the window settles
    keys 4 Right Right Down bracketright
    save_with_ctrl_s "$tmp/undo-edited.ordo"
    "$ordo" export --mode user-defined "$tmp/undo-factory-user.ordo"
    ! cmp -s "$tmp/undo-edited.ordo" "$tmp/undo-factory-user.ordo" || fail "the keys made no edit to undo"

    "$ordo" export --mode logic "$tmp/undo-handed-over.ordo"
    local status=0
    timeout 15 "$editor" "$tmp/undo-handed-over.ordo" >"$tmp/second.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "a second start with a file ended with $status" "$(cat "$tmp/second.log")"
    ! poll 1 find_named '^Load Mapping$' || fail "the running editor refused the file named by a second start"
    # The window came forward with the keyboard: Ctrl+Z as the user types it.
    poll 5 focus_is_on_window || fail "the running editor did not take the keyboard focus after a second start"
    xdotool key --delay 50 ctrl+z
    save_with_ctrl_s "$tmp/undo-undone.ordo"
    cmp "$tmp/undo-edited.ordo" "$tmp/undo-undone.ordo" \
        || fail "Ctrl+Z after a file handed over by a second start did not give back the edited" \
            "user-defined mapping as it was before (diff below)" \
            "$(diff "$tmp/undo-edited.ordo" "$tmp/undo-undone.ordo" | head -n 20)"
    echo "ok: Ctrl+Z took back the file handed over, and only that"

    keys ctrl+shift+z
    save_with_ctrl_s "$tmp/undo-redone.ordo"
    cmp "$tmp/undo-handed-over.ordo" "$tmp/undo-redone.ordo" \
        || fail "Ctrl+Shift+Z did not load the handed-over file again"
    echo "ok: Ctrl+Shift+Z loaded it again"
    quit_editor
}
undo_after_second_start

echo "== run 5: mapping files named on the command line, at start and by a second start"
start_sim 79 "Mira Pro"
mkdir -p "$tmp/sets"
# A user-defined mapping with one channel changed, under a name with blanks
# and quotes, named relative to the editor's working folder.
first_file="$tmp/sets/my \"live\" set.ordo"
"$ordo" export --mode user-defined "$first_file"
sed -i '0,/chan="1"/s//chan="9"/' "$first_file"
grep -q 'chan="9"' "$first_file" || fail "could not change a channel in $first_file"
editor_dir="$tmp/sets"
start_editor 'my "live" set.ordo'
editor_dir=""
wait_for_window
sleep 0.5
save_with_ctrl_s "$tmp/opened-at-start.ordo"
cmp "$first_file" "$tmp/opened-at-start.ordo" || fail "the file named on the command line was not loaded"
! find_named '^Load Mapping$' || fail "opening the file named on the command line was refused"
echo "ok: the file named on the command line was loaded"

# A second start from another folder names another file (in another mode),
# relative to that folder: the running editor loads it, and the second start
# ends.
second_file="$tmp/sets/it's -b.ordo"
"$ordo" export --mode logic "$second_file"
second_status=0
(cd "$tmp" && exec timeout 15 "$editor" "sets/it's -b.ordo") >"$tmp/second.log" 2>&1 || second_status=$?
[ "$second_status" -eq 0 ] || fail "a second start with a file ended with $second_status" "$(cat "$tmp/second.log")"
[ "$(xdotool search --onlyvisible --name "$title_pattern" 2>/dev/null | wc -l)" -eq 1 ] \
    || fail "a second start with a file opened a window of its own"
! poll 1 find_named '^Load Mapping$' || fail "the running editor refused the file named by a second start"
save_with_ctrl_s "$tmp/opened-by-second-start.ordo"
cmp "$second_file" "$tmp/opened-by-second-start.ordo" \
    || fail "the running editor did not load the file named by a second start"
echo "ok: a second start handed its file to the running editor and ended"
quit_editor

echo "== run 6: the session survives every way a run ends"
# The current mode the settings file holds.
saved_mode() {
    python3 - "$settings_file" <<'PYEOF'
import struct, sys, zlib
import xml.etree.ElementTree as ET
data = open(sys.argv[1], "rb").read()
body = zlib.decompress(data[4:])
count = struct.unpack_from("<i", body)[0]
texts = body[4:].split(b"\0")
properties = dict(zip(texts[0:2 * count:2], texts[1:2 * count:2]))
print(ET.fromstring(properties[b"modes"].decode("utf-8")).get("current"))
PYEOF
}
# Ends the editor with a signal after a change of mode (key 1 to 4), and
# checks that the next start would find that mode.
end_with_signal() {
    local signal="$1" key="$2" mode="$3"
    start_editor
    wait_for_window
    sleep 0.5
    keys "$key"
    sleep 1
    kill -"$signal" "$editor_pid"
    poll 15 editor_ended || fail "the editor did not end within 15 s of SIG$signal"
    local status=0
    wait "$editor_pid" || status=$?
    editor_pid=""
    [ "$status" -eq 0 ] || fail "SIG$signal ended the editor with $status, not as a quit"
    [ "$(saved_mode)" = "$mode" ] || fail "after SIG$signal the settings hold the mode $(saved_mode), not $mode"
    echo "ok: SIG$signal quit the editor and its mode $mode was saved"
    # The next start shows that mode: Save File writes its mapping.
    start_editor
    wait_for_window
    sleep 0.5
    save_with_ctrl_s "$tmp/after-sig$signal.ordo"
    grep -q "<map mode=\"$mode\"" "$tmp/after-sig$signal.ordo" \
        || fail "the start after SIG$signal does not show the mode $mode"
    echo "ok: the start after SIG$signal shows the mode $mode"
    quit_editor
}
end_with_signal TERM 2 logic
end_with_signal HUP 3 pro-tools

# A lost display (a logout): the X library ends the editor at once. The
# edit and the mode must be on the disk, and back at the next start.
start_editor
wait_for_window
sleep 0.5
keys 4 Right bracketright
sleep 1
stop "$xvfb_pid"
xvfb_pid=""
poll 15 editor_ended || fail "the editor did not end within 15 s of losing its display"
wait "$editor_pid" || true
editor_pid=""
[ "$(saved_mode)" = "user-defined" ] || fail "after the display was lost the settings hold the mode $(saved_mode)"
start_xvfb
start_editor
wait_for_window
sleep 0.5
save_with_ctrl_s "$tmp/after-display-lost.ordo"
"$ordo" diff "$tmp/after-display-lost.ordo" --mode user-defined >"$tmp/diff.txt" \
    && fail "the next start did not restore the edit made before the display was lost"
[ "$(grep -c '^control ' "$tmp/diff.txt")" -eq 1 ] \
    || fail "after the display was lost the next start holds other changes: $(cat "$tmp/diff.txt")"
echo "ok: the edit and the mode made before the display was lost came back at the next start"
quit_editor

echo "PASSED"
