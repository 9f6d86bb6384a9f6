// Keys for the tests of managed keys: made by the crypto layer, in the forms that each key mode
// of the key server stands for.

#pragma once

#include "common/owned.h"

#include <vyr/sdk.h>

#include <string>

namespace VYR::test {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// A key in a database of its own.
struct TestKey {
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
};

/// A new RSA key with an RSA encryption subkey, under `passphrase` (none when empty).
TestKey makeKey(const std::string& userID, const std::string& passphrase = "");

/// The key of a text, or a copy of a key: its public parts only, or all it has.
TestKey importedKey(const std::string& text);
std::string exportedKey(VYRKeyDBObj* key, bool withSecrets);
TestKey publicOnly(VYRKeyDBObj* key);

/// A copy of an unprotected key whose subkeys keep only their public parts, as a client that
/// holds the subkeys' secrets itself hands a key to the server.
TestKey withPublicSubkeys(VYRKeyDBObj* key);

/// The primary key of an unprotected RSA key as a PEM private key, for OpenSSL to sign requests
/// with.
std::string rsaPrivateKeyPem(VYRKeyDBObj* key);

} // namespace VYR::test
