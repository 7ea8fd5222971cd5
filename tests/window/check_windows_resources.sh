#!/usr/bin/env bash
# Compiles the launcher's Windows resource script as a 32-bit Windows build would, reads the
# result back and checks the icon group, the version record and the manifest.
#   check_windows_resources.sh WINDRES RESOURCES_DIR WORK_DIR
set -euo pipefail
windres=$1
resources=$2
work=$3
mkdir -p "$work"

# The host's C preprocessor stands in for the cross compiler's; the script includes no headers.
compile() {
    "$windres" --preprocessor=cpp --preprocessor-arg=-xc-header -F pe-i386 \
        -i "$resources/launcher.rc" "$@"
}
compile -O coff -o "$work/launcher_res.obj"
compile -O res -o "$work/launcher.res"
"$windres" -J res -O rc -i "$work/launcher.res" > "$work/launcher_decompiled.rc"

failures=0
expect() {
    if ! grep -qF -- "$1" "$work/launcher_decompiled.rc"; then
        echo "missing from the compiled resources: $1"
        failures=$((failures + 1))
    fi
}

expect '"IDI_ICON1" 14 /* RT_GROUP_ICON */'
expect 'Has 9 elements'
for size in '\020' '\030' '\040' '\060' '\100' '\140' '\200' '\300' '\000'; do
    expect "\"$size$size\\000\\000\", 1, 32,"
done
expect 'LANGUAGE 9, 1'
expect 'FILEVERSION 2, 0, 0, 0'
expect 'PRODUCTVERSION 2, 0, 0, 0'
expect 'BLOCK "040904b0"'
expect 'VALUE "CompanyName", "Quillmoor'"'"'s Wobbleton"'
expect 'VALUE "FileDescription", "Wobbleton Launcher"'
expect 'VALUE "ProductName", "Wobbleton Launcher"'
expect 'VALUE "OriginalFilename", "WTLauncher.exe"'
expect 'VALUE "Translation", 0x409, 1200'
expect '1 24 /* RT_MANIFEST */'
expect 'level=""asInvoker"" uiAccess=""false""'
expect 'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""'

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "launcher.rc compiles: icon group of 9, version 2.0.0.0, manifest"
