#!/usr/bin/env bash
# Makes the Windows installer and the portable zip of a Windows build (see
# docs/windows-build.md), from the three programs scripts/build-windows.sh
# built with ORDO_WINDOWS_GUI=ON:
#
#   scripts/package-windows.sh BUILD_DIR [OUT_DIR]
#
# writes OUT_DIR (BUILD_DIR when not given)/ordo-VERSION-x64.msi, made with
# wixl from packaging/windows/ordo.wxs, and ordo-VERSION-windows-x64.zip, a
# folder ordo-VERSION with the programs, README.txt and the licence. VERSION
# is the project's; ORDO_PACKAGE_VERSION gives another (the installer check
# makes an older installer so).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: scripts/package-windows.sh BUILD_DIR [OUT_DIR]" >&2
    exit 2
fi

project="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
out="${2:-$build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
host=x86_64-w64-mingw32

"$project/scripts/ensure-packages.sh" wixl zip binutils-mingw-w64-x86-64

version="${ORDO_PACKAGE_VERSION:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")}"
if ! [[ "$version" =~ ^[0-9]+(\.[0-9]+){1,2}$ ]]; then
    echo "$build/CMakeCache.txt names no project version (got '$version'): is it a Windows build folder?" >&2
    exit 1
fi
# Windows Installer compares three numbers: 1.14 is installed as 1.14.0.
msi_version="$version"
[[ "$msi_version" =~ ^[0-9]+\.[0-9]+$ ]] && msi_version="$msi_version.0"
# The installer replaces every installed version below the next one: this one
# (another build of it) and all older ones.
msi_version_after="${msi_version%.*}.$((${msi_version##*.} + 1))"

editor="$build/ordo-editor.exe"
ordo="$build/tools/ordo.exe"
mira_sim="$build/tools/mira-sim.exe"
icon="$build/windows-resources/ordo_editor/ordo-editor.ico"
for file in "$editor" "$ordo" "$mira_sim" "$icon"; do
    if [ ! -f "$file" ]; then
        echo "$file is missing: build all three programs first" >&2
        echo "(ORDO_WINDOWS_GUI=ON scripts/build-windows.sh $1)" >&2
        exit 1
    fi
done

# What is installed: the programs without their symbols, the texts with
# Windows' line ends (Notepad of older Windows shows one long line otherwise).
# Everything is put together in a temporary folder: only OUT_DIR is written.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
mkdir "$stage"
for exe in "$editor" "$ordo" "$mira_sim"; do
    $host-strip --strip-unneeded -o "$stage/$(basename "$exe")" "$exe"
done
to_crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
to_crlf "$project/README.md" "$stage/README.txt"
to_crlf "$project/packaging/copyright" "$stage/copyright.txt"
to_crlf /usr/share/common-licenses/GPL-3 "$stage/GPL-3.txt"

# wixl finds the files by names relative to the folder it runs in.
cp "$icon" "$work/ordo-editor.ico"
msi="$out/ordo-$version-x64.msi"
rm -f "$msi"
(cd "$work" && wixl -a x64 \
    -D Version="$msi_version" \
    -D VersionAfter="$msi_version_after" \
    -D StageDir=stage \
    -D IconFile=ordo-editor.ico \
    -o "$msi" "$project/packaging/windows/ordo.wxs")
echo "$msi"

# The portable zip: the same files in a folder of their own, runnable from
# wherever it is unpacked (the editor keeps its settings where it always does).
zip="$out/ordo-$version-windows-x64.zip"
rm -f "$zip"
mv "$stage" "$work/ordo-$version"
(cd "$work" && zip -q -r -X "$zip" "ordo-$version")
echo "$zip"
