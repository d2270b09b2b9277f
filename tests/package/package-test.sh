#!/usr/bin/env bash
# The Debian package: builds it with cpack from the build folder's install
# rules into a temporary folder, unpacks it into a temporary root and checks
# what a user gets: the programs run from there, every file of the desktop
# integration is in its place and passes its validator, the dependencies were
# computed, and lintian (when installed) reports no error.
#
# Usage: package-test.sh --build DIR --cpack PATH --ordo PATH --version X.Y
#
# --ordo is the build's own ordo, whose output the packaged one must match.
#
# Skipped (exit 77) only when dpkg-deb is missing. Everything it writes goes
# to a temporary folder; cpack itself only adds install_manifest.txt to the
# build folder, as every install does, and builds nothing there.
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
trap 'rm -rf "$work"' EXIT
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
# Loaded at run time, so named by hand.
for library in libx11-6 libxext6 libcurl4; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: '$depends'"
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

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "The package ordo_${version} passed."
