// An MSD: a named block of data with a MIME type that the key server keeps under a parent MAK,
// encrypted to it unless the MAK is in mode SKM. Changes stay local until saveChanges.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/qel/mak.hpp>

namespace VYR::qel {

namespace internal {
class MSD;
}

/// One MSD. One made with `owns` true deletes its core MSD, and every view it lent, when deleted.
/// Text arguments follow the rules of the MAK.
class VYR_API MSD {
public:
    MSD(internal::MSD* impl, bool owns) : impl(impl), owns(owns) {}
    MSD(const MSD&) = delete;
    MSD& operator=(const MSD&) = delete;
    ~MSD();

    String getUUID();
    String getName();
    void setName(const char* name);
    void setName(const unsigned short* name);
    String getMIMEType();
    void setMIMEType(const char* type);
    void setMIMEType(const unsigned short* type);

    /// The plain data, lent for the MSD's life; it shows every later change of the bytes. Data that
    /// came encrypted is decrypted on first use with the parent MAK that peekParentMAK lends:
    /// VYRException kVYRError_KeyLocked while that is locked.
    Data* peekData();
    /// Holds a plain copy of the bytes, which may be the MSD's own, for the next save.
    void setData(const unsigned char* bytes, unsigned long size);
    /// The MSD's own copy of its parent MAK, found on first use; lent for the MSD's life.
    MAK* peekParentMAK();

    void setPermissions(const PermissionList& permissions);
    PermissionList* peekPermissions();
    void addAttribute(const char* name, const char* value);
    void addAttribute(const unsigned short* name, const unsigned short* value);
    void removeAttribute(const char* name);
    void removeAttribute(const unsigned short* name);
    AttributeValueList* peekAttributes();

    bool isDirty();
    /// Sends the changed contents, then the changed rules. Throws SoapException or VYRException.
    void saveChanges();
    /// Deletes the MSD on the server; this object stays as it is.
    void remove();

    internal::MSD* getImpl() const { return impl; }

private:
    internal::MSD* impl;
    bool owns;
    Data* data = nullptr;
    MAK* parentMAK = nullptr;
    PermissionList* permissions = nullptr;
    AttributeValueList* attributes = nullptr;
};

} // namespace VYR::qel
