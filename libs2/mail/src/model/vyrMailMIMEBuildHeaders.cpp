// Turning the header fields of a parse tree into header records that keep their raw pieces, and
// adding header text to a list.

#include "common/ascii.h"
#include "mime/vyrMIMELibParser.h"
#include "model/vyrMailMIMECodecs.h"
#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMESource.h"
#include "support/vyrMailFailure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using VYR::ascii::iequals;
using namespace VYRMail;

namespace {

/// Whether a byte of the text has its high bit set. The whole of every message is tested, so
/// the test takes a block of words at a time and looks at the bits of the block once.
bool sHas8bit(const char* data, size_t length)
{
    constexpr uint64_t kHighBits = 0x8080808080808080;
    constexpr size_t kBlock = 64;
    size_t at = 0;
    for (; length - at >= kBlock; at += kBlock) {
        uint64_t bits = 0;
        for (size_t word = 0; word < kBlock; word += sizeof(uint64_t)) {
            uint64_t value = 0;
            std::memcpy(&value, data + at + word, sizeof value);
            bits |= value;
        }
        if ((bits & kHighBits) != 0)
            return true;
    }
    return std::any_of(data + at, data + length,
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

namespace VYRMail {

Source::Source(VYRContext* context, const char* data, uint32_t length, bool copy)
    : context_(context), original_(data), parsed_(const_cast<char*>(data)), length_(length),
      copy_(copy)
{
    if (sHas8bit(data, length)) {
        private_ = std::make_unique<char[]>(length + size_t{1});
        std::memcpy(private_.get(), data, length);
        parsed_ = private_.get();
    }
}

Source::Source(VYRContext* context, char* data, uint32_t length, bool copy, InPlaceTag)
    : context_(context), original_(data), parsed_(data), length_(length), copy_(copy)
{}

Piece Source::header(const char* at, size_t length) const
{
    const std::string_view bytes(at, length);
    return copy_ || private_ ? Piece::copied(bytes) : Piece::borrowed(bytes);
}

Piece Source::body(const char* at, size_t length) const
{
    const std::string_view bytes(original_ + (at - parsed_), length);
    return Piece::copiedOrBorrowed(bytes, copy_);
}

MIMEMessageOwner parseTree(const Source& source, char* data, uint32_t length)
{
    VYRMIMEMessage* tree = nullptr;
    check(VYRMIMENewMessage(source.context(), data, length, &tree), "text not parsed");
    return MIMEMessageOwner(tree);
}

} // namespace VYRMail

namespace {

constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kContentDisposition = "Content-Disposition";

struct Span {
    const char* data;
    uint32_t length;
    const char* end() const { return data + length; }
};

/// The parameters of the Content-Type or Content-Disposition field that `field` is, in text
/// order; none for any other field, and none for a second field of that name.
std::vector<VYRMIMEHeaderFieldParameter*> sParameters(VYRMIMEPart* part, VYRMIMEHeaderField* field,
                                                      std::string_view name)
{
    VYRMIMEHeaderFieldParameter* first = nullptr;
    int32_t result = kVYRError_MatchNotFound;
    if (iequals(name, kContentType))
        result = VYRMIMEPartPeekContentTypeParameters(part, &first);
    else if (iequals(name, kContentDisposition))
        result = VYRMIMEPartPeekContentDispositionParameters(part, &first);
    std::vector<VYRMIMEHeaderFieldParameter*> parameters;
    if (result != kVYRError_NoErr || !first || first->field != field)
        return parameters;
    for (VYRMIMEHeaderFieldParameter* at = first; at; at = at->next)
        parameters.push_back(at);
    std::ranges::stable_sort(parameters, std::less{}, &VYRMIMEHeaderFieldParameter::data);
    return parameters;
}

std::string sUnstructured(const Span& value)
{
    // Only the fields of mailboxes keep bytes beyond ASCII (UTF-8 characters) in the tree.
    VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
    parseInternational(&VYRMIMEParser::parseUnstructured, value.data, value.length, &token);
    const VYR::Malloced<char> text(token.text);
    check(token.error, "header value not read");
    return text ? std::string(token.text, token.length) : std::string();
}

/// Whether the name of a field held bytes with the high bit set before the parse tree replaced
/// them.
bool sHasEightBitName(const Source& source, VYRMIMEHeaderField* field)
{
    char* name = nullptr;
    uint32_t length = 0;
    check(VYRMIMEHeaderFieldPeekNameData(field, &name, &length));
    const Piece original = source.body(name, length);
    return std::ranges::any_of(original.view(),
                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

/// Whether a field's text holds no colon: a line of text that is no header field at all.
bool sHoldsNoColon(VYRMIMEHeaderField* field)
{
    char* data = nullptr;
    uint32_t length = 0;
    check(VYRMIMEHeaderFieldPeekData(field, &data, &length));
    return std::string_view(data, length).find(':') == std::string_view::npos;
}

/// Whether the tree reads values of its part from a field: its type, disposition and encoding.
bool sReadIntoPart(const VYRMIMEHeaderField* field)
{
    constexpr std::string_view kRead[] = {kContentType, kContentDisposition,
                                          "Content-Transfer-Encoding"};
    return !field->name || std::ranges::any_of(kRead, [&](std::string_view name) {
        return iequals(field->name, name);
    });
}

std::unique_ptr<VYRMailHeader> sConvertField(const Source& source, VYRMIMEPart* part,
                                             VYRMIMEHeaderField* field)
{
    auto header = std::make_unique<VYRMailHeader>();

    Span whole{}, name{}, value{};
    const char* nameText = nullptr;
    check(VYRMIMEHeaderFieldPeekData(field, const_cast<char**>(&whole.data), &whole.length));
    check(VYRMIMEHeaderFieldPeekNameData(field, const_cast<char**>(&name.data), &name.length));
    check(VYRMIMEHeaderFieldPeekName(field, &nameText));
    check(VYRMIMEHeaderFieldPeekValueData(field, const_cast<char**>(&value.data), &value.length));
    header->name = nameText;

    // The value starts after the white space (and, but in a Subject, the comments) before it.
    const auto skip = iequals(header->name, "Subject") ? VYRMIMEParseFWS : VYRMIMEParseCFWS;
    const uint32_t skipped = skip(value.data, value.length, nullptr);
    const Span text{value.data + skipped, value.length - skipped};

    const auto parameters = sParameters(part, field, header->name);
    const char* valueEnd = text.end();
    for (const auto* parameter : parameters)
        valueEnd = std::min(valueEnd, static_cast<const char*>(parameter->data));
    valueEnd = std::max(valueEnd, text.data);

    const auto offset = [&](const char* at) { return static_cast<uint32_t>(at - name.data); };
    header->raw = source.header(name.data, whole.end() - name.data);
    header->separatorAt = name.length;
    header->valueAt = offset(text.data);
    header->valueEnd = offset(valueEnd);
    header->value = sUnstructured({text.data, static_cast<uint32_t>(valueEnd - text.data)});

    // Each parameter's lead starts where the text before it ends, so no byte is lost between them.
    const char* at = valueEnd;
    for (const auto* from : parameters) {
        const char* nameEnd = from->nameData + from->nameLength;
        const char* valueStart = from->valueData;
        const char* end =
            std::max<const char*>(from->data + from->length, from->valueData + from->valueLength);
        if (from->nameData < at || valueStart < nameEnd || end < valueStart || end > whole.end())
            continue;
        auto parameter = std::make_unique<VYRMailHeaderParameter>();
        parameter->owner = &parametersOf(*header);
        parameter->name = from->name ? from->name : "";
        parameter->value = from->value ? from->value : "";
        parameter->rawLead.append(source.header(at, from->nameData - at));
        parameter->rawName.append(source.header(from->nameData, from->nameLength));
        parameter->rawEquals.append(source.header(nameEnd, valueStart - nameEnd));
        parameter->rawValue.append(source.header(valueStart, end - valueStart));
        header->parameters->items.push_back(std::move(parameter));
        at = end;
    }
    header->trailerAt = offset(at);
    return header;
}

} // namespace

namespace VYRMail {

void convertHeaderFields(const Source& source, VYRMIMEPart* part, VYRMIMEHeaderField* first,
                         VYRMailHeaders* headers, bool append, bool notify)
{
    require(headers);
    bool seenContentType = false;
    for (VYRMIMEHeaderField* field = first; field;) {
        std::unique_ptr<VYRMailHeader> header;
        const int32_t result = guarded([&] { header = sConvertField(source, part, field); });
        if (result == kVYRError_MIMEHeaderSyntax && options::deleteMalformedHeaders()) {
            headers->droppedLines = headers->droppedLines || sHoldsNoColon(field);
            if (isJournaling())
                JournalNode::add("IgnoreHeaderParseError").integer("vyr-err", result);
        } else {
            check(result, "header field not converted");
        }
        if (header)
            headers->eightBitNames = headers->eightBitNames || sHasEightBitName(source, field);
        if (header && iequals(header->name, kContentType)) {
            if (seenContentType)
                fail(kVYRError_MIMEStructure, "Duplicate content-type headers");
            seenContentType = true;
        }
        if (header && notify) {
            check(addHeader(headers, std::move(header), append));
        } else if (header) {
            header->owner = headers;
            headers->items.push_back(std::move(header));
        }
        // The record has what the tree kept of the field, so the tree lets it go unless it reads
        // its part's values from it: a part's tree and its model never both hold all of its
        // header fields.
        VYRMIMEHeaderField* next = nullptr;
        check(VYRMIMEHeaderFieldPeekNextHeaderField(field, &next));
        if (!sReadIntoPart(field))
            VYRMIMEFreeHeaderField(field);
        field = next;
    }
}

} // namespace VYRMail

int32_t VYRMailAddHeadersFromData(VYRContext* context, VYRMailHeaders* headers, const char* data,
                                  uint32_t length, unsigned char append, unsigned char copy)
{
    return guarded([&] {
        require(context && headers && (data || length == 0));
        if (length == 0)
            return;
        const Source source(context, data, length, copy);
        const MIMEMessageOwner tree = parseTree(source, source.parsed(), length);
        VYRMIMEPart* top = nullptr;
        check(VYRMIMEMessagePeekTopPart(tree.get(), &top));
        VYRMIMEHeaderField* first = nullptr;
        const int32_t result = VYRMIMEPartPeekHeaderFields(top, &first);
        if (result == kVYRError_MatchNotFound)
            return;
        check(result);
        convertHeaderFields(source, top, first, headers, append, true);
    });
}
