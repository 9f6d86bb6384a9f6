// Header lists and parameter lists: look-ups, adding, replacing and deleting, and keeping a part's
// derived fields (type, charset, boundary, transfer encoding, disposition) in step with them.

#include "model/vyrMailMIMEHeaders.h"
#include "common/ascii.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/mime.h>

#include <cstdlib>
#include <cstring>

using VYR::ascii::iendsWith;
using VYR::ascii::iequals;
using VYR::ascii::istartsWith;
using namespace VYRMail;

namespace {

constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kContentDisposition = "Content-Disposition";
constexpr std::string_view kTransferEncoding = "Content-Transfer-Encoding";
// The encoding a part gets when it has no Content-Transfer-Encoding header.
constexpr std::string_view kDefaultEncoding = "7bit";

/// Tells the part that owns a header list, or the message, that the list changed.
int32_t sNotify(VYRMailHeaders* headers, const char* name)
{
    // A list owned by a part goes through the part's derivation, which can fail, and that code is
    // returned. Without an owning part there are no derived fields to update, so it is enough to
    // drop the message's cache. A null name means that any header may have changed.
    if (!headers)
        return kVYRError_NoErr;
    if (headers->owner)
        return VYRMailPartHeaderChanged(headers->owner, name);
    invalidateMessageCache(headers->message);
    return kVYRError_NoErr;
}

// Climbs from the parameters to their header and from there to the list that holds it. Either link
// may be missing, for example for a header not yet added to a list, and the result is then null,
// which sNotify accepts.
VYRMailHeaders* sListOf(const VYRMailHeaderParameters* parameters)
{
    return parameters && parameters->owner ? parameters->owner->owner : nullptr;
}

/// The first word of a value: `base64 ` is "base64" and `attachment;` is "attachment".
std::string_view sFirstToken(std::string_view value)
{
    value = VYR::ascii::trimmedLeft(value);
    const size_t end = value.find_first_of(" \t\r\n;(");
    // Without a delimiter, end is npos and substr returns the whole rest. The result is a view
    // into the value and must not outlive it.
    return value.substr(0, end);
}

// Copies into malloc'd memory, since the result ends up with callers of the C interface. The extra
// byte holds the terminator that a view does not promise.
VYR::Malloced<char> sDuplicate(std::string_view text)
{
    VYR::Malloced<char> copy(static_cast<char*>(std::malloc(text.size() + 1)));
    if (!copy)
        fail(kVYRError_OutOfMemory, "text not copied");
    std::memcpy(copy.get(), text.data(), text.size());
    copy.get()[text.size()] = '\0';
    return copy;
}

/// A decoded parameter of the part's first header of that name, or nothing.
std::optional<std::string> sDecodedParameter(const VYRMailPart* part, std::string_view header,
                                             const char* parameter)
{
    const VYRMailHeader* field =
        VYRMailPeekHeader(part->headers.get(), std::string(header).c_str(), 0, nullptr);
    if (!field || !field->parameters)
        return std::nullopt;
    char* value = nullptr;
    check(VYRMailDecodePartHeaderParameter(field->parameters.get(), parameter, &value, nullptr));
    if (!value)
        return std::nullopt;
    // The decoded text is malloc'd; the owner frees it once the returned string has its copy.
    const VYR::Malloced<char> owner(value);
    return std::string(value);
}

// The optional members stay empty when they were not asked for or do not apply to the type. An
// empty header value is the exception: it fills in the charset without looking at what was wanted.
struct ContentType {
    std::string type;
    std::string subtype;
    std::optional<std::string> charset;
    std::optional<std::string> name;
    std::optional<std::string> boundary;
};

// Selects what sParseContentType works out. It is initialised by position, so the order of the
// fields must agree with the braced lists that fill it.
struct Wanted {
    bool type, subtype, charset, name, boundary;
};

/// Reads the type and subtype of a Content-Type value; text/plain when they cannot be read.
void sReadMediaType(std::string_view value, ContentType& result, const Wanted& wanted)
{
    // The fallback is set first, so each early return below leaves a usable text/plain.
    result.type = "text";
    result.subtype = "plain";
    const char* data = value.data();
    auto length = static_cast<uint32_t>(value.size());
    // Moves the pointer and the remaining length together, by the count of bytes that a parse
    // function reports as consumed.
    const auto skip = [&](uint32_t count) {
        data += count;
        length -= count;
    };
    skip(VYRMIMEParseCFWS(data, length, nullptr));

    VYRMIMEParserToken type = kVYRMIMEParserTokenInit;
    skip(VYRMIMEParseToken(data, length, 1, 0, &type));
    // Owns the token's text from here on, so the early returns free it too.
    const VYR::Malloced<char> typeText(type.text);
    if (type.error || !type.text || type.length == 0)
        return;
    std::string readType(type.text, type.length);
    // When neither subtype nor charset is wanted, a type without a slash is good enough: "image"
    // alone gives "image". If the subtype is wanted as well, the same value falls back to
    // text/plain at the slash test.
    if (!wanted.subtype && !wanted.charset) {
        result.type = std::move(readType);
        return;
    }
    skip(VYRMIMEParseFWS(data, length, nullptr));
    // Two bytes are the least that can hold the slash and one character of a subtype.
    if (length < 2 || *data != '/')
        return;
    skip(1);
    skip(VYRMIMEParseFWS(data, length, nullptr));
    VYRMIMEParserToken subtype = kVYRMIMEParserTokenInit;
    VYRMIMEParseToken(data, length, 1, 0, &subtype);
    const VYR::Malloced<char> subtypeText(subtype.text);
    if (subtype.error || !subtype.text || subtype.length == 0)
        return;
    // The type is stored only once the subtype has been read, so that a half-readable value such
    // as "image/" cannot end up as image/plain.
    result.type = std::move(readType);
    result.subtype.assign(subtype.text, subtype.length);
}

// The charset of a text part that declares none. Anything but HTML gets US-ASCII; HTML is searched
// for a charset of its own and otherwise gets ISO-8859-1.
std::string sDefaultCharset(const VYRMailPart* part, const ContentType& contentType)
{
    if (!iequals(contentType.subtype, "html"))
        return "US-ASCII";
    // For HTML parts whose file name ends in .vyr or .asc the body is not searched for a charset.
    const bool armored = part->fileName &&
                         (iendsWith(*part->fileName, ".vyr") || iendsWith(*part->fileName, ".asc"));
    if (!armored) {
        if (auto declared = htmlBodyCharset(part))
            return *declared;
    }
    return "ISO-8859-1";
}

ContentType sParseContentType(const VYRMailPart* part, const VYRMailHeader* header,
                              const Wanted& wanted)
{
    ContentType result;
    const std::string value = header ? std::string(header->rawValue()) : std::string();
    // A missing header and an empty value are treated alike, as text/plain in US-ASCII. Returning
    // here also means that header is not null in the code below.
    if (value.empty()) {
        result.type = "text";
        result.subtype = "plain";
        result.charset = "US-ASCII";
        return result;
    }
    // The charset and the boundary depend on the type, so asking for either means reading the
    // media type first. A request for the name alone skips it.
    if (wanted.type || wanted.subtype || wanted.charset || wanted.boundary)
        sReadMediaType(value, result, wanted);

    const VYRMailHeaderParameters* parameters = header->parameters.get();
    if (wanted.charset && iequals(result.type, "text")) {
        const VYRMailHeaderParameter* charset =
            VYRMailPeekHeaderParameter(parameters, "charset", 0, nullptr);
        // An empty charset parameter counts as absent, so the default applies.
        if (charset && !charset->value.empty())
            result.charset = charset->value;
        else
            result.charset = sDefaultCharset(part, result);
    }
    if (wanted.boundary && iequals(result.type, "multipart")) {
        const VYRMailHeaderParameter* boundary =
            VYRMailPeekHeaderParameter(parameters, "boundary", 0, nullptr);
        // A multipart cannot be split without its boundary, so this fails the whole parse instead
        // of returning a partial result.
        if (!boundary)
            fail(kVYRError_MIMEParameterNotFound, "multipart without boundary");
        result.boundary = boundary->value;
    }
    if (wanted.name && parameters) {
        char* name = nullptr;
        check(VYRMailDecodePartHeaderParameter(parameters, "name", &name, nullptr));
        if (name) {
            const VYR::Malloced<char> owner(name);
            result.name = name;
        }
    }
    return result;
}

// The attachment flag may follow from a file name alone, whereas explicitAttachment is set only by
// the word "attachment" in Content-Disposition. sDeriveDisposition needs the difference for
// calendars.
struct Disposition {
    bool attachment = false;
    bool explicitAttachment = false;
    std::optional<std::string> fileName;
};

// Content-Disposition decides first, and the name parameter of Content-Type is the fallback. For
// example, "attachment" without a filename, next to a Content-Type with name=a.pdf, gives an
// attachment called a.pdf.
Disposition sDisposition(const VYRMailPart* part)
{
    Disposition result;
    std::optional<std::string> candidate;
    bool byDisposition = false;
    if (const VYRMailHeader* header = VYRMailPeekHeader(
            part->headers.get(), std::string(kContentDisposition).c_str(), 0, nullptr)) {
        const std::string_view value = sFirstToken(header->value);
        if (iequals(value, "attachment")) {
            result.attachment = result.explicitAttachment = byDisposition = true;
            candidate = sDecodedParameter(part, kContentDisposition, "filename");
        } else if (iequals(value, "inline")) {
            candidate = sDecodedParameter(part, kContentDisposition, "filename");
            // An inline part counts as an attachment if it has a filename. Without one,
            // byDisposition stays false and the Content-Type name decides below.
            result.attachment = byDisposition = candidate.has_value();
        }
    }
    if (byDisposition) {
        result.fileName = candidate ? candidate : sDecodedParameter(part, kContentType, "name");
    } else {
        result.fileName = sDecodedParameter(part, kContentType, "name");
        // Reached with no usable disposition: having a name is then what makes the part an
        // attachment, so "inline" plus name=a.png is still one.
        result.attachment = result.fileName.has_value();
    }
    return result;
}

// The boundary is stored in three places: the part's field, the delimiter line of each child slot
// and the closing delimiter. They must change together, or the written message would not match its
// own Content-Type.
void sRewriteBoundary(VYRMailPart* part, const std::string& boundary)
{
    part->boundary = boundary;
    for (const auto& slot : part->children)
        slot->boundaryLine = delimiterLine(boundary);
    part->closeDelimiter = closeDelimiter(boundary);
}

void sDeriveFromContentType(VYRMailPart* part)
{
    const VYRMailHeader* header =
        VYRMailPeekHeader(part->headers.get(), std::string(kContentType).c_str(), 0, nullptr);
    // The positional false leaves out the name, which sDeriveDisposition looks up by itself.
    // Parsing finishes before any field is assigned, so a failure here leaves the part's type,
    // charset and boundary as they were.
    ContentType contentType = sParseContentType(part, header, {true, true, true, false, true});
    part->type = std::move(contentType.type);
    part->subtype = std::move(contentType.subtype);
    if (contentType.charset) {
        // Charset and boundary are taken over only if the part already is of the matching kind;
        // the kind itself does not change here.
        if (VYRMailIsPartText(part, nullptr, nullptr))
            part->charset = std::move(contentType.charset);
    } else if (contentType.boundary && part->kind == kVYRMailPartKind_Multipart) {
        sRewriteBoundary(part, *contentType.boundary);
    }
}

// Keeps just the first word, so a value like "base64 (note)" is stored as "base64".
void sDeriveTransferEncoding(VYRMailPart* part)
{
    const char* value =
        VYRMailPeekHeaderValue(part->headers.get(), std::string(kTransferEncoding).c_str());
    part->transferEncoding =
        value ? std::string(sFirstToken(value)) : std::string(kDefaultEncoding);
}

void sDeriveDisposition(VYRMailPart* part)
{
    Disposition disposition = sDisposition(part);
    // Calendar text often carries a file name without being meant as an attachment, so for
    // text/calendar only an explicit "attachment" counts. This reads the type and subtype, which
    // must therefore be derived beforehand.
    const bool calendar = iequals(part->type, "text") && iequals(part->subtype, "calendar");
    part->attachment = calendar ? disposition.explicitAttachment : disposition.attachment;
    part->fileName = std::move(disposition.fileName);
}

// Brings the derived fields up to date after a change to one header, or to any of them when the
// name is null. The cache goes first, so it is dropped even if the derivation then fails.
void sPartHeaderChanged(VYRMailPart* part, const char* name)
{
    invalidatePartCache(part);
    const std::string_view changed = name ? name : "";
    int32_t error = kVYRError_NoErr;
    // The error is held back instead of thrown at once. With a null name it stops the later steps.
    if (!name || iequals(changed, kContentType))
        error = guarded([&] { sDeriveFromContentType(part); });
    if ((!name && error == kVYRError_NoErr) || iequals(changed, kTransferEncoding))
        sDeriveTransferEncoding(part);
    check(error, "content type not derived");
    // Content-Type goes on to the disposition too, because its name parameter and the calendar
    // rule feed the attachment flag and the file name. Other named headers end here.
    if (name && !iequals(changed, kContentDisposition) && !iequals(changed, kContentType))
        return;
    sDeriveDisposition(part);
}

/// The index of the parameter that the look-up finds, with the RFC 2231 forms of file names.
std::optional<size_t> sFindParameter(const VYRMailHeaderParameters* parameters,
                                     std::string_view name, size_t start)
{
    if (!parameters)
        return std::nullopt;
    const auto& items = parameters->items;
    const auto firstFrom = [&](auto&& matches) -> std::optional<size_t> {
        for (size_t index = start; index < items.size(); ++index) {
            if (matches(items[index]->name))
                return index;
        }
        return std::nullopt;
    };
    // An exact name wins over the extended forms, even if an extended one stands earlier in the
    // list.
    if (auto found = firstFrom([&](std::string_view n) { return iequals(n, name); }))
        return found;
    // With no plain match, "filename" also finds "filename*" or "filename*0*", and "name" finds
    // "name*". A request for a numbered piece such as "filename*1" that has no exact match gets
    // the first extended form at or after start. Other parameters have no such fallback.
    for (const std::string_view base : {"filename", "name"}) {
        const std::string extended = std::string(base) + "*";
        if (iequals(name, base) || istartsWith(name, extended)) {
            return firstFrom([&](std::string_view n) { return istartsWith(n, extended); });
        }
    }
    return std::nullopt;
}

} // namespace

namespace VYRMail {

// Takes the header over; neither the list nor the header may be null. Without append, the new
// header takes the position of the first one of that name and the later ones go: with Subject at 1
// and 4, the new one lands at 1 and 4 is removed. The returned code is that of the final
// notification, and the header stays in the list even if it reports an error.
int32_t addHeader(VYRMailHeaders* headers, std::unique_ptr<VYRMailHeader> header, bool append)
{
    // Copied because the header is moved into the list before its name is last used.
    const std::string name = header->name;
    uint32_t index = 0;
    const bool replace = !append && VYRMailPeekHeader(headers, name.c_str(), 0, &index) != nullptr;
    header->owner = headers;
    if (replace) {
        headers->items[index]->owner = nullptr;
        headers->items[index] = std::move(header);
        // Each removal moves the rest down, so the search starts after the kept header each time.
        uint32_t later = 0;
        while (VYRMailPeekHeader(headers, name.c_str(), index + 1, &later))
            removeHeaderAt(headers, later).reset();
    } else {
        headers->items.push_back(std::move(header));
    }
    return sNotify(headers, name.c_str());
}

// Detaches the header and hands it to the caller, who may drop it or keep it; an index out of
// range gives null. The result of the notification is ignored, so a header can be removed even if
// the part's fields cannot then be derived.
std::unique_ptr<VYRMailHeader> removeHeaderAt(VYRMailHeaders* headers, size_t index)
{
    if (!headers || index >= headers->items.size())
        return nullptr;
    auto header = std::move(headers->items[index]);
    headers->items.erase(headers->items.begin() + static_cast<ptrdiff_t>(index));
    // Cleared so that a header the caller keeps does not point at a list it has left.
    header->owner = nullptr;
    (void)sNotify(headers, header->name.c_str());
    return header;
}

// Removes all matches in one pass and notifies once. The name passed on is null because headers of
// several names may have gone, and nothing is derived again if the count is unchanged.
int32_t removeHeadersIf(VYRMailHeaders* headers,
                        const std::function<bool(const VYRMailHeader&)>& doomed)
{
    if (!headers)
        return kVYRError_NoErr;
    const size_t before = headers->items.size();
    std::erase_if(headers->items, [&](const auto& header) { return doomed(*header); });
    return headers->items.size() == before ? kVYRError_NoErr : sNotify(headers, nullptr);
}

std::optional<size_t> findParameter(const VYRMailHeaderParameters* parameters,
                                    std::string_view name, size_t start)
{
    return sFindParameter(parameters, name, start);
}

} // namespace VYRMail

// Searches from start without regard to case. The index is written only on a match, so callers
// must look at the returned pointer before using it; the header still belongs to the list.
VYRMailHeader* VYRMailPeekHeader(const VYRMailHeaders* headers, const char* name, uint32_t start,
                                 uint32_t* index)
{
    if (!headers || !name)
        return nullptr;
    for (size_t at = start; at < headers->items.size(); ++at) {
        if (iequals(headers->items[at]->name, name)) {
            if (index)
                *index = static_cast<uint32_t>(at);
            return headers->items[at].get();
        }
    }
    return nullptr;
}

// The text belongs to the header and is valid only until that header is changed or removed.
const char* VYRMailPeekHeaderValue(const VYRMailHeaders* headers, const char* name)
{
    const VYRMailHeader* header = VYRMailPeekHeader(headers, name, 0, nullptr);
    return header ? header->value.c_str() : nullptr;
}

VYRMailHeaderParameter* VYRMailPeekHeaderParameter(const VYRMailHeaderParameters* parameters,
                                                   const char* name, uint32_t start,
                                                   uint32_t* index)
{
    if (!name)
        return nullptr;
    // Null parameters are handled by the search, which finds nothing in them, so they need no test
    // here.
    const auto found = sFindParameter(parameters, name, start);
    if (!found)
        return nullptr;
    if (index)
        *index = static_cast<uint32_t>(*found);
    return parameters->items[*found].get();
}

// Looks in the first header of that name alone; a parameter in a later duplicate is not found.
VYRMailHeaderParameter* VYRMailPeekPartHeaderParameter(const VYRMailPart* part, const char* header,
                                                       const char* name)
{
    if (!part)
        return nullptr;
    const VYRMailHeader* field = VYRMailPeekHeader(part->headers.get(), header, 0, nullptr);
    return field ? VYRMailPeekHeaderParameter(field->parameters.get(), name, 0, nullptr) : nullptr;
}

// The guard keeps exceptions from leaving the C interface, and an index out of range does nothing.
void VYRMailDeleteHeaderAtIndex(VYRMailHeaders* headers, uint32_t index)
{
    (void)guarded([&] { removeHeaderAt(headers, index).reset(); });
}

unsigned char VYRMailDeleteHeader(VYRMailHeaders* headers, const char* name)
{
    bool deleted = false;
    uint32_t index = 0;
    // After a deletion the next header moves into the same index, so the search resumes there and
    // not one further. Deleting A from A, B, A removes index 0, then finds the second A at index
    // 1.
    while (VYRMailPeekHeader(headers, name, index, &index)) {
        VYRMailDeleteHeaderAtIndex(headers, index);
        deleted = true;
    }
    return deleted;
}

void VYRMailDeleteHeaderParameterAtIndex(VYRMailHeaderParameters* parameters, uint32_t index)
{
    if (!parameters || index >= parameters->items.size())
        return;
    // The parameter goes first and the notification follows, so that the part derives its fields
    // from the shortened list. Deleting the boundary of a multipart, for instance, is then seen as
    // missing.
    parameters->items.erase(parameters->items.begin() + index);
    (void)sNotify(sListOf(parameters),
                  parameters->owner ? parameters->owner->name.c_str() : nullptr);
}

// Turns exceptions from the derivation into a returned code. A null part is accepted and has
// nothing to update.
int32_t VYRMailPartHeaderChanged(VYRMailPart* part, const char* name)
{
    if (!part)
        return kVYRError_NoErr;
    return guarded([&] { sPartHeaderChanged(part, name); });
}

int32_t VYRMailParsePartContentTypeHeader(const VYRMailPart* part, const VYRMailHeader* header,
                                          char** type, char** subtype, char** charset, char** name,
                                          char** boundary)
{
    // A null output means that the caller does not want that value. The others are cleared up
    // front, so that they hold null, and nothing to free, if the parse fails.
    char** outputs[] = {type, subtype, charset, name, boundary};
    for (char** output : outputs) {
        if (output)
            *output = nullptr;
    }
    return guarded([&] {
        require(part);
        const Wanted wanted{type != nullptr, subtype != nullptr, charset != nullptr,
                            name != nullptr, boundary != nullptr};
        const ContentType parsed = sParseContentType(part, header, wanted);
        // The order must match that of outputs, since the loops below pair the two by index.
        const std::optional<std::string> values[] = {parsed.type, parsed.subtype, parsed.charset,
                                                     parsed.name, parsed.boundary};
        // All copies are made before any is handed over. If one allocation fails, the owners free
        // the earlier copies and the caller's pointers are still null.
        VYR::Malloced<char> copies[std::size(outputs)];
        for (size_t at = 0; at < std::size(outputs); ++at) {
            if (outputs[at] && values[at])
                copies[at] = sDuplicate(*values[at]);
        }
        for (size_t at = 0; at < std::size(outputs); ++at) {
            // A value that was wanted but not found has an empty owner, so the caller receives
            // null for it.
            if (outputs[at])
                *outputs[at] = copies[at].release();
        }
    });
}

int32_t VYRMailParsePartContentType(const VYRMailPart* part, char** type, char** subtype,
                                    char** charset, char** name, char** boundary)
{
    // A null part gives a null header here, and the call below then reports it through its own
    // check.
    const VYRMailHeader* header =
        part ? VYRMailPeekHeader(part->headers.get(), "Content-Type", 0, nullptr) : nullptr;
    return VYRMailParsePartContentTypeHeader(part, header, type, subtype, charset, name, boundary);
}

// Works from the headers each time and not from the stored attachment flag. The calendar exception
// of sDeriveDisposition is not applied, so a text/calendar part with just a name counts as an
// attachment here. A disposition that cannot be decoded gives no.
unsigned char VYRMailIsPartAttachment(const VYRMailPart* part)
{
    if (!part)
        return 0;
    bool attachment = false;
    const int32_t result = guarded([&] { attachment = sDisposition(part).attachment; });
    return result == kVYRError_NoErr && attachment;
}

// Removes both things that can make a part an attachment: the name parameter of Content-Type,
// including extended forms such as "name*0", and the first Content-Disposition header. Taking away
// just one could leave the part an attachment through the other.
int32_t VYRMailMakePartInline(VYRMailPart* part)
{
    return guarded([&] {
        if (VYRMailHeader* header =
                VYRMailPeekHeader(part->headers.get(), "Content-Type", 0, nullptr);
            header && header->parameters) {
            std::erase_if(header->parameters->items, [](const auto& parameter) {
                return iequals(parameter->name, "name") || istartsWith(parameter->name, "name*");
            });
        }
        uint32_t index = 0;
        if (VYRMailPeekHeader(part->headers.get(), "Content-Disposition", 0, &index))
            removeHeaderAt(part->headers.get(), index).reset();
        // Erasing the name parameters directly notified nobody, so everything is derived again
        // here, and a failure reaches the caller as a code.
        check(VYRMailPartHeaderChanged(part, nullptr));
    });
}
