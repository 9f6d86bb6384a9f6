// What the tests of the crypto layer share: keys made through the interface, and gpg as a peer.

#pragma once

#include "common/owned.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <vyr/sdk.h>

#include <string>
#include <string_view>
#include <vector>

namespace VYR::test {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
using KeySet = Owned<VYRKeySet, VYRFreeKeySet>;
using KeyIter = Owned<VYRKeyIter, VYRFreeKeyIter>;

/// A key made by the library in a database of its own.
struct TestKey {
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
    std::string passphrase;
};

/// A key of a kind, made once per test program and shared; do not change it.
const TestKey& sharedKey(uint32_t kind);

/// Makes a key; ASSERTs inside fail the test.
TestKey makeKey(uint32_t kind, const std::string& userID, const std::string& passphrase);

/// A new database holding copies of the keys of another.
KeyDB copyOf(VYRKeyDB* db);

/// An empty database.
KeyDB emptyDB();

/// Key text of a key, public only or with its secret.
std::string exportKeys(VYRKeyDBObj* key, bool withSecret);

/// Imports key text; the database is null when the import failed.
KeyDB importKeys(std::string_view text, uint32_t format = kVYRFormat_OpenPGP);

/// The full key-ID text of an object.
std::string keyIDText(VYRKeyDBObj* object);

/// Bytes and text.
std::string_view textOf(const void* data, size_t size);

/// CMS enveloped data, as DER, with an unprotected attribute of text after its other fields.
std::string withUnprotectedAttribute(const std::string& enveloped, const std::string& text);

/// gpg with a scratch home folder that goes away with it.
class Gpg {
public:
    Gpg();
    /// Stops the agent that gpg started for the home folder, which would outlive it.
    ~Gpg();
    Gpg(const Gpg&) = delete;
    Gpg& operator=(const Gpg&) = delete;

    /// Runs gpg in batch mode with the arguments given.
    Outcome run(std::vector<std::string> arguments, std::string_view input = {}) const;

    /// Imports key text, and fails the test when gpg refuses it.
    void import(std::string_view keyText) const;

    /// Makes a key with gpg and gives its fingerprint.
    std::string generate(const std::string& userID, const std::string& algorithm,
                         const std::string& passphrase,
                         const std::vector<std::string>& extra = {}) const;

    /// Exports a key, armored.
    std::string exportKey(const std::string& who, bool secret,
                          const std::string& passphrase = {}) const;

    const ScratchFolder& folder() const { return home_; }

private:
    ScratchFolder home_;
};

/// gpg holding the secret keys of the shared RSA, DSA/ElGamal and Curve25519 keys, made once.
const Gpg& gpgWithSharedKeys();

/// A block of the crypto layer, owned for a test.
struct SdkBlock {
    void* data = nullptr;
    size_t size = 0;

    SdkBlock() = default;
    SdkBlock(const SdkBlock&) = delete;
    SdkBlock& operator=(const SdkBlock&) = delete;
    ~SdkBlock()
    {
        if (data)
            VYRFreeData(data);
    }
    std::string str() const
    {
        return data ? std::string(static_cast<const char*>(data), size) : std::string();
    }
};

} // namespace VYR::test
