// Managed secure data: a named block of bytes with a MIME type, kept by the server under a parent
// MAK, encrypted to it unless that MAK is in mode SKM.

#pragma once

#include "qel/internal/AttributeValueObject.h"
#include "qel/internal/Data.h"
#include "qel/internal/MAK.h"
#include "qel/internal/ObjectPermissions.h"

#include <memory>
#include <string>

namespace VYR::qel::internal {

class Connection;

/// The client's copy of one MSD record, bound to its connection, which must outlive it. The data
/// stays in the form received until it is first read. Changes stay local until saveChanges.
class MSD : public AttributeValueObject {
public:
    /// Throws VYRException(kVYRError_BadParams) for data beyond 32 bits.
    MSD(Connection& connection, const qel__MSD& record);
    /// Copies the fields, the data in its form, the flags and a cached parent; not the rules.
    MSD(const MSD& other);
    ~MSD() override;

    void setDirty() override;

    const std::string& getUUID() const { return uuid_; }
    const std::string& getName() const { return name_; }
    const std::string& getMIMEType() const { return mimeType_; }
    void setName(const std::string& name);
    void setMIMEType(const std::string& type);
    bool isDirty() const { return contentsDirty_ || permissions_.isDirty(); }

    /// The plain data, lent for the MSD's life; decrypted with the parent MAK on first read.
    /// Throws VYRException (kVYRError_KeyLocked while the parent is locked), and then changes
    /// nothing.
    Data* peekData();
    /// Holds a plain copy of the bytes, which may be the MSD's own, for the next save. A failure
    /// leaves the MSD as it was.
    void setData(const unsigned char* bytes, unsigned long size);

    /// As MAK::saveChanges; the data goes plain to an SKM parent and encrypted to any other.
    void saveChanges();
    void remove();
    PermissionList& peekPermissions();
    void setPermissions(const PermissionList& permissions);

    /// The parent MAK, found by UUID on first use and kept; lent for the MSD's life.
    MAK* peekParentMAK();

private:
    void makePlain();
    void saveContentsAndAttributes();

    Connection* connection_;
    std::string uuid_;
    std::string name_;
    std::string mimeType_;
    std::string parentMAKUUID_;
    std::unique_ptr<MAK> parentMAK_;
    Data data_;
    bool dataEncrypted_;
    bool contentsDirty_ = false;
    ObjectPermissions<MSDPermissionOperations> permissions_;
};

} // namespace VYR::qel::internal
