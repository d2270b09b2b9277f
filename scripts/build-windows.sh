#!/usr/bin/env bash
# Cross-builds ordo.exe and mira-sim.exe for 64-bit Windows on Debian 12 with
# MinGW-w64, statically linked, into BUILD_DIR (see docs/windows-build.md).
#
#   scripts/build-windows.sh BUILD_DIR [TARGET...]
#
# ORDO_WINDOWS_GUI=ON adds the editor (target ordo_editor, which
# tests/windows/editor-under-wine.sh checks under Wine), and then, when no
# TARGET is named, the installer and the portable zip of all three programs
# (scripts/package-windows.sh: BUILD_DIR/ordo-VERSION-x64.msi and
# BUILD_DIR/ordo-VERSION-windows-x64.zip); docs/windows-build.md.
#
# Run as root on a fresh machine: it installs the cross compiler, Wine and
# wixl with apt. The framework includes the system's png.h and jpeglib.h, and
# Debian ships no Windows build of libpng or libjpeg: both are built once from
# Debian's own source packages into BUILD_DIR/deps, which later runs reuse.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: scripts/build-windows.sh BUILD_DIR [TARGET...]" >&2
    exit 2
fi

project="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$1"
build="$(cd "$1" && pwd)"
shift
targets=("$@")
gui="${ORDO_WINDOWS_GUI:-OFF}"
make_packages=no
if [ ${#targets[@]} -eq 0 ]; then
    targets=(ordo mira-sim)
    if [ "$gui" = ON ]; then
        targets+=(ordo_editor)
        make_packages=yes
    fi
fi

deps="$build/deps"
host=x86_64-w64-mingw32
jobs="${ORDO_BUILD_JOBS:-$(nproc)}"

"$project/scripts/ensure-packages.sh" \
    cmake pkg-config ccache dpkg-dev juce-modules-source \
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wixl zip unzip icoutils

# The libraries' sources come from Debian's source packages, which apt finds
# only with a deb-src entry: one is added beside each deb entry of the
# machine's own sources when there is none yet.
has_deb_src() {
    grep -Eqs '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
        grep -Eqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}

add_deb_src() {
    local added=/etc/apt/sources.list.d/ordo-deb-src.sources
    : >"$added.new"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -e "$file" ] || continue
        # Each stanza whose types include deb, copied with deb-src as its type.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|\n|$)/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file" >>"$added.new"
    done
    if [ -e /etc/apt/sources.list ]; then
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"/etc/apt/sources.list.d/ordo-deb-src.list"
    fi
    if [ -s "$added.new" ]; then
        mv "$added.new" "$added"
    else
        rm -f "$added.new"
    fi
    apt-get update -q
}

# Builds one library from its Debian source package, once: a stamp in
# deps/ says it is there.
fetch_source() {
    local package="$1" folder="$2"
    if [ ! -d "$deps/src/$folder" ]; then
        has_deb_src || add_deb_src
        mkdir -p "$deps/src"
        rm -rf "$deps/src/fetch"
        mkdir "$deps/src/fetch"
        # The newest version first; a mirror that lacks its files (a security
        # update not there yet) falls back to the one before.
        local version fetched=no
        for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
            if (cd "$deps/src/fetch" && apt-get source -q "$package=$version" >/dev/null); then
                fetched=yes
                break
            fi
            rm -rf "${deps:?}/src/fetch/"*
        done
        if [ "$fetched" != yes ]; then
            echo "could not fetch the source package $package" >&2
            exit 1
        fi
        local unpacked
        unpacked="$(find "$deps/src/fetch" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
        mv "$unpacked" "$deps/src/$folder"
        rm -rf "$deps/src/fetch"
    fi
}

cross_cmake=(
    -DCMAKE_SYSTEM_NAME=Windows
    -DCMAKE_SYSTEM_PROCESSOR=x86_64
    -DCMAKE_C_COMPILER=$host-gcc-posix
    -DCMAKE_RC_COMPILER=$host-windres
    -DCMAKE_FIND_ROOT_PATH="/usr/$host;$deps"
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$deps"
)

if [ ! -e "$deps/.libjpeg-done" ]; then
    fetch_source libjpeg-turbo libjpeg-turbo
    rm -rf "$deps/build/libjpeg-turbo"
    # No SIMD: it needs nasm, and the editor decodes a handful of small images.
    cmake -S "$deps/src/libjpeg-turbo" -B "$deps/build/libjpeg-turbo" "${cross_cmake[@]}" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
    cmake --build "$deps/build/libjpeg-turbo" --parallel "$jobs" --target install >/dev/null
    # The framework's JPEG code includes jpegint.h, which the library does
    # not install.
    cp "$deps/src/libjpeg-turbo/jpegint.h" "$deps/include/"
    # The framework includes jpeglib.h inside a namespace of its own and then
    # names that namespace's "boolean"; on Windows the header leaves the type
    # out when windows.h already declared it, so in C++ it is always declared
    # (as the same unsigned char).
    sed -i 's/^#ifndef __RPCNDR_H__.*/#if defined(__cplusplus) || !defined(__RPCNDR_H__)/' "$deps/include/jconfig.h"
    grep -q '__cplusplus' "$deps/include/jconfig.h" || {
        echo "jconfig.h of libjpeg-turbo has changed: the boolean fix did not apply" >&2
        exit 1
    }
    touch "$deps/.libjpeg-done"
fi

if [ ! -e "$deps/.libpng-done" ]; then
    fetch_source libpng1.6 libpng
    rm -rf "$deps/build/libpng"
    cmake -S "$deps/src/libpng" -B "$deps/build/libpng" "${cross_cmake[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF >/dev/null
    cmake --build "$deps/build/libpng" --parallel "$jobs" --target install >/dev/null
    touch "$deps/.libpng-done"
fi

# The project itself: the core and the tools first; the editor and the tests
# follow once they build for Windows (docs/windows-build.md).
cmake -S "$project" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$project/cmake/mingw-w64-x86_64.cmake" \
    -DORDO_WINDOWS_DEPS="$deps" \
    -DCMAKE_BUILD_TYPE=Release \
    -DORDO_WARNINGS_AS_ERRORS=ON \
    -DORDO_BUILD_TESTS=OFF \
    -DORDO_BUILD_GUI="$gui" >/dev/null

build_targets=()
for target in "${targets[@]}"; do
    build_targets+=(--target "$target")
done
cmake --build "$build" --parallel "$jobs" "${build_targets[@]}"

# Statically linked means no DLL beside the programs: each may import only
# what every Windows has.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|winmm|ws2_32|wsock32|wininet|version|imm32|shlwapi|rpcrt4|uuid|winspool|setupapi|dwmapi|dxgi|d2d1|dwrite|opengl32|iphlpapi|bcrypt|crypt32|secur32|userenv|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|ntdll)\.dll$'
for exe in $(find "$build" \( -path "$deps" -o -path "$build/CMakeFiles" \) -prune -o -name '*.exe' -print); do
    unexpected="$($host-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' |
        grep -Ev "$system_dlls" || true)"
    if [ -n "$unexpected" ]; then
        echo "$exe needs DLLs that are not part of Windows:" $unexpected >&2
        exit 1
    fi
    echo "$exe: only Windows' own DLLs"
done

if [ "$make_packages" = yes ]; then
    "$project/scripts/package-windows.sh" "$build"
fi
