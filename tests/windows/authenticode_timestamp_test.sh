#!/usr/bin/env bash
# The release's Authenticode signing step (scripts/authenticode-sign.sh, as build-windows.sh
# runs it) against a time-stamping authority of the test's own on loopback: a signature with a
# timestamp must still verify after the signing certificate has expired, one without must not,
# and an authority that cannot be reached must fail the signing rather than let an unstamped
# file through.
#   authenticode_timestamp_test.sh MINGW_CXX SOURCE_DIR WORK_DIR
set -euo pipefail
mingw_cxx=$1 source_dir=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
sign=$source_dir/scripts/authenticode-sign.sh

# A throw-away code-signing certificate valid for one day, standing in for the studio's.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Wobbleton Test Signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout "$work/signer.key" -out "$work/signer.pem" 2>/dev/null
echo "test-password" >"$work/password"
openssl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" \
    -passout file:"$work/password" -out "$work/signer.pfx"

# The authority: its own CA, a time-stamping certificate valid for ten years, OpenSSL's ts.
source "$source_dir/tests/windows/timestamp_authority.sh"
start_timestamp_authority "$work/tsa"
trap 'kill "$tsa_pid" 2>/dev/null || true' EXIT

# A small Windows executable to sign.
echo 'int main() { return 0; }' >"$work/program.cpp"
"$mingw_cxx" -o "$work/program.exe" "$work/program.cpp"

# verified FILE [UNIX_TIME]: the signature verifies (at that time), as Windows would check it.
verified() {
    osslsigncode verify -CAfile "$work/signer.pem" -TSA-CAfile "$tsa_ca" \
        ${2:+-time "$2"} -in "$1" >"$1.verify.log" 2>&1
}
after_expiry=$(($(date +%s) + 3 * 86400))

# Without an authority: valid today, refused once the certificate has expired.
cp "$work/program.exe" "$work/unstamped.exe"
bash "$sign" "$work/unstamped.exe" "$work/signer.pfx" "$work/password"
verified "$work/unstamped.exe" || fail "the unstamped signature does not verify"
grep -q "Timestamp is not available" "$work/unstamped.exe.verify.log" ||
    fail "a signature made without an authority carries a timestamp"
! verified "$work/unstamped.exe" "$after_expiry" ||
    fail "an unstamped signature still verifies after its certificate expired"

# With the authority: stamped by it, now, and valid after the certificate has expired.
cp "$work/program.exe" "$work/stamped.exe"
before=$(date +%s)
bash "$sign" "$work/stamped.exe" "$work/signer.pfx" "$work/password" "$tsa_url"
verified "$work/stamped.exe" || { cat "$work/stamped.exe.verify.log" >&2; fail "the stamped signature does not verify"; }
[ "$(grep -c '^200$' "$tsa_log")" -eq 1 ] ||
    fail "the authority was not asked once: $(cat "$tsa_log")"
# osslsigncode 2.5 (Debian 12) says "The signature is timestamped: T", later ones "Timestamp time: T".
stamp=$(sed -n -e 's/^\s*Timestamp time: //p' -e 's/^The signature is timestamped: //p' \
    "$work/stamped.exe.verify.log" | head -n 1)
[ -n "$stamp" ] || fail "no timestamp in the stamped signature"
stamp_seconds=$(date -d "$stamp" +%s)
[ "$stamp_seconds" -ge $((before - 2)) ] && [ "$stamp_seconds" -le $(($(date +%s) + 2)) ] ||
    fail "the timestamp ($stamp) is not the time of signing"
grep -q "CN=Wobbleton Test TSA" "$work/stamped.exe.verify.log" ||
    fail "the timestamp is not the test authority's"
verified "$work/stamped.exe" "$after_expiry" || {
    cat "$work/stamped.exe.verify.log" >&2
    fail "the stamped signature does not verify after the certificate expired"
}

# An authority that does not answer fails the signing and leaves the file unsigned as it was.
kill "$tsa_pid"
wait "$tsa_pid" 2>/dev/null || true
cp "$work/program.exe" "$work/refused.exe"
if bash "$sign" "$work/refused.exe" "$work/signer.pfx" "$work/password" "$tsa_url" \
    2>"$work/refused.log"; then
    fail "signing succeeded although the authority was down"
fi
cmp -s "$work/program.exe" "$work/refused.exe" || fail "a failed signing changed the file"
grep -q "cannot sign" "$work/refused.log" || fail "a failed signing does not say so"
echo "authenticode timestamp: stamped by the authority, valid after expiry; refused when it is down"
