#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   scripts/run-tests.sh [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WT_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
# The Windows release's tests run under Wine when a Windows kit is at hand; building a kit takes
# about an hour (scripts/windows-kit.sh), so it is never built here.
if bash "$root/scripts/find-windows-kit.sh" >/dev/null 2>&1; then
    bash "$root/scripts/install-deps.sh" windows
    echo "Windows release tests: on (kit $(bash "$root/scripts/find-windows-kit.sh"))"
else
    echo "Windows release tests: skipped, no Windows kit; build one with scripts/windows-kit.sh" \
        "(about an hour) and run this again"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWT_BUILD_TESTS=ON
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
