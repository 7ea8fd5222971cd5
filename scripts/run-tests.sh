#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   scripts/run-tests.sh [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${WT_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWT_BUILD_TESTS=ON
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
