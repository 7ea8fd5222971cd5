#!/usr/bin/env bash
# Prints the folder of a built Windows kit (scripts/windows-kit.sh), or fails with a line that
# says how to build one. Looked for in order: $WT_WINDOWS_KIT, the user's cache (the folder
# windows-kit.sh builds into for its present recipe), an unpacked copy in ../shared/windows-kit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
candidates=()
[ -n "${WT_WINDOWS_KIT:-}" ] && candidates+=("$WT_WINDOWS_KIT")
candidates+=("$(WT_WINDOWS_KIT= bash "$here/windows-kit.sh" --path)" "$here/../../shared/windows-kit")
for kit in "${candidates[@]}"; do
    if [ -f "$kit/kit-info.txt" ]; then
        (cd "$kit" && pwd)
        exit 0
    fi
done
echo "no Windows kit found (looked in: ${candidates[*]}); build one with scripts/windows-kit.sh" \
    "(about 4 minutes on 15 cores, 12 on 2)" >&2
exit 1
