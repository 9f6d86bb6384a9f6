// A managed asymmetric key: the server's record, the key itself, how the client unlocks it, its
// certificate requests, attributes and permission rules.

#pragma once

#include "qel/internal/AttributeValueObject.h"
#include "qel/internal/CertificateRequest.h"
#include "qel/internal/IteratorListManager.h"
#include "qel/internal/ObjectPermissions.h"

#include "common/owned.h"

#include <vyr/sdk.h>

#include <memory>
#include <string>
#include <vector>

namespace VYR::qel::internal {

class Connection;

/// The client's copy of one MAK record, bound to its connection, which must outlive it. Changes
/// stay local until saveChanges. Key operations throw VYRException with the crypto layer's code.
class MAK : public AttributeValueObject {
public:
    /// Imports the record's key. Throws VYRException and then builds nothing.
    MAK(Connection& connection, const qel__MAK& record);
    /// Copies the record fields, the flags, the held key and the passphrase; not the client key,
    /// the permission rules or the certificate settings.
    MAK(const MAK& other);
    ~MAK() override;

    void setDirty() override;

    const std::string& getUUID() const { return uuid_; }
    const std::string& getName() const { return name_; }
    const std::string& getLocation() const { return location_; }
    long getCreationTime() const { return created_; }
    int getKeyMode() const { return keyMode_; }
    VYRKeyID getKeyID() const { return keyID_; }
    std::vector<VYRKeyID> getSubKeyIDs() const { return subkeyIDs_; }

    bool isDirty() const { return contentsDirty_ || permissions_.isDirty(); }
    void setName(const std::string& name);

    /// The MAK's own requests, lent for its life.
    CertificateRequestList* peekCertificateRequests() { return requests_.get(); }
    /// Queues a request for the next save.
    void requestCertificate(const std::string& csr);

    /// A new database (the caller frees it) with a copy of the held key, never the client key.
    /// Throws kVYRError_KeyUnavailable without one.
    VYRKeyDB* getKeyDB() const;
    /// A new database (the caller frees it) to decrypt and sign with: the client key when one is
    /// held, else the held key. Throws kVYRError_KeyUnavailable without either.
    VYRKeyDB* getKeyPair() const;
    /// The held passphrase options, lent; or, when none are held, an empty passphrase option for
    /// one call of the crypto layer.
    VYROptionList* getPassphrase() const;

    /// Puts a newer copy of the same key, of the same mode, in place of the held one.
    /// kVYRError_KeyUnavailable without a key, kVYRError_BadParams for another key or mode.
    void setKey(VYRKeyDBObj* key);
    /// Puts a copy of the same key in place, classified as `mode`; throws as setKey.
    void changeKeyMode(int mode, VYRKeyDBObj* key);
    /// Puts a copy of `key` in place of the held one, for the next save. A failure leaves the MAK
    /// as it was.
    void replaceKey(VYRKeyDBObj* key);

    /// Keeps the passphrase and, in modes CKM and SCKM, a copy of the client key (which must be
    /// this MAK's key: kVYRError_BadParams otherwise), and checks that they unlock it:
    /// kVYRError_NotKeyPair, kVYRError_BadPassphrase, after which the MAK is locked again.
    void unlock(VYROptionList* passphrase, VYRKeyDBObj* clientKey);
    /// Forgets the passphrase and the client key.
    void lock();
    /// Whether the key material at hand cannot decrypt or sign now.
    bool isLocked() const;

    /// Sends the record if it changed, then the rules if they are held and changed. Throws
    /// SoapException or VYRException: after a failed record nothing else is sent, and a flag is
    /// cleared only by its own request's success.
    void saveChanges();
    /// Removes the MAK from the server; this object is left as it is. Throws SoapException.
    void remove();

    /// The rules, asked of the server on first use; lent for the MAK's life.
    PermissionList& peekPermissions();
    /// Holds a copy of the rules aimed at this MAK, for the next save.
    void setPermissions(const PermissionList& permissions);

    /// The server's certificate settings, asked on first use and kept. Throws SoapException.
    std::shared_ptr<qel__CertificateSettings> getCertificateApprovalSettings();

private:
    using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
    using OptionList = Owned<VYROptionList, VYRFreeOptionList>;

    void saveContentsAndAttributes();

    std::string uuid_;
    std::string name_;
    std::string location_;
    long created_ = 0;
    int keyMode_ = kVYRqelKeyMode_SKM;
    VYRKeyID keyID_{};
    std::vector<VYRKeyID> subkeyIDs_;
    std::unique_ptr<CertificateRequestList> requests_;
    std::shared_ptr<qel__CertificateSettings> certificateSettings_;
    bool contentsDirty_ = false;
    ObjectPermissions<MAKPermissionOperations> permissions_;
    Connection* connection_;
    VYRContext* context_;
    KeyDB keyDB_;
    VYRKeyDBObj* key_ = nullptr;
    OptionList passphrase_;
    KeyDB clientKeyDB_;
    VYRKeyDBObj* clientKey_ = nullptr;
};

/// MAKs owned in insertion order, with the views handed out for them.
class MAKList : public OwnedList<MAK> {};

class MAKListIterator : public Iterator<MAKList, MAK*> {
public:
    using Iterator::Iterator;
};

} // namespace VYR::qel::internal
