#!/usr/bin/env bash
# How long `ordo fetch` takes to give up on a hostile firmware server, and how
# much memory it needs meanwhile: a server that drips 200 bytes a second, and
# one whose answers never end. A well-behaved server is measured first, for
# comparison. Prints one line per case: wall time, peak memory (max RSS) and
# the tool's message. Usage: bench/download.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh ordo >/dev/null

work="$(mktemp -d)"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/root/images"
# The largest image a unit takes, so that a drip meets the whole deadline.
head -c 63487 /dev/urandom >"$work/root/images/mira_pro_ex_1.15.bin"
cat >"$work/root/firmware.xml" <<'XML'
<firmwares><firmware pid="79" name="MiraPro" version="1.15" fw="images/mira_pro_ex_1.15.bin"/></firmwares>
XML

start_server() {
    python3 tools/firmware-server/firmware-server.py --root "$work/root" "$@" >"$work/server.log" 2>&1 &
    server=$!
    for _ in $(seq 400); do
        grep -q serving "$work/server.log" 2>/dev/null && break
        sleep 0.05
    done
    address="$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$work/server.log")"
}

stop_server() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
}

# Runs the command in a fresh Python, so that the peak memory is its own.
measure() {
    local label="$1"
    shift
    python3 - "$label" "$@" <<'PY'
import resource, subprocess, sys, time
label, command = sys.argv[1], sys.argv[2:]
began = time.monotonic()
done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
elapsed = time.monotonic() - began
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
said = done.stdout.strip().splitlines()
print("%-10s %6.2f s  %6.1f MiB  exit %d  %s" % (label, elapsed, peak, done.returncode, said[-1] if said else ""))
PY
}

fetch() {
    measure "$1" build/tools/ordo fetch --product 79 --out "$work/fetched.bin" --server "$address"
}

start_server
fetch "whole"
stop_server

start_server --drip 200
fetch "drip"
stop_server

start_server --endless
measure "endless" build/tools/ordo catalogue --product 79 --server "$address"
stop_server
