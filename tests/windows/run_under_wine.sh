#!/usr/bin/env bash
# Runs a Windows program under Wine in the current folder, with a Wine prefix of its own.
#   run_under_wine.sh WINE64 WINESERVER PREFIX PROGRAM.exe
set -euo pipefail
wine=$1
server=$2
export WINEPREFIX=$3
program=$4

export WINEDEBUG=-all
# No window and no download offers: without a display Wine starts headless, and with these two
# libraries switched off it never asks for its .NET and HTML engines.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml="

# The prefix is made once per build folder; its first start takes about ten seconds.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init
    "$server" -w
fi

status=0
"$wine" "$program" || status=$?
# Wine's server outlives the program for a few seconds and would hold the test's output open.
"$server" -k 2>/dev/null || true
exit "$status"
