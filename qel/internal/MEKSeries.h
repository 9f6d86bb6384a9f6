// MEK series and their MEKs: symmetric keys that the server keeps under a parent MAK, whose key
// mode decides who makes, resizes and encrypts their bytes.

#pragma once

#include "qel/internal/AttributeValueObject.h"
#include "qel/internal/Data.h"
#include "qel/internal/MAK.h"
#include "qel/internal/ObjectPermissions.h"

#include <memory>
#include <string>
#include <vector>

namespace VYR::qel::internal {

class Connection;
class MEKList;
class MEKSeries;

/// One MEK, bound to its connection, which must outlive it. It keeps no key bytes.
class MEK : public AttributeValueObject {
public:
    MEK(Connection& connection, const qel__MEK& record);
    /// Copies every field, the flag and the cached parents.
    MEK(const MEK& other);
    ~MEK() override;

    void setDirty() override { dirty_ = true; }

    const std::string& getUUID() const { return uuid_; }
    long getCreationTime() const { return created_; }
    long getValidAfter() const { return validAfter_; }
    long getValidBefore() const { return validBefore_; }
    void setValidAfter(long time);
    void setValidBefore(long time);
    bool isDirty() const { return dirty_; }

    /// Sends the MEK's record, changed or not. Throws SoapException; the flag then stays.
    void saveChanges();

    /// The parents, found by UUID on first use and kept; lent for the MEK's life. Throw
    /// VYRException(kVYRError_ObjectNotFound) or SoapException, and then keep nothing.
    MAK* peekParentMAK();
    MEKSeries* peekParentMEKSeries();

    /// New Data (the caller's) of the bytes encrypted to, or decrypted with, the parent MAK.
    Data* encryptData(const unsigned char* bytes, unsigned long size);
    Data* decryptData(const unsigned char* bytes, unsigned long size);

    /// The key bytes in new Data (the caller's), decrypted with the parent MAK where they travel
    /// encrypted. Throws VYRException(kVYRError_KeyLocked) while the parent is locked.
    Data* getData();

    /// Grows the key to `newSize` bytes: the server does it under an SKM or SCKM parent, the
    /// client (appending random bytes) under a CKM or GKM one, which must then be unlocked.
    /// Throws VYRException(kVYRError_BadParams) for a size beyond the wire's, Exception for a
    /// client-made size not greater than the current one.
    void resize(unsigned long newSize);

    /// A new MEK (the caller's) in `series`, made by the server or by the client as the parent's
    /// mode says; or of the given bytes, encrypted to the parent where its mode says so.
    static MEK* create(Connection& connection, MEKSeries& series);
    static MEK* create(Connection& connection, MEKSeries& series,
                       const std::vector<unsigned char>& bytes);

private:
    Connection* connection_;
    std::string uuid_;
    long created_;
    long validAfter_;
    long validBefore_;
    std::string parentMAKUUID_;
    std::unique_ptr<MAK> parentMAK_;
    std::string parentSeriesUUID_;
    std::unique_ptr<MEKSeries> parentSeries_;
    bool dirty_ = false;
};

/// MEKs shared by every copy of the list.
class MEKList {
public:
    MEKList(Connection& connection, const std::vector<qel__MEK>& records);

    std::vector<std::string> getMEKUUIDs() const;
    size_t size() const { return meks_.size(); }
    MEK* at(size_t index) const { return meks_[index].get(); }

private:
    std::vector<std::shared_ptr<MEK>> meks_;
};

/// One MEK series, bound to its connection, which must outlive it. Changes stay local until
/// saveChanges.
class MEKSeries : public AttributeValueObject {
public:
    MEKSeries(Connection& connection, const qel__MEKSeries& record);
    /// Copies the fields, the flags and a cached parent; not the rules or the MEK list.
    MEKSeries(const MEKSeries& other);
    ~MEKSeries() override;

    void setDirty() override;

    const std::string& getUUID() const { return uuid_; }
    const std::string& getName() const { return name_; }
    /// As the server counted when it sent the record.
    int countMEKs() const { return mekCount_; }
    long getCreationTime() const { return created_; }
    long getEndOfLife() const { return endOfLife_; }
    long getValidityDuration() const { return validityDuration_; }
    void setName(const std::string& name);
    void setEndOfLife(long time);
    void setValidityDuration(long duration);
    bool isDirty() const { return contentsDirty_ || permissions_.isDirty(); }

    /// As MAK::saveChanges and MAK::remove.
    void saveChanges();
    void remove();
    PermissionList& peekPermissions();
    void setPermissions(const PermissionList& permissions);

    /// The parent MAK, found by UUID on first use and kept; lent for the series' life.
    MAK* peekParentMAK();

    /// A new MEK (the caller's) of the series' current MEK. Throws SoapException.
    MEK* getCurrentMEK();
    /// The series' MEKs, asked on first use and kept; lent for the series' life.
    MEKList* getAllMEKs();
    /// New MEKs, the caller's: see MEK::create.
    MEK* createMEK();
    MEK* importMEK(const unsigned char* bytes, unsigned long size);

private:
    void saveContentsAndAttributes();

    Connection* connection_;
    std::string uuid_;
    std::string name_;
    int mekCount_;
    long created_;
    long validityDuration_;
    long endOfLife_;
    bool contentsDirty_ = false;
    ObjectPermissions<MEKSeriesPermissionOperations> permissions_;
    std::unique_ptr<MAK> parentMAK_;
    std::string parentMAKUUID_;
    std::shared_ptr<MEKList> meks_;
};

} // namespace VYR::qel::internal
