#!/usr/bin/env bash
# Renews the docs' pictures of the real launcher window, each cropped to the window:
#   docs/launcher-idle.png             the window as a player first sees it, ready to play
#   docs/launcher-updating.png         the same window caught in the middle of an update
#   docs/launcher-error.png            an update that failed: the error box over the window
#   docs/launcher-long-version.png     a game version too long for its label
#   docs/launcher-accented-version.png a game version with accented capitals
#   docs/launcher-144dpi.png           the idle window on a 144 dpi desktop (Xft.dpi 144), 1.5x
#   docs/launcher-checking.png         the window at start-up while the server does not answer
#   docs/launcher-no-server.png        no server and no game yet: Play, and the notice beside it
#   docs/launcher-no-server-play.png   Play with no server and no game installed yet: the box
# Builds the demo (the build-demo configuration of run-launcher.sh), publishes the demo game,
# serves it with scripts/demo-server.sh and runs the launcher in a virtual display of its own
# (Xvfb), installing into a temporary folder. The server sends archives slowly (--limit-rate),
# so the update lasts long enough to be caught. The other states are served from other
# releases: a copy of the demo release with broken archives, and two releases of the demo game
# published and signed with other game versions, as a studio would publish them (the demo
# launcher takes only signed releases). Each version picture is checked to show a version the
# launcher accepted: its plaque differs from the plaque of the demo release and from "Unknown".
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
cmake --build "$demo_build" -j "$(build_jobs)" --target WTLauncher wt-publish wt-demo-game \
    wt_form_geometry_sh
launcher=$demo_build/src/app/WTLauncher
# The form's places and the window's title (PLAY_CX, VERSIONS_X, WINDOW_TITLE_PATTERN, ...),
# written by the build from the launcher's own headers.
source "$demo_build/tools/window_probes/form_geometry.sh"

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

# Serves a content tree on the demo port, replacing the server that ran before:
#   serve [--content DIR] [--limit-rate RATE]
# Without --content it publishes the demo game (as demo-server.sh does) and serves that.
serve() {
    stop_server
    rm -rf "$work/nginx"
    bash "$demo_root/scripts/demo-server.sh" --port "$demo_port" --prefix "$work/nginx" \
        --background --pid-file "$work/server.pid" "$@" >/dev/null
    server_pid=$(<"$work/server.pid")
}
server_gone() { ! kill -0 "$server_pid" 2>/dev/null; }
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$demo_port") 2>/dev/null; }
port_closed() { ! port_open; }
# Its workers may hold the port a moment after the server's main process has gone: the next
# server could not take the port then, and the launcher met the last worker's goodbye.
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait_for 100 server_gone || fail "the previous server did not stop"
        wait_for 100 port_closed || fail "the previous server still holds port $demo_port"
        server_pid=
    fi
}

source "$demo_root/scripts/xvfb.sh"
# Room for the window drawn twice as large on a 144 dpi desktop.
start_xvfb 2048x1280 || fail "no virtual display"
screen_corner="2047 1279"

# Moves the pointer and waits until it is there. xdotool's own --sync waits for the pointer to
# leave where it was, so sent where it already is, it hung for 15 s: a picture timed from the
# window's appearance (checking) was then taken long after the check had given up.
pointer_to() { # X Y
    local here
    here=$(xdotool getmouselocation | sed -n 's/^x:\([0-9]*\) y:\([0-9]*\) .*/\1 \2/p')
    [ "$here" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

window_id() { xdotool search --onlyvisible --name "$WINDOW_TITLE_PATTERN" 2>/dev/null | head -n 1; }
window_shown() { [ -n "$(window_id)" ]; }

# Starts the launcher with a fresh, empty game folder and waits for its window; sets window,
# X, Y, WIDTH and HEIGHT. Extra arguments are environment settings for the launcher.
start_launcher() {
    close_launcher
    # A home of its own each time: game folder, settings and cache, never the player's.
    local home=$work/home-$RANDOM
    export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
    game_dir="$XDG_DATA_HOME/Quillmoor's Wobbleton/win32"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    # The launcher asks nothing of the desktop; keep its environment plain.
    env QT_QPA_PLATFORM=xcb "$@" "$launcher" >/dev/null 2>&1 &
    launcher_pid=$!
    wait_for 300 window_shown || fail "the launcher window did not appear"
    window=$(window_id)
    eval "$(xdotool getwindowgeometry --shell "$window")" # sets X, Y, WIDTH, HEIGHT
    # The pointer rests off the window, so no button shows its hover face.
    pointer_to $screen_corner
}
launcher_gone() { ! kill -0 "$launcher_pid" 2>/dev/null; }
close_launcher() {
    if [ -n "$launcher_pid" ]; then
        kill "$launcher_pid" 2>/dev/null || true
        wait_for 100 launcher_gone || fail "the launcher did not stop"
        launcher_pid=
    fi
}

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

# Whether Play is on screen: the green body left of its arrow (PLAY_BODY) is drawn where the
# update panel is dark brown. A start checks first; a click before it has ended lands on the
# panel and does nothing.
play_drawn() {
    import -window root "$work/play.png"
    local red green blue
    read -r red green blue < <(convert "$work/play.png" \
        -crop "${PLAY_BODY_W}x${PLAY_BODY_H}+$((X + PLAY_BODY_X))+$((Y + PLAY_BODY_Y))" \
        +repage -scale '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)
    [ "$green" -gt $((red + 25)) ] && [ "$green" -gt $((blue + 25)) ]
}

play() {
    wait_for 300 play_drawn || fail "Play was not drawn"
    pointer_to $((X + PLAY_CX)) $((Y + PLAY_CY))
    xdotool click 1
    pointer_to $screen_corner
}

# The demo game published and signed as another game version, as demo-server.sh publishes it.
release_with_version() { # DIR VERSION
    "$demo_build/tools/publish/wt-publish" --game-version "$2" \
        --launcher-version "$(demo_launcher_version)" \
        --sign-key "$demo_key_dir/release.key" --unchecked-clock "$demo_build/demo-game" "$1" \
        >/dev/null || fail "could not publish version $2"
    grep -qF "\"$2\"" "$1/manifest.json" || fail "the release in $1 does not name version $2"
}

# The version plaque of a window picture: both versions' labels.
plaque() { convert "$1" -crop "${VERSIONS_W}x${VERSIONS_H}+${VERSIONS_X}+${VERSIONS_Y}" +repage "$2"; }
# Whether two pictures differ in any pixel.
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" != 0 ]; }

# Idle, then Play, then wait until a larger archive is under way: the status line shows its
# progress.
serve --limit-rate "$rate"
start_launcher
shoot "$out_dir/launcher-idle.png" settle
play
# The launcher alone decides where below its data home the game folder lies; the archive is
# looked for there rather than at a second copy of that rule.
archive=data/sounds/ambient/wind.snd.bz2
archive_size() {
    find "$XDG_DATA_HOME" -path "*/$archive" -exec stat -c %s {} + 2>/dev/null | head -n 1
}
under_way() { [ "$(archive_size)" -gt 700000 ] 2>/dev/null; }
wait_for 600 under_way || fail "the update did not reach $archive"
shoot "$out_dir/launcher-updating.png"

# A release whose archives are all broken: the first one fails and the box says what to do.
cp -r "$demo_build/demo-content" "$work/broken"
find "$work/broken" -name '*.bz2' -exec sh -c 'printf "not a bzip2 archive" > "$1"' _ {} \;
serve --content "$work/broken"
start_launcher
play
error_box_shown() { [ "$(xdotool search --onlyvisible --name "$WINDOW_TITLE_PATTERN" | wc -l)" -ge 2 ]; }
wait_for 300 error_box_shown || fail "no error box appeared"
sleep 0.5
shoot "$out_dir/launcher-error.png" settle

release_with_version "$work/long" "1.0.0-beta.12+build.5567"
serve --content "$work/long"
start_launcher
shoot "$out_dir/launcher-long-version.png" settle

release_with_version "$work/accented" "1.0-Été-Ö"
serve --content "$work/accented"
start_launcher
shoot "$out_dir/launcher-accented-version.png" settle

# A desktop set to 144 dpi tells X programs so through Xft.dpi in the root window's resources.
serve
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144\n')"
start_launcher
shoot "$out_dir/launcher-144dpi.png" settle
xprop -root -remove RESOURCE_MANAGER

# A server that takes the connection and never answers: the window is up at once, checking.
stop_server
python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(16)
held = []
while True:
    held.append(s.accept()[0])
' "$demo_port" &
server_pid=$!
wait_for 100 port_open && kill -0 "$server_pid" 2>/dev/null || fail "the silent server did not start"
start_launcher
sleep 1.5
shoot "$out_dir/launcher-checking.png"

# No server at all and nothing installed: Play is back at once, with the notice beside it, and
# says why the game cannot start.
stop_server
start_launcher
sleep 1.5
shoot "$out_dir/launcher-no-server.png" settle
play
wait_for 300 error_box_shown || fail "no box after Play with no server"
sleep 0.5
shoot "$out_dir/launcher-no-server-play.png" settle
close_launcher

# A version picture that shows the demo release's version or "Unknown" shows a release the
# launcher did not take.
plaque "$out_dir/launcher-idle.png" "$work/plaque-demo.png"
plaque "$out_dir/launcher-no-server.png" "$work/plaque-unknown.png"
for picture in launcher-long-version launcher-accented-version; do
    plaque "$out_dir/$picture.png" "$work/plaque-$picture.png"
    differ "$work/plaque-$picture.png" "$work/plaque-unknown.png" ||
        fail "$picture.png shows \"Unknown\": the launcher did not accept that release"
    differ "$work/plaque-$picture.png" "$work/plaque-demo.png" ||
        fail "$picture.png shows the demo release's version"
done
differ "$work/plaque-demo.png" "$work/plaque-unknown.png" ||
    fail "launcher-idle.png shows \"Unknown\": the launcher did not accept the demo release"
# Checking, the window has neither Play nor the notice yet.
differ "$out_dir/launcher-checking.png" "$out_dir/launcher-no-server.png" ||
    fail "launcher-checking.png shows the check already over"

echo "Saved the launcher's pictures in $out_dir"
