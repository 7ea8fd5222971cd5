#!/usr/bin/env bash
# Serves a launcher content tree with nginx over TLS on 127.0.0.1, below /win32/, from a
# configuration and prefix of its own (never the system's nginx setup).
#
#   demo-server.sh                  build and publish the demo game, signed with the demo key
#                                   (demo-env.sh), and serve it until Ctrl-C
#   demo-server.sh --content DIR    serve an already published tree instead
#
# Options:
#   --port N          port on 127.0.0.1 (default 47480, or $WT_DEMO_PORT)
#   --content DIR     content tree to serve (manifest.json and the archives); skips publishing
#   --cert-dir DIR    folder with ca.pem, server.pem and server.key (default: the demo CA,
#                     made by scripts/make-ca.sh in the demo build folder)
#   --prefix DIR      nginx prefix for config, pid, logs and temp files (default: a fresh
#                     temporary folder, removed on exit)
#   --background      start, wait until the server answers, print nginx's pid and return;
#                     the caller stops it with `kill PID` and removes the prefix
#   --pid-file FILE   also write nginx's pid to FILE
#   --limit-rate RATE send each archive no faster than RATE bytes per second (nginx units: 200k,
#                     1m); 0, the default, is no limit. Slows an update down enough to watch it
#                     (scripts/screenshots.sh uses it to catch the window mid-update)
#
# The demo content URL is https://127.0.0.1:PORT/win32/manifest.json.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/demo-env.sh"

port=$demo_port
content=
cert_dir=
prefix=
background=false
pid_file=
limit_rate=0
while [ $# -gt 0 ]; do
    case $1 in
    --port) port=${2:?--port needs a value}; shift 2 ;;
    --content) content=${2:?--content needs a folder}; shift 2 ;;
    --cert-dir) cert_dir=${2:?--cert-dir needs a folder}; shift 2 ;;
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    --background) background=true; shift ;;
    --pid-file) pid_file=${2:?--pid-file needs a file}; shift 2 ;;
    --limit-rate) limit_rate=${2:?--limit-rate needs a rate}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo-server.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
case $port in '' | *[!0-9]*) echo "demo-server.sh: bad port '$port'" >&2; exit 2 ;; esac
case $limit_rate in
'' | *[!0-9kKmMgG]* | [!0-9]*) echo "demo-server.sh: bad rate '$limit_rate'" >&2; exit 2 ;;
esac

if [ -z "$content" ]; then
    # The demo itself: build the tools, lay out the game folder and publish it. Their output
    # goes to stderr, so that in the background mode stdout carries nothing but the pid.
    {
        [ -f "$demo_build/CMakeCache.txt" ] || configure_demo_build
        cmake --build "$demo_build" -j "$(build_jobs)" --target wt-publish wt-demo-game
        ensure_demo_key
        bash "$demo_root/scripts/make-demo-content.sh" \
            "$demo_build/tools/demo_game/wt-demo-game" "$demo_build/demo-game"
        "$demo_build/tools/publish/wt-publish" --game-version "1.0.0" \
            --launcher-version "$(demo_launcher_version)" --prune \
            --sign-key "$demo_key_dir/release.key" --unchecked-clock "$demo_build/demo-game" \
            "$demo_build/demo-content"
    } >&2
    content=$demo_build/demo-content
fi
[ -f "$content/manifest.json" ] || { echo "demo-server.sh: no manifest.json in $content" >&2; exit 1; }
content=$(cd "$content" && pwd)

if [ -z "$cert_dir" ]; then
    cert_dir=$demo_ca_dir
    bash "$demo_root/scripts/make-ca.sh" "$cert_dir"
fi
cert_dir=$(cd "$cert_dir" && pwd)

own_prefix=false
if [ -z "$prefix" ]; then
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/wt-nginx.XXXXXX")
    own_prefix=true
fi
mkdir -p "$prefix/logs" "$prefix/temp"
prefix=$(cd "$prefix" && pwd)
rm -f "$prefix/nginx.pid"

# Workers read the content as whoever runs this script; as root nginx would otherwise switch
# to an unprivileged user that cannot enter private temporary folders.
user_line="# workers run as the invoking user"
[ "$(id -u)" -ne 0 ] || user_line="user root root;"
conf=$(<"$demo_root/scripts/nginx-content.conf.in")
conf=${conf//@USER_LINE@/$user_line}
conf=${conf//@PREFIX@/$prefix}
conf=${conf//@PORT@/$port}
conf=${conf//@CERT_DIR@/$cert_dir}
conf=${conf//@CONTENT@/$content}
conf=${conf//@LIMIT_RATE@/$limit_rate}
printf '%s\n' "$conf" >"$prefix/nginx.conf"

# Debian keeps nginx in /usr/sbin, which is not on an ordinary user's PATH.
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
"$nginx_bin" -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" -g 'daemon off;' \
    </dev/null >>"$prefix/logs/stdout.log" 2>&1 &
nginx_pid=$!
[ -z "$pid_file" ] || echo "$nginx_pid" >"$pid_file"

stop_nginx() {
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    if $own_prefix; then rm -rf "$prefix"; fi
}

# Ready once nginx has written its pid file, which it does only after binding the port, and
# the port accepts connections; an nginx that exits early failed to start (port taken, bad
# certificate). The pid file alone tells our nginx apart from another server on that port.
ready=false
for _ in $(seq 100); do
    if ! kill -0 "$nginx_pid" 2>/dev/null; then break; fi
    if [ -s "$prefix/nginx.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        ready=true
        break
    fi
    sleep 0.1
done
if ! $ready; then
    echo "demo-server.sh: nginx did not start on 127.0.0.1:$port:" >&2
    cat "$prefix/logs/error.log" "$prefix/logs/stdout.log" >&2 2>/dev/null || true
    stop_nginx
    exit 1
fi

if $background; then
    echo "$nginx_pid"
    exit 0
fi

trap stop_nginx EXIT
trap 'exit 130' INT TERM
echo "Serving $content"
echo "  at https://127.0.0.1:$port/win32/manifest.json (CA: $cert_dir/ca.pem)"
echo "  nginx pid $nginx_pid, logs in $prefix/logs; Ctrl-C stops it."
wait "$nginx_pid"
