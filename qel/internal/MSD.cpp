// An MSD's data in its two forms, and its way to the server.

#include "qel/internal/MSD.h"

#include "qel/internal/Connection.h"
#include "qel/internal/Exception.h"
#include "qel/internal/ParentLookup.h"
#include "qel/internal/SoapCall.h"
#include "qel/internal/VYRsdkUtil.h"
#include "qel/protocol/stubs.h"

#include <utility>

namespace VYR::qel::internal {

namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

} // namespace

// The data is kept as received, and dataEncrypted_ records its form. The two must change together,
// or encrypted bytes would be taken for plain ones.
MSD::MSD(Connection& connection, const qel__MSD& record)
    : AttributeValueObject(record.attribute), connection_(&connection), uuid_(record.uuid),
      name_(record.name), mimeType_(record.mime_type), parentMAKUUID_(record.parent_mak_uuid),
      data_(record.data), dataEncrypted_(record.encrypted_to_mak)
{}

// The data is copied in its present form, so copying needs neither a key nor an unlocked parent.
MSD::MSD(const MSD& other)
    : AttributeValueObject(other), connection_(other.connection_), uuid_(other.uuid_),
      name_(other.name_), mimeType_(other.mimeType_), parentMAKUUID_(other.parentMAKUUID_),
      parentMAK_(other.parentMAK_ ? std::make_unique<MAK>(*other.parentMAK_) : nullptr),
      data_(other.data_.peekData(), other.data_.getSize()), dataEncrypted_(other.dataEncrypted_),
      contentsDirty_(other.contentsDirty_), permissions_(other.permissions_)
{}

MSD::~MSD() = default;

void MSD::setDirty()
{
    contentsDirty_ = true;
    permissions_.setDirty();
}

void MSD::setName(const std::string& name)
{
    name_ = name;
    contentsDirty_ = true;
}

void MSD::setMIMEType(const std::string& type)
{
    mimeType_ = type;
    contentsDirty_ = true;
}

Data* MSD::peekData()
{
    // Decrypting on first read does not mark the MSD as changed.
    makePlain();
    return &data_;
}

void MSD::makePlain()
{
    if (!dataEncrypted_)
        return;
    MAK* parent = peekParentMAK();
    if (parent->isLocked())
        throw VYRException(kVYRError_KeyLocked);
    const KeyDB pair(parent->getKeyPair());
    const std::unique_ptr<Data> plain(VYRsdkUtil::decryptData(pair.get(), parent->getPassphrase(),
                                                              data_.peekData(), data_.getSize()));
    // Swapped in only after decryption has succeeded, so an exception above leaves the encrypted
    // data and its flag still matching.
    data_.swap(*plain);
    dataEncrypted_ = false;
}

void MSD::setData(const unsigned char* bytes, unsigned long size)
{
    data_.setData(bytes, size);
    // The old bytes are replaced without being decrypted, so this works under a locked parent. The
    // flag falls only once the new bytes are held.
    dataEncrypted_ = false;
    contentsDirty_ = true;
}

void MSD::saveChanges()
{
    // Contents before rules, each with its own flag, so a retry after the rules fail does not send
    // the data again.
    saveContentsAndAttributes();
    permissions_.save(*connection_, uuid_);
}

void MSD::saveContentsAndAttributes()
{
    if (!contentsDirty_)
        return;
    qel__MSD record;
    record.uuid = uuid_;
    record.name = name_;
    record.mime_type = mimeType_;
    record.parent_mak_uuid = parentMAKUUID_;
    // Refused before the server is asked for the parent, and once more in plain form.
    wireSize(data_.getSize());
    MAK* parent = peekParentMAK();
    // The record carries the data even if only the name changed, so saving a renamed MSD whose
    // data is still encrypted needs an unlocked parent.
    makePlain();
    wireSize(data_.getSize());
    std::unique_ptr<Data> encrypted;
    // Wider than the test used for MEKs: an SCKM parent also gets encrypted data here, though it
    // leaves the making of MEK bytes to the server.
    if (parent->getKeyMode() != kVYRqelKeyMode_SKM) {
        const KeyDB db(parent->getKeyDB());
        encrypted.reset(VYRsdkUtil::encryptData(VYRPeekKeyDBRootKeySet(db.get()), data_.peekData(),
                                                data_.getSize()));
    }
    (encrypted ? *encrypted : data_).toxsd__base64Binary(record.data);
    // The plain length, even when the record holds encrypted bytes. The size check above keeps the
    // cast from losing bits.
    record.unencrypted_size = static_cast<int32_t>(data_.getSize());
    record.encrypted_to_mak = encrypted != nullptr;
    toqel__AttributeValues(record.attribute);
    qel__SaveMSDChangesResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__SaveMSDChanges, std::move(record), answer);
    // The local data stays plain after the save, so later reads need no decryption.
    contentsDirty_ = false;
}

void MSD::remove()
{
    qel__RemoveMSDResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__RemoveMSD, uuid_, answer);
}

PermissionList& MSD::peekPermissions()
{
    return permissions_.peek(*connection_, uuid_);
}

void MSD::setPermissions(const PermissionList& permissions)
{
    permissions_.set(permissions, uuid_);
}

MAK* MSD::peekParentMAK()
{
    if (!parentMAK_)
        parentMAK_ = findByUUID<MAK>(*connection_, parentMAKUUID_);
    // Never null, since a search without a hit throws. The lookup is made once, and makePlain and
    // the save then share the same MAK object.
    return parentMAK_.get();
}

} // namespace VYR::qel::internal
