// A MEK series: the MEKs that the key server keeps under one parent MAK, one of them current.
// Changes stay local until saveChanges.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/lists.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/qel/mek.hpp>

namespace VYR::qel {

namespace internal {
class MEKList;
class MEKSeries;
} // namespace internal

/// The MEKs of one series as the server listed them; only handed on.
class VYR_API MEKList {
public:
    MEKList(internal::MEKList* impl, bool owns) : impl(impl), owns(owns) {}
    MEKList(const MEKList&) = delete;
    MEKList& operator=(const MEKList&) = delete;
    ~MEKList();

    internal::MEKList* getImpl() const { return impl; }

private:
    internal::MEKList* impl;
    bool owns;
};

/// One MEK series. One made with `owns` true deletes its core series, and every view it lent, when
/// deleted. Text arguments follow the rules of the MAK.
class VYR_API MEKSeries {
public:
    MEKSeries(internal::MEKSeries* impl, bool owns) : impl(impl), owns(owns) {}
    MEKSeries(const MEKSeries&) = delete;
    MEKSeries& operator=(const MEKSeries&) = delete;
    ~MEKSeries();

    String getUUID();
    String getName();
    void setName(const char* name);
    void setName(const unsigned short* name);
    /// Seconds since 1970 UTC.
    long getCreationTime();
    /// A span of seconds.
    long getValidityDuration();
    void setValidityDuration(long duration);
    /// Seconds since 1970 UTC.
    long getEndOfLife();
    void setEndOfLife(long time);
    /// The count that came with the series from the server.
    int32_t countMEKs();

    /// Each a new MEK, which the caller deletes. The server makes the key for a parent MAK in mode
    /// SKM or SCKM, the client for the others; imported bytes are encrypted to the parent MAK
    /// unless it is in mode SKM or SCKM.
    MEK* getCurrentMEK();
    MEK* createMEK();
    MEK* importMEK(const unsigned char* bytes, unsigned long size);
    /// The series' MEKs, asked of the server on first use; lent for the series' life.
    MEKList* getAllMEKs();
    /// The series' own copy of its parent MAK, found on first use; lent for the series' life.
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
    /// Deletes the series on the server; this object stays as it is.
    void remove();

    internal::MEKSeries* getImpl() const { return impl; }

private:
    internal::MEKSeries* impl;
    bool owns;
    MEKList* meks = nullptr;
    MAK* parentMAK = nullptr;
    PermissionList* permissions = nullptr;
    AttributeValueList* attributes = nullptr;
};

} // namespace VYR::qel
