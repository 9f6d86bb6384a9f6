// The test server's certificates, made anew in each process.

#pragma once

#include "tests/server/KeyServer.h"

#include <string>

namespace VYR::test::keyserver {

/// What a TLS server needs for one kind of certificate, all in PEM.
struct ServerIdentity {
    std::string anchor;      ///< the authority that clients trust
    std::string certificate; ///< what the server presents
    std::string key;         ///< its private key
};

/// Makes fresh keys and certificates; throws `std::runtime_error` when OpenSSL fails.
ServerIdentity makeServerIdentity(ServerCertificate kind);

} // namespace VYR::test::keyserver
