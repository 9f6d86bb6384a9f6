// Messages and parts of the parse tree: their creation and release, the split of a part into
// header block and body, and the discovery of the children of a multipart.

#include "mime/vyrMIMELibTree.h"

#include "common/ascii.h"

#include <string>

using namespace VYRMail;

namespace {

// Builds a tree of parts over a message buffer that the caller owns; parts are ranges of that
// buffer, not copies. Nothing is parsed until it is asked for: splitPart separates header and body
// once, sFirstChild finds the first child of a multipart, and sNextSibling continues from the end
// of the child before. The delimiter stored in the parent links these steps, since it is set when
// the first child is sought and read for each later sibling. Freeing a message or its cache also
// frees the tree below its top part, so pointers into that tree end with it.
constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kBlankLine = "\r\n\r\n";
// The line break in front of the dashes belongs to the delimiter, so a child ends before it and
// does not contain it.
constexpr std::string_view kDelimiterLead = "\r\n--";
constexpr std::string_view kCloseMark = "--";
// Two bytes are just enough for a lone CRLF, which is an empty header with an empty body.
constexpr uint32_t kSmallestPart = 2;

// The function that the journal names for failures while children are sought.
constexpr const char* kSubparts = "VYRMIMEPartPeekSubparts";

void sFreeOwnedOfPart(VYRMIMEPart* part) noexcept
{
    // Each call moves firstHeaderField on, which ends the loop. The fields have to go before the
    // strings below: freeing a Content-Type field, for example, also frees the part's type and
    // subtype and sets them to null, so reading those pointers earlier would free them twice.
    while (part->firstHeaderField)
        VYRMIMEFreeHeaderField(part->firstHeaderField);
    for (char* text :
         {part->type, part->subtype, part->transferEncoding, part->delimiter, part->disposition})
        std::free(text);
    std::free(part);
}

VYRMIMEPart* sNewPart(VYRMIMEMessage* message, char* data, uint32_t length)
{
    require(message && data, "null message or data");
    auto* part = newRecord<VYRMIMEPart>();
    part->message = message;
    // Only the pointer is kept, so the buffer must outlive the part.
    part->data = data;
    part->length = length;
    return part;
}

/// Where the child that starts at `from` ends: at the first delimiter that is followed by white
/// space, by "--" and white space, or by the end of the parent's body.
char* sChildEnd(VYRMIMEPart& parent, char* from)
{
    const std::string_view delimiter = parent.delimiter;
    char* end = const_cast<char*>(bodyEnd(parent));
    while (from < end) {
        char* at = findBytes(from, static_cast<uint64_t>(end - from), delimiter);
        if (!at)
            break;
        const char* after = at + delimiter.size();
        const uint64_t left = static_cast<uint64_t>(end - after);
        // With the delimiter "\r\n--ab", the text "\r\n--ab\r\n" and "\r\n--ab--\r\n" match, but
        // "\r\n--abc..." does not, because it belongs to a longer boundary. The order of the tests
        // matters: `left <= 2` comes before the read of after[2], which needs three bytes.
        if (after >= end || VYR::ascii::isSpace(after[0]) || left <= 2 ||
            (std::string_view(after, 2) == kCloseMark && VYR::ascii::isSpace(after[2])))
            return at;
        // Steps over just the CRLF of the rejected match, so that a real delimiter starting at the
        // next line break is not missed.
        from = at + 2;
    }
    // Without a delimiter the child takes the rest of the parent's body.
    return end;
}

/// The first CRLF at or after `from` within the parent's body, or nullptr.
char* sLineEnd(const VYRMIMEPart& parent, char* from)
{
    const char* end = bodyEnd(parent);
    return from < end ? findBytes(from, static_cast<uint64_t>(end - from), kCRLF) : nullptr;
}

VYRMIMEPart* sNewChild(VYRMIMEPart& parent, char* start)
{
    char* end = sChildEnd(parent, start);
    // The length can be 0, when a delimiter follows directly on the line that opened the child;
    // splitPart then rejects such a child as too small. The sibling and first-child links are left
    // to the callers.
    VYRMIMEPart* child = sNewPart(parent.message, start, length32(end - start));
    child->parent = &parent;
    return child;
}

void sDropDelimiter(VYRMIMEPart& part)
{
    std::free(part.delimiter);
    part.delimiter = nullptr;
}

/// Finds the first child of a multipart; nullptr, with the part as it was, when there is none.
VYRMIMEPart* sFirstChild(VYRMIMEPart& part)
{
    VYRMIMEHeaderField* field = findContentType(part);
    if (!field)
        return nullptr;
    if (!VYR::ascii::iequals(part.type, "multipart")) {
        failed(kVYRError_MIMENotMultipart, "content-type", Site::here(kSubparts));
        return nullptr;
    }
    const char* boundary = VYRMIMEPeekHeaderFieldParameterValue(field->firstParameter, "boundary");
    if (!boundary)
        return nullptr;
    // Children freed by the caller are found again.
    sDropDelimiter(part);
    // The boundary "ab" gives the delimiter "\r\n--ab". It stays in the part after success,
    // because sNextSibling needs its text and length.
    part.delimiter = newString(std::string(kDelimiterLead) + boundary);

    // Two bytes early, so that a delimiter line right at the start of the body is found after
    // the CRLF of the blank line.
    char* from = part.bodyData - kCRLF.size();
    char* first = findBytes(from, static_cast<uint64_t>(bodyEnd(part) - from), part.delimiter);
    if (!first) {
        sDropDelimiter(part);
        return nullptr;
    }
    // The child starts on the line after the delimiter, so whatever else stands on the delimiter
    // line is skipped.
    char* lineEnd = sLineEnd(part, first + std::strlen(part.delimiter));
    if (!lineEnd) {
        sDropDelimiter(part);
        failed(kVYRError_MIMEStructure, "CRLF", Site::here(kSubparts));
        return nullptr;
    }
    try {
        part.firstChild = sNewChild(part, lineEnd + kCRLF.size());
    } catch (...) {
        sDropDelimiter(part);
        throw;
    }
    return part.firstChild;
}

VYRMIMEPart* sNextSibling(VYRMIMEPart& part)
{
    // A part without a parent, such as the top part, has no siblings to look for.
    if (part.nextSibling || !part.parent)
        return part.nextSibling;
    VYRMIMEPart& parent = *part.parent;
    const char* end = bodyEnd(parent);
    // The part ends where the next delimiter starts, so this is the offset just behind that
    // delimiter. Offsets are used because the sum can lie beyond the buffer: if the child ran to
    // the body's end at 100 and the delimiter has 6 bytes, it is 106, and the test below ends the
    // search.
    const uint64_t after =
        static_cast<uint64_t>(endOf(part) - parent.data) + std::strlen(parent.delimiter);
    const uint64_t endOffset = static_cast<uint64_t>(end - parent.data);
    if (after + 2 >= endOffset)
        return nullptr;
    char* p = parent.data + after;
    // The two dashes close the multipart; text behind them is not a child.
    if (std::string_view(p, 2) == kCloseMark)
        return nullptr;
    char* lineEnd = sLineEnd(parent, p);
    if (!lineEnd)
        return nullptr;
    VYRMIMEPart* sibling = sNewChild(parent, lineEnd + kCRLF.size());
    sibling->previousSibling = &part;
    part.nextSibling = sibling;
    return sibling;
}

void sUnlink(VYRMIMEPart* part) noexcept
{
    // Closes the gap on both sides and moves the parent's or message's pointer away from the part,
    // so that nothing in the tree still refers to it once it is freed.
    if (part->previousSibling)
        part->previousSibling->nextSibling = part->nextSibling;
    if (part->nextSibling)
        part->nextSibling->previousSibling = part->previousSibling;
    if (part->parent && part->parent->firstChild == part)
        part->parent->firstChild = part->nextSibling;
    if (part->message && part->message->topPart == part)
        part->message->topPart = nullptr;
}

} // namespace

namespace VYRMail {

char* newString(std::string_view text)
{
    // Allocated with malloc, because the owners release these strings with std::free.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        fail(kVYRError_OutOfMemory, "no memory for a string");
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void splitPart(VYRMIMEPart& part)
{
    // headerData doubles as the mark that the split is done. It is set only after success, so a
    // part that failed is tried again on the next call.
    if (part.headerData)
        return;
    const std::string_view entity(part.data, part.length);
    if (entity.size() < kSmallestPart)
        fail(kVYRError_MIMEStructure, "part too small");
    uint32_t headerLength = 0;
    uint32_t bodyStart = 0;
    if (entity.starts_with(kCRLF)) {
        bodyStart = kCRLF.size();
    } else if (const char* blank = findBytes(entity, kBlankLine)) {
        // The header keeps the CRLF of its last field, which sFieldEnd relies on, and the second
        // CRLF belongs to neither side. For "A: 1\r\n\r\nhi" the match is at 4, so the header has
        // 6 bytes and the body starts at 8.
        headerLength = static_cast<uint32_t>(blank - part.data) + kCRLF.size();
        bodyStart = headerLength + kCRLF.size();
    } else if (entity.ends_with(kCRLF)) {
        // Without a blank line, a text that ends in CRLF is all header, with an empty body.
        headerLength = part.length;
        bodyStart = part.length;
    } else {
        fail(kVYRError_MIMEStructure, "header/body delimiter parse error");
    }
    part.headerData = part.data;
    part.headerLength = headerLength;
    part.bodyData = part.data + bodyStart;
    part.bodyLength = part.length - bodyStart;
}

void freeParts(VYRMIMEPart* part) noexcept
{
    if (!part)
        return;
    // The parts still to free form one chain through their sibling links, so that no depth of
    // nesting costs stack.
    VYRMIMEPart* pending = part->firstChild;
    while (pending) {
        VYRMIMEPart* next = pending->nextSibling;
        if (VYRMIMEPart* children = pending->firstChild) {
            VYRMIMEPart* last = children;
            while (last->nextSibling)
                last = last->nextSibling;
            // The children are put in front of the remaining chain. If A has the children A1 and
            // A2 and is followed by B, A2 is linked to B and the order becomes A, A1, A2, B.
            last->nextSibling = next;
            next = children;
        }
        sFreeOwnedOfPart(pending);
        pending = next;
    }
    // The siblings of this part are neither followed nor updated; VYRMIMEFreePart unlinks it
    // beforehand for that reason.
    sFreeOwnedOfPart(part);
}

} // namespace VYRMail

extern "C" {

int32_t VYRMIMENewMessage(VYRContext* context, char* data, uint32_t length,
                          VYRMIMEMessage** message)
{
    return guarded([&] {
        require(message, "null out-parameter");
        *message = nullptr;
        // Null data is accepted only with length 0, and VYRMIMEMessagePeekTopPart later refuses
        // such a message.
        require(context && (data || length == 0), "null context or data");
        auto* made = newRecord<VYRMIMEMessage>();
        made->context = context;
        made->data = data;
        made->length = length;
        *message = made;
    });
}

void VYRMIMEFreeMessage(VYRMIMEMessage* message)
{
    if (!message)
        return;
    // Releases what was derived from the data; the data and the context remain the caller's.
    VYRMIMEMessageFreeCache(message);
    std::free(message);
}

void VYRMIMEMessageFreeCache(VYRMIMEMessage* message)
{
    if (!message)
        return;
    freeParts(message->topPart);
    // The pointers are cleared because the message stays usable: the next request for the top part
    // builds a new one.
    message->topPart = nullptr;
    std::free(message->messageID);
    message->messageID = nullptr;
    VYRMIMEMessageFreeMailboxList(message->sender);
    message->sender = nullptr;
    VYRMIMEMessageFreeMailboxList(message->from);
    message->from = nullptr;
}

VYRContext* VYRMIMEMessagePeekContext(const VYRMIMEMessage* message)
{
    return message ? message->context : nullptr;
}

int32_t VYRMIMEMessagePeekData(VYRMIMEMessage* message, char** data, uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(message, "null message");
        give(data, message->data);
        give(length, message->length);
    });
}

int32_t VYRMIMEMessagePeekTopPart(VYRMIMEMessage* message, VYRMIMEPart** part)
{
    return guarded([&] {
        clearOut(part);
        require(message && message->data, "null message or data");
        // Made once and owned by the message; it covers the whole buffer.
        if (!message->topPart)
            message->topPart = sNewPart(message, message->data, message->length);
        give(part, message->topPart);
    });
}

int32_t VYRMIMENewPartFromMessage(VYRMIMEMessage* message, char* data, uint32_t length,
                                  VYRMIMEPart** part)
{
    return guarded([&] {
        clearOut(part);
        // The new part is not entered as the message's top part, so freeing the message does not
        // free it; the caller does so with VYRMIMEFreePart.
        require(part, "null out-parameter");
        *part = sNewPart(message, data, length);
    });
}

void VYRMIMEFreePart(VYRMIMEPart* part)
{
    if (!part)
        return;
    sUnlink(part);
    freeParts(part);
}

VYRContext* VYRMIMEPartPeekContext(const VYRMIMEPart* part)
{
    return part && part->message ? part->message->context : nullptr;
}

int32_t VYRMIMEPartPeekMessage(VYRMIMEPart* part, VYRMIMEMessage** message)
{
    return guarded([&] {
        clearOut(message);
        require(part, "null part");
        give(message, part->message);
    });
}

int32_t VYRMIMEPartPeekData(VYRMIMEPart* part, char** data, uint32_t* length)
{
    return guarded([&] {
        clearOut(data, length);
        require(part, "null part");
        give(data, part->data);
        give(length, part->length);
    });
}

int32_t VYRMIMEPartPeekParent(VYRMIMEPart* part, VYRMIMEPart** parent)
{
    return guarded([&] {
        clearOut(parent);
        require(part, "null part");
        give(parent, part->parent);
    });
}

int32_t VYRMIMEPartPeekPreviousSibling(VYRMIMEPart* part, VYRMIMEPart** previous)
{
    return guarded([&] {
        clearOut(previous);
        require(part, "null part");
        give(previous, part->previousSibling);
    });
}

unsigned char VYRMIMEPartIsTopOfMessage(const VYRMIMEPart* part)
{
    return part && part->message && part->message->topPart == part;
}

int32_t VYRMIMEPartPeekHeaderAndBodyData(VYRMIMEPart* part, char** headerData,
                                         uint32_t* headerLength, char** bodyData,
                                         uint32_t* bodyLength)
{
    return guarded([&] {
        clearOut(headerData, headerLength, bodyData, bodyLength);
        require(part, "null part");
        splitPart(*part);
        give(headerData, part->headerData);
        give(headerLength, part->headerLength);
        give(bodyData, part->bodyData);
        give(bodyLength, part->bodyLength);
    });
}

int32_t VYRMIMEPartPeekHeaderData(VYRMIMEPart* part, char** data, uint32_t* length)
{
    // The null arguments stand for outputs that are not wanted.
    return VYRMIMEPartPeekHeaderAndBodyData(part, data, length, nullptr, nullptr);
}

int32_t VYRMIMEPartPeekBodyData(VYRMIMEPart* part, char** data, uint32_t* length)
{
    return VYRMIMEPartPeekHeaderAndBodyData(part, nullptr, nullptr, data, length);
}

int32_t VYRMIMEPartPeekSubparts(VYRMIMEPart* part, VYRMIMEPart** firstChild)
{
    clearOut(firstChild);
    // The result of guarded is dropped on purpose of the interface: a part without children, a
    // null part and a failed search all give a null child and kVYRError_NoErr.
    guarded([&] {
        if (part)
            give(firstChild, part->firstChild ? part->firstChild : sFirstChild(*part));
    });
    return kVYRError_NoErr;
}

int32_t VYRMIMEPartPeekNextSibling(VYRMIMEPart* part, VYRMIMEPart** next)
{
    return guarded([&] {
        clearOut(next);
        require(part, "null part");
        give(next, sNextSibling(*part));
    });
}

} // extern "C"
