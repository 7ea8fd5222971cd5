#!/usr/bin/env bash
# The whole demo on a fresh machine: installs what is missing, builds a launcher that updates
# from the local demo server, publishes the demo game, serves it with nginx, and opens the
# launcher. With no display ($DISPLAY empty) the launcher runs under Xvfb for a few seconds and
# a screenshot is saved instead.
#
# The demo launcher keeps its game folder, settings and cache below build-demo/demo-home, so it
# never touches your own game folder or the settings of a real launcher.
#
# Environment: WT_DEMO_BUILD_DIR (default build-demo), WT_DEMO_PORT (default 47480),
# WT_DEMO_DATA_HOME (where the launcher installs the game; default build-demo/demo-home/data),
# WT_DEMO_SCREENSHOT_DELAY (seconds, default 5), WT_DEMO_DOWNLOADS_IN_FLIGHT (archives the
# launcher fetches at once, 1 to 16; default 1, one after another).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/demo-env.sh"

bash "$demo_root/scripts/install-deps.sh"
configure_demo_build
cmake --build "$demo_build" -j "$(build_jobs)" --target WTLauncher wt-publish wt-demo-game

launcher=$demo_build/src/app/WTLauncher
screenshot=$demo_build/demo-screenshot.png
nginx_prefix=$(mktemp -d "${TMPDIR:-/tmp}/wt-demo-nginx.XXXXXX")
server_pid=
xvfb_pid=
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$nginx_prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash "$demo_root/scripts/demo-server.sh" --port "$demo_port" --prefix "$nginx_prefix" \
    --background --pid-file "$nginx_prefix/server.pid" >/dev/null
server_pid=$(<"$nginx_prefix/server.pid")
echo "Demo content server: https://127.0.0.1:$demo_port/win32/manifest.json"

demo_launcher_environment
echo "The launcher installs the game below $XDG_DATA_HOME and keeps its settings in $XDG_CONFIG_HOME"

if [ -n "${DISPLAY:-}" ]; then
    status=0
    "$launcher" || status=$?
    echo "The launcher exited with status $status"
    exit "$status"
fi

# No display: a virtual one.
source "$demo_root/scripts/xvfb.sh"
start_xvfb 1280x800 || exit 1

"$launcher" &
launcher_pid=$!
sleep "${WT_DEMO_SCREENSHOT_DELAY:-5}"
import -window root "$screenshot"
if kill -0 "$launcher_pid" 2>/dev/null; then
    kill "$launcher_pid" 2>/dev/null || true
    echo "Closed the launcher after the screenshot."
else
    wait "$launcher_pid" && status=0 || status=$?
    echo "The launcher had already exited (status $status) when the screenshot was taken."
fi
wait "$launcher_pid" 2>/dev/null || true
echo "Screenshot: $screenshot"
echo "With no display, this demo only took a picture of the idle window. To watch the update,"
echo "run it on a desktop (with DISPLAY set) and press Play, or run scripts/screenshots.sh,"
echo "which catches the window in the middle of an update (docs/launcher-updating.png)."
