#!/usr/bin/env bash
# The notices of the Windows release (scripts/windows-notices.sh) for a release folder laid out
# from the kit and the MinGW runtime as build-windows.sh lays it out: every shipped DLL named
# with the exact version it was built from and its licence's text beside it, and a DLL that no
# notice covers refused.
#   windows_notices_test.sh KIT SOURCE_DIR WORK_DIR
set -euo pipefail
kit=$(cd "$1" && pwd) source_dir=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
deploy=$work/deploy
mkdir -p "$deploy/platforms" "$deploy/styles" "$deploy/imageformats"

runtime=$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-libgcc-file-name)")
: >"$work/origins"
for dll in "$kit"/bin/Qt5{Core,Gui,Widgets,Network}.dll "$kit"/bin/libssl-3-x64.dll \
    "$kit"/bin/libcrypto-3-x64.dll "$kit"/bin/libsodium-*.dll "$runtime/libgcc_s_seh-1.dll" \
    "$runtime/libstdc++-6.dll" /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll; do
    cp "$dll" "$deploy/"
    printf '%s\t%s\n' "$(basename "$dll")" "$dll" >>"$work/origins"
done
cp "$kit/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$kit/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
cp "$kit/plugins/imageformats/qico.dll" "$deploy/imageformats/"
notices_of() { bash "$source_dir/scripts/windows-notices.sh" "$kit" "$deploy" "$work/origins" 2.0.0; }

notices_of || fail "the notices of a release laid out as build-windows.sh does are refused"
licences=$deploy/licences
# Read with each field's wrapped lines joined again.
notices=$(tr -d '\r' <"$licences/NOTICES.txt" | awk '/^             / { sub(/^ +/, ""); printf " %s", $0; next }
    { if (NR > 1) printf "\n"; printf "%s", $0 } END { printf "\n" }')
for dll in $(cd "$deploy" && find . -path ./licences -prune -o -name '*.dll' -print | sed 's|^\./||'); do
    grep -qF "$dll" <<<"$notices" || fail "NOTICES.txt does not name $dll"
done
# The versions are the kit's own, as its build recorded them, and the runtime's, as installed.
for source in qtbase-opensource-src openssl libsodium bzip2; do
    built=$(sed -n "s/^$source //p" "$kit/kit-info.txt")
    grep -qF "Debian's $source $built" <<<"$notices" || fail "NOTICES.txt lacks $source $built"
done
for package in gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev; do
    grep -qF "$package $(dpkg-query -W -f '${Version}' "$package")" <<<"$notices" ||
        fail "NOTICES.txt lacks the runtime package $package at its version"
    cmp -s "$licences/$package-copyright.txt" "/usr/share/doc/$package/copyright" ||
        fail "the copyright file of $package is not shipped"
done
grep -qF "nlohmann-json3-dev $(dpkg-query -W -f '${Version}' nlohmann-json3-dev)" <<<"$notices" &&
    cmp -s "$licences/json-copyright.txt" /usr/share/doc/nlohmann-json3-dev/copyright ||
    fail "the JSON reader compiled into the launcher has no notice at its version"
# Every text the overview points to lies beside it, whole.
for text in $(grep -o '[A-Za-z0-9.-]*\.\(txt\|patch\)' <<<"$notices" | sort -u); do
    [ -s "$licences/$text" ] || fail "NOTICES.txt points to $text, which is not there"
done
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$licences/LGPL-3.txt" &&
    grep -q 'Version 3' "$licences/GPL-3.txt" && grep -q 'Apache License' "$licences/Apache-2.0.txt" ||
    fail "a licence text is not the licence"
cmp -s "$licences/qt-changes.patch" <(cat "$source_dir"/scripts/windows-kit/qtbase-*.patch) ||
    fail "the changes made to Qt are not shipped"
LC_ALL=C grep -q '[^ -~]' <<<"$notices" && fail "NOTICES.txt is not plain ASCII"

# A DLL that nobody accounts for stops the release.
refused() { # DESCRIPTION
    if notices_of 2>"$work/refused.log"; then fail "notices written despite $1"; fi
    grep -q 'windows-notices.sh: ' "$work/refused.log" || fail "no reason given for $1"
}
cp "$deploy/libsodium-"*.dll "$deploy/unknown.dll"
refused "a DLL of unknown origin"
printf 'unknown.dll\t%s\n' "$kit/bin/unknown.dll" >>"$work/origins"
refused "a DLL of the kit that no notice covers"
rm "$deploy/unknown.dll"
mkdir -p "$deploy/extra" && cp "$deploy/platforms/qwindows.dll" "$deploy/extra/"
refused "a DLL in a folder no component ships"
echo "windows notices: every shipped DLL named, versions as built, texts beside them"
