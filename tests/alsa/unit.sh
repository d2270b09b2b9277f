# Sourced by the ALSA cases: stand-in units (tests/alsa/AlsaTestUnit.cpp) and
# waiting. The case's first argument is the build folder.
build="$1"
ordo="$build/tools/ordo"
unit_program="$build/tests/ordo-alsa-test-unit"

# Whatever a case started ends with it, however it ends: a unit left running
# would be the first of two identical units in the next case.
started_pids=()
end_started() {
    for pid in "${started_pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null || true
        kill -KILL "$pid" 2>/dev/null || true
    done
}
trap end_started EXIT

# started PID: ends that background process with the case.
started() {
    started_pids+=("$1")
}

# start_unit NAME [OPTIONS...]: starts a stand-in unit in the background; its
# standard input is the FIFO NAME.in (say_to_unit writes to it), what it
# prints goes to NAME.out, and its process id is in NAME.pid. Returns once its
# port exists.
start_unit() {
    local name="$1"; shift
    rm -f "$name.in" && mkfifo "$name.in"
    "$unit_program" "$@" <"$name.in" >"$name.out" 2>"$name.err" &
    echo $! >"$name.pid"
    started $!
    # Held open by the case, so that the unit's input does not end.
    eval "exec {${name}_fd}>\"$name.in\""
    wait_until 5 grep -q ready "$name.out" || { echo "FAILED: the unit $name did not start"; cat "$name.err"; exit 1; }
}

say_to_unit() {
    local fd="${1}_fd"
    echo "$2" >&"${!fd}"
}

unit_pid() {
    cat "$1.pid"
}

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# fails when SECONDS pass first.
wait_until() {
    local deadline=$(($(date +%s%N) + $1 * 1000000000)); shift
    until "$@"; do
        [ "$(date +%s%N)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# fail TEXT: says why the case failed, with what the units said and the start
# of what they recorded, and ends it.
fail() {
    echo "FAILED: $*"
    for file in *.err *.rec; do
        [ -s "$file" ] && { echo "--- $file:"; head -5 "$file"; }
    done
    exit 1
}
