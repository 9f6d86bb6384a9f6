// Writing new header fields and parameters: each is composed as text and read back, so that it has
// the raw pieces of a field that was read.

#include "model/vyrMailMIMEWriters.h"
#include "common/ascii.h"
#include "model/vyrMailMIMECodecs.h"
#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/encrypt.h>

using VYR::ascii::iequals;
using namespace VYRMail;

namespace {

// Makes and changes the header fields of mail parts and messages. New fields go as text through
// one adder, while a parameter of an existing header is edited in place, its parsed value and raw
// pieces set side by side. Names and values given by callers pass requireHeaderText before any
// field holds them. A changed parameter is then reported to the part or message that owns the
// header; whoever uses the untold setter has to make that report. The UTF-8 setter first picks a
// charset, encodes with it and then goes through the plain setter.
constexpr std::string_view kParameterLead = ";\r\n\t";
constexpr std::string_view kFoldLead = "\r\n\t";
// The first CR LF ends the field and the second is the empty line that ends a header block, so a
// composed text reads as a whole block with one field.
constexpr std::string_view kBlockEnd = "\r\n\r\n";

// Each parameter stands on its own folded line: charset and utf-8 give a semicolon, CR LF, a tab
// and then charset="utf-8".
std::string sParameterText(std::string_view name, std::string_view value)
{
    return std::string(kParameterLead) + std::string(name) + "=" + quotedString(value);
}

void sAddHeaderText(VYRContext* context, VYRMailHeaders* headers, const std::string& text,
                    bool append)
{
    // check throws on an error code, so a field that could not be added also ends the caller.
    check(
        VYRMailAddHeadersFromData(context, headers, text.data(), length32(text.size()), append, 1));
}

VYRMailHeader* sFirst(const VYRMailPart* part, const char* name)
{
    return VYRMailPeekHeader(part->headers.get(), name, 0, nullptr);
}

/// A file name as it goes into a parameter: encoded words when it is not plain ASCII text.
std::string sEncodedName(std::string_view name, const char* charset)
{
    return codecs::encodeWords(name, charset);
}

/// Whether the text before a new parameter already ends with ';', as `text/plain;` does.
bool sEndsWithSemicolon(const VYRMailHeader& header)
{
    // The text just before a new parameter is the raw value of the last parameter, or the header's
    // own raw value when it has no parameters.
    const std::string before = header.parameters && !header.parameters->items.empty()
                                   ? header.parameters->items.back()->rawValue.joined()
                                   : std::string(header.rawValue());
    const std::string_view trimmed = VYR::ascii::trimmedRight(before);
    return trimmed.ends_with(';');
}

// Replaces the parameter of that key, or adds one at the end when there is none or `append` is
// set. All checks come before the first change, so a refused name or value leaves the header as it
// was.
void sSetParameter(VYRMailHeader* header, const char* name, const char* value, bool append,
                   bool escape)
{
    require(header && name && value);
    requireHeaderText(name, false);
    requireHeaderText(value, true);
    std::string key(name);
    // The search uses the name up to its star: filename*0* is looked up as filename. A star in
    // first place is not cut, since that would leave an empty key.
    if (const size_t star = key.find('*'); star != std::string::npos && star > 0)
        key.resize(star);
    // Only the raw text is quoted; the parsed value stays plain. Without `escape` the text goes in
    // as given, so quotes it needs must already be there.
    const std::string rawValue = escape ? quotedString(value) : std::string(value);

    VYRMailHeaderParameters* parameters = &parametersOf(*header);
    const auto found = append ? std::nullopt : findParameter(parameters, key, 0);
    if (found) {
        // The list holds pointers, so this reference stays valid while other entries are erased
        // below.
        VYRMailHeaderParameter& parameter = *parameters->items[*found];
        parameter.value = value;
        // A name that differs only in case keeps the spelling the header already has.
        if (!iequals(parameter.name, name)) {
            parameter.name = name;
            parameter.rawName = RawText(Piece::copied(name));
        }
        // Copied, because rawValue is a local string that ends with this call.
        parameter.rawValue = RawText(Piece::copied(rawValue));
        // Every other parameter of that key goes, earlier ones too.
        const VYRMailHeaderParameter* kept = &parameter;
        // After the kept entry the search goes on one further; after an erasure it goes on at the
        // same index, where the next entry has moved. With matches at 0 and 2 and the first one
        // kept, it resumes at 1 and erases 2.
        for (auto at = findParameter(parameters, key, 0); at;
             at = findParameter(parameters, key, *at)) {
            if (parameters->items[*at].get() == kept)
                ++*at;
            else
                parameters->items.erase(parameters->items.begin() + static_cast<ptrdiff_t>(*at));
        }
        return;
    }
    auto parameter = std::make_unique<VYRMailHeaderParameter>();
    parameter->name = name;
    parameter->value = value;
    // After `text/plain;` only the fold is written, or two semicolons would follow each other.
    // Borrowing is possible here because both leads are constants that last as long as the
    // program.
    parameter->rawLead =
        RawText(Piece::borrowed(sEndsWithSemicolon(*header) ? kFoldLead : kParameterLead));
    parameter->rawName = RawText(Piece::copied(name));
    parameter->rawEquals = RawText(Piece::borrowed("="));
    parameter->rawValue = RawText(Piece::copied(rawValue));
    parameter->owner = parameters;
    parameters->items.push_back(std::move(parameter));
}

} // namespace

namespace VYRMail {

std::string quotedString(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // A backslash goes before the character and the character itself stays, so a"b becomes
        // "a\"b". An empty text gives just the two quotes.
        if (c == '"' || c == '\\' || c == '\r')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

void requireHeaderText(std::string_view text, bool foldsAllowed)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // A fold needs all three characters. In a, CR, LF, space, b the index jumps from 1 to 3
        // and the loop goes on at b; with a, CR, LF alone nothing follows the line break, so it is
        // refused.
        const bool fold = foldsAllowed && c == '\r' && at + 2 < text.size() &&
                          text[at + 1] == '\n' && VYR::ascii::isBlank(text[at + 2]);
        if (fold)
            at += 2;
        else if (c == '\r' || c == '\n')
            fail(kVYRError_BadParams, "a line break in a header text");
    }
}

VYRMailHeader* contentDispositionHeader(VYRContext* context, VYRMailPart* part, bool create)
{
    // An existing header wins, even where the part's fields say something else. Null comes back
    // only when it is missing and `create` is false.
    if (VYRMailHeader* header = sFirst(part, "Content-Disposition"); header || !create)
        return header;
    std::string text = "Content-Disposition: ";
    text += part->attachment ? "attachment" : "inline";
    if (part->fileName)
        text += std::string(kParameterLead) +
                "filename=" + quotedString(sEncodedName(*part->fileName, "UTF-8"));
    text += kBlockEnd;
    sAddHeaderText(context, part->headers.get(), text, false);
    // Looked up again because adding gives back no pointer. If it is still missing that is an
    // error, so a caller with `create` set never gets null.
    VYRMailHeader* header = sFirst(part, "Content-Disposition");
    if (!header)
        fail(kVYRError_UnknownError, "Content-Disposition not made");
    return header;
}

// Gives a header or throws, so callers use the result without a null test.
VYRMailHeader* contentTypeHeader(VYRContext* context, VYRMailPart* part)
{
    if (VYRMailHeader* header = sFirst(part, "Content-Type"))
        return header;
    std::string text = "Content-Type: " + part->type + "/" + part->subtype;
    // Each parameter depends on the part: a charset only for text that has one, a boundary only
    // for a multipart, a name only for an attachment with a file name.
    if (VYRMailIsPartText(part, nullptr, nullptr) && part->charset)
        text += sParameterText("charset", *part->charset);
    if (part->kind == kVYRMailPartKind_Multipart)
        text += sParameterText("boundary", part->boundary);
    if (part->attachment && part->fileName)
        text += sParameterText("name", sEncodedName(*part->fileName, "UTF-8"));
    text += kBlockEnd;
    sAddHeaderText(context, part->headers.get(), text, false);
    VYRMailHeader* header = sFirst(part, "Content-Type");
    if (!header)
        fail(kVYRError_UnknownError, "Content-Type not made");
    return header;
}

} // namespace VYRMail

// Builds the field from the arguments, not from the part's present fields; null arguments are left
// out. With a null subtype, `type` alone is the value.
int32_t VYRMailSetPartContentTypeHeader(VYRContext* context, VYRMailPart* part, const char* type,
                                        const char* subtype, const char* charset, const char* name,
                                        const char* boundary)
{
    return guarded([&] {
        require(part && type);
        requireHeaderText(type, false);
        std::string text = "Content-Type: " + std::string(type);
        if (subtype) {
            requireHeaderText(subtype, false);
            text += "/" + std::string(subtype);
        }
        // Has to outlive the table below, which points into this string.
        const std::optional<std::string> encodedName =
            name ? std::optional(sEncodedName(name, "UTF-8")) : std::nullopt;
        const struct {
            const char* parameter;
            const char* value;
        } parameters[] = {{"charset", charset},
                          {"name", encodedName ? encodedName->c_str() : nullptr},
                          {"boundary", boundary}};
        for (const auto& [parameter, value] : parameters) {
            if (value) {
                // Folds are refused here too, so a value cannot contain a line break of any kind.
                requireHeaderText(value, false);
                text += sParameterText(parameter, value);
            }
        }
        text += kBlockEnd;
        // The part keeps the name as given while the header carries the encoded form; a null name
        // clears it. This comes after the checks, so a refused argument leaves the part's name
        // alone.
        part->fileName = name ? std::optional<std::string>(name) : std::nullopt;
        sAddHeaderText(context, part->headers.get(), text, false);
    });
}

int32_t VYRMailSetPartTransferEncodingHeader(VYRContext* context, VYRMailPart* part,
                                             const char* encoding)
{
    return guarded([&] {
        require(part);
        // The encoding the part already has, in any letter case, is no change: no header is
        // written and the cache stays.
        if (encoding && iequals(part->transferEncoding, encoding))
            return;
        if (encoding) {
            requireHeaderText(encoding, false);
            sAddHeaderText(context, part->headers.get(),
                           "Content-Transfer-Encoding: " + std::string(encoding) +
                               std::string(kBlockEnd),
                           false);
        } else {
            // MIME takes a part without this field as 7bit, so the part's own value has to follow
            // the deletion.
            VYRMailDeleteHeader(part->headers.get(), "Content-Transfer-Encoding");
            part->transferEncoding = "7bit";
        }
        invalidatePartCache(part);
    });
}

int32_t VYRMailPeekPartContentTypeHeader(VYRContext* context, VYRMailPart* part,
                                         VYRMailHeader** header)
{
    return guarded([&] {
        require(part && header);
        *header = contentTypeHeader(context, part);
    });
}

int32_t VYRMailSetPartCharsetHeader(VYRContext* context, VYRMailPart* part, const char* charset)
{
    return guarded([&] {
        require(part);
        // Comes before the null test, so a null charset still leaves the part with a Content-Type
        // header.
        VYRMailHeader* header = contentTypeHeader(context, part);
        // Typed as int32_t so that both returns of the lambda have the same type, which its
        // deduced return type needs.
        if (!charset)
            return int32_t{kVYRError_NoErr};
        // The cache is dropped whatever the result, and the setter's code is handed on afterwards.
        const int32_t result = VYRMailSetHeaderParameter(header, "charset", charset, 0, 1);
        invalidatePartCache(part);
        return result;
    });
}

namespace VYRMail {

void setHeaderParameterUntold(VYRMailHeader* header, const char* name, const char* value,
                              bool append, bool escape)
{
    sSetParameter(header, name, value, append, escape);
}

int32_t headerParametersChanged(VYRMailHeader* header)
{
    // A header that belongs to no list has nobody to tell, which counts as success.
    if (!header || !header->owner)
        return kVYRError_NoErr;
    const int32_t told = VYRMailPartHeaderChanged(header->owner->owner, header->name.c_str());
    // Headers without a part belong to a message, so the message's cache is dropped in that case.
    if (!header->owner->owner)
        invalidateMessageCache(header->owner->message);
    return told;
}

} // namespace VYRMail

// The owner is told even when setting failed. The error of the setting comes first; the owner's
// code shows only when the setting went well.
int32_t VYRMailSetHeaderParameter(VYRMailHeader* header, const char* name, const char* value,
                                  unsigned char append, unsigned char escape)
{
    const int32_t result = guarded([&] { sSetParameter(header, name, value, append, escape); });
    const int32_t told = headerParametersChanged(header);
    return result != kVYRError_NoErr ? result : told;
}

int32_t VYRMailSetHeaderValue(VYRContext* context, VYRMailHeaders* headers, const char* name,
                              const char* value, unsigned char append)
{
    return guarded([&] {
        require(context && headers && name && value);
        // A name may hold no line break at all, while a value may be folded over several lines.
        requireHeaderText(name, false);
        requireHeaderText(value, true);
        sAddHeaderText(context, headers,
                       std::string(name) + ": " + std::string(value) + std::string(kBlockEnd),
                       append);
    });
}

namespace {

/// The charset of the encoded words of a parameter of the part's first header of that name.
std::optional<std::string> sWordsCharsetOf(const VYRMailPart* part, const char* header,
                                           const char* name)
{
    const VYRMailHeaderParameter* parameter = VYRMailPeekPartHeaderParameter(part, header, name);
    return parameter ? codecs::wordsCharset(parameter->value) : std::nullopt;
}

/// The charset a part already uses for text, if it tells one.
std::optional<std::string> sPartCharset(VYRMailPart* part)
{
    // US-ASCII counts as no answer, since it cannot hold the text a charset is sought for; the
    // search then goes on to the file name and an HTML body. Names are compared in official form,
    // so aliases are caught too.
    const auto unlessASCII = [](std::optional<std::string> charset) -> std::optional<std::string> {
        if (charset && iequals(codecs::officialCharsetName(*charset), "US-ASCII"))
            return std::nullopt;
        return charset;
    };
    if (part->kind == kVYRMailPartKind_Leaf) {
        const VYRMailHeaderParameter* charset =
            VYRMailPeekPartHeaderParameter(part, "Content-Type", "charset");
        if (auto found = unlessASCII(charset ? std::optional(charset->value) : std::nullopt))
            return found;
    }
    if (part->fileName) {
        // The order decides: Content-Type before Content-Disposition, and within each the encoded
        // words before the RFC 2231 form. The first that tells a charset wins.
        const std::optional<std::string> named[] = {
            sWordsCharsetOf(part, "Content-Type", "name"),
            rfc2231Charset(part, "Content-Type", "name"),
            sWordsCharsetOf(part, "Content-Disposition", "filename"),
            rfc2231Charset(part, "Content-Disposition", "filename"),
        };
        for (const auto& charset : named) {
            if (charset)
                return charset;
        }
    }
    if (VYRMailIsPartTextHTML(part, nullptr))
        return unlessASCII(htmlBodyCharset(part));
    return std::nullopt;
}

// Tries the given charset, then that of the encoded words in the message's Subject, then the first
// part that tells one. UTF-8 is the answer when none does or there is no message.
std::string sHeaderCharset(VYRMailMessage* message, const char* given)
{
    if (given)
        return codecs::officialCharsetName(given);
    if (!message)
        return "UTF-8";
    if (const char* subject = VYRMailPeekHeaderValue(message->headers.get(), "Subject")) {
        if (auto charset = codecs::wordsCharset(subject))
            return *charset;
    }
    VYRMailPart* top = message->topPart.get();
    if (!top)
        return "UTF-8";
    VYRMailPartIter* iter = nullptr;
    check(VYRMailNewPartIter(top, 0, &iter));
    // Frees the iterator on every way out: the early return, the end of the loop and a throw.
    const VYR::Owned<VYRMailPartIter, VYRMailFreePartIter> owner(iter);
    VYRMailPart* part = nullptr;
    // The end of the parts comes as a code of its own and stops the loop; another error is thrown
    // by check before `part` is used.
    for (int32_t result; (result = VYRMailPartIterNext(iter, &part)) != kVYRError_EndOfIteration;) {
        check(result);
        if (auto charset = sPartCharset(part))
            return *charset;
    }
    return "UTF-8";
}

} // namespace

namespace {

// A header that had to fall back to UTF-8 brings the text of an unprotected message along, so that
// its parts agree with it.
void sAgreeWithUTF8Header(VYRContext* context, VYRMailMessage* message)
{
    VYRMailPart* top = message ? VYRMailPeekMessageTopPart(message) : nullptr;
    if (!top)
        return;
    unsigned char secured = 0;
    check(VYRMailIsPartSecured(top, 1, 1, &secured));
    // A secured message keeps its parts as they are; only the new header is in UTF-8 then.
    if (!secured)
        check(VYRMailHomogenizeMessageCharsets(context, message));
}

} // namespace

int32_t VYRMailSetHeaderValueUTF8(VYRContext* context, VYRMailMessage* message,
                                  VYRMailHeaders* headers, const char* name, const char* value,
                                  unsigned char append, const char* charset)
{
    return guarded([&] {
        // Headers without a message need an owner. The charset is then the given one or UTF-8.
        require(context && headers && (message || headers->owner) && name && value);
        const std::string chosen = sHeaderCharset(message, charset);
        std::string encoded;
        bool fellBack = false;
        try {
            encoded = codecs::encodeWords(value, chosen.c_str());
        } catch (const VYRException& exception) {
            // Lack of memory is passed on, as a second try would not cure it. Other failures lead
            // to one retry in UTF-8, which can hold any Unicode text; if that fails too, the error
            // goes to the caller.
            if (exception.code() == kVYRError_OutOfMemory)
                throw;
            encoded = codecs::encodeWords(value, "UTF-8");
            fellBack = true;
        }
        // The header is written first, so a refused name or value never leads to converting the
        // message's parts.
        check(VYRMailSetHeaderValue(context, headers, name, encoded.c_str(), append));
        if (fellBack)
            sAgreeWithUTF8Header(context, message);
    });
}
