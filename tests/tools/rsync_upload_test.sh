#!/usr/bin/env bash
# The rsync commands of docs/publishing.md, run as they stand there against a target on this
# machine: a remote shell of the test's own stands in for ssh and maps the doc's server folder to
# a local one, and logs what arrives in which order. Every archive must arrive before the
# signature and the signature before the manifest, or launchers with a key pinned refuse the
# release while the upload runs.
#   rsync_upload_test.sh WT_PUBLISH WORK_DIR LAUNCHER_VERSION
set -euo pipefail
publish=$1 work=$2 launcher_version=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/server"
work=$(cd "$work" && pwd)

# The sh blocks that follow "With `rsync`" in the guide: the upload, then the deletion.
doc_block() { # N: the Nth sh block after the rsync paragraph
    awk -v want="$1" '/^With `rsync`/ { found = 1 }
        found && /^```sh$/ { inside = 1; n++; next }
        inside && /^```$/ { inside = 0; if (n == want) exit; next }
        inside && n == want' "$root/docs/publishing.md"
}
upload=$(doc_block 1) remove=$(doc_block 2)
[[ "$upload" == *rsync* && "$remove" == *rsync* ]] ||
    fail "no rsync upload and deletion blocks in docs/publishing.md"
server_dir=/srv/wobbleton/win32/
[[ "$upload" == *"server:$server_dir"* ]] || fail "the upload block no longer names server:$server_dir"

cat >"$work/remote-shell" <<'SHELL'
#!/usr/bin/env bash
# Called by rsync as "remote-shell HOST rsync --server ...": runs the server side here.
shift
args=()
for arg in "$@"; do args+=("${arg//"$WT_SERVER_DIR"/"$WT_LOCAL_DIR"}"); done
[ "${args[0]}" = rsync ] || exit 99
exec rsync --log-file="$WT_ARRIVALS" --log-file-format='%o %n' "${args[@]:1}"
SHELL
chmod +x "$work/remote-shell"
export RSYNC_RSH=$work/remote-shell WT_SERVER_DIR=$server_dir WT_LOCAL_DIR=$work/server/ \
    WT_ARRIVALS=$work/arrivals.log

# run_block TEXT: the doc's commands from the folder that holds content/; prints what arrived
# ("recv NAME") and what was deleted ("del. NAME"), in order.
run_block() {
    : >"$work/arrivals.log"
    (cd "$work" && bash -euo pipefail -c "$1") || fail "the guide's commands failed: $1"
    sed -n 's/^.* \[[0-9]*\] \(recv\|del\.\) /\1 /p' "$work/arrivals.log"
}

# check_order ARRIVALS: archives, then manifest.json.sig, then manifest.json, nothing after.
check_order() {
    local arrivals=$1 stage=0 line name
    while read -r line; do
        name=${line#recv }
        case $name in
        *.bz2) [ "$stage" -eq 0 ] || fail "$name arrived after a manifest file: $arrivals" ;;
        manifest.json.sig) [ "$stage" -eq 0 ] || fail "signature out of order: $arrivals"; stage=1 ;;
        manifest.json) stage=2 ;;
        *) [ "${name: -1}" = / ] || fail "unexpected file $name" ;;
        esac
    done <<<"$(grep '^recv ' <<<"$arrivals" | grep -v '/$')"
    [ "$stage" -eq 2 ] || fail "the manifest never arrived: $arrivals"
}

# The publisher's own count of signed releases stays on the studio's side.
same_tree() {
    diff -r -x release-counter "$work/content" "$work/server" >/dev/null ||
        fail "the server's tree differs from content/: $(diff -rq -x release-counter "$work/content" "$work/server")"
    [ ! -e "$work/server/release-counter" ] || fail "release-counter was uploaded"
}

# Names that sort before and after "manifest.json", at the top and in folders.
mkdir -p "$work/game/data/maps" "$work/game/zone/old"
for name in a.dat wobbleton.exe zz.dat data/maps/harbour.map zone/old/ruins.map; do
    head -c 20000 /dev/urandom >"$work/game/$name"
done
"$publish" keygen "$work/key" >/dev/null 2>&1
sign=(--sign-key "$work/key/release.key" --unchecked-clock)
release() { # GAME_VERSION OPTIONS...
    local version=$1
    shift
    "$publish" --game-version "$version" --launcher-version "$launcher_version" "$@" \
        "$work/game" "$work/content" >"$work/summary-$version.txt"
}

# 1. A first signed release into an empty server folder.
release 1.0 "${sign[@]}"
arrivals=$(run_block "$upload")
check_order "$arrivals"
[ "$(grep -c '\.bz2$' <<<"$arrivals")" -eq 5 ] || fail "not every archive arrived: $arrivals"
same_tree
"$publish" --check --public-key "$work/key/release.pub" "$work/server" >/dev/null ||
    fail "the uploaded tree does not pass --check"

# 2. A second one that changes, adds and drops files, one of them the last in its folder.
head -c 20000 /dev/urandom >"$work/game/wobbleton.exe"
head -c 20000 /dev/urandom >"$work/game/data/maps/quay.map"
rm -r "$work/game/zone"
release 1.1 "${sign[@]}" --prune
arrivals=$(run_block "$upload")
check_order "$arrivals"
[ "$(grep '\.bz2$' <<<"$arrivals" | sort | tr '\n' ' ')" = \
    "recv data/maps/quay.map.bz2 recv wobbleton.exe.bz2 " ] ||
    fail "the upload sent other archives than the changed and added ones: $arrivals"
# Until the deletion step the dropped archive stays for launchers still updating from 1.0.
[ -f "$work/server/zone/old/ruins.map.bz2" ] || fail "the upload deleted an archive"
deleted=$(run_block "$remove")
grep -q '^Then, once the manifest is up, delete from the server: zone/old/ruins.map.bz2$' \
    "$work/summary-1.1.txt" || fail "the summary does not list the dropped archive"
for gone in zone/old/ruins.map.bz2 zone/old/ zone/; do
    grep -qx "del. $gone" <<<"$deleted" || fail "the deletion step left $gone: $deleted"
done
same_tree

# 3. Going unsigned on purpose: no signature to send, and the server's old one is deleted.
release 1.2 --unsigned
arrivals=$(run_block "$upload")
check_order "$arrivals"
grep -qx 'del. manifest.json.sig' <<<"$(run_block "$remove")" ||
    fail "the deletion step left the old signature"
same_tree
echo "rsync upload: archives, then the signature, then the manifest; deletions as listed"
