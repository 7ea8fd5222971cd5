# Shared settings of the demo scripts (sourced, not run): where the demo build, its CA and its
# content live, and how the demo build is configured.
demo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo_build=${WT_DEMO_BUILD_DIR:-$demo_root/build-demo}
demo_port=${WT_DEMO_PORT:-47480}
demo_ca_dir=$demo_build/demo-ca

# The demo's release key pair, made on the fly by the demo build's publisher and kept in the
# build folder: the demo server signs with it and the demo launcher pins its public half.
demo_key_dir=$demo_build/demo-key

ensure_demo_key() {
    [ -f "$demo_key_dir/release.pub" ] ||
        "$demo_build/tools/publish/wt-publish" keygen "$demo_key_dir" >&2
}

# Configures the demo build: a launcher that updates from the demo server, trusts the demo CA
# and installs only releases signed with the demo key, plus the publisher and the demo game.
# Tests are left out. The key is made with the publisher, so that is built first.
# WT_DEMO_DOWNLOADS_IN_FLIGHT (1 to 16, default 1) is the launcher's WT_DOWNLOADS_IN_FLIGHT.
configure_demo_build() {
    bash "$demo_root/scripts/make-ca.sh" "$demo_ca_dir"
    cmake -S "$demo_root" -B "$demo_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DWT_BUILD_TESTS=OFF \
        "-DWT_CONTENT_BASE_URL=https://127.0.0.1:$demo_port/win32/" \
        "-DWT_EXTRA_CA_FILE=$demo_ca_dir/ca.pem" \
        "-DWT_DOWNLOADS_IN_FLIGHT=${WT_DEMO_DOWNLOADS_IN_FLIGHT:-1}" >/dev/null
    cmake --build "$demo_build" -j "$(build_jobs)" --target wt-publish >&2
    ensure_demo_key
    cmake -S "$demo_root" -B "$demo_build" "-DWT_RELEASE_PUBLIC_KEY=$(<"$demo_key_dir/release.pub")" \
        "-DWT_RELEASE_KEY_FINGERPRINT=$("$demo_build/tools/publish/wt-publish" fingerprint \
            "$demo_key_dir/release.pub")" >/dev/null
}

# Gives the demo launcher a home of its own below the demo build: its game folder (data), its
# remembered state (config: the newest signed release it accepted, which the player's real
# launchers of the same name would read too) and any cache. The player's own folders are never
# touched. Exports the XDG variables for the programs the caller starts.
demo_launcher_environment() {
    local home=$demo_build/demo-home
    export XDG_DATA_HOME=${WT_DEMO_DATA_HOME:-$home/data}
    export XDG_CONFIG_HOME=$home/config
    export XDG_CACHE_HOME=$home/cache
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
}

build_jobs() {
    local cores
    cores=$(nproc)
    echo $((cores > 2 ? cores - 1 : cores))
}

# The launcher version the demo build was configured with (project(VERSION) in CMakeLists.txt):
# the demo manifest announces it, so the demo launcher finds itself up to date.
demo_launcher_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$demo_build/CMakeCache.txt"
}
