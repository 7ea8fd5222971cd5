#!/usr/bin/env bash
# Runs the README's two commands, the test suite and then the demo (headless), on a fresh clone
# of this checkout's HEAD inside a pristine Debian 12 (debootstrap --variant=minbase bookworm),
# as a new user's machine has them: nothing installed on this machine reaches that system, so
# an install step the project's scripts leave out fails here as it would there.
#
#   scripts/in-fresh-debian.sh [command]   default: the test suite, then the demo
#
# The command runs in / (the clone is /root/wobbleton), so the README's commands are shown to
# work from any folder; the demo's screenshot must come out.
# Needs root, debootstrap (installed when missing), unshare and chroot. Exits 75, with one line
# saying why, when no such system can be made here (.ci/run then runs the test command on this
# machine); otherwise with the command's status.
#
# Only what depends on content alone is kept between runs, below $WT_FRESH_DEBIAN_CACHE
# (default /var/cache/wobbleton-fresh-debian): the pristine root (one per set of archives, made
# once and copied for every run), the .deb files apt downloaded (named by package and version),
# and the Windows kits built inside (each in the folder named after its recipe's digest).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/.." && pwd)
cache=${WT_FRESH_DEBIAN_CACHE:-/var/cache/wobbleton-fresh-debian}
suite=bookworm
command=${1:-'bash /root/wobbleton/scripts/run-tests.sh &&
    bash /root/wobbleton/scripts/run-launcher.sh &&
    test -s /root/wobbleton/build-demo/demo-screenshot.png'}

cannot() {
    echo "fresh Debian: cannot be made here ($1); the test command runs on this machine instead" >&2
    exit 75
}
[ "$(id -u)" -eq 0 ] || cannot "needs root"
command -v unshare >/dev/null && command -v chroot >/dev/null || cannot "no unshare or chroot"
if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap \
        >/dev/null 2>&1 || { apt-get update -qq >/dev/null 2>&1 &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            debootstrap >/dev/null 2>&1; } || cannot "debootstrap could not be installed"
fi
archives=$(bash "$here/debian-archives.sh" 2>/dev/null || true)
if [ -z "$archives" ]; then
    apt-get update -qq >/dev/null 2>&1 || true
    archives=$(bash "$here/debian-archives.sh" 2>/dev/null || true)
fi
mirror=$(awk -v suite="$suite" '$2 == suite { print $1; exit }' <<<"$archives")
[ -n "$mirror" ] || cannot "apt names no Debian $suite archive"

started=$SECONDS
mkdir -p "$cache/apt/partial" "$cache/windows-kit" "$cache/runs"

# The pristine root, with the archives as apt lists them here (release, updates, security).
root_key=$(printf '%s\nminbase\n' "$archives" | sha256sum | cut -c1-12)
pristine=$cache/$suite-minbase-$root_key
if [ ! -f "$pristine/.complete" ]; then
    echo "fresh Debian: debootstrap --variant=minbase $suite (once; kept in $pristine)" >&2
    rm -rf "$pristine" "$pristine.new"
    debootstrap --variant=minbase --cache-dir="$cache/apt" "$suite" "$pristine.new" "$mirror" \
        >"$cache/debootstrap.log" 2>&1 || {
        tail -n 20 "$cache/debootstrap.log" >&2
        cannot "debootstrap failed (log: $cache/debootstrap.log)"
    }
    awk '{ print "deb " $1 " " $2 " " $3 }' <<<"$archives" >"$pristine.new/etc/apt/sources.list"
    apt-get clean -o RootDir="$pristine.new" 2>/dev/null || true
    : >"$pristine.new/.complete"
    mv "$pristine.new" "$pristine"
fi

run=$(mktemp -d "$cache/runs/run.XXXXXX")
kill_inside() {
    local pid
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$run/root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
    done
    return 0
}
cleanup() {
    kill_inside
    rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cp -a "$pristine" "$run/root"
rm -f "$run/root/.complete"
cp /etc/resolv.conf "$run/root/etc/resolv.conf"
git clone -q --no-local "$checkout" "$run/root/root/wobbleton"
git -C "$run/root/root/wobbleton" checkout -q --detach "$(git -C "$checkout" rev-parse HEAD)"
echo "fresh Debian: $(git -C "$checkout" rev-parse --short HEAD) in a copy of $pristine" >&2

# A mount namespace of its own: every mount below ends with it.
status=0
unshare --mount --propagation private bash -euc '
    run_root=$1 cache=$2
    mount -t proc proc "$run_root/proc"
    mount --rbind /sys "$run_root/sys"
    mount --rbind /dev "$run_root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$run_root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$run_root/tmp"
    mount --bind "$cache/apt" "$run_root/var/cache/apt/archives"
    mkdir -p "$run_root/root/.cache/wobbleton"
    mount --bind "$cache/windows-kit" "$run_root/root/.cache/wobbleton"
    shift 2
    exec chroot "$run_root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        TERM=dumb CI="${CI:-}" /bin/bash -c "cd / && $1"
' bash "$run/root" "$cache" "$command" || status=$?
wall=$((SECONDS - started))
# CPU time of every process waited for (servers that left their parent are not among them);
# `times` reports this shell's children only when it runs in this shell, not in a pipe.
times >"$run/times"
cpu=$(tail -n 1 "$run/times" | awk '{
    for (i = 1; i <= 2; i++) { split($i, t, "m"); sub("s", "", t[2]); s += t[1] * 60 + t[2] }
    printf "%.0f", s }')
# What the tests and the demo took pictures of, for a look afterwards.
artifacts=$checkout/build-fresh-debian
rm -rf "$artifacts"
mkdir -p "$artifacts"
cp -r "$run/root/root/wobbleton/build/test-artifacts" "$artifacts/" 2>/dev/null || true
cp "$run/root/root/wobbleton/build-demo/demo-screenshot.png" "$artifacts/" 2>/dev/null || true
echo "fresh Debian: exit $status after ${wall} s wall, ${cpu} s of CPU time; pictures in $artifacts"

# Kits of earlier recipes are of no more use.
current_kit=$(basename "$(bash "$here/windows-kit.sh" --path)")
for kit in "$cache/windows-kit"/windows-kit-*; do
    [ -e "$kit" ] || continue
    case $(basename "$kit") in
    "$current_kit" | "$current_kit".*) ;;
    *) rm -rf "$kit" ;;
    esac
done
exit "$status"
