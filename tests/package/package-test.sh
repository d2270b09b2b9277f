#!/usr/bin/env bash
# The Debian package: builds it with cpack from the build folder's install
# rules into a temporary folder, unpacks it into a temporary root and checks
# what a user gets: the programs run from there, every file of the desktop
# integration is in its place and passes its validator, the dependencies were
# computed, and lintian (when installed) reports no error.
#
# Then it installs the package as a user of a new Debian 12 system does: with
# apt, into a fresh minimal root (debootstrap --variant=minbase bookworm, from
# the mirror this machine's apt uses), apt bringing only what the package
# depends on (no recommended packages). There the programs must start, and
# the editor, under an Xvfb of this machine, must draw its text: its captions
# must differ from the same places drawn with no font at all (the editor
# started again with JUCE_FONT_PATH naming an empty folder), as they do not
# when the package brings no font, or no fontconfig configuration to find one.
# This part needs root (debootstrap, chroot, mounts in a private mount
# namespace, so none outlives the command that made it), Xvfb, xdotool and
# ImageMagick, and the Debian mirror: without any of them the test fails and
# says which is missing. The minimal root is made once and kept in
# DIR/fresh-root-cache (with the packages apt downloads there), and copied for
# each run: the first run takes a few minutes, later ones well under one.
#
# Usage: package-test.sh --build DIR --cpack PATH --ordo PATH --version X.Y
#
# --ordo is the build's own ordo, whose output the packaged one must match.
#
# Skipped (exit 77) only when dpkg-deb is missing. Everything else it writes
# goes to a temporary folder; cpack itself only adds install_manifest.txt to
# the build folder, as every install does, and builds nothing there.
set -uo pipefail

build="" cpack="" ordo="" version=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --cpack) cpack="$2"; shift 2 ;;
        --ordo) ordo="$2"; shift 2 ;;
        --version) version="$2"; shift 2 ;;
        *) echo "package-test.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done

if ! command -v dpkg-deb >/dev/null; then
    echo "SKIPPED: dpkg-deb is missing (Debian's dpkg): no Debian package can be built or unpacked here"
    exit 77
fi

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

work="$(mktemp -d)"
# The processes the fresh root's check starts, stopped before their files go.
editor_pid="" xvfb_pid=""
stop() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
cleanup() {
    stop "$editor_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# --- Build the package ------------------------------------------------------
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAILED: cpack -G DEB"
    exit 1
fi

deb="$work/out/ordo_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    ls "$work/out"
    echo "FAILED: cpack wrote no $(basename "$deb")"
    exit 1
fi

# --- Control fields ---------------------------------------------------------
[ "$(dpkg-deb -f "$deb" Package)" = ordo ] || fail "the package is not named ordo"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
# The C and C++ libraries, with versions, come only from dpkg-shlibdeps.
for library in 'libc6 (>= ' 'libstdc++6 (>= ' 'libfreetype6 (>= ' 'libasound2 (>= '; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library...): '$depends'"
done
# Loaded or read at run time, so named by hand: the X and web libraries, and
# the fonts the editor draws its text with, with fontconfig's configuration
# that tells where they are.
for package in libx11-6 libxext6 libcurl4 fontconfig-config fonts-dejavu-core; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: '$depends'"
done

# --- Unpack and run ---------------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAILED: dpkg-deb -x"; exit 1; }
usr="$root/usr"

shown="$("$usr/bin/ordo" show --mode logic)" || fail "the unpacked 'ordo show --mode logic' failed"
[ "$(printf '%s\n' "$shown" | wc -l)" -eq 108 ] || fail "'ordo show --mode logic' printed no 108 controls"
expected_shown="$("$ordo" show --mode logic)"
[ "$shown" = "$expected_shown" ] || fail "the unpacked ordo shows another logic mapping than the build's"

help="$("$usr/bin/ordo" --help)" || fail "the unpacked 'ordo --help' failed"
[[ $help == *"Commands:"*"ordo show"* ]] || fail "'ordo --help' lists no commands: $help"

[ "$("$usr/bin/ordo" --version)" = "ordo $version" ] || fail "'ordo --version' does not say ordo $version"
[ "$("$usr/bin/mira-sim" --version)" = "mira-sim $version" ] || fail "'mira-sim --version' does not say mira-sim $version"
# The editor answers without a display, and opens no window.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/ordo-editor" --version)" = "ordo-editor $version" ] ||
    fail "'ordo-editor --version' does not say ordo-editor $version"

# --- The files --------------------------------------------------------------
expected_files=(
    bin/ordo-editor bin/ordo bin/mira-sim
    share/applications/ordo-editor.desktop
    share/mime/packages/ordo.xml
    share/metainfo/com.varoproaudio.Ordo.metainfo.xml
    share/man/man1/ordo.1.gz share/man/man1/mira-sim.1.gz share/man/man1/ordo-editor.1.gz
    share/bash-completion/completions/ordo
    share/doc/ordo/copyright share/doc/ordo/changelog.gz
)
icon_sizes=(16 22 24 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
    expected_files+=("share/icons/hicolor/${size}x${size}/apps/ordo-editor.png")
done

for file in "${expected_files[@]}"; do
    [ -f "$usr/$file" ] || fail "the package lacks /usr/$file"
done
for program in ordo-editor ordo mira-sim; do
    [ -x "$usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
    # libcurl is loaded at the first download only, so that no start waits
    # for it and the libraries it brings.
    if objdump -p "$usr/bin/$program" | grep -q 'NEEDED.*libcurl'; then
        fail "/usr/bin/$program loads libcurl when it starts"
    fi
done

# Each icon is as large as the folder it sits in says (PNG: width and height
# as 32-bit big-endian numbers at bytes 16 and 20).
for size in "${icon_sizes[@]}"; do
    icon="$usr/share/icons/hicolor/${size}x${size}/apps/ordo-editor.png"
    [ -f "$icon" ] || continue
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done

# --- The desktop entry --------------------------------------------------------
desktop="$usr/share/applications/ordo-editor.desktop"
if [ -f "$desktop" ]; then
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate refuses ordo-editor.desktop"
    else
        fail "desktop-file-validate is missing (desktop-file-utils)"
    fi
    grep -qx 'MimeType=application/x-ordo-mapping;' "$desktop" || fail "the desktop entry does not declare application/x-ordo-mapping"
    grep -qx 'Exec=ordo-editor %f' "$desktop" || fail "the desktop entry's Exec does not pass the file (%f)"
fi

# --- The AppStream metadata ---------------------------------------------------
metainfo="$usr/share/metainfo/com.varoproaudio.Ordo.metainfo.xml"
if [ -f "$metainfo" ]; then
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate refuses the metainfo"
    else
        fail "appstreamcli is missing (appstream)"
    fi
fi

# --- The file type: what update-mime-database makes of the definition ----------
if [ -f "$usr/share/mime/packages/ordo.xml" ]; then
    if command -v update-mime-database >/dev/null; then
        mime="$work/mime"
        mkdir -p "$mime/packages"
        cp "$usr/share/mime/packages/ordo.xml" "$mime/packages/"
        if update-mime-database "$mime" 2>"$work/mime.log"; then
            grep -q ':application/x-ordo-mapping:\*\.ordo$' "$mime/globs2" || fail "the file type has no *.ordo glob"
            grep -qx ' map application/x-ordo-mapping' "$mime/XMLnamespaces" ||
                fail "the file type is not told by its root element map"
            grep -qx 'application/x-ordo-mapping:ordo-editor' "$mime/icons" || fail "the file type has not the editor's icon"
        else
            cat "$work/mime.log"
            fail "update-mime-database refuses ordo.xml"
        fi
    else
        fail "update-mime-database is missing (shared-mime-info)"
    fi
fi

# --- The man pages --------------------------------------------------------------
for page in ordo mira-sim ordo-editor; do
    file="$usr/share/man/man1/$page.1.gz"
    [ -f "$file" ] || continue
    text="$(gzip -dc "$file")" || { fail "$page.1.gz is no gzip file"; continue; }
    name_line="$(printf '%s\n' "$text" | sed -n '/^\.SH NAME/{n;p;q}')"
    [[ $name_line == "$page \\- "* ]] || fail "$page.1 has no NAME line for $page: '$name_line'"
done
# ordo's page describes each command with its options, and says the version.
ordo_page="$(gzip -dc "$usr/share/man/man1/ordo.1.gz" 2>/dev/null)"
for expected in '.SH COMMANDS' '.SS "ordo upgrade' '\-\-device\-id N' "ordo $version"; do
    [[ $ordo_page == *"$expected"* ]] || fail "ordo.1 lacks '$expected'"
done
# The editor's page, written by hand, is given the version by the build.
editor_page="$(gzip -dc "$usr/share/man/man1/ordo-editor.1.gz" 2>/dev/null)"
[[ $editor_page == *".TH ORDO-EDITOR 1 \"\" \"Ordo $version\""* ]] || fail "ordo-editor.1 does not say 'Ordo $version'"

# --- The completion ---------------------------------------------------------------
completion="$usr/share/bash-completion/completions/ordo"
if [ -f "$completion" ]; then
    bash -c 'source "$1" && complete -p ordo' _ "$completion" >/dev/null ||
        fail "the completion script does not set up completion for ordo"
fi

# --- lintian ----------------------------------------------------------------------
if command -v lintian >/dev/null; then
    lintian --fail-on error --display-level ">=warning" "$deb" 2>&1 | grep -v 'running with root privileges'
    [ "${PIPESTATUS[0]}" -eq 0 ] || fail "lintian reports errors"
else
    echo "lintian is not installed: the package was not checked with it"
fi

# --- A fresh Debian 12, as a user installs the package --------------------------
# The Debian mirror this machine's apt uses for bookworm (sources.list or the
# .sources files), else Debian's own redirector.
debian_mirror() {
    local file uri
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        while read -r uri; do
            [[ $uri =~ ^https?:// ]] && { echo "$uri"; return; }
        done < <(awk '$1 == "deb" {
                          i = 2
                          if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                          if ($(i + 1) == "bookworm") print $i
                      }' "$file")
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        while read -r uri; do
            [[ $uri =~ ^https?:// ]] && { echo "$uri"; return; }
        done < <(awk 'BEGIN { RS = "" }
                      {
                          types = ""; uris = ""; suites = ""; enabled = "yes"
                          n = split($0, lines, "\n")
                          for (j = 1; j <= n; j++) {
                              if (lines[j] ~ /^#/ || !match(lines[j], /^[A-Za-z-]+:/)) continue
                              key = tolower(substr(lines[j], 1, RLENGTH - 1))
                              value = " " substr(lines[j], RLENGTH + 1) " "
                              if (key == "types") types = value
                              else if (key == "uris") uris = value
                              else if (key == "suites") suites = value
                              else if (key == "enabled") enabled = value
                          }
                          if (types ~ /[ \t]deb[ \t]/ && suites ~ /[ \t]bookworm[ \t]/ && enabled !~ /no/) {
                              split(uris, found, " ")
                              print found[1]
                          }
                      }' "$file")
    done
    echo http://deb.debian.org/debian
}

# Repeats a command every 50 ms until it succeeds or SECONDS_ seconds passed.
poll() {
    local seconds="$1"
    shift
    for _ in $(seq 1 $((seconds * 20))); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

# The editor's window on the fresh root's display, once it is shown; none
# when the editor has ended.
find_window() {
    kill -0 "$editor_pid" 2>/dev/null || return 0
    window="$(DISPLAY="$display" xdotool search --onlyvisible --name "^${title//./\\.}\$" 2>/dev/null | head -n 1)"
    [ -n "$window" ]
}

# Takes the window's picture into FILE; true when it is the same as the one
# taken before (in previous.png beside FILE).
window_settled() {
    local file="$1" previous
    previous="$(dirname "$1")/previous.png"
    DISPLAY="$display" import -window "$window" "$file" 2>/dev/null || return 1
    cmp -s "$file" "$previous" && return 0
    mv "$file" "$previous"
    sleep 0.2
    return 1
}

editor_ended() {
    ! kill -0 "$editor_pid" 2>/dev/null
}

fresh_root_check() {
    if [ "$(id -u)" -ne 0 ]; then
        fail "installing the package into a fresh Debian 12 root needs root (debootstrap, chroot, mounts): run the test as root"
        return
    fi
    local tool missing=()
    for tool in debootstrap unshare chroot flock Xvfb xdotool import compare convert identify; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if [ ${#missing[@]} -ne 0 ]; then
        fail "the fresh root's check lacks ${missing[*]} (Debian packages: debootstrap xvfb xdotool imagemagick)"
        return
    fi

    local cache="$build/fresh-root-cache" mirror suite=bookworm
    mirror="$(debian_mirror)"
    mkdir -p "$cache/archives"
    # One run at a time uses the cache (and apt's downloads in it); the lock
    # is this script's alone, not that of the programs it starts.
    exec {lock}>"$cache/lock"
    if ! flock -w 1800 "$lock"; then
        fail "another run held $cache/lock for 30 minutes"
        return
    fi

    # Every mount is made in a mount namespace of the command's own, so that
    # none is left behind however the command ends, and none is ever seen
    # (or removed with the root's files) outside it; apt's downloads are kept
    # in ARCHIVES (none when it is empty). Usage:
    #   "${in_root[@]}" ROOT ARCHIVES [chroot's options] ROOT COMMAND...
    local in_root=(unshare --mount --propagation private sh -c '
        root="$1" archives="$2"
        shift 2
        mount -t proc proc "$root/proc" || exit 125
        if [ -d "$archives" ]; then mount --bind "$archives" "$root/var/cache/apt/archives" || exit 125; fi
        if [ -d /tmp/.X11-unix ]; then mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || exit 125; fi
        exec chroot "$@"' in-root)

    # The minimal root, made once for this mirror: debootstrap into a new
    # folder, renamed into place only when it is whole.
    local wanted="$suite minbase $(dpkg --print-architecture) $mirror"
    if [ "$(cat "$cache/root.made" 2>/dev/null)" != "$wanted" ]; then
        echo "Making a fresh Debian 12 root from $mirror in $cache (once; a few minutes)"
        rm -rf "$cache/root" "$cache/root.new" "$cache/root.made"
        if ! timeout 600 unshare --mount --propagation private \
            debootstrap --variant=minbase "$suite" "$cache/root.new" "$mirror" >"$cache/debootstrap.log" 2>&1; then
            tail -n 20 "$cache/debootstrap.log"
            fail "debootstrap could not make a fresh Debian 12 root from $mirror: is the mirror reachable? (log: $cache/debootstrap.log)"
            return
        fi
        # What debootstrap downloaded is not part of a user's system.
        rm -f "$cache/root.new"/var/cache/apt/archives/*.deb
        mv "$cache/root.new" "$cache/root" && echo "$wanted" >"$cache/root.made"
    fi

    # A copy of it for this run, where nothing can start a service.
    local fresh="$work/fresh"
    echo "Installing the package into a copy of the fresh root"
    cp -a "$cache/root" "$fresh" || { fail "could not copy $cache/root"; return; }
    cp -L /etc/resolv.conf "$fresh/etc/resolv.conf"
    printf '#!/bin/sh\nexit 101\n' >"$fresh/usr/sbin/policy-rc.d"
    chmod 755 "$fresh/usr/sbin/policy-rc.d"
    mkdir -p "$fresh/tmp/.X11-unix"
    cp "$deb" "$fresh/tmp/"

    # apt resolves what the package declares, and no more.
    if ! timeout 300 "${in_root[@]}" "$fresh" "$cache/archives" "$fresh" \
        env DEBIAN_FRONTEND=noninteractive sh -c \
        'apt-get update -q && apt-get install -y -q --no-install-recommends "/tmp/$1"' \
        apt "$(basename "$deb")" >"$work/apt.log" 2>&1; then
        tail -n 30 "$work/apt.log"
        fail "apt could not install $(basename "$deb") into the fresh Debian 12 root from $mirror (is the mirror reachable? apt's last lines are above)"
        return
    fi
    if grep -q 'Failed to fetch' "$work/apt.log"; then
        echo "apt could not refresh its package lists from $mirror: the package was installed from the lists and packages kept in $cache"
    fi

    local program answer
    for program in ordo mira-sim ordo-editor; do
        answer="$("${in_root[@]}" "$fresh" "" "$fresh" env -i PATH=/usr/bin:/bin "$program" --version 2>&1)"
        [ "$answer" = "$program $version" ] ||
            fail "'$program --version' in the fresh root answers '$answer', not '$program $version'"
    done

    # An X server of this machine; the root reaches it through its socket.
    local n
    display="" window="" title="MiraPro/MiraEx Ordo V$version"
    for n in $(seq 50 69); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 {lock}>&- &
        xvfb_pid=$!
        if poll 10 eval 'kill -0 "$xvfb_pid" 2>/dev/null && DISPLAY=":'"$n"'" xdotool getdisplaygeometry >/dev/null 2>&1'; then
            display=":$n"
            break
        fi
        stop "$xvfb_pid"
        xvfb_pid=""
    done
    if [ -z "$display" ]; then
        cat "$work/xvfb.log"
        fail "could not start Xvfb on any display from :50 to :69"
        return
    fi

    # The editor, as an ordinary user of the fresh root, once as installed
    # (drawn) and once with JUCE_FONT_PATH naming an empty folder (fontless),
    # where it finds no font at all. Each keeps its settings to itself.
    local shots="$work/shots" run size="" status
    mkdir -p "$shots" "$fresh/tmp/no-fonts"
    for run in drawn fontless; do
        mkdir -p "$fresh/tmp/home-$run"
        chown 65534:65534 "$fresh/tmp/home-$run"
        local font_path=()
        [ "$run" = fontless ] && font_path=(JUCE_FONT_PATH=/tmp/no-fonts)
        "${in_root[@]}" "$fresh" "" --userspec=65534:65534 "$fresh" \
            env -i PATH=/usr/bin:/bin DISPLAY="$display" HOME="/tmp/home-$run" \
            ORDO_SETTINGS_ROOT="/tmp/home-$run/settings" "${font_path[@]}" \
            ordo-editor >"$work/editor-$run.log" 2>&1 {lock}>&- &
        editor_pid=$!

        window=""
        poll 20 find_window
        if [ -z "$window" ]; then
            cat "$work/editor-$run.log"
            if kill -0 "$editor_pid" 2>/dev/null; then
                fail "the editor installed in the fresh root ($run) showed no window titled \"$title\" within 20 s"
            else
                fail "the editor installed in the fresh root ($run) ended before its window appeared"
            fi
            return
        fi
        # The pointer away from the window, then the picture once it no
        # longer changes: the first paint has reached the screen.
        DISPLAY="$display" xdotool mousemove 0 0
        rm -f "$shots/previous.png"
        if ! poll 20 window_settled "$shots/$run.png"; then
            fail "the window of the editor installed in the fresh root ($run) did not settle within 20 s"
            return
        fi
        size="$(identify -format '%wx%h' "$shots/$run.png")"

        # SIGTERM quits the editor as its close button does.
        kill -TERM "$editor_pid"
        poll 15 editor_ended || kill -KILL "$editor_pid"
        status=0
        wait "$editor_pid" || status=$?
        editor_pid=""
        if [ "$status" -ne 0 ]; then
            cat "$work/editor-$run.log"
            fail "the editor installed in the fresh root ($run) ended with exit code $status on SIGTERM"
        fi
    done
    mkdir -p "$cache/screenshots"
    cp "$shots/drawn.png" "$shots/fontless.png" "$cache/screenshots/"

    # Places that hold text (window coordinates, below the surface): the
    # "Control Mode" caption and the "Send Data" button. A few pixels may
    # differ between two paints; a caption's text changes hundreds.
    local height="${size#*x}" area apart
    local -A areas=(
        ["the \"Control Mode\" caption"]="200x22+25+$((height - 85))"
        ["the \"Send Data\" button"]="94x23+419+$((height - 33))"
    )
    for area in "${!areas[@]}"; do
        convert "$shots/drawn.png" -crop "${areas[$area]}" +repage "$shots/area-drawn.png"
        convert "$shots/fontless.png" -crop "${areas[$area]}" +repage "$shots/area-fontless.png"
        apart="$(compare -metric AE "$shots/area-drawn.png" "$shots/area-fontless.png" null: 2>&1)"
        if ! [[ $apart =~ ^[0-9]+$ ]] || [ "$apart" -lt 100 ]; then
            fail "the editor installed in a fresh Debian 12 draws no text in $area: ${apart} pixel(s) differ from the same place drawn with no font (screenshots: $cache/screenshots)"
        fi
    done
}
lock=""
fresh_root_check
[ -z "$lock" ] || exec {lock}>&-

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "The package ordo_${version} passed."
