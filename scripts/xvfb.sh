# shellcheck shell=bash
# Sourced by every script that needs a virtual X display, the test suite's with_xvfb.sh included:
#   source scripts/xvfb.sh; start_xvfb WIDTHxHEIGHT       # sets DISPLAY and xvfb_pid
#   source scripts/xvfb.sh; start_xvfb_with "XVFB OPTIONS" # the same, with Xvfb's own options
# The caller kills "$xvfb_pid" when it is done. start_xvfb's server is never reset between
# clients, so a program started after another one has closed is not refused for a moment.
#
# The server picks its display number itself (-displayfd) when it creates the number's lock, so
# two scripts or suites started at the same moment never pick the same one. Looking for a free
# number first and starting the server on it after (as xvfb-run -a does) is a race: two runs in
# step, as two build folders' suites are, found the same number and one of them had no display.

start_xvfb_with() {
    local options=$1
    local work
    work=$(mktemp -d "${TMPDIR:-/tmp}/wt-xvfb.XXXXXX") || return 1
    # shellcheck disable=SC2086 # the options are words for Xvfb
    Xvfb -displayfd 3 $options 3>"$work/display" >"$work/server.log" 2>&1 &
    xvfb_pid=$!
    # The number is written once the server accepts clients.
    local display=
    for _ in $(seq 300); do
        if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
            display=$(cat "$work/display")
            break
        fi
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then
            echo "xvfb.sh: Xvfb did not start:" >&2
            cat "$work/server.log" >&2
            rm -rf "$work"
            return 1
        fi
        sleep 0.1
    done
    rm -rf "$work"
    if [ -z "$display" ]; then
        echo "xvfb.sh: Xvfb named no display within 30 s" >&2
        kill "$xvfb_pid" 2>/dev/null || true
        return 1
    fi
    export DISPLAY=":$display"
}

start_xvfb() {
    local size=${1:-1280x800}
    # 96 dpi, as a desktop that sets nothing: Xvfb's own screen size in millimetres would
    # otherwise give the launcher a scale factor of 1.1.
    start_xvfb_with "-screen 0 ${size}x24 -dpi 96 -nolisten tcp -noreset"
}
