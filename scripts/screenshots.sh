#!/usr/bin/env bash
# Renews the README's pictures of the real launcher window, each cropped to the window:
#   docs/launcher-idle.png       the window as a player first sees it, ready to play
#   docs/launcher-updating.png   the same window caught in the middle of an update
# Builds the demo (the build-demo configuration of run-launcher.sh), publishes the demo game,
# serves it with scripts/demo-server.sh and runs the launcher in a virtual display of its own
# (Xvfb), installing into a temporary folder. The server sends archives slowly (--limit-rate),
# so the update lasts long enough to be caught.
#
#   scripts/screenshots.sh [OUTPUT_DIR]       (default: docs)
#
# Environment: WT_DEMO_BUILD_DIR, WT_DEMO_PORT (see demo-env.sh), WT_SCREENSHOT_RATE (archive
# rate while updating, nginx units, default 400k).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/demo-env.sh"

out_dir=${1:-$demo_root/docs}
rate=${WT_SCREENSHOT_RATE:-400k}

bash "$demo_root/scripts/install-deps.sh"
configure_demo_build
cmake --build "$demo_build" -j "$(build_jobs)" --target WTLauncher wt-publish wt-demo-game
launcher=$demo_build/src/app/WTLauncher

work=$(mktemp -d "${TMPDIR:-/tmp}/wt-screenshots.XXXXXX")
server_pid=
xvfb_pid=
launcher_pid=
cleanup() {
    for pid in $launcher_pid $server_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "screenshots.sh: $*" >&2
    exit 1
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Publishes the demo game (as demo-server.sh does without --content) and serves it slowly.
bash "$demo_root/scripts/demo-server.sh" --port "$demo_port" --prefix "$work/nginx" \
    --limit-rate "$rate" --background --pid-file "$work/server.pid" >/dev/null
server_pid=$(<"$work/server.pid")

source "$demo_root/scripts/xvfb.sh"
start_xvfb 1280x800 || fail "no virtual display"

export XDG_DATA_HOME=$work/data
game_dir="$XDG_DATA_HOME/Quillmoor's Wobbleton/win32"
mkdir -p "$XDG_DATA_HOME"
# The launcher asks nothing of the desktop; keep its environment plain.
QT_QPA_PLATFORM=xcb "$launcher" >/dev/null 2>&1 &
launcher_pid=$!

window_id() { xdotool search --onlyvisible --name '^Wobbleton Launcher$' 2>/dev/null | head -n 1; }
window_shown() { [ -n "$(window_id)" ]; }
wait_for 300 window_shown || fail "the launcher window did not appear"
window=$(window_id)
eval "$(xdotool getwindowgeometry --shell "$window")" # sets X, Y, WIDTH, HEIGHT

# The pointer rests off the window, so no button shows its hover face.
xdotool mousemove --sync 1279 799

# Saves what the screen shows of the window; waits until two shots agree, so the window has
# finished painting (for the idle shot), or takes the first one (mid-update, it moves on).
shoot() { # FILE [settle]
    local previous=
    for _ in $(seq 20); do
        import -window root "$work/screen.png"
        convert "$work/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/window.png"
        [ "${2:-}" = settle ] || break
        if [ -n "$previous" ] && cmp -s "$previous" "$work/window.png"; then break; fi
        cp "$work/window.png" "$work/previous.png"
        previous=$work/previous.png
        sleep 0.3
    done
    mkdir -p "$(dirname "$1")"
    cp "$work/window.png" "$1"
}

shoot "$out_dir/launcher-idle.png" settle

# Play, then wait until a larger archive is under way: the status line shows its progress.
xdotool mousemove --sync $((X + 228)) $((Y + 454)) click 1
xdotool mousemove --sync 1279 799
archive="$game_dir/data/sounds/ambient/wind.snd.bz2"
under_way() { [ "$(stat -c %s "$archive" 2>/dev/null || echo 0)" -gt 700000 ]; }
wait_for 600 under_way || fail "the update did not reach $archive"
shoot "$out_dir/launcher-updating.png"

echo "Saved $out_dir/launcher-idle.png and $out_dir/launcher-updating.png (${WIDTH}x${HEIGHT})"
