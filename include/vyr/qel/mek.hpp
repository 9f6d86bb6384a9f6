// A MEK: one symmetric key of a MEK series, kept by the key server. Changes stay local until
// saveChanges, which sends the MEK's record every time.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/qel/mak.hpp>

namespace VYR::qel {

namespace internal {
class MEK;
}

class MEKSeries;

/// One MEK. One made with `owns` true deletes its core MEK, and every view it lent, when deleted.
/// Text arguments follow the rules of the MAK.
class VYR_API MEK {
public:
    MEK(internal::MEK* impl, bool owns) : impl(impl), owns(owns) {}
    MEK(const MEK&) = delete;
    MEK& operator=(const MEK&) = delete;
    ~MEK();

    String getUUID();
    /// Seconds since 1970 UTC.
    long getValidAfter();
    /// Seconds since 1970 UTC; 0 for no end.
    long getValidBefore();
    void setValidBefore(long time);
    /// The plain key bytes in a new block, which the caller deletes. Throws VYRException
    /// (kVYRError_KeyLocked while the parent MAK is locked, kVYRError_ObjectNotFound without one)
    /// or SoapException.
    Data* getData();
    /// Lengthens the key to `size` bytes on the server; a size not above the present one throws
    /// Exception.
    void resize(unsigned long size);
    /// The MEK's own copy of its parent MAK, found on first use and lent for the MEK's life; the
    /// one to unlock for getData and resize.
    MAK* peekParentMAK();
    /// The MEK's own copy of its series, found on first use and lent for the MEK's life.
    MEKSeries* peekParentMEKSeries();

    void addAttribute(const char* name, const char* value);
    void addAttribute(const unsigned short* name, const unsigned short* value);
    void removeAttribute(const char* name);
    void removeAttribute(const unsigned short* name);
    AttributeValueList* peekAttributes();

    bool isDirty();
    /// Sends the times and attributes. Throws SoapException, and the MEK stays changed.
    void saveChanges();

    internal::MEK* getImpl() const { return impl; }

private:
    internal::MEK* impl;
    bool owns;
    MAK* parentMAK = nullptr;
    MEKSeries* parentMEKSeries = nullptr;
    AttributeValueList* attributes = nullptr;
};

} // namespace VYR::qel
