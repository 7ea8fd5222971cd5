#!/usr/bin/env bash
# The headers each kind of file of a content tree is served with, by the project's nginx
# configuration (scripts/demo-server.sh) and by the server block docs/publishing.md gives
# studios: the manifest and its signature must be revalidated alike, or a cache pairs a new
# manifest with an old signature and every key-pinning launcher refuses the release.
#   content_headers_test.sh WT_PUBLISH CA_DIR WORK_DIR LAUNCHER_VERSION
set -euo pipefail
publish=$1 ca_dir=$(cd "$2" && pwd) work=$3 launcher_version=$4
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/game/data/maps"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A signed tree with a top-level and a nested archive.
printf 'game\n' >"$work/game/wobbleton.exe"
printf 'map\n' >"$work/game/data/maps/harbour.map"
"$publish" keygen "$work/key" >/dev/null
"$publish" --game-version 1.0 --launcher-version "$launcher_version" --sign-key "$work/key/release.key" --unchecked-clock \
    "$work/game" "$work/content" >/dev/null
content=$(cd "$work/content" && pwd)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

nginx_pid=
stop_nginx() {
    [ -z "$nginx_pid" ] || { kill "$nginx_pid" 2>/dev/null || true; }
    nginx_pid=
}
trap stop_nginx EXIT

# header NAME PATH PORT: that header's value in the answer to a GET of PATH.
header() {
    curl -sS --cacert "$ca_dir/ca.pem" -o /dev/null -D - "https://127.0.0.1:$3$2" |
        tr -d '\r' | awk -v name="$(echo "$1" | tr 'A-Z' 'a-z')" \
            'BEGIN { FS = ": " } tolower($1) == name { print $2 }'
}

# expect SERVER PORT PATH CONTENT_TYPE CACHE_CONTROL
expect() {
    local server=$1 port=$2 path=$3 type=$4 cache=$5 got
    got=$(header Content-Type "$path" "$port")
    [ "$got" = "$type" ] || fail "$server: $path has Content-Type '$got', expected '$type'"
    got=$(header Cache-Control "$path" "$port")
    [ "$got" = "$cache" ] || fail "$server: $path has Cache-Control '$got', expected '$cache'"
    got=$(header Content-Encoding "$path" "$port")
    [ -z "$got" ] || fail "$server: $path has Content-Encoding '$got'"
}

check_server() {
    local server=$1 port=$2
    expect "$server" "$port" /win32/manifest.json application/json no-cache
    expect "$server" "$port" /win32/manifest.json.sig application/octet-stream no-cache
    expect "$server" "$port" /win32/wobbleton.exe.bz2 application/x-bzip2 "public, max-age=300"
    expect "$server" "$port" /win32/data/maps/harbour.map.bz2 application/x-bzip2 \
        "public, max-age=300"
}

# 1. The project's own configuration, as the demo and the tests serve content.
port=$(free_port)
nginx_pid=$(bash "$root/scripts/demo-server.sh" --content "$content" --port "$port" \
    --cert-dir "$ca_dir" --prefix "$work/nginx-project" --background)
check_server scripts/nginx-content.conf.in "$port"
stop_nginx

# 2. The server block of docs/publishing.md, with only its address, certificate and folder
# replaced by this machine's.
port=$(free_port)
mkdir -p "$work/nginx-doc/logs" "$work/nginx-doc/temp"
block=$(awk '/^```nginx$/ { inside = 1; next } inside && /^```$/ { exit } inside' \
    "$root/docs/publishing.md")
[ -n "$block" ] || { echo "FAIL: no nginx block in docs/publishing.md" >&2; exit 1; }
block=${block//listen 443 ssl;/listen 127.0.0.1:$port ssl;}
block=${block//\/etc\/ssl\/content.example.com.pem/$ca_dir/server.pem}
block=${block//\/etc\/ssl\/content.example.com.key/$ca_dir/server.key}
block=${block//\/srv\/wobbleton\/win32\//$content/}
prefix=$work/nginx-doc
user_line=
[ "$(id -u)" -ne 0 ] || user_line="user root root;"
cat >"$prefix/nginx.conf" <<CONF
$user_line
pid "$prefix/nginx.pid";
error_log "$prefix/logs/error.log" warn;
events { worker_connections 64; }
http {
    access_log "$prefix/logs/access.log";
    client_body_temp_path "$prefix/temp/body";
    proxy_temp_path "$prefix/temp/proxy";
    fastcgi_temp_path "$prefix/temp/fastcgi";
    uwsgi_temp_path "$prefix/temp/uwsgi";
    scgi_temp_path "$prefix/temp/scgi";
$block
}
CONF
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
"$nginx_bin" -p "$prefix" -e "$prefix/logs/error.log" -c "$prefix/nginx.conf" -g 'daemon off;' \
    </dev/null >>"$prefix/logs/stdout.log" 2>&1 &
nginx_pid=$!
for _ in $(seq 100); do
    [ -s "$prefix/nginx.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$nginx_pid" 2>/dev/null || { cat "$prefix/logs/error.log" >&2; exit 1; }
    sleep 0.1
done
check_server docs/publishing.md "$port"
stop_nginx

[ "$failures" -eq 0 ] || exit 1
echo "content headers: 2 servers, 4 kinds of file each, as expected"
