#!/usr/bin/env bash
# Runs a command with DISPLAY naming an Xvfb of its own, and stops the server afterwards.
#   with_xvfb.sh "XVFB OPTIONS" COMMAND [ARGUMENT...]
# The server is started by scripts/xvfb.sh, which says why it picks its own display number.
set -euo pipefail
options=$1
shift
# shellcheck source=scripts/xvfb.sh
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/xvfb.sh"

xvfb_pid=
stop_server() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap stop_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

start_xvfb_with "$options"
status=0
"$@" || status=$?
exit "$status"
