# Sourced by the signing tests: start_timestamp_authority DIR makes a time-stamping authority's
# CA and certificate in DIR, starts timestamp_authority.py on loopback, and sets
#   tsa_pid   its process (stop it with: kill "$tsa_pid")
#   tsa_url   http://127.0.0.1:PORT/, for osslsigncode -ts
#   tsa_ca    the authority's CA certificate, for osslsigncode verify -TSA-CAfile
#   tsa_log   one line per answered request: its HTTP status
start_timestamp_authority() {
    local dir=$1 here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    mkdir -p "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Wobbleton Test TSA CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
        -keyout "$dir/tsa-ca.key" -out "$dir/tsa-ca.pem" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -subj "/CN=Wobbleton Test TSA" -keyout "$dir/tsa.key" \
        -out "$dir/tsa.csr" 2>/dev/null
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=critical,timeStamping" >"$dir/tsa.ext"
    openssl x509 -req -in "$dir/tsa.csr" -CA "$dir/tsa-ca.pem" -CAkey "$dir/tsa-ca.key" \
        -set_serial 1 -days 3650 -extfile "$dir/tsa.ext" -out "$dir/tsa.pem" 2>/dev/null
    echo 01 >"$dir/tsa-serial"
    cat >"$dir/tsa.cnf" <<CONF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $dir/tsa-serial
crypto_device = builtin
signer_cert = $dir/tsa.pem
certs = $dir/tsa-ca.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CONF
    rm -f "$dir/tsa-port"
    tsa_log=$dir/tsa-requests.log
    python3 "$here/timestamp_authority.py" "$dir/tsa.cnf" "$dir/tsa-port" "$tsa_log" &
    tsa_pid=$!
    local _
    for _ in $(seq 100); do [ -s "$dir/tsa-port" ] && break; sleep 0.1; done
    [ -s "$dir/tsa-port" ] || { echo "the time-stamping authority did not start" >&2; return 1; }
    tsa_url=http://127.0.0.1:$(cat "$dir/tsa-port")/
    tsa_ca=$dir/tsa-ca.pem
}
