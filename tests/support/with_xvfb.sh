#!/usr/bin/env bash
# Runs a command with DISPLAY naming an Xvfb of its own, and stops the server afterwards.
#   with_xvfb.sh "XVFB OPTIONS" COMMAND [ARGUMENT...]
# The server picks its display number itself (-displayfd) when it creates the number's lock, so
# two suites started at the same moment never pick the same one. xvfb-run -a looks for a free
# number first and starts the server on it after: two runs in step, as two build folders' suites
# are, found the same number and one of them had no display.
set -euo pipefail
options=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/wt-xvfb.XXXXXX")
server_pid=
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# shellcheck disable=SC2086 # the options are words for Xvfb
Xvfb -displayfd 3 $options 3>"$work/display" >"$work/server.log" 2>&1 &
server_pid=$!
# The number is written once the server accepts clients.
for _ in $(seq 300); do
    if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
        break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
        echo "with_xvfb.sh: Xvfb did not start:" >&2
        cat "$work/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
display=$(cat "$work/display")
if [ -z "$display" ]; then
    echo "with_xvfb.sh: Xvfb named no display within 30 s" >&2
    exit 1
fi

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
