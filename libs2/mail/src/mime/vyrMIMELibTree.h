// What the sources of the parse tree share: records, strings, out-parameters, and the look-ups
// that one unit of the tree asks of another.

#pragma once

#include "support/vyrMailFailure.h"

#include <vyr/mail/mime.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace VYRMail {

/// A zeroed record from malloc, as the C structs of the tree are.
template <class T>
T* newRecord()
{
    auto* record = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (!record)
        fail(kVYRError_OutOfMemory, "no memory for a record");
    return record;
}

/// A NUL-terminated copy from malloc.
char* newString(std::string_view text);

/// Writes an optional out-parameter.
template <class T, class V>
void give(T* out, V value)
{
    if (out)
        *out = value;
}

/// Clears the optional out-parameters, as every function of the tree does before its work.
inline void clearOut(auto*... outs)
{
    ((outs ? void(*outs = {}) : void()), ...);
}

inline std::string_view view(const char* data, uint32_t length)
{
    return {data, length};
}

/// The first occurrence of `needle` in `hay`, or nullptr.
inline const char* findBytes(std::string_view hay, std::string_view needle)
{
    return static_cast<const char*>(memmem(hay.data(), hay.size(), needle.data(), needle.size()));
}

inline char* findBytes(char* hay, uint64_t length, std::string_view needle)
{
    return static_cast<char*>(memmem(hay, length, needle.data(), needle.size()));
}

inline const char* endOf(const VYRMIMEPart& part)
{
    return part.data + part.length;
}

inline const char* bodyEnd(const VYRMIMEPart& part)
{
    return part.bodyData + part.bodyLength;
}

inline const char* headerEnd(const VYRMIMEPart& part)
{
    return part.headerData + part.headerLength;
}

/// Splits a part into header block and body, once; kVYRError_MIMEStructure.
void splitPart(VYRMIMEPart& part);

/// The first field of that name in text order, or nullptr.
VYRMIMEHeaderField* findHeaderField(VYRMIMEPart& part, std::string_view name);

/// The raw value of a field; kVYRError_MIMEHeaderSyntax without ':'.
std::string_view valueData(VYRMIMEHeaderField& field);

/// The Content-Type field, parsed once into type, subtype and parameters; nullptr without it.
VYRMIMEHeaderField* findContentType(VYRMIMEPart& part);

/// The effective type, subtype and encoding, defaults included.
struct Effective {
    const char* type;
    const char* subtype;
    const char* encoding;
};
Effective effectiveTypeAndEncoding(VYRMIMEPart& part);

/// Frees a tree of parts below and including `part`, without recursion.
void freeParts(VYRMIMEPart* part) noexcept;

} // namespace VYRMail
