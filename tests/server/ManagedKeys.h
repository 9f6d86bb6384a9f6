// The keys of the test server's MAKs: made, read and told as text, through the crypto layer.

#pragma once

#include "common/owned.h"

#include <vyr/sdk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VYR::test::keyserver {

/// What the server knows of a MAK's key.
struct KeyFacts {
    std::string mode;                   ///< the key mode's word, as the client classifies keys
    std::string keyID;                  ///< full text form
    std::vector<std::string> subkeyIDs; ///< in key order
    std::vector<std::string> userIDs;   ///< whole texts, in key order
    std::string text;                   ///< armored, with whatever secret parts it came with
    std::string publicText;             ///< armored, public parts only
};

/// The crypto layer's context for the server's key work, which runs one call at a time.
class KeyMaker {
public:
    KeyMaker();

    /// A new key without passphrase, of a kVYRKeyGen_ kind. Throws `std::runtime_error`.
    KeyFacts generate(const std::string& userID, uint32_t kind, uint32_t bits);
    /// The first key of an OpenPGP key text or a certificate request. Throws `xml::Fault` with
    /// kKeyServerFault_BadRequest for a text that holds no key.
    KeyFacts examine(const std::string& text);
    /// The key of a PEM certificate request whose signature verifies, carried by a certificate
    /// that the server makes for it alone. Throws `xml::Fault` with kKeyServerFault_BadRequest.
    KeyFacts examineRequest(const std::string& pem);
    /// Whether a text holds an X.509 certificate or an OpenPGP key, and whether one with secrets.
    bool holdsSecret(const std::string& text);

    /// `count` random bytes.
    static std::string randomBytes(size_t count);

private:
    Owned<VYRContext, VYRFreeContext> context_;
};

} // namespace VYR::test::keyserver
