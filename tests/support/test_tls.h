#pragma once

#include <QString>

namespace test_tls {

// Folder with ca.pem, server.pem and server.key, made on first use by scripts/make-ca.sh.
QString ca_dir();

// Makes this process trust the test CA (on top of the system store), as the launcher's test
// builds do through WT_EXTRA_CA_FILE. Certificate errors are never ignored.
void trust_test_ca();

} // namespace test_tls
