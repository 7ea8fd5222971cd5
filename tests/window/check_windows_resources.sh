#!/usr/bin/env bash
# Compiles the launcher's Windows resource script (as configured from resources/launcher.rc.in)
# as a 32-bit Windows build would, reads the result back and checks the icon group, the version
# record against the project's version, and the manifest.
#   check_windows_resources.sh WINDRES LAUNCHER_RC PROJECT_VERSION WORK_DIR
set -euo pipefail
windres=$1
rc_file=$2
version=$3
work=$4
mkdir -p "$work"

# Four numbers for the version record; parts left out count as 0.
IFS=. read -r major minor patch tweak <<<"$version"
numbers=("${major:-0}" "${minor:-0}" "${patch:-0}" "${tweak:-0}")

# The manifest must be well-formed XML: Windows refuses to start a program whose manifest is not.
manifest=$(sed -n 's/^1 24 "\(.*\)"$/\1/p' "$rc_file")
[ -n "$manifest" ] || { echo "no manifest resource in $rc_file"; exit 1; }
xmllint --noout "$manifest"

# The host's C preprocessor stands in for the cross compiler's; the script includes no headers.
compile() {
    "$windres" --preprocessor=cpp --preprocessor-arg=-xc-header -F pe-i386 -i "$rc_file" "$@"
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
comma_version=$(IFS=,; echo "${numbers[*]}")
expect "FILEVERSION ${comma_version//,/, }"
expect "PRODUCTVERSION ${comma_version//,/, }"
expect 'BLOCK "040904b0"'
expect 'VALUE "CompanyName", "Quillmoor'"'"'s Wobbleton"'
expect 'VALUE "FileDescription", "Wobbleton Launcher"'
expect 'VALUE "ProductName", "Wobbleton Launcher"'
expect 'VALUE "OriginalFilename", "WTLauncher.exe"'
expect "VALUE \"FileVersion\", \"$(IFS=.; echo "${numbers[*]}")\""
expect "VALUE \"ProductVersion\", \"$version\""
expect 'VALUE "Translation", 0x409, 1200'
expect '1 24 /* RT_MANIFEST */'
expect 'level=""asInvoker"" uiAccess=""false""'
expect 'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""'
expect '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>'

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "launcher.rc compiles: icon group of 9, version $version, manifest"
