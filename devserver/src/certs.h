#pragma once

#include <string>

struct CertPaths {
    std::string ca_cert;
    std::string server_cert; // leaf followed by the CA, as a chain file
    std::string server_key;
};

// Makes DIR/ca.pem with its key and a leaf for localhost/127.0.0.1/::1 signed by it, when
// missing or when the leaf is close to expiry. The CA is kept, so clients keep trusting it.
CertPaths ensure_certificates(const std::string& dir);
