#pragma once

// Adds the CA certificate named by the build setting WT_EXTRA_CA_FILE to the certificates that
// TLS connections trust, on top of the system store. Production builds leave the setting empty
// and this does nothing. Returns false when a configured file holds no certificate.
bool trust_extra_ca();
