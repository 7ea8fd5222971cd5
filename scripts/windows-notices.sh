#!/usr/bin/env bash
# Writes the licences and notices of everything others made that the Windows release ships into
# DEPLOY_DIR/licences: NOTICES.txt, which names each component, the files it is in, its exact
# version and source, and its licence, and beside it the full texts. The installer shows
# NOTICES.txt and installs the folder beside the launcher.
#
#   windows-notices.sh KIT DEPLOY_DIR ORIGINS VERSION
#
# ORIGINS lists each DLL that was copied into DEPLOY_DIR's top folder, one per line as
# "NAME<TAB>PATH it was copied from" (build-windows.sh writes it). A DLL from the kit belongs to
# the kit's component of that name; one from the system belongs to the Debian package that holds
# that path, whose copyright file is shipped. A shipped DLL that belongs to nothing known fails
# the script, so no new library goes out without its notice.
#
# The texts come from the kit's licences/ folder, which scripts/windows-kit.sh fills from the
# very sources it built. A kit made before it kept them has only its versions (kit-info.txt); the
# texts then come from this system's packages of the same sources, and NOTICES.txt names the
# version each was taken from.
set -euo pipefail
kit=$1 deploy=$2 origins=$3 version=$4
root=$(cd "$(dirname "$0")/.." && pwd)
out=$deploy/licences
fail() { echo "windows-notices.sh: $*" >&2; exit 1; }
[ -f "$kit/kit-info.txt" ] || fail "$kit is no Windows kit (no kit-info.txt)"
rm -rf "$out"
mkdir -p "$out"

kit_version() { # SOURCE_PACKAGE: the version the kit was built from
    local found
    found=$(sed -n "s/^$1 //p" "$kit/kit-info.txt")
    [ -n "$found" ] || fail "kit-info.txt names no version of $1"
    echo "$found"
}
upstream() { local v=${1#*:}; v=${v%%-*}; echo "${v%%+*}"; } # 5.15.8+dfsg-11 -> 5.15.8

notices=$out/NOTICES.txt.tmp
say() { printf '%s\n' "$@" >>"$notices"; }

# copyright_of SOURCE_PACKAGE HOST_PACKAGE TARGET: Debian's copyright file of that source, from
# the kit, else from this system's binary package; prints where it came from.
copyright_of() {
    local source=$1 host=$2 target=$3 host_version
    if [ -f "$kit/licences/$source/copyright" ]; then
        cp "$kit/licences/$source/copyright" "$out/$target"
        echo "from the source the kit was built from"
        return
    fi
    [ -f "/usr/share/doc/$host/copyright" ] ||
        fail "no copyright file of $source: neither in the kit nor from the package $host"
    cp "/usr/share/doc/$host/copyright" "$out/$target"
    host_version=$(dpkg-query -W -f '${source:Version}' "$host")
    if [ "$host_version" = "$(kit_version "$source")" ]; then
        echo "from Debian's package $host of the same source version"
    else
        echo "from Debian's package $host $host_version, as this kit predates keeping its own"
    fi
}

# Which component each shipped DLL belongs to.
declare -A component_files=()
add_file() { component_files[$1]+="${component_files[$1]:+, }$2"; }
declare -A runtime_packages=()
while IFS= read -r -d '' file; do
    relative=${file#"$deploy"/}
    name=$(basename "$file")
    case $relative in
    platforms/* | styles/* | imageformats/*) add_file qt "$relative"; continue ;;
    */*) fail "$relative: a DLL in a folder no component ships" ;;
    esac
    origin=$(awk -F '\t' -v name="$name" '$1 == name { print $2; exit }' "$origins")
    [ -n "$origin" ] || fail "$name: not in $origins, so nobody knows whose it is"
    if [[ $origin == "$kit"/* ]]; then
        case $name in
        Qt5*.dll) add_file qt "$name" ;;
        libssl-*.dll | libcrypto-*.dll) add_file openssl "$name" ;;
        libsodium-*.dll) add_file libsodium "$name" ;;
        *) fail "$name: a DLL of the kit that no notice covers" ;;
        esac
    else
        package=$(dpkg -S "$origin" 2>/dev/null | head -n 1 | cut -d: -f1) ||
            true
        [ -n "$package" ] || fail "$name: $origin belongs to no Debian package"
        add_file "runtime:$package" "$name"
        runtime_packages[$package]=1
    fi
done < <(find "$deploy" -path "$out" -prune -o -type f -iname '*.dll' -print0 | sort -z)
[ -n "${component_files[qt]:-}" ] || fail "no Qt DLL in $deploy"

qt_version=$(kit_version qtbase-opensource-src)
openssl_version=$(kit_version openssl)
sodium_version=$(kit_version libsodium)
bzip2_version=$(kit_version bzip2)
snapshot() { echo "https://snapshot.debian.org/package/$1/$2/"; }

# Lines short enough for the installer's page, which wraps longer ones.
say "Third-party software in Wobbleton Launcher $version for Windows" "" \
    "The launcher (WTLauncher.exe) and the files beside it contain the" \
    "software below, made by others and used under their licences. The" \
    "full texts are in the licences folder beside the launcher. Versions" \
    "are those of the Debian source packages the Windows kit was built" \
    "from (kit $(sed -n 's/^recipe //p' "$kit/kit-info.txt"))." ""

qt_copyright=$(copyright_of qtbase-opensource-src libqt5core5a qt-copyright.txt)
say "Qt $(upstream "$qt_version")" \
    "  Files:     ${component_files[qt]}" \
    "  Licence:   GNU Lesser General Public License, version 3 (LGPL-3.txt), which builds on the GNU General Public License, version 3 (GPL-3.txt)" \
    "  Notices:   qt-copyright.txt, the copyright and licence of every file of the source, $qt_copyright"
if [ -f "$kit/licences/qtbase-opensource-src/third-party.txt" ]; then
    cp "$kit/licences/qtbase-opensource-src/third-party.txt" "$out/qt-third-party.txt"
    say "             qt-third-party.txt, the third-party code in Qt's source and its versions"
fi
patches=("$kit/licences/qtbase-opensource-src/changes"/*.patch)
[ -f "${patches[0]}" ] || patches=("$root/scripts/windows-kit"/qtbase-*.patch)
cat "${patches[@]}" >"$out/qt-changes.patch"
say "  Source:    Debian's qtbase-opensource-src $qt_version, $(snapshot qtbase-opensource-src "$qt_version"), with the changes in qt-changes.patch" \
    "  Replacing: the launcher links Qt dynamically and loads it from the Qt5*.dll files and the plugin folders beside it (qt.conf keeps Qt to this folder). You may replace them with your own build of Qt $(upstream "$qt_version"), changed or not, made as shared libraries for 64-bit Windows with MinGW-w64 ($(sed -n 's/^compiler //p' "$kit/kit-info.txt")); scripts/windows-kit.sh in the launcher's source builds one." ""

say "OpenSSL $(upstream "$openssl_version")" \
    "  Files:     ${component_files[openssl]:-none (linked into Qt5Network.dll)}" \
    "  Licence:   Apache License, version 2.0 (Apache-2.0.txt)" \
    "  Notices:   openssl-copyright.txt, $(copyright_of openssl libssl3 openssl-copyright.txt)" \
    "  Source:    Debian's openssl $openssl_version, $(snapshot openssl "$openssl_version")" ""

say "libsodium $(upstream "$sodium_version")" \
    "  Files:     ${component_files[libsodium]:-none}" \
    "  Licence:   ISC licence (in libsodium-copyright.txt)" \
    "  Notices:   libsodium-copyright.txt, $(copyright_of libsodium libsodium23 libsodium-copyright.txt)" \
    "  Source:    Debian's libsodium $sodium_version, $(snapshot libsodium "$sodium_version")" ""

# libbz2 is linked into the launcher itself (the kit's libbz2.a).
say "libbzip2 $(upstream "$bzip2_version")" \
    "  Files:     WTLauncher.exe (linked in)" \
    "  Licence:   the bzip2 licence, a BSD-style licence (in bzip2-copyright.txt)" \
    "  Notices:   bzip2-copyright.txt, $(copyright_of bzip2 libbz2-1.0 bzip2-copyright.txt)" \
    "  Source:    Debian's bzip2 $bzip2_version, $(snapshot bzip2 "$bzip2_version")" ""

# The JSON reader is headers only, compiled into the launcher from this system's package.
json_package=nlohmann-json3-dev
json_version=$(dpkg-query -W -f '${Version}' "$json_package" 2>/dev/null) ||
    fail "$json_package is not installed, so the JSON reader compiled in has no notice"
json_source=$(dpkg-query -W -f '${source:Package}' "$json_package")
cp "/usr/share/doc/$json_package/copyright" "$out/json-copyright.txt"
say "JSON for Modern C++ $(upstream "$json_version") (the manifest's reader)" \
    "  Files:     WTLauncher.exe (compiled in)" \
    "  Licence:   the MIT licence (in json-copyright.txt)" \
    "  Notices:   json-copyright.txt, from Debian's package $json_package $json_version" \
    "  Source:    Debian's $json_source $json_version, $(snapshot "$json_source" "$json_version")" ""

for package in $(printf '%s\n' "${!runtime_packages[@]}" | sort); do
    copyright=/usr/share/doc/$package/copyright
    [ -f "$copyright" ] || fail "$package: no copyright file at $copyright"
    cp -L "$copyright" "$out/$package-copyright.txt"
    source=$(dpkg-query -W -f '${source:Package}' "$package")
    source_version=$(dpkg-query -W -f '${source:Version}' "$package")
    case $package in
    gcc-mingw-w64-*) licence="GNU GPL, version 3, with the GCC Runtime Library Exception, version 3.1" ;;
    mingw-w64-*) licence="the MinGW-w64 runtime licences (MIT, ZPL 2.1, public domain)" ;;
    *) licence="as its copyright file says" ;;
    esac
    say "The MinGW-w64 compiler's runtime" \
        "  Package:   Debian's $package $(dpkg-query -W -f '${Version}' "$package")" \
        "  Files:     ${component_files[runtime:$package]}" \
        "  Licence:   $licence" \
        "  Notices:   $package-copyright.txt" \
        "  Source:    Debian's $source $source_version, $(snapshot "$source" "$source_version")" ""
done

cp "$root/resources/assets/Impress-OFL.txt" "$out/Impress-OFL.txt"
say "The Impress BT font, made from Andika 6.101 by SIL International" \
    "  Files:     WTLauncher.exe (embedded)" \
    "  Licence:   SIL Open Font License, version 1.1 (Impress-OFL.txt, with its copyright notice)" ""

for text in LGPL-3 GPL-3 Apache-2.0; do
    cp "/usr/share/common-licenses/$text" "$out/$text.txt"
done

# Windows' own tools read the overview; every other file keeps its original bytes.
LC_ALL=C grep -q '[^ -~]' "$notices" && fail "NOTICES.txt must stay ASCII"
# Wrapped at 72 columns, each continuation under its field's text, so the installer's page shows
# it as written; a word longer than that (an address) keeps its line.
awk -v width=72 '{
    line = $0
    indent = (line ~ /^  /) ? "             " : ""
    while (length(line) > width) {
        cut = 0
        for (i = width + 1; i > length(indent) + 1; i--)
            if (substr(line, i, 1) == " ") { cut = i; break }
        if (!cut) { # a word longer than the width: break after it
            cut = index(substr(line, width + 1), " ")
            if (!cut) break
            cut += width
        }
        print substr(line, 1, cut - 1)
        line = indent substr(line, cut + 1)
    }
    print line
}' "$notices" | sed 's/$/\r/' >"$out/NOTICES.txt"
rm "$notices"
