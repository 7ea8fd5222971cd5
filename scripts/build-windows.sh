#!/usr/bin/env bash
# Builds the Windows release of the launcher with the Windows kit (scripts/windows-kit.sh):
# WTLauncher.exe and the Windows demo game, a folder with exactly the DLLs and plugins they need,
# and the per-user installer.
#
#   scripts/build-windows.sh [options] [-DWT_...=value ...]
#
# Options:
#   --build DIR        build folder (default: build-windows)
#   --kit DIR          the Windows kit (default: what scripts/find-windows-kit.sh finds)
#   --sign-pfx FILE    Authenticode-sign the launcher and the installer with this PKCS#12 file
#   --sign-pass FILE   file holding the PKCS#12 file's password (first line)
#   --timestamp-url URL  with --sign-pfx: timestamp both signatures at this RFC 3161 authority
#                      (your certificate vendor's), so they stay valid after the certificate
#                      expires; signing fails when it cannot be reached
#   -D...              deployment settings, handed to CMake as on Linux (WT_CONTENT_BASE_URL,
#                      WT_DOWNLOAD_PAGE_URL, WT_WEBSITE_URL, WT_CHAT_INVITE_URL, WT_EXTRA_CA_FILE,
#                      WT_RELEASE_PUBLIC_KEY with WT_RELEASE_KEY_FINGERPRINT, which configuring
#                      requires beside a key, WT_DOWNLOADS_IN_FLIGHT)
#
# Results, below the build folder:
#   deploy/                             the launcher's folder as the installer lays it out,
#                                       with the licences of the software it ships in licences/
#   WobbletonLauncherSetup-<version>.exe the installer (signed when --sign-pfx is given)
#   wobbleton.exe                       the demo game for Windows (plain Win32, no DLLs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-windows
kit=
sign_pfx=
sign_pass=
timestamp_url=
settings=()
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --kit) kit=${2:?--kit needs a folder}; shift 2 ;;
    --sign-pfx) sign_pfx=${2:?--sign-pfx needs a file}; shift 2 ;;
    --sign-pass) sign_pass=${2:?--sign-pass needs a file}; shift 2 ;;
    --timestamp-url) timestamp_url=${2:?--timestamp-url needs a URL}; shift 2 ;;
    -D*) settings+=("$1"); shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "build-windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
if [ -n "$sign_pfx" ] && [ -z "$sign_pass" ]; then
    echo "build-windows.sh: --sign-pfx needs --sign-pass" >&2
    exit 2
fi
if [ -n "$timestamp_url" ] && [ -z "$sign_pfx" ]; then
    echo "build-windows.sh: --timestamp-url stamps signatures: it needs --sign-pfx" >&2
    exit 2
fi

bash "$root/scripts/install-deps.sh" windows
[ -n "$kit" ] || kit=$(bash "$root/scripts/find-windows-kit.sh")
kit=$(cd "$kit" && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)
triplet=x86_64-w64-mingw32

echo "[windows] configuring $build with the kit in $kit" >&2
cmake -S "$root" -B "$build/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWT_BUILD_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$kit" \
    -DSODIUM_INCLUDE_DIR="$kit/include" -DSODIUM_LIBRARY="$kit/lib/libsodium.dll.a" \
    "${settings[@]}" >"$build/configure.log" 2>&1 ||
    { tail -n 30 "$build/configure.log" >&2; echo "build-windows.sh: configure failed" >&2; exit 1; }
# CMake's warnings (example addresses left in a Release build, among others) are the studio's
# to read, not the log's to keep: each one as CMake wrote it, its indented lines included.
awk '/^CMake (Deprecation )?Warning/ { shown = 1 } shown && !/^CMake/ && !/^  / && !/^$/ { shown = 0 }
     shown' "$build/configure.log" >&2
echo "[windows] building WTLauncher.exe and the demo game" >&2
cmake --build "$build/cmake" --target WTLauncher wt-demo-game -j "$(nproc)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/cmake/CMakeCache.txt")
deploy=$build/deploy
rm -rf "$deploy"
mkdir -p "$deploy/platforms" "$deploy/styles" "$deploy/imageformats"
cp "$build/cmake/src/app/WTLauncher.exe" "$deploy/"
cp "$build/cmake/tools/demo_game/wt-demo-game.exe" "$build/wobbleton.exe"
# Plugins: the Windows platform, the style Qt picks on Windows, and the icon reader that the
# window icon (icon.ico) needs. PNG is built into Qt itself.
cp "$kit/plugins/platforms/qwindows.dll" "$deploy/platforms/"
cp "$kit/plugins/styles/qwindowsvistastyle.dll" "$deploy/styles/"
cp "$kit/plugins/imageformats/qico.dll" "$deploy/imageformats/"
# Qt looks for its plugins beside the executable and nowhere else.
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$deploy/qt.conf"

# Every DLL the launcher and its plugins import, and those they import in turn, from the kit or
# the MinGW runtime; what is found nowhere must be a Windows system DLL.
library_folders=("$kit/bin" "$(dirname "$($triplet-gcc-posix -print-libgcc-file-name)")"
    "/usr/$triplet/lib")
system_dlls=(advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d3d9.dll d3d11.dll
    dnsapi.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll mpr.dll
    msvcrt.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll rpcrt4.dll secur32.dll setupapi.dll
    shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll winspool.drv
    ws2_32.dll wtsapi32.dll)
is_system_dll() { [[ " ${system_dlls[*]} " == *" $1 "* ]] || [[ $1 == api-ms-win-* ]]; }
imports() { $triplet-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'; }
find_dll() {
    local folder file
    for folder in "${library_folders[@]}"; do
        file=$(find "$folder" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
        [ -n "$file" ] && { echo "$file"; return 0; }
    done
    return 1
}
missing=()
# Where each DLL came from, so that its notice can be found (scripts/windows-notices.sh).
origins=$build/dll-origins.txt
: >"$origins"
pending=("$deploy/WTLauncher.exe" "$deploy"/*/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
    binary=${pending[0]}
    pending=("${pending[@]:1}")
    for dll in $(imports "$binary"); do
        if [ -n "$(find "$deploy" -maxdepth 1 -iname "$dll" -print -quit)" ] ||
            is_system_dll "$dll"; then
            continue
        fi
        if source=$(find_dll "$dll"); then
            cp "$source" "$deploy/"
            printf '%s\t%s\n' "$(basename "$source")" "$source" >>"$origins"
            pending+=("$deploy/$(basename "$source")")
        else
            missing+=("$dll (imported by $(basename "$binary"))")
        fi
    done
done
if [ ${#missing[@]} -gt 0 ]; then
    printf 'build-windows.sh: not shipped and not a Windows system DLL: %s\n' "${missing[@]}" >&2
    exit 1
fi
find "$deploy" "$build/wobbleton.exe" -type f \( -name '*.exe' -o -name '*.dll' \) \
    -exec $triplet-strip --strip-unneeded {} +
# Others' code goes out with its licences and notices, in licences/ beside the launcher.
bash "$root/scripts/windows-notices.sh" "$kit" "$deploy" "$origins" "$version"

sign() { # FILE
    bash "$root/scripts/authenticode-sign.sh" "$1" "$sign_pfx" "$sign_pass" "$timestamp_url"
}
[ -z "$sign_pfx" ] || sign "$deploy/WTLauncher.exe"

echo "[windows] packing the installer" >&2
installer=$build/WobbletonLauncherSetup-$version.exe
# The uninstaller removes exactly the files it installed, listed here from the folder.
(cd "$deploy" && find . -type f | sed 's|^\./||; s|/|\\|g' | sort) >"$build/installed-files.txt"
{
    while read -r file; do echo "Delete \"\$INSTDIR\\$file\""; done <"$build/installed-files.txt"
    (cd "$deploy" && find . -mindepth 1 -type d | sed 's|^\./||; s|/|\\|g' | sort -r) |
        while read -r folder; do echo "RMDir \"\$INSTDIR\\$folder\""; done
} >"$build/uninstall-files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DDEPLOY_DIR="$deploy" \
    -DUNINSTALL_LIST="$build/uninstall-files.nsh" -DICON="$root/resources/assets/icon.ico" \
    -DOUTFILE="$installer" "$root/installer/launcher.nsi"
[ -z "$sign_pfx" ] || sign "$installer"
echo "[windows] $deploy ($(du -sh "$deploy" | cut -f1)), $installer ($(du -h "$installer" | cut -f1))" >&2
