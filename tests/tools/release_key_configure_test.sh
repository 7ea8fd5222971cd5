#!/usr/bin/env bash
# The configure-time check of a pinned release key, as CMake runs it: the studio's key with the
# fingerprint that wt-publish prints passes; a key with one character mistyped, an all-zero key,
# another studio's key, a key without a fingerprint and a fingerprint without a key stop the
# configuration.
#   release_key_configure_test.sh WT_PUBLISH WtSettings.cmake WORK_DIR
set -u
publisher=$1
settings=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
"$publisher" keygen "$work/studio" 2>/dev/null && "$publisher" keygen "$work/other" 2>/dev/null || {
    echo "keygen failed"
    exit 1
}
key=$(<"$work/studio/release.pub")
fingerprint=$("$publisher" fingerprint "$work/studio/release.pub")
if [ "${key:5:1}" = A ]; then typo="${key:0:5}B${key:6}"; else typo="${key:0:5}A${key:6}"; fi
cat >"$work/check.cmake" <<'CMAKE'
include(${SETTINGS})
wt_check_release_public_key("${KEY}")
wt_check_release_key_fingerprint("${KEY}" "${FINGERPRINT}")
CMAKE

failures=0
expect() {
    local outcome=$1 name=$2 given_key=$3 given_fingerprint=$4 status=0
    cmake "-DSETTINGS=$settings" "-DKEY=$given_key" "-DFINGERPRINT=$given_fingerprint" \
        -P "$work/check.cmake" >"$work/out.txt" 2>&1 || status=$?
    if { [ "$outcome" = passes ] && [ $status -ne 0 ]; } ||
        { [ "$outcome" = stops ] && [ $status -eq 0 ]; }; then
        echo "FAIL: $name: expected the configuration to $outcome"
        cat "$work/out.txt"
        failures=$((failures + 1))
    else
        echo "ok: $name $outcome"
    fi
}
expect passes "the studio's key and its fingerprint" "$key" "$fingerprint"
expect passes "fingerprint in capitals" "$key" "$(tr a-f A-F <<<"$fingerprint")"
expect passes "no key: unsigned releases" "" ""
expect stops "one character of the key mistyped" "$typo" "$fingerprint"
expect stops "all zeros" "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" "$fingerprint"
expect stops "another studio's key" "$(<"$work/other/release.pub")" "$fingerprint"
expect stops "a key without its fingerprint" "$key" ""
expect stops "a fingerprint without its key" "" "$fingerprint"
[ "$failures" -eq 0 ]
