#!/usr/bin/env bash
# Runs the Windows ordo.exe under Wine beside the Linux ordo and compares what
# each answers to a table of command lines, byte for byte: standard output,
# standard error, the exit code, and every file the commands wrote.
#
#   tests/windows/ordo-under-wine.sh LINUX_ORDO WINDOWS_ORDO
#
# Each program runs in a folder of its own, with the same relative names, so
# that no answer holds a path that differs between the systems. Wine's state
# lives in a temporary folder, removed at the end.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: tests/windows/ordo-under-wine.sh LINUX_ORDO WINDOWS_ORDO" >&2
    exit 2
fi

linux_ordo="$(realpath "$1")"
windows_ordo="$(realpath "$2")"
wine=/usr/lib/wine/wine64

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
"$wine" wineboot --init >/dev/null 2>&1 || true

mkdir -p "$work/linux/folder" "$work/windows/folder" "$work/answers"

# One case a line: a name, a tab, then the words of the command line, each
# word after a tab (an empty line of words runs ordo with none).
cases="$(printf '%s\n' \
    $'no-command' \
    $'help\thelp' \
    $'help-show\tshow\t--help' \
    $'version\t--version' \
    $'show-mackie\tshow\t--mode\tmackie' \
    $'show-logic\tshow\t--mode\tlogic' \
    $'show-pro-tools\tshow\t--mode\tpro-tools' \
    $'show-user-defined\tshow\t--mode\tuser-defined' \
    $'stream-mackie\tstream\t--mode\tmackie' \
    $'stream-logic\tstream\t--mode\tlogic' \
    $'stream-pro-tools\tstream\t--mode\tpro-tools' \
    $'stream-user-defined\tstream\t--mode\tuser-defined' \
    $'export\texport\t--mode\tuser-defined\tmap.ordo' \
    $'export-again\texport\t--mode\tlogic\tmap.ordo' \
    $'identify\tidentify\tMIRA PRO Port 1' \
    $'identify-loader\tidentify\tVaro firmware upgrade' \
    $'refused-option\tshow\t--colour' \
    $'refused-mode\tshow\t--mode\tjazz' \
    $'unknown-command\tdance' \
    $'export-utf8\texport\t--mode\tpro-tools\tgröße-ü.ordo' \
    $'validate-utf8\tvalidate\tgröße-ü.ordo' \
    $'stream-utf8\tstream\t--file\tgröße-ü.ordo' \
    $'diff-utf8\tdiff\tgröße-ü.ordo\tmap.ordo' \
    $'lint-utf8\tlint\tgröße-ü.ordo' \
    $'validate-missing\tvalidate\tnöt-there.ordo' \
    $'validate-folder\tvalidate\tfolder')"

passed=0
failed=0

run_case() {
    local system="$1" name="$2"
    shift 2
    local answers="$work/answers/$name.$system"
    local status=0
    if [ "$system" = linux ]; then
        (cd "$work/linux" && "$linux_ordo" "$@" >"$answers.out" 2>"$answers.err" </dev/null) || status=$?
    else
        (cd "$work/windows" && "$wine" "$windows_ordo" "$@" >"$answers.out" 2>"$answers.err" </dev/null) || status=$?
    fi
    echo "$status" >"$answers.status"
}

while IFS=$'\t' read -r -a words; do
    name="${words[0]}"
    args=("${words[@]:1}")
    run_case linux "$name" "${args[@]}"
    run_case windows "$name" "${args[@]}"

    differs=()
    for part in out err status; do
        cmp -s "$work/answers/$name.linux.$part" "$work/answers/$name.windows.$part" || differs+=("$part")
    done

    if [ ${#differs[@]} -eq 0 ]; then
        echo "ok      $name (exit $(cat "$work/answers/$name.linux.status"))"
        passed=$((passed + 1))
    else
        echo "FAILED  $name: ${differs[*]} differ"
        for part in "${differs[@]}"; do
            diff <(od -c "$work/answers/$name.linux.$part") <(od -c "$work/answers/$name.windows.$part") |
                head -n 10 | sed 's/^/        /' || true
        done
        failed=$((failed + 1))
    fi
done <<<"$cases"

# The files the commands wrote, by name and by content.
linux_files="$(cd "$work/linux" && find . -type f | LC_ALL=C sort)"
windows_files="$(cd "$work/windows" && find . -type f | LC_ALL=C sort)"
if [ "$linux_files" = "$windows_files" ]; then
    echo "ok      the same files were written:" $linux_files
    passed=$((passed + 1))
else
    echo "FAILED  different files were written: Linux:" $linux_files "; Windows:" $windows_files
    failed=$((failed + 1))
fi

while IFS= read -r file; do
    [ -n "$file" ] || continue
    [ -f "$work/windows/$file" ] || continue
    if cmp -s "$work/linux/$file" "$work/windows/$file"; then
        echo "ok      $file has the same bytes"
        passed=$((passed + 1))
    else
        echo "FAILED  $file differs"
        failed=$((failed + 1))
    fi
done <<<"$linux_files"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
