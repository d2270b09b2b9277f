#!/usr/bin/env bash
# Checks the Windows installer of a Windows build under Wine: what a user of
# the installer gets, and that nothing of it is left after an uninstall.
#
#   tests/windows/msi-under-wine.sh BUILD_DIR
#
# BUILD_DIR is a build of scripts/build-windows.sh with the editor
# (ORDO_WINDOWS_GUI=ON) and its packages (scripts/package-windows.sh). In a
# Wine prefix of its own (a temporary folder, removed at the end):
#
#   - an older installer of the same product (made from the same programs,
#     with an older version) is installed, then another build of this
#     version over it, then the build's installer over that: each time one
#     product is left installed, the newer one;
#   - ordo.exe, mira-sim.exe and ordo-editor.exe are in Program Files\Ordo
#     and answer --version with the project's version; the editor is a
#     window-only program with its icon;
#   - .ordo files are associated with the editor and show its icon, and the
#     Start menu has an entry for it;
#   - the older installer is refused once the newer one is installed;
#   - after an uninstall nothing is left: no folder in Program Files, no
#     Start-menu entry, no association, no entry in the installed programs.
#
# The portable zip is checked for its files.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: tests/windows/msi-under-wine.sh BUILD_DIR" >&2
    exit 2
fi

project="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
wine=/usr/lib/wine/wine64
host=x86_64-w64-mingw32

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
msi="$build/ordo-$version-x64.msi"
zip="$build/ordo-$version-windows-x64.zip"
for file in "$msi" "$zip"; do
    if [ ! -f "$file" ]; then
        echo "$file is missing: run scripts/package-windows.sh $1 first" >&2
        exit 2
    fi
done
msi_version="$version"
[[ "$msi_version" =~ ^[0-9]+\.[0-9]+$ ]] && msi_version="$msi_version.0"

work="$(mktemp -d)"
cleanup() {
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko installer dialogs when the prefix is made, and no menu
# entries or icons of this machine's desktop for the Start-menu entry (Wine's
# menu builder writes those into the home folder), and Wine's desktop folders
# (the user's home, as Wine sees it) in the temporary folder too.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
"$wine" wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w

program_files="$WINEPREFIX/drive_c/Program Files"
installed="$program_files/Ordo"
# The entry of an installation for every user belongs in the common Start
# menu; Wine's msiexec puts it into the installing user's own.
shortcut_name="MiraPro-MiraEx Ordo.lnk"
start_menu_entries() {
    find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" \
        "$WINEPREFIX/drive_c/users" -path '*/Start Menu/Programs/*' -name "$shortcut_name" 2>/dev/null || true
}

passed=0
failed=0
check() {
    local what="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $what" >&2
    fi
}

fails() { ! "$@"; }

# A file of this machine as Windows programs under Wine name it.
windows_path() { local path="$1"; echo "Z:${path//\//\\}"; }

msiexec() {
    local status=0
    "$wine" msiexec "$@" >"$work/msiexec.out" 2>&1 || status=$?
    /usr/lib/wine/wineserver -w
    return "$status"
}

# The default value of a key of the registry, as `reg query` shows it (empty
# when the key is not there).
registry_default() {
    "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^[[:space:]]*(Default)[[:space:]]*REG_SZ[[:space:]]*//p' || true
}

# How many products named so are in the list of installed programs, and
# their versions.
installed_products() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
        awk '/^HKEY/ { key = $0 } /DisplayName.*MiraPro\/MiraEx Ordo$/ { names[key] = 1 }
             /DisplayVersion/ { versions[key] = $NF }
             END { for (key in names) print versions[key] }' | sort
}

answer_of() { "$wine" "$1" --version 2>&1 </dev/null | tr -d '\r'; }

# The older installer: the same programs, an older version.
ORDO_PACKAGE_VERSION=0.9 "$project/scripts/package-windows.sh" "$build" "$work/older" >/dev/null
older_msi="$work/older/ordo-0.9-x64.msi"

check "the older installer installs" msiexec /i "$(windows_path "$older_msi")" /qn
check "the older version is installed" test "$(installed_products)" = "0.9.0"

# Another build of this version (each build has a product code of its own).
"$project/scripts/package-windows.sh" "$build" "$work/rebuilt" >/dev/null
rebuilt_msi="$work/rebuilt/ordo-$version-x64.msi"

check "an installer of this version installs over the older version" msiexec /i "$(windows_path "$rebuilt_msi")" /qn
check "only the newer version is installed (got: $(installed_products | tr '\n' ' '))" \
    test "$(installed_products)" = "$msi_version"
check "the installer installs over another build of the same version" msiexec /i "$(windows_path "$msi")" /qn
check "the same version is installed once (got: $(installed_products | tr '\n' ' '))" \
    test "$(installed_products)" = "$msi_version"

for file in ordo-editor.exe ordo.exe mira-sim.exe README.txt copyright.txt GPL-3.txt; do
    check "$file is installed in Program Files\\Ordo" test -f "$installed/$file"
done
check "ordo.exe answers --version" test "$(answer_of "$installed/ordo.exe")" = "ordo $version"
check "mira-sim.exe answers --version" test "$(answer_of "$installed/mira-sim.exe")" = "mira-sim $version"
check "ordo-editor.exe answers --version" test "$(answer_of "$installed/ordo-editor.exe")" = "ordo-editor $version"
check "ordo-editor.exe is a window-only program" \
    grep -q 'Subsystem.*(Windows GUI)' <($host-objdump -p "$installed/ordo-editor.exe")
check "ordo.exe is a console program" \
    grep -q 'Subsystem.*(Windows CUI)' <($host-objdump -p "$installed/ordo.exe")
check "ordo-editor.exe has its icon" grep -q 'type=group_icon' <(wrestool -l "$installed/ordo-editor.exe" 2>/dev/null)
check "ordo-editor.exe has version information" grep -q 'type=version' <(wrestool -l "$installed/ordo-editor.exe" 2>/dev/null)

editor_windows_path='C:\Program Files\Ordo\ordo-editor.exe'
check ".ordo files are mappings" test "$(registry_default 'HKCR\.ordo')" = "Ordo.Mapping"
check ".ordo files open in the editor (got: $(registry_default 'HKCR\Ordo.Mapping\shell\open\command'))" \
    test "$(registry_default 'HKCR\Ordo.Mapping\shell\open\command')" = "\"$editor_windows_path\" \"%1\""
check ".ordo files show the editor's icon" \
    test "$(registry_default 'HKCR\Ordo.Mapping\DefaultIcon')" = "\"$editor_windows_path\",0"
shortcut="$(start_menu_entries | head -n 1)"
check "the Start menu has the editor's entry" test -n "$shortcut"
check "the Start-menu entry starts the editor" \
    grep -qF "$editor_windows_path" <(strings -e l "$shortcut" 2>/dev/null; strings "$shortcut" 2>/dev/null)

check "the older installer is refused over the newer version" fails msiexec /i "$(windows_path "$older_msi")" /qn
check "the newer version stays installed" test "$(answer_of "$installed/ordo.exe")" = "ordo $version"

check "the uninstall succeeds" msiexec /x "$(windows_path "$msi")" /qn
check "nothing is left in Program Files (left: $(find "$installed" 2>/dev/null | tr '\n' ' '))" \
    test ! -e "$installed"
check "no Start-menu entry is left" test -z "$(start_menu_entries)"
check "no .ordo association is left" test -z "$(registry_default 'HKCR\.ordo')"
check "no open command is left" test -z "$(registry_default 'HKCR\Ordo.Mapping\shell\open\command')"
check "no installed product is left" test -z "$(installed_products)"

# The portable zip: a folder with the three programs and the texts.
zip_list="$(unzip -Z1 "$zip")"
for file in ordo-editor.exe ordo.exe mira-sim.exe README.txt copyright.txt GPL-3.txt; do
    check "the zip holds $file" grep -qx "ordo-$version/$file" <<<"$zip_list"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
