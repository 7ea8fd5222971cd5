#!/usr/bin/env bash
# The generated demo content is deterministic and publishes into a tree that --check accepts,
# and publishing it again rewrites no archive.
#   demo_content_test.sh MAKE_DEMO_CONTENT DEMO_GAME WT_PUBLISH WORK_DIR LAUNCHER_VERSION
set -euo pipefail
make_content=$1 demo_game=$2 publish=$3 work=$4 launcher_version=$5
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$make_content" "$demo_game" "$work/game"
bash "$make_content" "$demo_game" "$work/game-again"
diff -r "$work/game" "$work/game-again" >/dev/null || fail "two generations differ"
[ -x "$work/game/wobbleton.exe" ] || fail "wobbleton.exe missing or not executable"
size=$(du -sb "$work/game" | cut -f1)
[ "$size" -gt 4000000 ] || fail "only $size bytes of demo content"
[ -n "$(find "$work/game" -mindepth 3 -type f)" ] || fail "no nested folders"

versions=(--game-version 1.0.0-demo --launcher-version "$launcher_version")
"$publish" "${versions[@]}" "$work/game" "$work/content"
"$publish" --check "$work/content" || fail "--check rejects the published demo"
inodes() { find "$work/content" -name '*.bz2' -printf '%P %i\n' | sort; }
before=$(inodes)
"$publish" "${versions[@]}" "$work/game-again" "$work/content"
[ "$before" = "$(inodes)" ] || fail "republishing identical content rewrote archives"
echo "demo content: $size bytes, $(echo "$before" | wc -l) archives"
