#!/usr/bin/env bash
# Authenticode-signs a Windows executable in place with a PKCS#12 certificate, SHA-256, and with
# a timestamp from an RFC 3161 time-stamping authority when one is named. A timestamped signature
# stays valid after the certificate expires, as it proves the file was signed while the
# certificate was valid; without one, Windows stops trusting the launcher and the installer on
# the day the certificate runs out.
#   authenticode-sign.sh FILE PFX PASSWORD_FILE [TIMESTAMP_URL]
# Fails, leaving FILE as it was, when signing or timestamping fails: a release must not go out
# unstamped because the authority was down.
set -euo pipefail
file=$1 pfx=$2 password_file=$3 timestamp_url=${4:-}
timestamp=()
[ -z "$timestamp_url" ] || timestamp=(-ts "$timestamp_url")
rm -f "$file.signed"
if ! osslsigncode sign -pkcs12 "$pfx" -readpass "$password_file" -h sha256 \
    -n "Wobbleton Launcher" "${timestamp[@]}" -in "$file" -out "$file.signed" \
    >"$file.sign.log" 2>&1; then
    cat "$file.sign.log" >&2
    rm -f "$file.signed" "$file.sign.log"
    echo "authenticode-sign.sh: cannot sign $file${timestamp_url:+ with a timestamp from $timestamp_url}" >&2
    exit 1
fi
rm -f "$file.sign.log"
mv "$file.signed" "$file"
