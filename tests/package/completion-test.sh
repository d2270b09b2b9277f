#!/usr/bin/env bash
# ordo's bash completion: sources the script, completes command lines as bash
# would at a TAB and compares the candidates with what they must be, and the
# lists in the script with what ordo itself says (its commands, each
# command's options, the mode keys), so that the two cannot drift apart.
#
# Usage: completion-test.sh --completion FILE --ordo PATH
set -uo pipefail

completion="" ordo=""
while [ $# -gt 0 ]; do
    case "$1" in
        --completion) completion="$2"; shift 2 ;;
        --ordo) ordo="$2"; shift 2 ;;
        *) echo "completion-test.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done

export LC_ALL=C
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME" "$work/files/maps"
# The files a user completes among: a mapping, a firmware image, a text file,
# a mapping whose name starts with "-", and a folder.
touch "$work/files/my.ordo" "$work/files/mira_pro_ex_1.15.bin" "$work/files/notes.txt" "$work/files/-old.ordo"
cd "$work/files" || exit 1

# shellcheck source=/dev/null
source "$completion" || { echo "FAILED: cannot source $completion"; exit 1; }

failures=0

# The candidates for a command line whose last word is being completed, as
# bash passes it (a word of its own for each "="), sorted, one line.
candidates() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _ordo ordo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort -u | grep -v '^$' | tr '\n' ' ' | sed 's/ $//'
}

expect() {
    local wanted="$1"
    shift
    local got
    got="$(candidates "$@")"
    if [ "$got" != "$wanted" ]; then
        echo "FAILED: '$*<TAB>' offers '$got', not '$wanted'"
        failures=$((failures + 1))
    fi
}

sorted() { tr ' ' '\n' | grep -v '^$' | sort -u | tr '\n' ' ' | sed 's/ $//'; }

# What ordo says: its commands, the mode keys, each command's options.
commands="$("$ordo" help | sed -n 's/^ ordo \([a-z]*\).*/\1/p' | sorted)"
modes="$("$ordo" show --help | sed -n 's/.*the mode: \(.*\) (default.*/\1/p' | tr -d ',' | sorted)"
if [ -z "$commands" ] || [ -z "$modes" ]; then
    echo "FAILED: cannot read the commands or the modes from '$ordo help'"
    exit 1
fi

# Case table: the words typed, then the candidates.
expect "show" ordo sh
expect "$modes" ordo show --mode ""
expect "logic" ordo show --mode lo
expect "$modes" ordo stream --mode =
expect "$modes" ordo stream --mode = ""
expect "pro-tools" ordo diff a.ordo --mode = pr
expect "-old.ordo maps my.ordo" ordo validate ""
expect "maps my.ordo" ordo validate m
expect "-old.ordo maps my.ordo" ordo send --file ""
expect "maps mira_pro_ex_1.15.bin" ordo upgrade --product 79 --file ""
expect "-old.ordo" ordo validate -- -
expect "" ordo send --port ""
expect "$commands" ordo ""
expect "$commands" ordo help ""
expect "--help --version" ordo -

# Every command offers exactly the options its help describes, and --help.
for command in $commands; do
    options="$( ("$ordo" help "$command"; echo) | sed -n 's/^  \(--[a-z-]*\).*/\1/p' | sorted)"
    expect "$(echo "$options --help" | sorted)" ordo "$command" --
done

if [ "$failures" -ne 0 ]; then
    echo "$failures completion(s) wrong"
    exit 1
fi
echo "ordo's completion offers what ordo takes."
