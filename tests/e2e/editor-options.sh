#!/usr/bin/env bash
# The editor's own options, without a display: --version and --help answer on
# standard output and end with 0, an unknown option is refused with exit 2 on
# standard error, and none of them opens a window (there is no display to
# open one on: DISPLAY and WAYLAND_DISPLAY are unset).
#
# Usage: editor-options.sh --editor PATH --version X.Y
set -uo pipefail

editor="" version=""
while [ $# -gt 0 ]; do
    case "$1" in
        --editor) editor="$2"; shift 2 ;;
        --version) version="$2"; shift 2 ;;
        *) echo "editor-options.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Settings and a second start's hand-over stay in here, should the editor
# start after all.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" ORDO_SETTINGS_ROOT="$work/settings"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$ORDO_SETTINGS_ROOT"
chmod 700 "$XDG_RUNTIME_DIR"

# Runs the editor without a display; a guard against a hung editor only.
run_editor() {
    (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$editor" "$@" >"$work/out" 2>"$work/err")
    status=$?
    out="$(cat "$work/out")"
    err="$(cat "$work/err")"
}

run_editor --version
[ "$status" -eq 0 ] || fail "--version ended with $status: $err"
[ "$out" = "ordo-editor $version" ] || fail "--version printed '$out', not 'ordo-editor $version'"
[ -z "$err" ] || fail "--version wrote to standard error: $err"

for help in --help -h; do
    run_editor "$help"
    [ "$status" -eq 0 ] || fail "$help ended with $status: $err"
    for expected in "Usage: ordo-editor [FILE]" "ordo-editor -- FILE" "--version" "running" "ORDO_SETTINGS_ROOT"; do
        [[ $out == *"$expected"* ]] || fail "$help does not mention '$expected': $out"
    done
    [ -z "$err" ] || fail "$help wrote to standard error: $err"
done

# Answered wherever it stands before "--", after a file too.
run_editor mapping.ordo --version
[ "$status" -eq 0 ] && [ "$out" = "ordo-editor $version" ] || fail "'FILE --version' did not answer: $status $out $err"

for wrong in --frobnicate -x; do
    run_editor "$wrong"
    [ "$status" -eq 2 ] || fail "$wrong ended with $status, not 2"
    [ -z "$out" ] || fail "$wrong wrote to standard output: $out"
    [[ $err == "ordo-editor: unknown option '$wrong'"*"Usage: ordo-editor"* ]] ||
        fail "$wrong is not refused with its name and the usage: $err"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "The editor's options answer without a display."
