// A MAK: a key pair that the key server keeps under a UUID. Changes stay local until saveChanges.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/certificates.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/sdk.h>

namespace VYR::qel {

namespace internal {
class MAK;
class MAKList;
class MAKListIterator;
} // namespace internal

/// One MAK. One made with `owns` true deletes its core MAK, and every view it lent, when deleted.
/// Text arguments come as UTF-8 or zero-terminated UTF-16: a null UTF-8 text throws Exception
/// (kVYRError_UnknownError), a null UTF-16 text is the empty text.
class VYR_API MAK {
public:
    /// Where work on keys happens; the value may lie outside the list.
    enum KeyMode : int {
        kVYRqelKeyMode_SKM = 0,
        kVYRqelKeyMode_CKM = 1,
        kVYRqelKeyMode_GKM = 2,
        kVYRqelKeyMode_SCKM = 3,
    };

    MAK(internal::MAK* impl, bool owns) : impl(impl), owns(owns) {}
    MAK(const MAK&) = delete;
    MAK& operator=(const MAK&) = delete;
    ~MAK();

    String getUUID();
    String getName();
    void setName(const char* name);
    void setName(const unsigned short* name);
    /// Where the server keeps the MAK; never sent back.
    String getLocation();
    KeyMode getKeyMode();
    /// Puts a copy of `key`, classified as `mode`, in place of the MAK's key. Throws VYRException:
    /// kVYRError_KeyUnavailable without a key, kVYRError_BadParams for another key or mode.
    void changeKeyMode(KeyMode mode, VYRKeyDBObj* key);
    /// Puts a newer copy of the same key in place; throws as changeKeyMode.
    void setKey(VYRKeyDBObj* key);
    /// A new database with a copy of the MAK's key, which the caller frees with VYRFreeKeyDB.
    VYRKeyDB* getKeyDB();

    /// Keeps the passphrase options and, in modes CKM and SCKM, a copy of the client key, and
    /// checks that they open the key. Throws VYRException: kVYRError_BadParams for a client key
    /// of another key, kVYRError_KeyUnavailable, kVYRError_NotKeyPair, kVYRError_BadPassphrase.
    void unlock(VYROptionList* passphrase, VYRKeyDBObj* clientKey);
    void lock();
    bool isLocked();

    /// Queues a certificate request for the next save.
    void requestCertificate(const char* request);
    void requestCertificate(const unsigned short* request);
    /// The MAK's requests, lent for its life.
    CertificateRequestList* peekCertificateRequests();

    /// Throws VYRException: kVYRError_BadParams for an empty name, kVYRError_ItemAlreadyExists.
    void addAttribute(const char* name, const char* value);
    void addAttribute(const unsigned short* name, const unsigned short* value);
    /// Throws VYRException: kVYRError_BadParams for an empty name, kVYRError_ItemNotFound.
    void removeAttribute(const char* name);
    void removeAttribute(const unsigned short* name);
    /// The MAK's attributes, lent for its life.
    AttributeValueList* peekAttributes();

    /// Holds a copy of `permissions`, aimed at this MAK, for the next save; the view that
    /// peekPermissions lent then shows the copy.
    void setPermissions(const PermissionList& permissions);
    /// The MAK's rules, asked of the server on first use; lent until the MAK dies.
    PermissionList* peekPermissions();

    bool isDirty();
    /// Sends the changed contents, then the changed rules. Throws SoapException or VYRException.
    void saveChanges();
    /// Deletes the MAK on the server; this object stays as it is. Throws SoapException.
    void remove();

    internal::MAK* getImpl() const { return impl; }

private:
    internal::MAK* impl;
    bool owns;
    CertificateRequestList* certificateRequests = nullptr;
    PermissionList* permissions = nullptr;
    AttributeValueList* attributes = nullptr;
};

/// MAKs lent by an encode entry.
class VYR_API MAKList {
public:
    /// Walks the list; next() and previous() throw VYRException (kVYRError_EndOfIteration) past
    /// either end.
    class VYR_API MAKListIterator {
    public:
        explicit MAKListIterator(const MAKList& list);
        MAKListIterator(const MAKListIterator&) = delete;
        MAKListIterator& operator=(const MAKListIterator&) = delete;
        ~MAKListIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the MAK, owned by the list.
        MAK* next();
        MAK* previous();

        internal::MAKListIterator* getImpl() const { return impl; }

    private:
        internal::MAKListIterator* impl;
    };

    MAKList(internal::MAKList* impl, bool owns) : impl(impl), owns(owns) {}
    MAKList(const MAKList&) = delete;
    MAKList& operator=(const MAKList&) = delete;

    internal::MAKList* getImpl() const { return impl; }

private:
    internal::MAKList* impl;
    [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
};

} // namespace VYR::qel
