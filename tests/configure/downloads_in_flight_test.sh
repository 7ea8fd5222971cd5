#!/usr/bin/env bash
# WT_DOWNLOADS_IN_FLIGHT takes a whole number from 1 to 16; anything else stops the configure
# step with a message naming the setting and the value given.
#   downloads_in_flight_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# case VALUE accepted|refused
case_() {
    local value=$1 expected=$2
    local dir="$work/value-${value//[^A-Za-z0-9]/_}"
    if cmake -S "$source_dir" -B "$dir" -G Ninja -DWT_BUILD_TESTS=OFF \
        "-DWT_DOWNLOADS_IN_FLIGHT=$value" >"$dir.out" 2>"$dir.err"; then
        [ "$expected" = accepted ] || fail "'$value' accepted"
    else
        [ "$expected" = refused ] || { fail "'$value' refused"; cat "$dir.err" >&2; return; }
        grep -q "WT_DOWNLOADS_IN_FLIGHT must be" "$dir.err" ||
            fail "'$value': no message naming the setting"
        grep -q "got '$value'" "$dir.err" || fail "'$value': the message does not quote it"
    fi
}

case_ 16 accepted
case_ 0 refused
case_ 17 refused
case_ two refused
case_ 4.5 refused

[ "$failures" -eq 0 ] || exit 1
echo "downloads in flight: 5 configurations as expected"
