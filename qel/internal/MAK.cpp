// A MAK's key handling, its unlock state and its way to the server.

#include "qel/internal/MAK.h"

#include "qel/internal/Connection.h"
#include "qel/internal/Exception.h"
#include "qel/internal/SoapCall.h"
#include "qel/internal/VYRsdkUtil.h"
#include "qel/protocol/stubs.h"

#include <utility>

namespace VYR::qel::internal {

namespace {

void sCheck(int32_t code)
{
    if (code != kVYRError_NoErr)
        throw VYRException(code);
}

// Maps a mode outside the range from SKM to SCKM to SKM, so keyMode_ starts with a known value.
// One above SCKM, for example, becomes SKM. The test relies on those two being the lowest and
// highest modes.
int sKnownMode(int32_t mode)
{
    return mode >= kVYRqelKeyMode_SKM && mode <= kVYRqelKeyMode_SCKM ? mode : kVYRqelKeyMode_SKM;
}

} // namespace

MAK::MAK(Connection& connection, const qel__MAK& record)
    : AttributeValueObject(record.attribute), uuid_(record.uuid), name_(record.name),
      location_(record.location), created_(record.created), keyMode_(sKnownMode(record.key_mode)),
      requests_(std::make_unique<CertificateRequestList>(*this, record.certificate_request)),
      connection_(&connection), context_(connection.getVYRContext())
{
    // An empty keyblock is a valid record: keyDB_ and key_ both stay null, and the key operations
    // then report kVYRError_KeyUnavailable. Otherwise key_ points into keyDB_ and must be replaced
    // together with it.
    if (!record.keyblock.empty()) {
        keyDB_.reset(VYRsdkUtil::importKey(context_, record.keyblock));
        key_ = VYRsdkUtil::firstKeyInKeyDB(keyDB_.get());
    }
    // The key ID comes from the record and not from the key, so unlock can check a client key even
    // when no key is held.
    keyID_ = VYRsdkUtil::getVYRKeyID(record.keyid);
    for (const auto& text : record.subkeyid)
        subkeyIDs_.push_back(VYRsdkUtil::getVYRKeyID(text));
}

MAK::MAK(const MAK& other)
    : AttributeValueObject(other), uuid_(other.uuid_), name_(other.name_),
      location_(other.location_), created_(other.created_), keyMode_(other.keyMode_),
      keyID_(other.keyID_), subkeyIDs_(other.subkeyIDs_),
      requests_(std::make_unique<CertificateRequestList>(*this, *other.requests_)),
      contentsDirty_(other.contentsDirty_), permissions_(other.permissions_),
      connection_(other.connection_), context_(other.context_)
{
    // The copy gets its own database and its own key_ inside it, since a pointer into the other
    // MAK's database would dangle once that one is freed.
    if (other.keyDB_) {
        sCheck(VYRNewKeyDB(context_, out(keyDB_)));
        sCheck(
            VYRCopyKeyDBObj(VYRsdkUtil::firstKeyInKeyDB(other.keyDB_.get()), keyDB_.get(), &key_));
    }
    if (other.passphrase_)
        sCheck(VYRCopyOptionList(other.passphrase_.get(), out(passphrase_)));
}

MAK::~MAK() = default;

// Marks both halves, as saveChanges tracks the record and the permission rules with separate
// flags.
void MAK::setDirty()
{
    contentsDirty_ = true;
    permissions_.setDirty();
}

void MAK::setName(const std::string& name)
{
    name_ = name;
    contentsDirty_ = true;
}

void MAK::requestCertificate(const std::string& csr)
{
    requests_->addRequest(csr);
    contentsDirty_ = true;
}

VYRKeyDB* MAK::getKeyDB() const
{
    if (!key_)
        throw VYRException(kVYRError_KeyUnavailable);
    return VYRsdkUtil::newOneKeyDB(key_);
}

VYRKeyDB* MAK::getKeyPair() const
{
    if (!keyDB_ && !clientKeyDB_)
        throw VYRException(kVYRError_KeyUnavailable);
    KeyDB pair;
    sCheck(VYRNewKeyDB(context_, out(pair)));
    // A client key takes precedence over the held key. The first test ensures that keyDB_ is there
    // when the other branch runs.
    if (clientKey_)
        sCheck(VYRCopyKeyDBObj(clientKey_, pair.get(), nullptr));
    else
        sCheck(VYRCopyKeys(VYRPeekKeyDBRootKeySet(keyDB_.get()), pair.get(), nullptr));
    return pair.release();
}

VYROptionList* MAK::getPassphrase() const
{
    return passphrase_ ? passphrase_.get() : VYROPassphrase(context_, "");
}

void MAK::setKey(VYRKeyDBObj* key)
{
    if (!key_)
        throw VYRException(kVYRError_KeyUnavailable);
    // The identity check comes before the mode check, and both come before replaceKey, so a
    // refused key changes nothing. The mode is compared with that of the held key itself, not with
    // keyMode_.
    VYRsdkUtil::checkSameKeys(key, key_);
    if (VYRsdkUtil::getKeyMode(key) != VYRsdkUtil::getKeyMode(key_))
        throw VYRException(kVYRError_BadParams);
    replaceKey(key);
}

void MAK::changeKeyMode(int mode, VYRKeyDBObj* key)
{
    if (!key_)
        throw VYRException(kVYRError_KeyUnavailable);
    VYRsdkUtil::checkSameKeys(key, key_);
    if (VYRsdkUtil::getKeyMode(key) != mode)
        throw VYRException(kVYRError_BadParams);
    replaceKey(key);
    // Set only after the replacement has succeeded, so a failure leaves the old key together with
    // its old mode.
    keyMode_ = mode;
}

void MAK::replaceKey(VYRKeyDBObj* key)
{
    // The new key may live in the held database: copy it out before that goes.
    KeyDB db;
    sCheck(VYRNewKeyDB(context_, out(db)));
    sCheck(VYRCopyKeyDBObj(key, db.get(), nullptr));
    // The pointer is taken from the local database and stays good after the move, which passes on
    // ownership of the same database. Everything that can throw comes before that move.
    VYRKeyDBObj* first = VYRsdkUtil::firstKeyInKeyDB(db.get());
    keyDB_ = std::move(db);
    key_ = first;
    contentsDirty_ = true;
}

void MAK::unlock(VYROptionList* passphrase, VYRKeyDBObj* clientKey)
{
    // Starts from a locked state, so a passphrase or client key from an earlier unlock cannot take
    // part in this one.
    lock();
    try {
        // With a null passphrase nothing is stored, and the check below runs with the empty one
        // from getPassphrase.
        if (passphrase)
            sCheck(VYRBuildOptionList(context_, out(passphrase_), passphrase,
                                      VYROLastOption(context_)));
        const bool takesClientKey =
            keyMode_ == kVYRqelKeyMode_CKM || keyMode_ == kVYRqelKeyMode_SCKM;
        // In other modes a client key is ignored without an error, and the held key alone must
        // pass the checks below.
        if (takesClientKey && clientKey) {
            // A held key gives the stricter comparison; without one, only the record's key ID can
            // show that the client key belongs to this MAK.
            if (key_)
                VYRsdkUtil::checkSameKeys(key_, clientKey);
            else
                VYRsdkUtil::checkKeyID(keyID_, clientKey);
            clientKeyDB_.reset(VYRsdkUtil::newOneKeyDB(clientKey));
            clientKey_ = VYRsdkUtil::firstKeyInKeyDB(clientKeyDB_.get());
        }
        // Goes through getKeyPair so that the check covers the very key that later decrypting and
        // signing will get.
        const KeyDB pair(getKeyPair());
        VYRKeyDBObj* first = VYRsdkUtil::firstKeyInKeyDB(pair.get());
        if (!VYRsdkUtil::keyIsKeyPair(first))
            throw VYRException(kVYRError_NotKeyPair);
        if (!VYRsdkUtil::passphraseIsValid(first, getPassphrase()))
            throw VYRException(kVYRError_BadPassphrase);
    } catch (...) {
        // Drops what was stored before the failed check, so a wrong passphrase or key is not kept,
        // then passes on the original error.
        lock();
        throw;
    }
}

void MAK::lock()
{
    passphrase_.reset();
    // clientKey_ points into clientKeyDB_, so it is cleared along with the database. getKeyPair
    // chooses by this pointer.
    clientKey_ = nullptr;
    clientKeyDB_.reset();
}

// Works the answer out from the key and passphrase on each call instead of keeping a flag. A key
// pair that accepts the empty passphrase therefore counts as unlocked without any call to unlock.
bool MAK::isLocked() const
{
    KeyDB pair;
    try {
        pair.reset(getKeyPair());
    } catch (const VYRException& e) {
        // Having no key is an ordinary locked state; other errors say nothing about the lock and
        // go on to the caller.
        if (e.err() == kVYRError_KeyUnavailable)
            return true;
        throw;
    }
    VYRKeyDBObj* first = VYRsdkUtil::firstKeyInKeyDB(pair.get());
    return !VYRsdkUtil::keyIsKeyPair(first) ||
           !VYRsdkUtil::passphraseIsValid(first, getPassphrase());
}

void MAK::saveChanges()
{
    // The record goes first, and an exception from it skips the rules, whose changes then wait for
    // the next save.
    saveContentsAndAttributes();
    permissions_.save(*connection_, uuid_);
}

void MAK::saveContentsAndAttributes()
{
    if (!contentsDirty_)
        return;
    qel__MAK record;
    record.uuid = uuid_;
    record.name = name_;
    record.key_mode = static_cast<qel__MAKKeyMode>(keyMode_);
    // A MAK without a key sends an empty keyblock, which leaves the stored key as it is.
    if (key_)
        record.keyblock = VYRsdkUtil::exportKey(key_, true);
    record.created = created_;
    requests_->toqel__CertificateRequests(record.certificate_request);
    toqel__AttributeValues(record.attribute);
    qel__SaveMAKChangesResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__SaveMAKChanges, std::move(record), answer);
    // Reached only when the call did not throw, so after a failure the next save sends the record
    // again.
    contentsDirty_ = false;
}

void MAK::remove()
{
    qel__RemoveMAKResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__RemoveMAK, uuid_, answer);
}

PermissionList& MAK::peekPermissions()
{
    return permissions_.peek(*connection_, uuid_);
}

void MAK::setPermissions(const PermissionList& permissions)
{
    permissions_.set(permissions, uuid_);
}

std::shared_ptr<qel__CertificateSettings> MAK::getCertificateApprovalSettings()
{
    if (!certificateSettings_) {
        qel__CertificateSettings answer;
        SoapCall call(*connection_);
        call(soap_call_qel__GetCertificateSettings, answer);
        // Stored only after a successful answer, so a failed request is repeated on the next call.
        // Later callers share this one object.
        certificateSettings_ = std::make_shared<qel__CertificateSettings>(std::move(answer));
    }
    return certificateSettings_;
}

} // namespace VYR::qel::internal
