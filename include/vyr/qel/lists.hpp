// The small containers that managed objects lend or hand out: attributes, key IDs, texts and
// permission rules, with their iterators. Entries that an iterator hands out belong to the
// container and live as long as it; the caller deletes only the iterators it makes.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/sdk/keys.h>

namespace VYR::qel {

namespace internal {
class AttributeValue;
class AttributeValueList;
class AttributeValueListIterator;
class KeyIDList;
class PermissionList;
class StringList;
class StringListIterator;
template <class Container, class T>
class Iterator;
} // namespace internal

namespace api {
struct Access;
}

/// One attribute of a managed object: a name and a text value. Its setters change the attribute at
/// once without marking its object changed, and test the name for nothing.
class VYR_API AttributeValue {
public:
    AttributeValue(internal::AttributeValue* impl, bool owns) : impl(impl), owns(owns) {}
    AttributeValue(const AttributeValue&) = delete;
    AttributeValue& operator=(const AttributeValue&) = delete;

    String getAttribute();
    String getValue();
    void setAttribute(const char* name);
    void setAttribute(const unsigned short* name);
    void setValue(const char* value);
    void setValue(const unsigned short* value);

    internal::AttributeValue* getImpl() const { return impl; }

private:
    internal::AttributeValue* impl;
    [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
};

/// The attributes of one managed object, lent by it.
class VYR_API AttributeValueList {
public:
    /// Walks the list; next() and previous() throw VYRException (kVYRError_EndOfIteration) past
    /// either end.
    class VYR_API AttributeValueListIterator {
    public:
        explicit AttributeValueListIterator(const AttributeValueList& list);
        AttributeValueListIterator(const AttributeValueListIterator&) = delete;
        AttributeValueListIterator& operator=(const AttributeValueListIterator&) = delete;
        ~AttributeValueListIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the attribute, owned by the list.
        AttributeValue* next();
        AttributeValue* previous();

        internal::AttributeValueListIterator* getImpl() const { return impl; }

    private:
        internal::AttributeValueListIterator* impl;
    };

    AttributeValueList(internal::AttributeValueList* impl, bool owns) : impl(impl), owns(owns) {}
    AttributeValueList(const AttributeValueList&) = delete;
    AttributeValueList& operator=(const AttributeValueList&) = delete;

    internal::AttributeValueList* getImpl() const { return impl; }

private:
    internal::AttributeValueList* impl;
    [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
};

/// The key IDs an item was encrypted to.
class VYR_API KeyIDList {
public:
    /// Walks the list, lending the list's own copies of the IDs.
    class VYR_API KeyIDListIterator {
    public:
        explicit KeyIDListIterator(const KeyIDList& list);
        KeyIDListIterator(const KeyIDListIterator&) = delete;
        KeyIDListIterator& operator=(const KeyIDListIterator&) = delete;
        ~KeyIDListIterator();

        bool hasNext();
        bool hasPrevious();
        VYRKeyID* next();
        VYRKeyID* previous();

        internal::Iterator<internal::KeyIDList, VYRKeyID*>* getImpl() const { return impl; }

    private:
        internal::Iterator<internal::KeyIDList, VYRKeyID*>* impl;
    };

    KeyIDList(internal::KeyIDList* impl, bool owns) : impl(impl), owns(owns) {}
    KeyIDList(const KeyIDList&) = delete;
    KeyIDList& operator=(const KeyIDList&) = delete;
    ~KeyIDList();

    /// Appends a copy of the whole ID.
    void addKeyID(const VYRKeyID& id);

    internal::KeyIDList* getImpl() const { return impl; }

private:
    internal::KeyIDList* impl;
    bool owns;
};

/// Texts in order, duplicates kept.
class VYR_API StringList {
public:
    /// Walks the list, handing out copies of the texts.
    class VYR_API StringListIterator {
    public:
        explicit StringListIterator(const StringList& list);
        StringListIterator(const StringListIterator&) = delete;
        StringListIterator& operator=(const StringListIterator&) = delete;
        ~StringListIterator();

        bool hasNext();
        bool hasPrevious();
        String next();
        String previous();

        internal::StringListIterator* getImpl() const { return impl; }

    private:
        internal::StringListIterator* impl;
    };

    StringList(internal::StringList* impl, bool owns) : impl(impl), owns(owns) {}
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    ~StringList();

    /// Appends a copy.
    void addString(const char* text);
    void addString(const unsigned short* text);
    /// Removes every element equal to the text, byte for byte; none is no failure.
    void removeString(const char* text);
    void removeString(const unsigned short* text);

    internal::StringList* getImpl() const { return impl; }

private:
    internal::StringList* impl;
    bool owns;
};

/// The permission rules of one object, lent by it to be given to another's setPermissions.
class VYR_API PermissionList {
public:
    PermissionList(internal::PermissionList* impl, bool owns) : impl(impl), owns(owns) {}
    PermissionList(const PermissionList&) = delete;
    PermissionList& operator=(const PermissionList&) = delete;
    ~PermissionList();

    internal::PermissionList* getImpl() const { return impl; }

private:
    friend struct api::Access;

    internal::PermissionList* impl;
    bool owns;
};

} // namespace VYR::qel
