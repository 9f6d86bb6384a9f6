// Writing the message model back out from the raw pieces it keeps, and the caches that serve a
// part's full text, its body in each form and a message's serialisation.

#include "model/vyrMailMIMEOutput.h"
#include "common/ascii.h"
#include "model/vyrMailMIMECodecs.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <cstring>

using VYR::ascii::iequals;
using namespace VYRMail;

namespace {

// References to these constants may go into any TextRefs, since literals outlive every list of
// references.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMIMEVersionLine = "MIME-Version: 1.0\r\n";
// Gives the body of an empty leaf a static address to borrow, so that nothing is allocated for it.
constexpr char kEmpty[] = "";
constexpr VYRMailPartDataForm kConvertToUTF8 = 2;

// Adds views, not copies: the references hold only while the text keeps its pieces.
void sEmit(TextRefs& out, const RawText& text)
{
    for (const auto& piece : text.pieces())
        out.push_back(piece.view());
}

// Empty text is skipped, so a header without a value, say, leaves no empty reference in the list.
void sEmit(TextRefs& out, std::string_view text)
{
    if (!text.empty())
        out.push_back(text);
}

// True when the message's own headers lack MIME-Version although its top part has a Content-Type.
// Without a top part, or without that header on it, no line is added.
bool sNeedsMIMEVersion(const VYRMailMessage* message)
{
    return !VYRMailPeekHeader(message->headers.get(), "MIME-Version", 0, nullptr) &&
           message->topPart &&
           VYRMailPeekHeader(message->topPart->headers.get(), "Content-Type", 0, nullptr);
}

// Declared ahead because sEmitBody and sEmitPart call each other, once for every level of nested
// multiparts.
void sEmitPart(TextRefs& out, const VYRMailPart* part);

// Writes the body alone. A multipart's preamble lies in afterHeaders and its epilogue in trailer,
// so both are written by sEmitPart and are absent from the raw body that partBody serves.
void sEmitBody(TextRefs& out, const VYRMailPart* part)
{
    switch (part->kind) {
    case kVYRMailPartKind_Leaf:
        for (const auto& section : part->sections)
            sEmit(out, section->data);
        break;
    case kVYRMailPartKind_RFC822Message:
        if (part->embedded)
            emitMessage(out, part->embedded.get());
        break;
    case kVYRMailPartKind_Multipart:
        for (const auto& slot : part->children) {
            // The boundary line brings its own CRLF before and after, so no line ends are added
            // between children.
            sEmit(out, slot->boundaryLine);
            sEmitPart(out, slot->child.get());
        }
        sEmit(out, part->closeDelimiter);
        break;
    default:
        fail(kVYRError_BadParams, "part of no kind");
    }
}

void sEmitPart(TextRefs& out, const VYRMailPart* part)
{
    // A child that has its full text cached is taken from there. An edit must therefore drop the
    // cache of the edited part and of each part above it, or old text, or views of freed pieces,
    // would be written.
    if (part->fullText) {
        out.insert(out.end(), part->fullText->refs.begin(), part->fullText->refs.end());
        return;
    }
    // Stands for the whole part, headers and trailer included, so nothing is rebuilt after it.
    if (part->receivedText) {
        sEmit(out, *part->receivedText);
        return;
    }
    emitHeaders(out, part->headers.get());
    sEmit(out, part->afterHeaders);
    // A leaf without afterHeaders has no empty line of its own to end its headers. With the header
    // "Content-Type: text/plain\r\n" and the body "Hi", the added CRLF gives "Content-Type:
    // text/plain\r\n\r\nHi". A leaf without content gets none.
    if (part->kind == kVYRMailPartKind_Leaf && part->afterHeaders.empty() &&
        !VYRMailIsPartEmpty(part))
        out.push_back(kLineEnd);
    sEmitBody(out, part);
    sEmit(out, part->trailer);
}

std::string sJoined(const TextRefs& refs)
{
    // The sizes are summed first so that the text is allocated once, however many references there
    // are.
    uint64_t total = 0;
    for (const auto ref : refs)
        total += ref.size();
    std::string text;
    text.reserve(length32(total));
    for (const auto ref : refs)
        text += ref;
    return text;
}

/// The official name of the charset that a section's text is in; empty when none is named.
std::string sSectionCharset(const VYRMailPart* part, const VYRMailLeafPartSection& section)
{
    // The section's own charset wins over the part's: a section marked iso-8859-1 in a utf-8 part
    // is read as iso-8859-1.
    const std::optional<std::string>& declared = section.charset ? section.charset : part->charset;
    return declared ? codecs::officialCharsetName(*declared) : std::string();
}

/// Whether a section's text is converted to be read in UTF-8.
bool sIsConverted(std::string_view charset)
{
    // US-ASCII text is already valid UTF-8, and text of an unnamed charset offers nothing to
    // convert from, so both keep their bytes.
    return !charset.empty() && !iequals(charset, "utf-8") && !iequals(charset, "us-ascii");
}

/// The bytes of one section in a form: its transfer encoding removed, then converted to UTF-8.
/// Each step hands its block on without a copy.
Piece sSectionPiece(const VYRMailPart* part, const VYRMailLeafPartSection& section,
                    VYRMailPartDataForm form)
{
    const std::string charset = sSectionCharset(part, section);
    const auto& pieces = section.data.pieces();
    // A single piece is read in place; otherwise the pieces are joined here. The string must live
    // to the end of the function, as `raw` may be a view of it.
    const std::string joined = pieces.size() == 1 ? std::string() : section.data.joined();
    const std::string_view raw = pieces.size() == 1 ? pieces.front().view() : joined;
    Piece bytes = form & kVYRMailPartData_Decoded
                      ? codecs::decodedPiece(raw, part->transferEncoding, charset)
                      : Piece::copied(raw);
    const bool toUTF8 = form & kConvertToUTF8;
    // Conversion has to come after decoding, since the charset describes the decoded bytes. The
    // last argument is true here, where exactUTF8Body passes false to learn of text that does not
    // convert.
    if (toUTF8 && sIsConverted(charset))
        bytes = codecs::convertedPiece(charset, "utf-8", bytes.view(), true);
    return bytes;
}

std::string sSectionInForm(const VYRMailPart* part, const VYRMailLeafPartSection& section,
                           VYRMailPartDataForm form)
{
    return std::string(sSectionPiece(part, section, form).view());
}

// partBody uses the form as an index into the body cache, so other values have to be stopped
// before that.
bool sIsValidForm(VYRMailPartDataForm form)
{
    return form == kVYRMailPartData_Raw || form == kVYRMailPartData_Decoded ||
           form == kVYRMailPartData_DecodedUTF8;
}

Piece sBuildBody(VYRMailPart* part, VYRMailPartDataForm form)
{
    switch (part->kind) {
    // The form is ignored here: an embedded message gives the same serialisation for raw, decoded
    // and UTF-8.
    case kVYRMailPartKind_RFC822Message: {
        TextRefs refs;
        if (part->embedded)
            emitMessage(refs, part->embedded.get());
        return Piece::copied(sJoined(refs));
    }
    case kVYRMailPartKind_Leaf: {
        invalidatePartCache(part, CacheDrop::Read);
        if (VYRMailIsPartEmpty(part))
            return Piece::borrowed(kEmpty);
        if (part->sections.size() == 1)
            return sSectionPiece(part, *part->sections.front(), form);
        std::string body;
        // Sections are decoded and converted one by one, because their charsets may differ. In the
        // UTF-8 form, an iso-8859-1 section holding the byte E9 adds C3 A9, while a utf-8 section
        // beside it is added unchanged.
        for (const auto& section : part->sections)
            body += sSectionPiece(part, *section, form).view();
        return Piece::copied(body);
    }
    case kVYRMailPartKind_Multipart: {
        require(form == kVYRMailPartData_Raw, "a multipart has only its raw body");
        TextRefs refs;
        sEmitBody(refs, part);
        return Piece::copied(sJoined(refs));
    }
    default:
        fail(kVYRError_BadParams, "part of no kind");
    }
}

} // namespace

namespace VYRMail {

void emitHeaders(TextRefs& out, const VYRMailHeaders* headers)
{
    if (!headers)
        return;
    for (const auto& header : headers->items)
        emitHeader(out, *header);
}

// Name, separator, value and trailer are slices of the raw field, while the parameters have pieces
// of their own. "Content-Type: text/plain; charset=utf-8\r\n" is written as "Content-Type", ": ",
// "text/plain", then "; ", "charset", "=", "utf-8" from the parameter, then "\r\n".
void emitHeader(TextRefs& out, const VYRMailHeader& header)
{
    sEmit(out, header.rawName());
    sEmit(out, header.rawSeparator());
    sEmit(out, header.rawValue());
    emitParameters(out, header.parameters.get());
    sEmit(out, header.rawTrailer());
}

void emitParameters(TextRefs& out, const VYRMailHeaderParameters* parameters)
{
    if (!parameters)
        return;
    for (const auto& parameter : parameters->items) {
        sEmit(out, parameter->rawLead);
        sEmit(out, parameter->rawName);
        sEmit(out, parameter->rawEquals);
        sEmit(out, parameter->rawValue);
    }
}

// The message's headers and those of its top part form one header block: nothing is put between
// them, and the empty line that ends the block comes from the part.
void emitMessage(TextRefs& out, const VYRMailMessage* message)
{
    if (sNeedsMIMEVersion(message))
        out.push_back(kMIMEVersionLine);
    emitHeaders(out, message->headers.get());
    if (message->topPart)
        sEmitPart(out, message->topPart.get());
}

const TextRefs& partFullText(VYRMailPart* part)
{
    if (!part->fullText) {
        if (isJournaling())
            JournalNode::add("VYRMailCreatePartFullPartCache").text("type", part->type.c_str());
        // Gathered in a local and stored when complete. Until then part->fullText is unset, so
        // sEmitPart does not take its shortcut for this part, and an exception leaves no
        // half-built cache behind.
        VYRMailPart::FullText text;
        sEmitPart(text.refs, part);
        part->fullText = std::move(text);
    }
    return part->fullText->refs;
}

std::string_view joinedFullText(VYRMailPart* part)
{
    // Called for its effect: it makes sure that part->fullText is set before it is used below.
    partFullText(part);
    if (!part->fullText->joined)
        part->fullText->joined = sJoined(part->fullText->refs);
    return *part->fullText->joined;
}

// The view points into the message's cache and ends with it, so it must not be kept across a
// change to the message.
std::string_view messageText(VYRMailMessage* message)
{
    if (!message->cache) {
        TextRefs refs;
        emitMessage(refs, message);
        message->cache = sJoined(refs);
    }
    return *message->cache;
}

std::string_view partBody(VYRMailPart* part, VYRMailPartDataForm form)
{
    require(part && sIsValidForm(form), "no such body form");
    auto& slot = part->bodyCache[form];
    if (!slot.data) {
        const JournalNode journal = isJournaling()
                                        ? JournalNode::add("CreateBodyCache").integer("flags", form)
                                        : JournalNode(0);
        // Built into a local and stored last, because sBuildBody drops caches of a leaf on its
        // way; a failure also leaves the slot unset, so the next call tries again.
        Piece body = sBuildBody(part, form);
        part->bodyCache[form].data = std::move(body);
        if (isJournaling())
            journal.bytes(slot.data->view());
    }
    return slot.data->view();
}

// Works the section out anew on each call and caches nothing, unlike partBody.
std::string sectionInForm(const VYRMailPart* part, size_t index, VYRMailPartDataForm form)
{
    require(part && part->kind == kVYRMailPartKind_Leaf && index < part->sections.size() &&
                sIsValidForm(form),
            "no such section");
    return sSectionInForm(part, *part->sections[index], form);
}

// The body in UTF-8, or nothing as soon as one section does not convert exactly. It is built from
// the decoded sections rather than taken from the body cache, whose UTF-8 form is converted with
// the other setting.
std::optional<std::string> exactUTF8Body(const VYRMailPart* part)
{
    require(part && part->kind == kVYRMailPartKind_Leaf, "no leaf");
    std::string body;
    for (const auto& section : part->sections) {
        const std::string bytes = sSectionInForm(part, *section, kVYRMailPartData_Decoded);
        const std::string charset = sSectionCharset(part, *section);
        if (!sIsConverted(charset)) {
            body += bytes;
            continue;
        }
        try {
            body += codecs::convert(charset, "utf-8", bytes, false);
        } catch (const VYRException& exception) {
            // Only a failed conversion means "no exact text"; other errors, such as running out of
            // memory, go on to the caller.
            if (exception.code() != kVYRError_CharsetConversionFailed)
                throw;
            return std::nullopt;
        }
    }
    return body;
}

} // namespace VYRMail

// Either output may be null. Both are cleared before anything can fail, so after an error the
// caller finds null and 0. On success the pointer is into the part's joined text and ends with
// that cache.
int32_t VYRMailPeekPartFullCache(VYRMailPart* part, const char** data, uint32_t* length)
{
    if (data)
        *data = nullptr;
    if (length)
        *length = 0;
    return guarded([&] {
        require(part);
        const std::string_view text = joinedFullText(part);
        if (data)
            *data = text.data();
        if (length)
            *length = length32(text.size());
    });
}

int32_t VYRMailCreatePartFullPartCache(VYRMailPart* part)
{
    return guarded([&] {
        require(part);
        partFullText(part);
    });
}

// Both outputs are required, and they are written only on success: after an error they keep what
// the caller had in them.
int32_t VYRMailPeekMessageData(VYRMailMessage* message, const char** data, uint32_t* length)
{
    return guarded([&] {
        require(message && data && length);
        const std::string_view text = messageText(message);
        *data = text.data();
        *length = length32(text.size());
    });
}

int32_t VYRMailCreatePartBodyCache(VYRMailPart* part, VYRMailPartDataForm form)
{
    return guarded([&] {
        require(sIsValidForm(form), "no such body form");
        // With a valid form, a null part is no error; there is just nothing to build.
        if (part)
            partBody(part, form);
    });
}

int32_t VYRMailPeekPartData(VYRMailPart* part, VYRMailPartDataForm form, const char** data,
                            uint32_t* length)
{
    return guarded([&] {
        require(data && length);
        *data = nullptr;
        *length = 0;
        // The outputs are already cleared here, so a body that cannot be built leaves null and 0.
        // A multipart asked for a decoded form ends this way.
        const std::string_view body = partBody(part, form);
        *data = body.data();
        *length = length32(body.size());
    });
}

int32_t VYRMailIsLeafPartSectionAllWhitespace(VYRMailPart* part, uint32_t index,
                                              unsigned char* result)
{
    return guarded([&] {
        require(part && result);
        *result = 0;
        // An empty section does not count as whitespace here, whereas VYRMailIsPartAllWhitespace
        // says yes to an empty text body, all_of being true of an empty range.
        const std::string bytes = sectionInForm(part, index, kVYRMailPartData_Decoded);
        *result = !bytes.empty() && std::ranges::all_of(bytes, VYR::ascii::isSpace);
    });
}

int32_t VYRMailIsPartAllWhitespace(VYRMailPart* part, unsigned char* result)
{
    return guarded([&] {
        require(part && result);
        *result = 0;
        // A part that is not text gives 0 and success, without its body being built.
        if (!VYRMailIsPartText(part, nullptr, nullptr))
            return;
        const std::string_view body = partBody(part, kVYRMailPartData_Decoded);
        *result = std::ranges::all_of(body, VYR::ascii::isSpace);
    });
}

unsigned char VYRMailIsMessageUUEncoded(VYRMailMessage* message)
{
    constexpr std::string_view kBegin = "begin ";
    // "begin " takes 6 characters, the mode 3, the space 1, and at least one more must follow: 6 +
    // 3 + 1 + 1 = 11. The size test also comes first below so that body[6] to body[9] exist.
    constexpr size_t kShortest = 11;
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    if (!VYRMailIsPartLeaf(top) || !VYRMailIsPartOfType(top, "text", "plain"))
        return 0;
    if (const char* encoding =
            VYRMailPeekHeaderValue(top->headers.get(), "Content-Transfer-Encoding")) {
        // With either of these encodings the answer is no, before any body is decoded. A missing
        // header goes on to the text test.
        if (iequals(encoding, "quoted-printable") || iequals(encoding, "base64"))
            return 0;
    }
    std::string_view body;
    // A body that cannot be read counts as not encoded, since the function has no way to return an
    // error.
    if (guarded([&] { body = partBody(top, kVYRMailPartData_Decoded); }) != kVYRError_NoErr)
        return 0;
    // Trimming lets blank lines stand before the start, but no other text may. "begin 644 a.txt"
    // passes, with "644" at 6 to 8 and the space at 9; "begin 698 a.txt" fails at the 9.
    body = VYR::ascii::trimmed(body);
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    return body.size() >= kShortest && body.starts_with(kBegin) && isOctal(body[6]) &&
           isOctal(body[7]) && isOctal(body[8]) && body[9] == ' ';
}
