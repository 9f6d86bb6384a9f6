// MEK series and MEKs: their records, key bytes, resizing and creation, by the parent's key mode.

#include "qel/internal/MEKSeries.h"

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

/// The bytes of a MEK that the client makes.
constexpr unsigned long kNewMEKSize = 32;

/// Whether the client makes, resizes and encrypts the MEK bytes under a parent of this mode.
bool sClientMakesBytes(int mode)
{
    // MEK::resize and both MEK::create overloads branch on this one test, so a mode added here
    // changes at once who makes new bytes, who grows them and whether an import is encrypted.
    // MEK::getData does not ask it; it goes by the flag in the server's answer.
    return mode == kVYRqelKeyMode_CKM || mode == kVYRqelKeyMode_GKM;
}

} // namespace

// Only the parents' UUIDs are taken from the record. The parent objects stay null until a peek
// method first needs them.
MEK::MEK(Connection& connection, const qel__MEK& record)
    : AttributeValueObject(record.attribute), connection_(&connection), uuid_(record.uuid),
      created_(record.created), validAfter_(record.valid_after), validBefore_(record.valid_before),
      parentMAKUUID_(record.parent_mak_uuid), parentSeriesUUID_(record.parent_mek_series_uuid)
{}

// The cached parents are cloned, since a unique_ptr cannot be shared, so a change made through one
// copy's parent is not seen through the other's. A parent not yet fetched stays null, and the copy
// then looks up its own.
MEK::MEK(const MEK& other)
    : AttributeValueObject(other), connection_(other.connection_), uuid_(other.uuid_),
      created_(other.created_), validAfter_(other.validAfter_), validBefore_(other.validBefore_),
      parentMAKUUID_(other.parentMAKUUID_),
      parentMAK_(other.parentMAK_ ? std::make_unique<MAK>(*other.parentMAK_) : nullptr),
      parentSeriesUUID_(other.parentSeriesUUID_),
      parentSeries_(other.parentSeries_ ? std::make_unique<MEKSeries>(*other.parentSeries_)
                                        : nullptr),
      dirty_(other.dirty_)
{}

// Defined here because the header only forward-declares MEKSeries ahead of MEK, and unique_ptr
// needs the complete type to delete it.
MEK::~MEK() = default;

void MEK::setValidAfter(long time)
{
    validAfter_ = time;
    dirty_ = true;
}

void MEK::setValidBefore(long time)
{
    validBefore_ = time;
    dirty_ = true;
}

void MEK::saveChanges()
{
    qel__MEK record;
    record.uuid = uuid_;
    record.created = created_;
    record.valid_after = validAfter_;
    record.valid_before = validBefore_;
    // The attributes are held by the base class, which writes them into the record. The parent
    // UUIDs are not filled in.
    toqel__AttributeValues(record.attribute);
    qel__SaveMEKChangesResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__SaveMEKChanges, std::move(record), answer);
    dirty_ = false;
}

MAK* MEK::peekParentMAK()
{
    // findByUUID throws when nothing matches instead of returning null, so the cache is filled
    // only on success and callers may use the result without a null test.
    if (!parentMAK_)
        parentMAK_ = findByUUID<MAK>(*connection_, parentMAKUUID_);
    return parentMAK_.get();
}

// The series found here is a new object, separate from the one whose list or create call yielded
// this MEK. Local changes to either are not seen in the other.
MEKSeries* MEK::peekParentMEKSeries()
{
    if (!parentSeries_)
        parentSeries_ = findByUUID<MEKSeries>(*connection_, parentSeriesUUID_);
    return parentSeries_.get();
}

Data* MEK::encryptData(const unsigned char* bytes, unsigned long size)
{
    // The root key set is only peeked out of the database, so the pair has to stay alive until the
    // encryption returns.
    const KeyDB pair(peekParentMAK()->getKeyPair());
    return VYRsdkUtil::encryptData(VYRPeekKeyDBRootKeySet(pair.get()), bytes, size);
}

Data* MEK::decryptData(const unsigned char* bytes, unsigned long size)
{
    MAK* parent = peekParentMAK();
    const KeyDB pair(parent->getKeyPair());
    // Decryption needs the parent's passphrase as well as its key pair, where encryptData needs
    // the keys alone. getData tests the lock before it comes here.
    return VYRsdkUtil::decryptData(pair.get(), parent->getPassphrase(), bytes, size);
}

Data* MEK::getData()
{
    // Tested before the request and whatever the key mode, so a locked parent refuses even bytes
    // that would have arrived plain.
    if (peekParentMAK()->isLocked())
        throw VYRException(kVYRError_KeyLocked);
    qel__GetMEKDataResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__GetMEKData, uuid_, answer);
    if (answer.encrypted_to_mak)
        return decryptData(answer.data.__ptr, static_cast<unsigned long>(answer.data.__size));
    return new Data(answer.data);
}

void MEK::resize(unsigned long newSize)
{
    // Converted first, so a size that the wire cannot carry is refused before the parent is looked
    // up or a key byte is fetched.
    const int sizeOnWire = wireSize(newSize);
    // On this path the key bytes never reach the client: the server gets only the UUID and the new
    // size, and no comparison with the current size is made here.
    if (!sClientMakesBytes(peekParentMAK()->getKeyMode())) {
        qel__ResizeMEKResponse answer;
        SoapCall call(*connection_);
        call(soap_call_qel__ResizeMEK, uuid_, sizeOnWire, answer);
        return;
    }
    const std::unique_ptr<Data> old(getData());
    // Also guards the unsigned subtraction below: a smaller newSize would wrap round to a huge
    // count of random bytes.
    if (newSize <= old->getSize())
        throw Exception("new MEK size must be greater than the current size");
    std::vector<unsigned char> bytes(old->peekData(), old->peekData() + old->getSize());
    std::vector<unsigned char> added;
    VYRsdkUtil::generateRandomBytes(connection_->getVYRContext(), newSize - old->getSize(), &added);
    // The old key stays as the prefix of the new one. Growing from 32 to 48 bytes appends 16
    // random bytes and leaves bytes 0 to 31 as they were.
    bytes.insert(bytes.end(), added.begin(), added.end());
    // The whole lengthened key is encrypted again, not just the added bytes, because the server's
    // copy is replaced as one block.
    const std::unique_ptr<Data> encrypted(encryptData(bytes.data(), bytes.size()));
    xsd__base64Binary data = lentToWire(encrypted->peekData(), encrypted->getSize());
    qel__SaveMEKDataResponse answer;
    SoapCall call(*connection_);
    // Both sizes are those of the plain key, not of the encrypted block: growing from 32 to 48
    // sends 32 and 48.
    call(soap_call_qel__SaveMEKData, uuid_, wireSize(old->getSize()), &data, sizeOnWire, answer);
}

MEK* MEK::create(Connection& connection, MEKSeries& series)
{
    // The client-made case only draws the random bytes and hands them to the other overload, which
    // keeps encryption and import in one place. Otherwise the server needs no more than the
    // series' UUID.
    if (sClientMakesBytes(series.peekParentMAK()->getKeyMode())) {
        std::vector<unsigned char> bytes;
        VYRsdkUtil::generateRandomBytes(connection.getVYRContext(), kNewMEKSize, &bytes);
        return create(connection, series, bytes);
    }
    qel__CreateMEKResponse answer;
    SoapCall call(connection);
    call(soap_call_qel__CreateMEK, series.getUUID(), answer);
    // Built from the record in the answer, so the UUID and the times are the server's.
    return new MEK(connection, answer.mek);
}

MEK* MEK::create(Connection& connection, MEKSeries& series, const std::vector<unsigned char>& bytes)
{
    // Taken before encryption, because the server is told the plain length beside the data: a
    // 32-byte key sends 32, however long its encrypted form is. An oversized key is refused here,
    // before the parent is looked up.
    const int plainSize = wireSize(bytes.size());
    MAK* parent = series.peekParentMAK();
    // Stays null when the bytes go plain, which is what the choice of wire data below tests. It is
    // declared at this level so that the encrypted bytes last until the call is done.
    std::unique_ptr<Data> encrypted;
    if (sClientMakesBytes(parent->getKeyMode())) {
        const KeyDB pair(parent->getKeyPair());
        encrypted.reset(VYRsdkUtil::encryptData(VYRPeekKeyDBRootKeySet(pair.get()), bytes.data(),
                                                bytes.size()));
    }
    xsd__base64Binary data = encrypted ? lentToWire(encrypted->peekData(), encrypted->getSize())
                                       : lentToWire(bytes.data(), bytes.size());
    qel__ImportMEKResponse answer;
    SoapCall call(connection);
    call(soap_call_qel__ImportMEK, series.getUUID(), &data, plainSize, answer);
    return new MEK(connection, answer.mek);
}

MEKList::MEKList(Connection& connection, const std::vector<qel__MEK>& records)
{
    for (const auto& record : records)
        meks_.push_back(std::make_shared<MEK>(connection, record));
}

std::vector<std::string> MEKList::getMEKUUIDs() const
{
    // Keeps the list's order, so the UUID at an index belongs to the MEK that at() gives for it.
    std::vector<std::string> uuids;
    for (const auto& mek : meks_)
        uuids.push_back(mek->getUUID());
    return uuids;
}

MEKSeries::MEKSeries(Connection& connection, const qel__MEKSeries& record)
    : AttributeValueObject(record.attribute), connection_(&connection), uuid_(record.uuid),
      name_(record.name), mekCount_(record.num_meks), created_(record.created),
      validityDuration_(record.validity_duration), endOfLife_(record.end_of_life),
      parentMAKUUID_(record.parent_mak_uuid)
{}

// The MEK list is left out, so the copy's first getAllMEKs asks the server again and lends MEK
// objects of its own.
MEKSeries::MEKSeries(const MEKSeries& other)
    : AttributeValueObject(other), connection_(other.connection_), uuid_(other.uuid_),
      name_(other.name_), mekCount_(other.mekCount_), created_(other.created_),
      validityDuration_(other.validityDuration_), endOfLife_(other.endOfLife_),
      contentsDirty_(other.contentsDirty_), permissions_(other.permissions_),
      parentMAK_(other.parentMAK_ ? std::make_unique<MAK>(*other.parentMAK_) : nullptr),
      parentMAKUUID_(other.parentMAKUUID_)
{}

MEKSeries::~MEKSeries() = default;

void MEKSeries::setDirty()
{
    contentsDirty_ = true;
    // This flag alone sends nothing: ObjectPermissions::save also needs rules that were fetched or
    // set.
    permissions_.setDirty();
}

void MEKSeries::setName(const std::string& name)
{
    name_ = name;
    // Only the contents flag is raised, so a rename does not send the permission rules again.
    contentsDirty_ = true;
}

void MEKSeries::setEndOfLife(long time)
{
    endOfLife_ = time;
    contentsDirty_ = true;
}

void MEKSeries::setValidityDuration(long duration)
{
    validityDuration_ = duration;
    contentsDirty_ = true;
}

// Contents go first. If they fail, the exception leaves both flags as they were and the rules
// unsent. If only the rules fail, the contents are already marked as saved, so a second call sends
// just the rules.
void MEKSeries::saveChanges()
{
    saveContentsAndAttributes();
    permissions_.save(*connection_, uuid_);
}

void MEKSeries::saveContentsAndAttributes()
{
    // Skips the contents only; saveChanges still goes on to the rules.
    if (!contentsDirty_)
        return;
    qel__MEKSeries record;
    record.uuid = uuid_;
    record.name = name_;
    record.created = created_;
    record.validity_duration = validityDuration_;
    record.end_of_life = endOfLife_;
    toqel__AttributeValues(record.attribute);
    qel__SaveMEKSeriesChangesResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__SaveMEKSeriesChanges, std::move(record), answer);
    contentsDirty_ = false;
}

void MEKSeries::remove()
{
    // Only the server is told. This object keeps its fields, flags and cached parent.
    qel__RemoveMEKSeriesResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__RemoveMEKSeries, uuid_, answer);
}

PermissionList& MEKSeries::peekPermissions()
{
    return permissions_.peek(*connection_, uuid_);
}

void MEKSeries::setPermissions(const PermissionList& permissions)
{
    // The UUID re-aims the copied rules at this series, so a list that came from another object
    // can be passed.
    permissions_.set(permissions, uuid_);
}

MAK* MEKSeries::peekParentMAK()
{
    if (!parentMAK_)
        parentMAK_ = findByUUID<MAK>(*connection_, parentMAKUUID_);
    return parentMAK_.get();
}

MEK* MEKSeries::getCurrentMEK()
{
    // Asked anew on each call and not kept, unlike the list from getAllMEKs.
    qel__GetCurrentMEKResponse answer;
    SoapCall call(*connection_);
    call(soap_call_qel__GetCurrentMEK, uuid_, answer);
    return new MEK(*connection_, answer.mek);
}

MEKList* MEKSeries::getAllMEKs()
{
    // The list is a snapshot: MEKs made later through createMEK or importMEK are not added to it.
    // It is stored only after the answer has arrived, so a failed call leaves it null and the next
    // one asks again.
    if (!meks_) {
        qel__GetAllMEKsResponse answer;
        SoapCall call(*connection_);
        call(soap_call_qel__GetAllMEKs, uuid_, answer);
        meks_ = std::make_shared<MEKList>(*connection_, answer.meks);
    }
    return meks_.get();
}

MEK* MEKSeries::createMEK()
{
    return MEK::create(*connection_, *this);
}

MEK* MEKSeries::importMEK(const unsigned char* bytes, unsigned long size)
{
    requireBytes(bytes, size);
    // Called only for its exception, so that an oversized import is refused before its bytes are
    // copied into the vector. MEK::create works out the size again for the wire.
    wireSize(size);
    return MEK::create(*connection_, *this, std::vector<unsigned char>(bytes, bytes + size));
}

} // namespace VYR::qel::internal
