#!/usr/bin/env bash
# Runs a test program with an X display: a private Xvfb server when one can be
# started, else the display of the session, else none (tests that need a
# window then skip themselves).
set -u

if command -v Xvfb >/dev/null 2>&1; then
    for number in $(seq 70 89); do
        [ -e "/tmp/.X${number}-lock" ] && continue
        Xvfb ":${number}" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        server=$!
        for _ in $(seq 100); do
            [ -e "/tmp/.X11-unix/X${number}" ] && break
            kill -0 "$server" 2>/dev/null || break
            sleep 0.02
        done
        if kill -0 "$server" 2>/dev/null; then
            trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
            export DISPLAY=":${number}"
            "$@"
            exit $?
        fi
    done
    echo "run-with-display: could not start Xvfb; running without a private display" >&2
fi

exec "$@"
