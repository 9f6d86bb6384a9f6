// What a part of the message model is: its kind and content, and the finders by name and ID.

#include "common/ascii.h"
#include "model/vyrMailMIMEModel.h"

#include <vyr/mail/message.h>

using VYR::ascii::iequals;
using VYR::ascii::istartsWith;

namespace {

constexpr std::string_view kContentPrefix = "Content-";

bool sIsKind(const VYRMailPart* part, VYRMailPartKind kind)
{
    return part && part->kind == kind;
}

bool sIsMultipartOf(const VYRMailPart* part, std::string_view subtype)
{
    return sIsKind(part, kVYRMailPartKind_Multipart) && iequals(part->subtype, subtype);
}

unsigned char sIsTextOf(const VYRMailPart* part, std::string_view subtype, const char** charset)
{
    const char* partSubtype = nullptr;
    return part && VYRMailIsPartText(part, &partSubtype, charset) && iequals(partSubtype, subtype);
}

bool sAnyAnnotation(const VYRMailAnnoList* list)
{
    return VYRMailGetAnnoListCount(list) > 0;
}

} // namespace

unsigned char VYRMailIsPartLeaf(const VYRMailPart* part)
{
    return sIsKind(part, kVYRMailPartKind_Leaf);
}

unsigned char VYRMailIsPartMultipart(const VYRMailPart* part)
{
    return sIsKind(part, kVYRMailPartKind_Multipart);
}

unsigned char VYRMailIsPartRFC822Message(const VYRMailPart* part)
{
    return sIsKind(part, kVYRMailPartKind_RFC822Message);
}

unsigned char VYRMailIsPartOfType(const VYRMailPart* part, const char* type, const char* subtype)
{
    if (!part || part->type.empty() || part->subtype.empty())
        return 0;
    return (!type || iequals(part->type, type)) && (!subtype || iequals(part->subtype, subtype));
}

unsigned char VYRMailIsPartTransferEncoded(const VYRMailPart* part)
{
    return part && (iequals(part->transferEncoding, "base64") ||
                    iequals(part->transferEncoding, "quoted-printable"));
}

unsigned char VYRMailIsPartMultipartMixed(const VYRMailPart* part)
{
    return sIsMultipartOf(part, "mixed");
}

unsigned char VYRMailIsPartMultipartAlternative(const VYRMailPart* part)
{
    return sIsMultipartOf(part, "alternative");
}

unsigned char VYRMailIsPartMultipartRelated(const VYRMailPart* part)
{
    return sIsMultipartOf(part, "related");
}

unsigned char VYRMailIsPartText(const VYRMailPart* part, const char** subtype, const char** charset)
{
    if (subtype)
        *subtype = part->subtype.c_str();
    const bool text = part->kind == kVYRMailPartKind_Leaf && iequals(part->type, "text");
    if (charset)
        *charset = text && part->charset ? part->charset->c_str() : nullptr;
    return text;
}

unsigned char VYRMailIsPartTextPlain(const VYRMailPart* part, const char** charset)
{
    return sIsTextOf(part, "plain", charset);
}

unsigned char VYRMailIsPartTextHTML(const VYRMailPart* part, const char** charset)
{
    return sIsTextOf(part, "html", charset);
}

unsigned char VYRMailIsPartTextRTF(const VYRMailPart* part, const char** charset)
{
    return sIsTextOf(part, "rtf", charset);
}

unsigned char VYRMailIsPartTextEnriched(const VYRMailPart* part, const char** charset)
{
    return sIsTextOf(part, "enriched", charset);
}

unsigned char VYRMailIsPartBinary(const VYRMailPart* part)
{
    return sIsKind(part, kVYRMailPartKind_Leaf) && !iequals(part->type, "text");
}

unsigned char VYRMailIsPartAppNotesRt(const VYRMailPart* part)
{
    return istartsWith(part->type, "application") && istartsWith(part->subtype, "notes-richtext");
}

VYRMailContentType VYRMailGetPartContentType(const VYRMailPart* part)
{
    if (!part)
        return kVYRMailContentType_Other;
    if (VYRMailIsPartAppNotesRt(part))
        return kVYRMailContentType_RichText;
    if (VYRMailIsPartBinary(part))
        return kVYRMailContentType_Binary;
    const struct {
        const char* subtype;
        VYRMailContentType code;
    } texts[] = {
        {"plain", kVYRMailContentType_TextPlain},
        {"html", kVYRMailContentType_TextHTML},
        {"rtf", kVYRMailContentType_RichText},
        {"enriched", kVYRMailContentType_TextEnriched},
    };
    for (const auto& [subtype, code] : texts) {
        if (sIsTextOf(part, subtype, nullptr))
            return code;
    }
    return kVYRMailContentType_Other;
}

unsigned char VYRMailIsContentTypeInline(VYRMailContentType code)
{
    return code >= kVYRMailContentType_TextPlain && code <= kVYRMailContentType_TextEnriched;
}

unsigned char VYRMailIsPartEmpty(const VYRMailPart* part)
{
    if (part->kind == kVYRMailPartKind_Multipart)
        return part->children.empty();
    if (part->kind != kVYRMailPartKind_Leaf)
        return 0;
    for (const auto& section : part->sections) {
        if (!section->data.empty())
            return 0;
    }
    return 1;
}

unsigned char VYRMailIsPartMIME(const VYRMailPart* part)
{
    if (!part || !part->headers)
        return 0;
    if (part->kind == kVYRMailPartKind_Multipart || part->kind == kVYRMailPartKind_RFC822Message)
        return 1;
    for (const auto& header : part->headers->items) {
        if (istartsWith(header->name, kContentPrefix))
            return 1;
    }
    return 0;
}

unsigned char VYRMailIsMessageMIME(const VYRMailMessage* message)
{
    if (!message)
        return 0;
    if (VYRMailPeekHeader(message->headers.get(), "MIME-Version", 0, nullptr))
        return 1;
    return !message->topPart || VYRMailIsPartMIME(message->topPart.get());
}

unsigned char VYRMailIsPartAnnotated(const VYRMailPart* part)
{
    switch (part->kind) {
    case kVYRMailPartKind_RFC822Message:
        return sAnyAnnotation(part->embeddedAnnotations.get());
    case kVYRMailPartKind_Multipart:
        return sAnyAnnotation(part->multipartAnnotations.get());
    case kVYRMailPartKind_Leaf:
        for (const auto& section : part->sections) {
            if (sAnyAnnotation(section->annotations.get()))
                return 1;
        }
        return 0;
    default:
        return 0;
    }
}

VYRMailPart* VYRMailFindPartByFileName(VYRMailPart* part, const char* name)
{
    if (!part || !name)
        return nullptr;
    if (part->fileName && iequals(*part->fileName, name))
        return part;
    for (const auto& child : part->children) {
        if (auto* found = VYRMailFindPartByFileName(child->child.get(), name))
            return found;
    }
    return nullptr;
}

VYRMailPart* VYRMailFindPartByContentID(VYRMailPart* part, const char* id)
{
    if (!part || !id)
        return nullptr;
    const char* contentID = VYRMailPeekHeaderValue(part->headers.get(), "Content-ID");
    if (contentID && iequals(contentID, id))
        return part;
    if (part->kind == kVYRMailPartKind_RFC822Message)
        return VYRMailFindPartByContentID(VYRMailPeekMessageTopPart(part->embedded.get()), id);
    for (const auto& child : part->children) {
        if (auto* found = VYRMailFindPartByContentID(child->child.get(), id))
            return found;
    }
    return nullptr;
}
