// The generic writer and reader of the schema's types, which walk a record's `fields` and hand
// each member to the writer or reader of its kind.
//
// Writers return 0 or the runtime's error code. Readers return the value read, or null with the
// runtime's error code left in the context. A reader presets its target to the type's defaults,
// so a child that an answer leaves out keeps its default.

#pragma once

#include "qel/protocol/types.h"
#include "qel/protocol/wire.h"

#include <stdsoap2.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The runtime's callbacks, made from the type list (records.cpp).
void* soap_instantiate(soap* soap, int type, const char* typeName, const char* arrayType,
                       size_t* size);
int soap_fbase(int type, int base);
void soap_container_insert(soap* soap, int sourceType, int targetType, void* list, size_t index,
                           const void* element, void** inserted);

namespace VYR::qel::protocol {

template <class T>
concept Record = requires(T& value)
{
    value.fields([](const char*, auto&) {});
};

template <class T>
concept Enumeration = std::is_enum_v<T>;

// Defaults.

template <class T>
void reset(T& value)
{
    value = T{};
}

/// A rule's choice texts are not the rule's: they stay where they are.
inline void reset(qel__PermissionRule& rule)
{
    rule.source_choice = 0;
    rule.target_choice = 0;
    rule.action = kVYRqelPermissionAction_Create;
}

// Marking for multiple references, which the literal messages of this client never use; the
// marks follow the runtime's generated-code interface all the same.

inline void mark(soap* soap, const int32_t& value)
{
    soap_embedded(soap, &value, kTypeInt);
}

inline void mark(soap* soap, const xsd__base64Binary& value)
{
    soap_embedded(soap, &value, kTypeBase64);
    if (value.__ptr)
        soap_array_reference(soap, &value, &value, 1, kTypeBase64);
}

inline void mark(soap* soap, int32_t* const& value)
{
    soap_reference(soap, value, kTypeInt);
}

inline void mark(soap* soap, xsd__base64Binary* const& value)
{
    if (value && value->__ptr)
        soap_array_reference(soap, value, value, 1, kTypeBase64);
}

void mark(soap* soap, const qel__PermissionRule& rule);

template <class T>
void mark(soap*, const T&)
{}

template <Record R>
void mark(soap* soap, const R& record)
{
    const_cast<R&>(record).fields([soap](const char*, const auto& member) { mark(soap, member); });
}

template <class T>
void mark(soap* soap, const std::vector<T>& items)
{
    for (const auto& item : items)
        mark(soap, item);
}

// Writing. Every member is written with an empty type name, so no element carries `xsi:type`.

int write(soap* soap, const char* tag, const std::string& text, const char* type = "");
int write(soap* soap, const char* tag, int32_t number, const char* type = "");
int write(soap* soap, const char* tag, bool flag, const char* type = "");
int write(soap* soap, const char* tag, time_t time, const char* type = "");
int write(soap* soap, const char* tag, const xsd__base64Binary& bytes, const char* type = "");
int write(soap* soap, const char* tag, const qel__PermissionRule& rule, const char* type = "");

template <Record R>
int write(soap* soap, const char* tag, const R& record, const char* type = "");

/// An optional value is written only when it is there.
template <class T>
requires std::same_as<T, int32_t> || std::same_as<T, xsd__base64Binary>
int write(soap* soap, const char* tag, T* const& value, const char* type = "")
{
    return value ? write(soap, tag, *value, type) : SOAP_OK;
}

template <Enumeration E>
int write(soap* soap, const char* tag, E code, const char* type = "")
{
    return writeWord(soap, tag, words<E>(), code, type);
}

template <class T>
int write(soap* soap, const char* tag, const std::vector<T>& items, const char* type = "")
{
    for (const auto& item : items)
        if (write(soap, tag, item, type))
            return soap->error;
    return SOAP_OK;
}

template <Record R>
int write(soap* soap, const char* tag, const R& record, const char* type)
{
    if (beginOut(soap, tag, &record, Type<R>::kId, type))
        return soap->error;
    int error = SOAP_OK;
    const_cast<R&>(record).fields([&](const char* name, const auto& member) {
        if (!error)
            error = write(soap, name, member);
    });
    return error ? error : soap_element_end_out(soap, tag);
}

// Reading. Each reader reads the next element, which must bear `tag` unless `tag` is null.

std::string* read(soap* soap, const char* tag, std::string* text, const char* type);
int32_t* read(soap* soap, const char* tag, int32_t* number, const char* type);
bool* read(soap* soap, const char* tag, bool* flag, const char* type);
time_t* read(soap* soap, const char* tag, time_t* time, const char* type);
xsd__base64Binary* read(soap* soap, const char* tag, xsd__base64Binary* bytes, const char* type);
qel__PermissionRule* read(soap* soap, const char* tag, qel__PermissionRule* rule, const char* type);

template <Enumeration E>
E* read(soap* soap, const char* tag, E* code, const char* type)
{
    if (!code)
        code = static_cast<E*>(soap_malloc(soap, sizeof(E)));
    if (!code) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    int32_t value = *code;
    if (!readWord(soap, tag, words<E>(), value, type))
        return nullptr;
    *code = static_cast<E>(value);
    return code;
}

/// How many list items are being read on this thread. A list item is read into a local and then
/// moved into its list, which may move it again as it grows: the runtime must not keep its address
/// for an `id` or `href` found inside it.
inline thread_local int listItemsBeingRead = 0;

/// Refuses an element with an `id` or `href` inside a list item (see above).
inline bool refusesReferenceHere(soap* soap)
{
    if (listItemsBeingRead == 0 || !(*soap->id || isReference(soap)))
        return false;
    soap->error = SOAP_HREF;
    return true;
}

/// Refuses a second reference to one element. Each reference copies the element whole, so that
/// many references to one, and many again inside the one they copy, would grow a small answer
/// without bound.
inline bool refusesSecondReference(soap* soap, const char* href)
{
    const soap_ilist* named = soap_lookup(soap, href);
    if (!named || !named->flist)
        return false;
    soap->error = SOAP_HREF;
    return true;
}

/// Copies a record that a later element of the message carries under an `id`.
template <class R>
void copy(soap*, int, int, void* destination, size_t, const void* source, void**)
{
    *static_cast<R*>(destination) = *static_cast<const R*>(source);
}

template <class R>
bool readChildren(soap* soap, R& record);

/// Reads a record's element: its defaults, then its children, or, for an element that refers to
/// another by `href`, the record that the runtime copies in when the reference resolves. The
/// runtime writes into its own buffers of the id and the reference, so it is given copies.
template <class R>
R* readRecord(soap* soap, const char* tag, R* record, const char* type,
              bool (*children)(struct soap*, R&))
{
    constexpr int kId = Type<R>::kId;
    if (soap_element_begin_in(soap, tag, 0, type) || refusesReferenceHere(soap))
        return nullptr;
    const std::string id = soap->id;
    record = static_cast<R*>(soap_id_enter(soap, id.c_str(), record, kId, sizeof(R), soap->type,
                                           soap->arrayType, soap_instantiate, soap_fbase));
    if (!record)
        return nullptr;
    reset(*record);
    if (isReference(soap)) {
        const std::string href = soap->href;
        if (refusesSecondReference(soap, href.c_str()))
            return nullptr;
        record = static_cast<R*>(soap_id_forward(soap, href.c_str(), record, 0, kId, kId, sizeof(R),
                                                 0, copy<R>, soap_fbase));
        return soap->body && soap_element_end_in(soap, tag) ? nullptr : record;
    }
    if (soap->body && (!children(soap, *record) || soap_element_end_in(soap, tag)))
        return nullptr;
    return record;
}

template <Record R>
R* read(soap* soap, const char* tag, R* record, const char* type)
{
    return readRecord(soap, tag, record, type, readChildren<R>);
}

/// The schema name that a member's element may carry as `xsi:type`; texts accept any.
template <class T>
const char* schemaName()
{
    if constexpr (std::same_as<T, std::string>)
        return nullptr;
    else if constexpr (std::same_as<T, int32_t>)
        return "xsd:int";
    else if constexpr (std::same_as<T, bool>)
        return "xsd:boolean";
    else if constexpr (std::same_as<T, time_t>)
        return "xsd:dateTime";
    else if constexpr (std::same_as<T, xsd__base64Binary>)
        return "xsd:base64Binary";
    else if constexpr (std::same_as<T, char>)
        return "xsd:byte";
    else if constexpr (std::same_as<T, unsigned char>)
        return "xsd:unsignedByte";
    else if constexpr (std::same_as<T, unsigned int>)
        return "xsd:unsignedInt";
    else
        return Type<T>::kSchemaName.text;
}

/// An item that refers to a later element by `href` is appended when the reference resolves.
template <class T>
bool forwardItem(soap* soap, std::vector<T>& items)
{
    constexpr int kList = Type<std::vector<T>>::kId;
    if (soap_element_begin_in(soap, nullptr, 0, nullptr) || refusesReferenceHere(soap))
        return false;
    constexpr unsigned kItemsAreValues = 0; // the level of indirection of the list's items
    const std::string href = soap->href;
    if (refusesSecondReference(soap, href.c_str()) ||
        !soap_id_forward(soap, href.c_str(), &items, items.size(), Type<T>::kId, kList, sizeof(T),
                         kItemsAreValues, soap_container_insert, soap_fbase))
        return false;
    return !(soap->body && soap_element_end_in(soap, nullptr));
}

/// Reads the peeked element into a member; a list member gains one item. False with the
/// context's error set when the element does not read.
template <class T>
bool readMember(soap* soap, T& member)
{
    return read(soap, nullptr, &member, schemaName<T>()) != nullptr;
}

template <class T>
bool readMember(soap* soap, T*& member)
{
    auto* value = static_cast<T*>(soap_malloc(soap, sizeof(T)));
    if (!value) {
        soap->error = SOAP_EOM;
        return false;
    }
    *value = T{};
    member = read(soap, nullptr, value, schemaName<T>());
    return member != nullptr;
}

template <class T>
bool readMember(soap* soap, std::vector<T>& items)
{
    if constexpr (Record<T> || std::same_as<T, qel__PermissionRule>) {
        if (isReference(soap))
            return forwardItem(soap, items);
    }
    T item{};
    ++listItemsBeingRead;
    const bool itemRead = read(soap, nullptr, &item, schemaName<T>()) != nullptr;
    --listItemsBeingRead;
    if (!itemRead)
        return false;
    items.push_back(std::move(item));
    return true;
}

template <class T>
constexpr bool isList = false;
template <class T>
constexpr bool isList<std::vector<T>> = true;

/// Reads the children of a record in any order: each goes to the first open member of its local
/// name; a single-valued member then closes, so the first occurrence wins. A child no member takes
/// is skipped with its content, unless it is in the envelope's namespace (3) or must be understood
/// (8).
template <class R>
bool readChildren(soap* soap, R& record)
{
    constexpr std::size_t kMaxFields = 32; // no record has more
    std::array<bool, kMaxFields> closed{};
    for (;;) {
        if (soap_peek_element(soap))
            return endOfChildren(soap);
        if (isEnvelopeElement(soap))
            return false;
        const std::string_view name = localName(soap->tag);
        bool taken = false;
        bool failed = false;
        std::size_t index = 0;
        record.fields([&](const char* element, auto& member) {
            const std::size_t slot = index++;
            if (taken || closed[slot] || name != element)
                return;
            taken = true;
            failed = !readMember(soap, member);
            closed[slot] = !isList<std::remove_cvref_t<decltype(member)>>;
        });
        if (failed || (!taken && !skip(soap)))
            return false;
    }
}

// Top-level writer and reader, as the call stubs use them.

template <class T>
int put(soap* soap, const T& value, const char* tag, const char* type)
{
    soap_embed(soap, &value, nullptr, 0, Type<T>::kId);
    return write(soap, tag, value, type) ? soap->error : SOAP_OK;
}

/// True when the peeked element names a type that the dispatcher can read, by its id, its
/// reference or its name.
bool namesType(soap* soap);

/// Reads the value, then every further element of the parent that names a type of the schema;
/// an element that names none fails with the tag mismatch code.
bool readIndependents(soap* soap);

template <class T>
T* get(soap* soap, T* value, const char* tag, const char* type)
{
    value = read(soap, tag, value, type);
    return value && readIndependents(soap) ? value : nullptr;
}

} // namespace VYR::qel::protocol
