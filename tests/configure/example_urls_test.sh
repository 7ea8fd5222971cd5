#!/usr/bin/env bash
# Configuring a Release build warns about every URL setting left at an example address, and
# only about those; other build types (the tests' and the demo's) stay quiet.
#   example_urls_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

own=(-DWT_CONTENT_BASE_URL=https://content.studio.test/win32/
     -DWT_DOWNLOAD_PAGE_URL=https://www.studio.test/play
     -DWT_WEBSITE_URL=https://www.studio.test/
     -DWT_CHAT_INVITE_URL=https://chat.studio.test/invite)

# case NAME BUILD_TYPE "WARNED SETTINGS" CMAKE_ARGUMENTS...
case_() {
    local name=$1 build_type=$2 warned=$3
    shift 3
    local dir="$work/${name// /-}"
    if ! cmake -S "$source_dir" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
        -DWT_BUILD_TESTS=OFF "$@" >"$dir.out" 2>"$dir.err"; then
        fail "$name: configure failed"; cat "$dir.err" >&2; return
    fi
    for setting in WT_CONTENT_BASE_URL WT_DOWNLOAD_PAGE_URL WT_WEBSITE_URL WT_CHAT_INVITE_URL; do
        if [[ " $warned " == *" $setting "* ]]; then
            grep -q "^ *$setting = " "$dir.err" || fail "$name: $setting not named in the warning"
        else
            ! grep -q "^ *$setting = " "$dir.err" || fail "$name: $setting named in the warning"
        fi
    done
    if [ -n "$warned" ]; then
        grep -q "CMake Warning" "$dir.err" || fail "$name: no warning"
    else
        ! grep -q "example addresses" "$dir.err" || fail "$name: warned"
    fi
}

case_ "release with every default" Release \
    "WT_CONTENT_BASE_URL WT_DOWNLOAD_PAGE_URL WT_WEBSITE_URL WT_CHAT_INVITE_URL"
case_ "release with content and download page set" Release "WT_WEBSITE_URL WT_CHAT_INVITE_URL" \
    "${own[0]}" "${own[1]}"
case_ "release with a reserved example host" Release "WT_CONTENT_BASE_URL" \
    -DWT_CONTENT_BASE_URL=https://content.EXAMPLE.com/win32/ "${own[@]:1}"
case_ "release with its own addresses" Release "" "${own[@]}"
case_ "test build with every default" RelWithDebInfo ""

[ "$failures" -eq 0 ] || exit 1
echo "example URL warning: 5 configurations as expected"
