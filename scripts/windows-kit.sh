#!/usr/bin/env bash
# Builds the Windows kit the launcher's Windows release is built with: OpenSSL, libbz2,
# libsodium and a minimal Qt 5 (Core, Gui, Widgets, Network, Concurrent, Test, the Windows
# platform plugin), cross-compiled with MinGW-w64 from Debian's source packages.
#
#   scripts/windows-kit.sh            build the kit unless it is already there; print its folder
#   scripts/windows-kit.sh --path     print the kit's folder only (built or not)
#
# The kit goes to $WT_WINDOWS_KIT, else to a folder under the user's cache named after a digest
# of this script and the files in scripts/windows-kit/ (its patches and helpers), so that a
# changed recipe builds a new kit beside the old one.
# A kit counts as built once kit-info.txt is in it; that file is written last. It took 3 min 46 s
# on 15 cores (1,420 s of CPU time, almost all of it for Qt): about 12 minutes on 2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
patches=$here/windows-kit

recipe_key=$(cat "$0" "$patches"/* | sha256sum | cut -c1-12)
kit=${WT_WINDOWS_KIT:-${XDG_CACHE_HOME:-$HOME/.cache}/wobbleton/windows-kit-$recipe_key}

if [ "${1:-}" = --path ]; then
    echo "$kit"
    exit 0
fi
if [ -f "$kit/kit-info.txt" ]; then
    echo "$kit"
    exit 0
fi

stage_count=7
stage_number=0
stage_log=
stage() {
    stage_number=$((stage_number + 1))
    stage_log=$work/logs/$stage_number-$1.log
    echo "[windows kit $stage_number/$stage_count] $2 (log: $stage_log)" >&2
}
fail() {
    echo "windows kit: $1" >&2
    if [ -n "$stage_log" ] && [ -f "$stage_log" ]; then
        echo "---- last lines of $stage_log ----" >&2
        tail -n 25 "$stage_log" >&2
    fi
    exit "${2:-1}"
}
# Runs one build step with its output in the stage's log, at low priority.
run_logged() {
    nice -n 10 "$@" >>"$stage_log" 2>&1
}

work=$kit.work
# Only a half-built kit of this script's is ever removed: $WT_WINDOWS_KIT may name any folder.
partial_marker=$kit/.windows-kit-partial
if [ -d "$kit" ] && [ -n "$(ls -A "$kit")" ] && [ ! -f "$partial_marker" ]; then
    echo "windows kit: $kit exists and is not a kit of this script's; choose an empty folder" >&2
    exit 2
fi
rm -rf "$kit" "$work"
mkdir -p "$kit" "$work/logs" "$work/bin" "$work/src"
: >"$partial_marker"
started=$(date +%s)

stage tools "installing the cross compiler and the build tools"
bash "$here/install-deps.sh" windows-kit >"$stage_log" 2>&1 || fail "could not install the build tools" 2
# MinGW-w64 with the posix thread model: the win32 model has no std::mutex or std::thread. Qt's
# mkspec and the libraries' build systems call the plain triplet names, so those names lead to
# the posix compilers for this build.
for tool in gcc g++; do
    ln -sf "$(command -v x86_64-w64-mingw32-$tool-posix)" "$work/bin/x86_64-w64-mingw32-$tool"
done
export PATH=$work/bin:$PATH
jobs=$(nproc)

stage sources "fetching Debian's source packages"
deb_src=/etc/apt/sources.list.d/wt-deb-src.sources
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources; then
    # Source entries for the same archive and suites as the binary ones.
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    archives=$(bash "$here/debian-archives.sh")
    [ -n "$archives" ] || fail "apt names no Debian archive to take the source packages from" 3
    while read -r uri suite component; do
        printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$component"
        printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
    done <<<"$archives" | "${as_root[@]}" tee "$deb_src" >/dev/null
    "${as_root[@]}" apt-get update -qq >>"$stage_log" 2>&1 || fail "apt-get update failed" 3
fi
# Each package at the newest version whose files the archive still serves.
fetch_source() {
    local package=$1 version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vr | uniq); do
        if (cd "$work/src" && apt-get source -qq "$package=$version" >>"$stage_log" 2>&1); then
            echo "$package $version" >>"$work/versions.txt"
            return 0
        fi
    done
    fail "no version of the source package $package could be fetched" 3
}
: >"$work/versions.txt"
for package in openssl bzip2 libsodium qtbase-opensource-src; do
    fetch_source "$package"
done
source_dir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1; }

# Each stage's steps are joined with && (or leave with exit): in a subshell tested with ||,
# bash ignores set -e, and a failed step would go unnoticed.
stage openssl "building OpenSSL"
(
    cd "$(source_dir openssl)" &&
        run_logged ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- shared no-tests \
            no-legacy --prefix="$kit" --libdir=lib &&
        run_logged make -j"$jobs" build_libs &&
        run_logged make install_dev
) || fail "OpenSSL did not build" 4

stage bzip2 "building libbz2"
(
    cd "$(source_dir bzip2)" || exit 1
    objects=()
    for name in blocksort huffman crctable randtable compress decompress bzlib; do
        run_logged x86_64-w64-mingw32-gcc -O2 -D_FILE_OFFSET_BITS=64 -c "$name.c" -o "$name.o" ||
            exit 1
        objects+=("$name.o")
    done
    run_logged x86_64-w64-mingw32-ar rcs "$kit/lib/libbz2.a" "${objects[@]}" &&
        cp bzlib.h "$kit/include/"
) || fail "libbz2 did not build" 4

stage libsodium "building libsodium"
(
    cd "$(source_dir libsodium)" &&
        run_logged autoreconf -fi &&
        run_logged ./configure --host=x86_64-w64-mingw32 --prefix="$kit" --disable-ssp \
            --disable-static --enable-shared &&
        run_logged make -j"$jobs" &&
        run_logged make install
) || fail "libsodium did not build" 4

stage qt "building Qt (the long part: about 12 minutes on 2 cores)"
(
    cd "$(source_dir qtbase-opensource-src)" || exit 1
    for patch in "$patches"/qtbase-*.patch; do
        run_logged patch -p1 --forward -i "$patch" || exit 1
    done
    mkdir -p "$work/qt-build" && cd "$work/qt-build" || exit 1
    run_logged "$OLDPWD/configure" -prefix "$kit" -opensource -confirm-license \
        -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
        -release -shared -nomake examples -nomake tests \
        -no-opengl -no-dbus -no-pkg-config -no-icu \
        -openssl-linked -I "$kit/include" -L "$kit/lib" OPENSSL_LIBS="-lssl -lcrypto" \
        -qt-zlib -qt-libpng -no-libjpeg -no-gif -qt-pcre -qt-harfbuzz -no-freetype \
        -no-feature-sql -no-sql-sqlite -no-sql-odbc -no-feature-xml -no-feature-printer \
        -no-feature-tabletevent -no-feature-bearermanagement -no-vulkan -no-direct2d &&
        run_logged make -j"$jobs" &&
        run_logged make install
) || fail "Qt did not build" 4

stage licences "keeping the licences and notices of what was built"
# The release ships these code bases, so it must ship their notices; scripts/windows-notices.sh
# takes them from here. Per source package: Debian's copyright file (every file's copyright and
# licence), the upstream licence files, and for Qt the changes this kit made to it and the
# versions and licences of the third-party code its source holds.
(
    for package in openssl bzip2 libsodium qtbase-opensource-src; do
        from=$(source_dir "$package") && to=$kit/licences/$package || exit 1
        mkdir -p "$to" && cp "$from/debian/copyright" "$to/copyright" || exit 1
        find "$from" -maxdepth 1 -type f \( -name 'LICENSE*' -o -name 'COPYING*' \) \
            -exec cp {} "$to/" \; || exit 1
    done
    qt=$kit/licences/qtbase-opensource-src
    mkdir -p "$qt/changes" && cp "$patches"/qtbase-*.patch "$qt/changes/" &&
        qt_source=$(source_dir qtbase-opensource-src) &&
        find "$qt_source" -name qt_attribution.json -print0 | sort -z |
        xargs -0 python3 "$here/windows-kit/attributions.py" "$qt_source" >"$qt/third-party.txt"
) >>"$stage_log" 2>&1 || fail "the licences could not be collected" 4

minutes=$(( ($(date +%s) - started + 59) / 60 ))
{
    echo "recipe $recipe_key"
    echo "built $(date -u +%Y-%m-%dT%H:%MZ) in $minutes min"
    cat "$work/versions.txt"
    echo "compiler $(x86_64-w64-mingw32-g++ --version | head -n 1)"
    # The compiler's own packages: their runtime is linked into every DLL of the kit.
    dpkg-query -W -f 'compiler-package ${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
        mingw-w64-x86-64-dev
} >"$kit/kit.tmp"
rm -rf "$work" "$partial_marker"
mv "$kit/kit.tmp" "$kit/kit-info.txt"
echo "[windows kit] built in $minutes min: $kit ($(du -sh "$kit" | cut -f1))" >&2
echo "$kit"
