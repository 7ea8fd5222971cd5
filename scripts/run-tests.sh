#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, the Windows
# release's tests under Wine included.
#   scripts/run-tests.sh [--skip-windows] [extra ctest arguments]
#
# Without a Windows kit (scripts/find-windows-kit.sh), one is built into the user's cache first
# (scripts/windows-kit.sh; about 4 minutes on 15 cores, about 12 on 2), so that no run leaves the
# Windows release untested. --skip-windows (or WT_SKIP_WINDOWS=1) leaves the release out: it is
# then neither built nor run under Wine, and each of its sources only gets a syntax check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WT_BUILD_DIR:-$root/build}
skip_windows=${WT_SKIP_WINDOWS:-0}
if [ "${1:-}" = --skip-windows ]; then
    skip_windows=1
    shift
fi

bash "$root/scripts/install-deps.sh"
if [ "$skip_windows" = 1 ]; then
    windows_tests=OFF
    echo "Windows release tests: skipped as asked (WT_SKIP_WINDOWS=1 or --skip-windows): the" \
        "Windows release is neither built nor run under Wine; its sources get a syntax check only"
else
    windows_tests=ON
    if ! bash "$root/scripts/find-windows-kit.sh" >/dev/null 2>&1; then
        echo "Windows release tests: no Windows kit yet, building one first" \
            "(about 4 minutes on 15 cores, 12 on 2; WT_SKIP_WINDOWS=1 skips the Windows release)"
        bash "$root/scripts/windows-kit.sh" >/dev/null
    fi
    bash "$root/scripts/install-deps.sh" windows
    echo "Windows release tests: on (kit $(bash "$root/scripts/find-windows-kit.sh"))"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWT_BUILD_TESTS=ON \
    -DWT_WINDOWS_RELEASE_TESTS=$windows_tests
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
