#!/usr/bin/env bash
# The install rules and the publisher's Debian package, as a studio meets them: `cmake --install`
# into a scratch root, then the package made by cpack unpacked into another one, and the tools
# run from there. Nothing is installed into the system.
#   install_package_test.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION
set -euo pipefail
build=$1 source_dir=$2 work=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"

# 1. The install rules: the system's layout below the prefix, and nothing else.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log"
(cd "$work/root" && find . -type f | sort) >"$work/installed.txt"
cat >"$work/expected.txt" <<'LIST'
./usr/bin/WTLauncher
./usr/bin/wt-publish
./usr/share/applications/wobbleton-launcher.desktop
./usr/share/doc/wobbleton-launcher/Impress-OFL.txt
./usr/share/doc/wobbleton-launcher/Impress-SOURCE.md
./usr/share/doc/wobbleton-launcher/json-copyright.txt
./usr/share/doc/wt-publish/json-copyright.txt
./usr/share/doc/wt-publish/publishing.md
./usr/share/icons/hicolor/256x256/apps/wobbleton-launcher.png
LIST
diff -u "$work/expected.txt" "$work/installed.txt" || fail "cmake --install installs other files"
desktop=$work/root/usr/share/applications/wobbleton-launcher.desktop
desktop-file-validate "$desktop" || fail "the menu entry is not a valid desktop entry"
# The entry must name what was installed: the executable on PATH and the icon by its theme name.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$work/root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not the installed launcher"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$work/root/usr/share/icons/hicolor/256x256/apps/$icon_name.png" ] ||
    fail "Icon=$icon_name is not the installed icon"
# The menu shows the window's own icon: the 256-pixel image of the executable's icon file.
python3 - "$source_dir/resources/assets/icon.ico" \
    "$work/root/usr/share/icons/hicolor/256x256/apps/$icon_name.png" <<'PY' ||
import struct, sys
ico = open(sys.argv[1], "rb").read()
for i in range(struct.unpack_from("<H", ico, 4)[0]):
    width, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
    if width == 0:  # 0 stands for 256
        sys.exit(ico[offset:offset + size] != open(sys.argv[2], "rb").read())
sys.exit(1)
PY
    fail "the installed icon is not the launcher's 256-pixel icon"

# 2. The Debian package of the publisher: the tool, its guide and the notice of the JSON reader
# compiled into it only, with the packages of the libraries it links as dependencies.
(cd "$build" && cpack --config CPackConfig.cmake -B "$work/package" >"$work/cpack.log") ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/package/wt-publish_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb (made: $(ls "$work/package"))"
[ "$(dpkg-deb -f "$deb" Package)" = wt-publish ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt5core5a libqt5network5 libsodium23 libbz2-1.0; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort >"$work/packaged.txt"
printf '%s\n' ./usr/bin/wt-publish ./usr/share/doc/wt-publish/json-copyright.txt \
    ./usr/share/doc/wt-publish/publishing.md >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/packaged.txt" || fail "the package holds other files"
dpkg -x "$deb" "$work/deb-root"

# 3. The packaged tool works on its own: version, help, a signed publish and its check.
tool=$work/deb-root/usr/bin/wt-publish
[ "$("$tool" --version)" = "wt-publish $version" ] || fail "--version: $("$tool" --version)"
"$tool" --help-all >"$work/help.txt" || fail "--help-all exits $?"
grep -q -- '--check' "$work/help.txt" || fail "--help-all prints no help"
mkdir -p "$work/game/data"
printf 'MZ' >"$work/game/wobbleton.exe"
head -c 100000 /dev/urandom >"$work/game/data/world.map"
"$tool" keygen "$work/key" 2>/dev/null
"$tool" --game-version 1.0 --launcher-version "$version" --sign-key "$work/key/release.key" \
    --unchecked-clock "$work/game" "$work/content" >/dev/null
"$tool" --check --json --public-key "$work/key/release.pub" "$work/content" >"$work/check.json" ||
    { cat "$work/check.json" >&2; fail "--check of the packaged tool's own release fails"; }
python3 - "$work/check.json" <<'PY' || fail "--check --json: $(cat "$work/check.json")"
import json, sys
report = json.load(open(sys.argv[1]))
sys.exit(not (report["ok"] and report["files"] == 2 and report["signature"] == "verified"))
PY
echo "install and package: OK"
