// The client core's routines over the crypto layer: keys and certificates as text, encryption of
// byte blocks, random bytes, walks over key databases, key IDs, key modes and passphrases.

#pragma once

#include "qel/internal/Data.h"

#include <vyr/sdk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VYR::qel::internal {

/// Stateless routines. Every failing call of the crypto layer throws VYRException with that
/// layer's code; what a routine made for itself is freed first and its outputs stay untouched. A
/// returned VYRKeyDB* or Data* belongs to the caller; a returned VYRKeyDBObj* is borrowed from the
/// database it lives in.
class VYRsdkUtil {
public:
    VYRsdkUtil() = delete;

    /// The keys of a text (a PEM certificate or OpenPGP key text), their self-signatures checked.
    static VYRKeyDB* importKey(VYRContext* context, const std::string& text);
    /// The certificate of a PEM text, unchecked.
    static VYRKeyDB* importCertificate(VYRContext* context, const std::string& text);

    /// Armored text of a key, with its secret parts when `exportPrivate` and the key has them.
    static std::string exportKey(VYRKeyDBObj* key, bool exportPrivate);
    static std::string exportCertificate(VYRKeyDBObj* certificate);
    /// Armored text of every key of a database, secret parts included.
    static std::string exportKeyDB(VYRKeyDB* db);

    /// A binary OpenPGP message of the bytes, encrypted to every key of the set.
    static Data* encryptData(VYRKeySet* recipients, const unsigned char* data, unsigned long size);
    /// The plain bytes of an OpenPGP message, with the keys of `keys` and the passphrase options.
    static Data* decryptData(VYRKeyDB* keys, VYROptionList* options, const unsigned char* data,
                             unsigned long size);

    /// Puts exactly `count` random bytes in place of what `out` held.
    static void generateRandomBytes(VYRContext* context, unsigned long count,
                                    std::vector<unsigned char>* out);

    /// Deletes the key's subkeys from its database.
    static void removeSubkeys(VYRKeyDBObj* key);

    /// The first key; throws the end-of-iteration code of the crypto layer when there is none.
    static VYRKeyDBObj* firstKeyInKeyDB(VYRKeyDB* db);
    static VYRKeyDBObj* firstKeyInKeySet(VYRKeySet* set);
    static uint32_t countKeysInKeyDB(VYRKeyDB* db);
    static VYRKeyDB* newOneKeyDB(VYRKeyDBObj* key);
    static VYRKeyDB* newCopyKeyDB(VYRKeyDB* db);

    /// Throws VYRException(kVYRError_BadParams) unless `a` and `b` are copies of one key.
    static void checkSameKeys(VYRKeyDBObj* a, VYRKeyDBObj* b);

    /// The X.509 certificates of a key, in walk order; the first is null when there is none.
    static VYRKeyDBObj* firstCertificate(VYRKeyDBObj* key);
    static std::vector<VYRKeyDBObj*> getCertificates(VYRKeyDBObj* key);
    static std::vector<unsigned char> getCertificateIASN(VYRKeyDBObj* certificate);
    static VYRKeyDBObj* findCertificateByIASN(VYRKeyDBObj* key,
                                              const std::vector<unsigned char>& iasn);

    /// Key IDs in their full text form.
    static std::string getKeyIDString(const VYRKeyID& id);
    static std::string getKeyIDString(VYRKeyDBObj* key);
    static VYRKeyID getVYRKeyID(const char* text);
    static VYRKeyID getVYRKeyID(const std::string& text);
    static VYRKeyID getVYRKeyID(VYRKeyDBObj* key);
    static bool checkSameKeyIDs(const VYRKeyID& a, const VYRKeyID& b);
    /// Throws VYRException(kVYRError_BadParams) unless the key has that ID.
    static void checkKeyID(const VYRKeyID& id, VYRKeyDBObj* key);
    /// The key itself or its subkey with that ID; VYRException(kVYRError_ItemNotFound) otherwise.
    static VYRKeyDBObj* findSubkeyByKeyID(VYRKeyDBObj* key, const VYRKeyID& id);

    /// How the key server must treat a key: CKM when the client alone holds the secret, GKM when
    /// the secret is under a passphrase, SCKM when a subkey's secret is missing, else SKM.
    static int getKeyMode(VYRKeyDBObj* key);
    /// Whether the key and every subkey hold their secret.
    static bool keyIsKeyPair(VYRKeyDBObj* key);
    /// Whether the passphrase options unlock the key and every subkey.
    static bool passphraseIsValid(VYRKeyDBObj* key, VYROptionList* passphrase);
    /// Protects the key and its subkeys anew: `first` unlocks them, `second` protects them.
    static void changePassphrase(VYRKeyDBObj* key, VYROptionList* first, VYROptionList* second);
};

} // namespace VYR::qel::internal
