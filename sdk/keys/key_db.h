// The handles behind key databases, their objects, key sets and iterators.

#pragma once

#include "sdk/keys/key_material.h"

#include <vyr/sdk/errors.h>
#include <vyr/sdk/keys.h>

#include <array>
#include <memory>
#include <vector>

namespace VYR::sdk {

/// An X.509 certificate as a key database holds it.
struct CertificateData {
    std::vector<uint8_t> der;
    Secret privateKeyPem; ///< a certificate-only key's own secret key, PEM as it came, or empty
};

using SharedCertificate = std::shared_ptr<const CertificateData>;

/// A number that no database had before, for a new database or one that changed.
uint64_t newKeyDBSerial();

} // namespace VYR::sdk

/// A key, subkey, user ID or certificate. Objects belong to their database, which frees them all
/// together, so that a handle stays valid while the database lives, also after its removal.
struct VYRKeyDBObj {
    VYRKeyDB* db = nullptr;
    uint32_t kind = 0;
    VYRKeyDBObj* key = nullptr; ///< the primary key; itself for a key
    bool removed = false;

    // Keys.
    VYR::sdk::SharedKeyMaterial material; ///< null for a certificate-only key
    std::vector<VYRKeyDBObj*> subkeys;
    std::vector<VYRKeyDBObj*> userIDs;
    std::vector<uint8_t> fingerprint;    ///< keys and subkeys
    std::optional<VYRKeyID> requestedID; ///< an additional recipient request: no key at all
    std::vector<uint8_t> publicKeyDer;   ///< a key from a certificate request: its public key

    // User IDs.
    std::string userID;
    std::vector<VYRKeyDBObj*> signatures;

    // Certificates, under a user ID.
    VYR::sdk::SharedCertificate certificate;
    VYRKeyDBObj* certifies = nullptr; ///< the key or subkey whose public key it holds

    bool isCertificateOnly() const
    {
        return kind == kVYRKeyDBObjKind_Key && !material && !requestedID;
    }
    const VYR::sdk::KeyInfo* info() const; ///< of a key or subkey with OpenPGP material
};

struct VYRKeySet {
    VYRKeyDB* db = nullptr;
    bool inclusive = false;
    std::vector<VYRKeyDBObj*> members;
    std::vector<VYRKeyDB*> held; ///< the other databases of an inclusive set's members, held once
};

struct VYRKeyDB {
    VYRContext* context = nullptr;
    int references = 1;
    std::vector<std::unique_ptr<VYRKeyDBObj>> objects; ///< every object ever made here
    std::vector<VYRKeyDBObj*> keys;                    ///< the keys, removed ones included
    VYRKeySet root{this, false, {}};                   ///< members unused: it reads `keys`
    /// Differs after every change of what the database holds, and between any two databases, so
    /// that what was learnt of its keys can be kept until it changes.
    uint64_t serial = VYR::sdk::newKeyDBSerial();
    /// What a key store that loads keys through the database learnt of them, at `digestSerial`.
    mutable uint64_t digestSerial = 0;
    mutable std::array<uint8_t, 32> digest{};

    VYRKeyDBObj* newObject(uint32_t kind, VYRKeyDBObj* key);
    /// Every change of the keys, their subkeys and what they hold says so here.
    void changed() { serial = VYR::sdk::newKeyDBSerial(); }
};

namespace VYR::sdk {

/// The live keys of a database.
std::vector<VYRKeyDBObj*> liveKeys(const VYRKeyDB& db);

/// The objects of a set; the root set of a database has its live keys.
std::vector<VYRKeyDBObj*> membersOf(const VYRKeySet& set);

/// Adds an OpenPGP key, merging with the copy that has the same fingerprint; gives the key.
VYRKeyDBObj* addKey(VYRKeyDB& db, const SharedKeyMaterial& material);

/// Adds a certificate: it joins the key or subkey with the same public key, or else becomes a
/// certificate-only key. Gives the certificate's object.
VYRKeyDBObj* addCertificate(VYRKeyDB& db, const SharedCertificate& certificate);

/// Copies a key with all it holds into a database; without secrets when `publicOnly`.
VYRKeyDBObj* copyKey(VYRKeyDBObj& key, VYRKeyDB& target, bool publicOnly);

/// The object in `copy` (a copy of the key `object` belongs to) that matches `object`.
VYRKeyDBObj* counterpart(VYRKeyDBObj& object, VYRKeyDBObj& copy);

/// Finds a live key or subkey by key ID.
VYRKeyDBObj* findByKeyID(const VYRKeyDB& db, const VYRKeyID& id);

/// The key ID of a key, subkey or additional recipient request.
VYRKeyID keyIDOfObject(const VYRKeyDBObj& object);

/// Seconds since 1970, the moment at which a job judges its keys.
uint64_t secondsNow();

/// Whether a key or subkey, on its own, has expired by a moment.
bool expiredAt(const VYR::sdk::KeyInfo& key, uint64_t at);

/// How a key or subkey with OpenPGP material stands at a moment, its primary key's standing
/// counting for a subkey. Revocation and binding come with the material; expiry is judged at the
/// moment, so that a key that expired after it was read is expired. The one judgement that every
/// use of a key goes by.
struct KeyStanding {
    bool revoked = false;
    bool expired = false;
    bool valid = false; ///< bound, live, and neither revoked nor expired
    uint32_t usage = 0; ///< kVYRKeyUsage_ flags of its binding

    bool serves(uint32_t wanted) const { return valid && (usage & wanted) != 0; }
    /// The refusal of a key that serves nothing now: kVYRError_KeyExpired, or for a revoked or
    /// unbound one kVYRError_KeyUnavailable.
    int32_t refusal() const { return expired ? kVYRError_KeyExpired : kVYRError_KeyUnavailable; }
};
KeyStanding standingOf(const VYRKeyDBObj& keyOrSubkey, uint64_t at = secondsNow());
/// Whether an object is a subkey whose binding does not hold while its key stands, neither
/// revoked nor expired: a subkey that the key claims without the right to.
bool isUnboundSubkey(const VYRKeyDBObj& object);

/// Throws kVYRError_BadParams unless the handle is a live object of a kind.
VYRKeyDBObj& live(VYRKeyDBObj* object, uint32_t kinds);

} // namespace VYR::sdk

namespace VYR::sdk {

/// Drops a reference that a set, an iterator or a job held.
void releaseKeyDB(VYRKeyDB* db);

} // namespace VYR::sdk
