#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need, when they are missing.
set -euo pipefail

# The package set: the build and the tests (no argument), the Windows kit's build
# (windows-kit), the Windows release's build, installer and Wine tests (windows), or what
# bench_updater runs beside the build's (bench): the tools it compares with, tcpdump for the
# round trips, iptables with libnetfilter-queue for its emulated link, zsync for the chunked
# delta's comparison, and perf, strace and python3 for bench/profile-install.sh.
case "${1:-}" in
'')
    packages=(
        g++ cmake ninja-build pkg-config
        qtbase5-dev qtbase5-dev-tools libbz2-dev libsodium-dev zlib1g-dev nlohmann-json3-dev
        openssl bzip2 faketime iproute2 curl python3
        nginx-light squid rsync dpkg-dev desktop-file-utils file
        xvfb xauth xdotool x11-utils imagemagick openbox
        fonts-dejavu-core fonts-droid-fallback
        binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-win32 wine64 libxml2-utils
    )
    ;;
bench)
    packages=(
        g++ cmake ninja-build pkg-config
        qtbase5-dev qtbase5-dev-tools libbz2-dev libsodium-dev zlib1g-dev nlohmann-json3-dev
        openssl bzip2 coreutils curl nginx-light
        tcpdump iptables libnetfilter-queue-dev zsync
        linux-perf strace python3
    )
    ;;
windows-kit)
    packages=(
        g++ make perl patch xz-utils dpkg-dev autoconf automake libtool python3
        binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
    )
    ;;
windows)
    packages=(
        cmake ninja-build nlohmann-json3-dev
        binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
        nsis osslsigncode openssl wine wine64 xvfb xauth xdotool x11-utils imagemagick nginx-light
    )
    ;;
*)
    echo "usage: $0 [bench|windows-kit|windows]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
