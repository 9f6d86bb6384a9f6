// The writers and readers of the leaf types and of permission rules, and the per-type functions
// and dispatchers that the type list makes.

#include "qel/protocol/envelope.h"
#include "qel/protocol/exports.h"
#include "qel/protocol/serializers.h"

#include <charconv>
#include <limits>
#include <new>

namespace VYR::qel::protocol {

namespace {

/// What the deletion dispatcher answers for a type it does not know.
constexpr int kUnknownType = -1;

/// Allocates a value in the context's plain memory when a reader is given no target.
template <class T>
T* sTarget(soap* soap, T* target)
{
    if (target)
        return target;
    target = static_cast<T*>(soap_malloc(soap, sizeof(T)));
    if (!target) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    return new (target) T{};
}

/// Reads a leaf element's text and converts it; an empty tag keeps the target.
template <class T>
T* sReadLeaf(soap* soap, const char* tag, T* target, const char* type, auto&& convert)
{
    if (soap_element_begin_in(soap, tag, 0, type) || !(target = sTarget(soap, target)))
        return nullptr;
    if (!soap->body)
        return target;
    const char* text = elementText(soap);
    if (!text || !convert(text, *target) || soap_element_end_in(soap, tag))
        return nullptr;
    return target;
}

int sWriteLeaf(soap* soap, const char* tag, const void* value, int typeId, const char* type,
               const std::string& text)
{
    if (beginOut(soap, tag, value, typeId, type) || soap_send(soap, text.c_str()))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

struct Alternative {
    int selector;
    const char* element;
};

constexpr Alternative kSources[] = {{1, "source-group-uuid"}, {2, "source-consumer-uuid"}};
constexpr Alternative kTargets[] = {{1, "target-mak-uuid"},
                                    {2, "target-mek-series-uuid"},
                                    {3, "target-msd-uuid"},
                                    {4, "target-consumer-uuid"}};

template <std::size_t N>
const char* sElementOf(const Alternative (&alternatives)[N], int selector)
{
    for (const auto& alternative : alternatives)
        if (alternative.selector == selector)
            return alternative.element;
    return nullptr;
}

template <std::size_t N>
int sSelectorOf(const Alternative (&alternatives)[N], std::string_view element)
{
    for (const auto& alternative : alternatives)
        if (element == alternative.element)
            return alternative.selector;
    return 0;
}

template <std::size_t N>
int sWriteChoice(soap* soap, const Alternative (&alternatives)[N], int selector, char* text)
{
    const char* element = sElementOf(alternatives, selector);
    if (!element || !text)
        return SOAP_OK;
    if (soap_element_begin_out(soap, element, -1, "") || sendText(soap, text))
        return soap->error;
    return soap_element_end_out(soap, element);
}

/// Reads the next element as one of the alternatives, its text into the context's memory.
template <std::size_t N>
char* sReadChoice(soap* soap, const Alternative (&alternatives)[N], int& selector)
{
    selector = 0;
    if (soap_peek_element(soap))
        return nullptr;
    const int chosen = sSelectorOf(alternatives, localName(soap->tag));
    if (!chosen) {
        soap->error = SOAP_TAG_MISMATCH;
        return nullptr;
    }
    if (soap_element_begin_in(soap, nullptr, 0, nullptr))
        return nullptr;
    const char* text = elementText(soap);
    char* copy = text ? soap_strdup(soap, text) : nullptr;
    if (!copy || (soap->body && soap_element_end_in(soap, nullptr)))
        return nullptr;
    selector = chosen;
    return copy;
}

bool sReadRuleChildren(soap* soap, qel__PermissionRule& rule)
{
    bool haveSource = false, haveTarget = false, haveAction = false;
    for (;;) {
        if (soap_peek_element(soap))
            return endOfChildren(soap);
        const std::string_view name = localName(soap->tag);
        bool ok = true;
        if (!haveSource && sSelectorOf(kSources, name)) {
            haveSource = true;
            ok = soap_in_qel__PermissionSource(soap, &rule.source_choice, &rule.source);
        } else if (!haveTarget && sSelectorOf(kTargets, name)) {
            haveTarget = true;
            ok = soap_in_qel__PermissionTarget(soap, &rule.target_choice, &rule.target);
        } else if (!haveAction && name == "action") {
            haveAction = true;
            ok = read(soap, nullptr, &rule.action, "qel:PermissionAction");
        } else {
            ok = skip(soap);
        }
        if (!ok)
            return false;
    }
}

/// Makes one object (n negative) or an array of n in the context's list of objects.
template <class T>
T* sInstantiate(soap* soap, int n, size_t* size)
{
    soap_clist* entry = soap_link(soap, Type<T>::kId, n, soap_fdelete);
    if (!entry)
        return nullptr;
    if (n < 0) {
        entry->ptr = new T{};
        if (size)
            *size = sizeof(T);
    } else {
        entry->ptr = new (std::nothrow) T[n]{};
        if (!entry->ptr) {
            soap->error = SOAP_EOM;
            return nullptr;
        }
        if (size)
            *size = n * sizeof(T);
    }
    return static_cast<T*>(entry->ptr);
}

template <class T>
void sDelete(soap_clist* entry)
{
    if (entry->size < 0)
        delete static_cast<T*>(entry->ptr);
    else
        delete[] static_cast<T*>(entry->ptr);
}

/// A list reads the run of elements named `tag` and appends them; null when there is none.
template <class T>
std::vector<T>* sReadList(soap* soap, const char* tag, std::vector<T>* list)
{
    const auto named = [&] { return !tag || localName(soap->tag) == localName(tag); };
    if (soap_peek_element(soap))
        return nullptr;
    if (!named()) {
        soap->error = SOAP_TAG_MISMATCH;
        return nullptr;
    }
    if (!list && !(list = sInstantiate<std::vector<T>>(soap, -1, nullptr)))
        return nullptr;
    do {
        if (!readMember(soap, *list))
            return nullptr;
    } while (!soap_peek_element(soap) && named());
    const bool runEnded =
        soap->error == SOAP_OK || soap->error == SOAP_NO_TAG || soap->error == SOAP_TAG_MISMATCH;
    if (!runEnded)
        return nullptr;
    soap->error = SOAP_OK;
    return list;
}

} // namespace

// Leaves.

int write(soap* soap, const char* tag, const std::string& text, const char* type)
{
    if (beginOut(soap, tag, &text, kTypeString, type) || sendText(soap, text))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

int write(soap* soap, const char* tag, int32_t number, const char* type)
{
    return sWriteLeaf(soap, tag, &number, kTypeInt, type, std::to_string(number));
}

int write(soap* soap, const char* tag, bool flag, const char* type)
{
    return sWriteLeaf(soap, tag, &flag, kTypeBoolean, type, flag ? "true" : "false");
}

int write(soap* soap, const char* tag, time_t time, const char* type)
{
    return sWriteLeaf(soap, tag, &time, kTypeDateTime, type, formatTime(time));
}

int write(soap* soap, const char* tag, const xsd__base64Binary& bytes, const char* type)
{
    if (!bytes.__ptr)
        return SOAP_OK;
    if (beginOut(soap, tag, &bytes, kTypeBase64, type) ||
        soap_putbase64(soap, bytes.__ptr, bytes.__size))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

int write(soap* soap, const char* tag, const qel__PermissionRule& rule, const char* type)
{
    if (beginOut(soap, tag, &rule, Type<qel__PermissionRule>::kId, type) ||
        soap_out_qel__PermissionSource(soap, rule.source_choice, &rule.source) ||
        soap_out_qel__PermissionTarget(soap, rule.target_choice, &rule.target) ||
        write(soap, "action", rule.action))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

std::string* read(soap* soap, const char* tag, std::string* text, const char* type)
{
    if (soap_element_begin_in(soap, tag, 1, type))
        return nullptr;
    if (!text && !(text = sInstantiate<std::string>(soap, -1, nullptr)))
        return nullptr;
    const char* value = elementText(soap);
    if (!value)
        return nullptr;
    *text = value;
    return soap->body && soap_element_end_in(soap, tag) ? nullptr : text;
}

int32_t* read(soap* soap, const char* tag, int32_t* number, const char* type)
{
    return sReadLeaf(soap, tag, number, type, [soap](const char* text, int32_t& value) {
        const auto parsed = parseInt(text);
        if (!parsed)
            soap->error = SOAP_TYPE;
        value = parsed.value_or(value);
        return parsed.has_value();
    });
}

bool* read(soap* soap, const char* tag, bool* flag, const char* type)
{
    return sReadLeaf(soap, tag, flag, type, [soap](const char* text, bool& value) {
        const auto parsed = parseBool(text);
        if (!parsed)
            soap->error = SOAP_TYPE;
        value = parsed.value_or(value);
        return parsed.has_value();
    });
}

time_t* read(soap* soap, const char* tag, time_t* time, const char* type)
{
    return sReadLeaf(soap, tag, time, type, [](const char* text, time_t& value) {
        value = parseTime(text);
        return true;
    });
}

xsd__base64Binary* read(soap* soap, const char* tag, xsd__base64Binary* bytes, const char* type)
{
    if (soap_element_begin_in(soap, tag, 0, type))
        return nullptr;
    if (!bytes && !(bytes = sInstantiate<xsd__base64Binary>(soap, -1, nullptr)))
        return nullptr;
    const char* text = elementText(soap);
    if (!text || !decodeBase64(soap, text, *bytes))
        return nullptr;
    return soap->body && soap_element_end_in(soap, tag) ? nullptr : bytes;
}

qel__PermissionRule* read(soap* soap, const char* tag, qel__PermissionRule* rule, const char* type)
{
    return readRecord(soap, tag, rule, type, sReadRuleChildren);
}

void mark(soap* soap, const qel__PermissionRule& rule)
{
    soap_serialize_qel__PermissionSource(soap, rule.source_choice, &rule.source);
    soap_serialize_qel__PermissionTarget(soap, rule.target_choice, &rule.target);
}

bool readIndependents(soap* soap)
{
    for (;;) {
        if (soap_peek_element(soap))
            return endOfChildren(soap) || soap->error == SOAP_EOF;
        int type = 0;
        if (!soap_getelement(soap, nullptr, &type))
            return false;
    }
}

} // namespace VYR::qel::protocol

using namespace VYR::qel::protocol;

// The per-type functions.

#define VYR_QEL_VALUE_FUNCTIONS(T)                                                                 \
    void soap_default_##T(soap*, T* value)                                                         \
    {                                                                                              \
        reset(*value);                                                                             \
    }                                                                                              \
    void soap_serialize_##T(soap* soap, const T* value)                                            \
    {                                                                                              \
        mark(soap, *value);                                                                        \
    }                                                                                              \
    int soap_out_##T(soap* soap, const char* tag, int, const T* value, const char* type)           \
    {                                                                                              \
        return write(soap, tag, *value, type);                                                     \
    }

#define VYR_QEL_TOP_LEVEL_FUNCTIONS(T)                                                             \
    T* soap_in_##T(soap* soap, const char* tag, T* value, const char* type)                        \
    {                                                                                              \
        return read(soap, tag, value, type);                                                       \
    }                                                                                              \
    int soap_put_##T(soap* soap, const T* value, const char* tag, const char* type)                \
    {                                                                                              \
        return put(soap, *value, tag, type);                                                       \
    }                                                                                              \
    T* soap_get_##T(soap* soap, T* value, const char* tag, const char* type)                       \
    {                                                                                              \
        return get(soap, value, tag, type);                                                        \
    }

#define VYR_QEL_OBJECT_FUNCTIONS(T)                                                                \
    T* soap_instantiate_##T(soap* soap, int n, const char*, const char*, size_t* size)             \
    {                                                                                              \
        return sInstantiate<T>(soap, n, size);                                                     \
    }                                                                                              \
    T* soap_new_##T(soap* soap, int n)                                                             \
    {                                                                                              \
        return sInstantiate<T>(soap, n, nullptr);                                                  \
    }                                                                                              \
    void soap_delete_##T(soap* soap, T* value)                                                     \
    {                                                                                              \
        soap_delete(soap, value);                                                                  \
    }                                                                                              \
    void soap_copy_##T(soap* soap, int sourceType, int targetType, void* destination,              \
                       size_t index, const void* source, void** inserted)                          \
    {                                                                                              \
        copy<T>(soap, sourceType, targetType, destination, index, source, inserted);               \
    }

#define VYR_QEL_RECORD_FUNCTIONS(id, T)                                                            \
    VYR_QEL_VALUE_FUNCTIONS(T) VYR_QEL_TOP_LEVEL_FUNCTIONS(T) VYR_QEL_OBJECT_FUNCTIONS(T)
#define VYR_QEL_ENUMERATION_FUNCTIONS(id, E)                                                       \
    VYR_QEL_VALUE_FUNCTIONS(E) VYR_QEL_TOP_LEVEL_FUNCTIONS(E)
#define VYR_QEL_LIST_FUNCTIONS(id, L, item)                                                        \
    VYR_QEL_VALUE_FUNCTIONS(L)                                                                     \
    VYR_QEL_OBJECT_FUNCTIONS(L) L* soap_in_##L(soap* soap, const char* tag, L* list, const char*)  \
    {                                                                                              \
        return sReadList(soap, tag, list);                                                         \
    }

VYR_QEL_RECORDS(VYR_QEL_RECORD_FUNCTIONS)
VYR_QEL_ENUMERATIONS(VYR_QEL_ENUMERATION_FUNCTIONS)
VYR_QEL_LISTS(VYR_QEL_LIST_FUNCTIONS)
VYR_QEL_OBJECT_FUNCTIONS(xsd__base64Binary)
VYR_QEL_VALUE_FUNCTIONS(std__string)
VYR_QEL_TOP_LEVEL_FUNCTIONS(std__string)
VYR_QEL_OBJECT_FUNCTIONS(std__string)
VYR_QEL_ENVELOPE_TYPES(VYR_QEL_OBJECT_FUNCTIONS)

// The choices of a permission rule.

void soap_serialize_qel__PermissionSource(soap* soap, int choice,
                                          const qel__PermissionSource* value)
{
    if (sElementOf(kSources, choice))
        soap_reference(soap, value->source_group_uuid, kTypeText);
}

void soap_serialize_qel__PermissionTarget(soap* soap, int choice,
                                          const qel__PermissionTarget* value)
{
    if (sElementOf(kTargets, choice))
        soap_reference(soap, value->target_mak_uuid, kTypeText);
}

int soap_out_qel__PermissionSource(soap* soap, int choice, const qel__PermissionSource* value)
{
    return sWriteChoice(soap, kSources, choice, value->source_group_uuid);
}

int soap_out_qel__PermissionTarget(soap* soap, int choice, const qel__PermissionTarget* value)
{
    return sWriteChoice(soap, kTargets, choice, value->target_mak_uuid);
}

qel__PermissionSource* soap_in_qel__PermissionSource(soap* soap, int* choice,
                                                     qel__PermissionSource* value)
{
    value->source_group_uuid = sReadChoice(soap, kSources, *choice);
    return value->source_group_uuid ? value : nullptr;
}

qel__PermissionTarget* soap_in_qel__PermissionTarget(soap* soap, int* choice,
                                                     qel__PermissionTarget* value)
{
    value->target_mak_uuid = sReadChoice(soap, kTargets, *choice);
    return value->target_mak_uuid ? value : nullptr;
}

// The dispatchers.

namespace VYR::qel::protocol {

/// The small numbers of XML Schema that only the dispatchers meet.
template <class T>
concept SmallNumber =
    std::same_as<T, char> || std::same_as<T, unsigned char> || std::same_as<T, unsigned int>;

template <SmallNumber T>
int write(soap* soap, const char* tag, T number, const char* type)
{
    return sWriteLeaf(soap, tag, &number, kTypeInt, type, std::to_string(number));
}

template <SmallNumber T>
T* read(soap* soap, const char* tag, T* number, const char* type)
{
    return sReadLeaf(soap, tag, number, type, [soap](const char* text, T& value) {
        const std::string_view digits = trimmed(text);
        long long parsed = 0;
        const auto [end, error] = std::from_chars(digits.data() + (digits.starts_with('+') ? 1 : 0),
                                                  digits.data() + digits.size(), parsed);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            parsed < std::numeric_limits<T>::min() || parsed > std::numeric_limits<T>::max()) {
            soap->error = SOAP_TYPE;
            return false;
        }
        value = static_cast<T>(parsed);
        return true;
    });
}

} // namespace VYR::qel::protocol

namespace {

/// What the dispatchers know of one type that has an element form.
struct Dispatch {
    int id;
    const char* name;
    void* (*read)(soap*, const char* tag);
    int (*write)(soap*, const void* value, const char* tag, int id);
    void (*mark)(soap*, const void* value);
};

template <class T>
constexpr Dispatch sDispatch(int id, const char* name)
{
    return {
        id,
        name,
        [](soap* soap, const char* tag) -> void* {
            return read(soap, tag, static_cast<T*>(nullptr), schemaName<T>());
        },
        [](soap* soap, const void* value, const char* tag, int) {
            const char* type = schemaName<T>();
            return write(soap, tag, *static_cast<const T*>(value), type ? type : "xsd:string");
        },
        [](soap* soap, const void* value) { mark(soap, *static_cast<const T*>(value)); },
    };
}

/// A zero-terminated text, read into the context's memory; `qualified` reads a QName.
template <bool qualified>
constexpr Dispatch sTextDispatch(int id, const char* name)
{
    return {
        id,
        name,
        [](soap* soap, const char* tag) -> void* {
            if (soap_element_begin_in(soap, tag, 1, nullptr))
                return nullptr;
            const char* text = elementText(soap);
            char* value = nullptr;
            if (!text)
                return nullptr;
            if (qualified)
                soap_s2QName(soap, text, &value, -1, -1, nullptr);
            else
                value = soap_strdup(soap, text);
            return !value || (soap->body && soap_element_end_in(soap, tag)) ? nullptr : value;
        },
        [](soap* soap, const void* value, const char* tag, int) {
            const char* text = *static_cast<char* const*>(value);
            if (!text)
                return SOAP_OK;
            if (soap_element_begin_out(soap, tag, -1, qualified ? "xsd:QName" : "xsd:string") ||
                sendText(soap, text))
                return soap->error;
            return soap_element_end_out(soap, tag);
        },
        [](soap* soap, const void* value) {
            soap_reference(soap, *static_cast<char* const*>(value), kTypeText);
        },
    };
}

/// An optional value: the dispatchers read and write what it points to.
template <class T>
constexpr Dispatch sPointerDispatch(int id)
{
    return {
        id,
        nullptr,
        [](soap* soap, const char* tag) -> void* {
            auto** slot = static_cast<T**>(soap_malloc(soap, sizeof(T*)));
            T* target = sTarget(soap, static_cast<T*>(nullptr));
            if (!slot || !target) {
                soap->error = SOAP_EOM;
                return nullptr;
            }
            *slot = read(soap, tag, target, schemaName<T>());
            return *slot ? slot : nullptr;
        },
        [](soap* soap, const void* value, const char* tag, int) {
            const T* target = *static_cast<T* const*>(value);
            return target ? write(soap, tag, *target, schemaName<T>()) : SOAP_OK;
        },
        [](soap* soap, const void* value) { mark(soap, *static_cast<T* const*>(value)); },
    };
}

#define VYR_QEL_DISPATCH(id, T) sDispatch<T>(id, Type<T>::kSchemaName.text),

/// In the order in which an element's type name is matched: built-in types first, then the
/// enumerations and the records by descending identifier.
const Dispatch kDispatch[] = {
    sDispatch<std::string>(kTypeString, "xsd:string"),
    sDispatch<char>(kTypeByte, "xsd:byte"),
    sDispatch<int32_t>(kTypeInt, "xsd:int"),
    sDispatch<unsigned char>(kTypeUnsignedByte, "xsd:unsignedByte"),
    sDispatch<unsigned int>(kTypeUnsignedInt, "xsd:unsignedInt"),
    sDispatch<time_t>(kTypeDateTime, "xsd:dateTime"),
    sDispatch<qel__VerificationResponseEntry>(97, "qel:VerificationResponseEntry"),
    sDispatch<qel__MAKPublicKeyAlgorithm>(69, "qel:MAKPublicKeyAlgorithm"),
    sDispatch<qel__PermissionAction>(49, "qel:PermissionAction"),
    sDispatch<qel__SearchLocationType>(48, "qel:SearchLocationType"),
    sDispatch<qel__ConsumerType>(47, "qel:ConsumerType"),
    sDispatch<qel__MAKKeyMode>(46, "qel:MAKKeyMode"),
    sDispatch<bool>(kTypeBoolean, "xsd:boolean"),
};

const Dispatch kRecordDispatch[] = {VYR_QEL_RECORDS(VYR_QEL_DISPATCH)};

const Dispatch kBase64Dispatch = sDispatch<xsd__base64Binary>(kTypeBase64, "xsd:base64Binary");

/// Matched by the element's own name only, after every other type.
const Dispatch kQNameDispatch = sTextDispatch<true>(kTypeQName, "xsd:QName");

/// Reached by type identifier only.
const Dispatch kIdentifiedDispatch[] = {
    sTextDispatch<false>(kTypeText, nullptr),
    sTextDispatch<false>(kTypeChoiceText, nullptr),
    sPointerDispatch<unsigned char>(kTypePointerToUnsignedByte),
    sPointerDispatch<xsd__base64Binary>(kTypePointerToBase64),
    sPointerDispatch<int32_t>(kTypePointerToInt),
};

const Dispatch* sFind(int id)
{
    for (const auto& entry : kDispatch)
        if (entry.id == id)
            return &entry;
    for (const auto& entry : kRecordDispatch)
        if (entry.id == id)
            return &entry;
    for (const auto& entry : kIdentifiedDispatch)
        if (entry.id == id)
            return &entry;
    if (id == kTypeQName)
        return &kQNameDispatch;
    return id == kTypeBase64 ? &kBase64Dispatch : nullptr;
}

const Dispatch* sMatch(soap* soap, const char* name, const char* ownName)
{
    for (const auto& entry : kDispatch)
        if (!soap_match_tag(soap, name, entry.name))
            return &entry;
    for (auto entry = std::rbegin(kRecordDispatch); entry != std::rend(kRecordDispatch); ++entry)
        if (!soap_match_tag(soap, name, entry->name))
            return &*entry;
    if (!soap_match_tag(soap, name, kBase64Dispatch.name))
        return &kBase64Dispatch;
    return soap_match_tag(soap, ownName, kQNameDispatch.name) ? nullptr : &kQNameDispatch;
}

/// The reader of the peeked element, by the type that its id or reference was announced with, or
/// else by its name; null, with type 0, when no type of ours places it.
const Dispatch* sReaderOfPeeked(soap* soap, int& type)
{
    type = *soap->id ? soap_lookup_type(soap, soap->id) : 0;
    if (!type && *soap->href)
        type = soap_lookup_type(soap, soap->href);
    if (const Dispatch* known = type ? sFind(type) : nullptr)
        return known;
    const Dispatch* matched = sMatch(soap, *soap->type ? soap->type : soap->tag, soap->tag);
    type = matched ? matched->id : 0;
    return matched;
}

} // namespace

bool VYR::qel::protocol::namesType(soap* soap)
{
    int type = 0;
    return sReaderOfPeeked(soap, type) != nullptr;
}

void* soap_instantiate(soap* soap, int type, const char*, const char*, size_t* size)
{
    switch (type) {
#define VYR_QEL_CASE(id, T)                                                                        \
    case id:                                                                                       \
        return sInstantiate<T>(soap, -1, size);
        VYR_QEL_RECORDS(VYR_QEL_CASE)
#undef VYR_QEL_CASE
#define VYR_QEL_CASE(id, L, item)                                                                  \
    case id:                                                                                       \
        return sInstantiate<L>(soap, -1, size);
        VYR_QEL_LISTS(VYR_QEL_CASE)
#undef VYR_QEL_CASE
#define VYR_QEL_CASE(T)                                                                            \
    case Type<T>::kId:                                                                             \
        return sInstantiate<T>(soap, -1, size);
        VYR_QEL_ENVELOPE_TYPES(VYR_QEL_CASE)
        VYR_QEL_CASE(xsd__base64Binary)
        VYR_QEL_CASE(std::string)
#undef VYR_QEL_CASE
    default:
        return nullptr;
    }
}

int soap_fdelete(soap*, soap_clist* entry)
{
    if (!entry->ptr)
        return SOAP_OK;
    switch (entry->type) {
#define VYR_QEL_CASE(id, T)                                                                        \
    case id:                                                                                       \
        sDelete<T>(entry);                                                                         \
        return SOAP_OK;
        VYR_QEL_RECORDS(VYR_QEL_CASE)
#undef VYR_QEL_CASE
#define VYR_QEL_CASE(id, L, item)                                                                  \
    case id:                                                                                       \
        sDelete<L>(entry);                                                                         \
        return SOAP_OK;
        VYR_QEL_LISTS(VYR_QEL_CASE)
#undef VYR_QEL_CASE
#define VYR_QEL_CASE(T)                                                                            \
    case Type<T>::kId:                                                                             \
        sDelete<T>(entry);                                                                         \
        return SOAP_OK;
        VYR_QEL_ENVELOPE_TYPES(VYR_QEL_CASE)
        VYR_QEL_CASE(xsd__base64Binary)
        VYR_QEL_CASE(std::string)
#undef VYR_QEL_CASE
    default:
        return kUnknownType;
    }
}

int soap_fbase(int, int)
{
    return 0;
}

void soap_container_insert(soap*, int, int targetType, void* list, size_t, const void* element,
                           void** inserted)
{
    switch (targetType) {
#define VYR_QEL_CASE(id, L, item)                                                                  \
    case id: {                                                                                     \
        auto& items = *static_cast<L*>(list);                                                      \
        items.push_back(*static_cast<const item*>(element));                                       \
        if (inserted)                                                                              \
            *inserted = &items.back();                                                             \
        return;                                                                                    \
    }
        VYR_QEL_LISTS(VYR_QEL_CASE)
#undef VYR_QEL_CASE
    default:
        return;
    }
}

extern "C" {

VYR_QEL_RUNTIME_IMPORT void* soap_getelement(soap* soap, const char* tag, int* type)
{
    if (soap_peek_element(soap))
        return nullptr;
    const Dispatch* reader = sReaderOfPeeked(soap, *type);
    if (!reader) {
        soap->error = SOAP_TAG_MISMATCH;
        return nullptr;
    }
    return reader->read(soap, tag);
}

VYR_QEL_RUNTIME_IMPORT int soap_putelement(soap* soap, const void* value, const char* tag, int id,
                                           int type)
{
    const Dispatch* known = sFind(type);
    return known ? known->write(soap, value, tag, id) : SOAP_OK;
}

VYR_QEL_RUNTIME_IMPORT void soap_markelement(soap* soap, const void* value, int type)
{
    if (const Dispatch* known = sFind(type))
        known->mark(soap, value);
}

/// Deep copies are not offered: the runtime gets none and deletes none.
VYR_QEL_RUNTIME_IMPORT void* soap_dupelement(soap*, const void*, int)
{
    return nullptr;
}

VYR_QEL_RUNTIME_IMPORT void soap_delelement(const void*, int) {}
}
