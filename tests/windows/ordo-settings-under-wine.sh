#!/usr/bin/env bash
# Checks under Wine that the Windows ordo.exe keeps its settings file where a
# Windows user's settings are, %APPDATA%\ordo\ordo.conf: its message names
# that file while there is none, and the firmware server named in it is the
# one asked.
#
#   tests/windows/ordo-settings-under-wine.sh WINDOWS_ORDO
#
# Wine's state lives in a temporary folder, removed at the end. Nothing
# answers on the port named as the server (port 9 of this computer, which is
# refused at once): the answer only has to name it.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: tests/windows/ordo-settings-under-wine.sh WINDOWS_ORDO" >&2
    exit 2
fi

windows_ordo="$(realpath "$1")"
wine=/usr/lib/wine/wine64

work="$(mktemp -d)"
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot --init >/dev/null 2>&1 || true

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Where Wine keeps this user's %APPDATA%, as Windows and as Linux names it.
appdata="$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')"
appdata_here="$("$wine" winepath -u "$appdata" 2>/dev/null | tr -d '\r')"
[ -d "$appdata_here" ] || fail "Wine's %APPDATA% ($appdata) is not a folder here"

answer="$("$wine" "$windows_ordo" catalogue --product 79 2>&1 | tr -d '\r' || true)"
case "$answer" in
    *"No firmware server is set"*"$appdata\\ordo\\ordo.conf"*) ;;
    *) fail "without a settings file the answer names another file: $answer" ;;
esac

mkdir -p "$appdata_here/ordo"
printf '# the firmware server\nfirmware-server = http://127.0.0.1:9/\n' >"$appdata_here/ordo/ordo.conf"
answer="$("$wine" "$windows_ordo" catalogue --product 79 2>&1 | tr -d '\r' || true)"
case "$answer" in
    *"http://127.0.0.1:9/"*) ;;
    *) fail "the server named in $appdata\\ordo\\ordo.conf was not asked: $answer" ;;
esac

echo "PASS: ordo.exe reads $appdata\\ordo\\ordo.conf"
