# Shared settings of the demo scripts (sourced, not run): where the demo build, its CA and its
# content live, and how the demo build is configured.
demo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo_build=${WT_DEMO_BUILD_DIR:-$demo_root/build-demo}
demo_port=${WT_DEMO_PORT:-47480}
demo_ca_dir=$demo_build/demo-ca

# Configures the demo build: a launcher that updates from the demo server and trusts the demo
# CA, plus the publisher and the demo game. Tests are left out.
configure_demo_build() {
    bash "$demo_root/scripts/make-ca.sh" "$demo_ca_dir"
    cmake -S "$demo_root" -B "$demo_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DWT_BUILD_TESTS=OFF \
        "-DWT_CONTENT_BASE_URL=https://127.0.0.1:$demo_port/win32/" \
        "-DWT_EXTRA_CA_FILE=$demo_ca_dir/ca.pem" >/dev/null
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
