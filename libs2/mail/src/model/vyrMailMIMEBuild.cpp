// Building the message model from text or from a parse tree, and making new parts and copies.

#include "common/ascii.h"
#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMEOutput.h"
#include "model/vyrMailMIMESource.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

using VYR::ascii::iequals;
using VYR::ascii::istartsWith;
using namespace VYRMail;

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kDashes = "--";
constexpr size_t kRandomBytes = 16;

struct Range {
    const char* begin;
    const char* end;
    size_t size() const { return static_cast<size_t>(end - begin); }
};

AnnoListOwner sListWith(const VYRMailAnnotation* annotation)
{
    auto list = std::make_unique<VYRMailAnnoList>();
    list->AddOuterClone(annotation);
    return list;
}

/// The header fields of a message that stay with its top part.
bool sIsContentHeader(std::string_view name)
{
    return istartsWith(name, "Content-") || istartsWith(name, "X-Content-");
}

std::unique_ptr<VYRMailHeader> sMIMEVersionHeader()
{
    auto header = std::make_unique<VYRMailHeader>();
    header->name = "MIME-Version";
    header->value = "1.0";
    header->raw = Piece::borrowed("MIME-Version: 1.0\r\n");
    header->separatorAt = 12;
    header->valueAt = 14;
    header->valueEnd = header->trailerAt = 17;
    return header;
}

/// Where a parse-tree part's header block and body lie.
struct Layout {
    const char* headerEnd;
    Range body;
};

Layout sLayout(VYRMIMEPart* from)
{
    char *headerData = nullptr, *bodyData = nullptr;
    uint32_t headerLength = 0, bodyLength = 0;
    check(
        VYRMIMEPartPeekHeaderAndBodyData(from, &headerData, &headerLength, &bodyData, &bodyLength));
    Layout layout{headerData + headerLength, {bodyData, bodyData + bodyLength}};
    if (layout.body.begin < layout.headerEnd)
        layout.body = {layout.headerEnd, std::max(layout.headerEnd, layout.body.end)};
    return layout;
}

std::optional<std::string> sContentTypeValue(const VYRMailPart* part, bool charset)
{
    char* value = nullptr;
    check(charset ? VYRMailParsePartContentType(part, nullptr, nullptr, &value, nullptr, nullptr)
                  : VYRMailParsePartContentType(part, nullptr, nullptr, nullptr, nullptr, &value));
    if (!value)
        return std::nullopt;
    const VYR::Malloced<char> owner(value);
    return std::string(value);
}

/// The CRLF that opens the delimiter line before a child's text: the last one before `start`
/// that leaves room for "--", not before `from`.
const char* sDelimiterStart(const char* from, const char* start)
{
    for (const char* at = start - 3; at >= from && at + 1 < start; --at) {
        if (at[0] == '\r' && at[1] == '\n')
            return at;
        if (at == from)
            break;
    }
    return from;
}

/// The close delimiter at `at`: CRLF "--" boundary "--", with its CRLF when present.
size_t sCloseDelimiterLength(Range rest, std::string_view boundary)
{
    const std::string close =
        std::string(kLineEnd) + std::string(kDashes) + std::string(boundary) + std::string(kDashes);
    const std::string_view text(rest.begin, rest.size());
    if (!text.starts_with(close))
        return 0;
    return text.substr(close.size()).starts_with(kLineEnd) ? close.size() + kLineEnd.size()
                                                           : close.size();
}

void sBuildChildren(const Source& source, VYRMailPart* part, VYRMIMEPart* from,
                    const Layout& layout, uint32_t budget)
{
    const bool keepsFirstChildText = iequals(part->subtype, "signed");
    const std::string close = "\r\n--" + part->boundary + "--";
    const char* at = layout.headerEnd;
    bool first = true;
    VYRMIMEPart* child = nullptr;
    check(VYRMIMEPartPeekSubparts(from, &child));
    for (; child; check(VYRMIMEPartPeekNextSibling(child, &child))) {
        char* start = nullptr;
        uint32_t length = 0;
        check(VYRMIMEPartPeekData(child, &start, &length));
        const char* delimiter = sDelimiterStart(at, start);
        // A first delimiter that closes the multipart has only the epilogue after it.
        if (std::string_view(delimiter, start - delimiter).starts_with(close))
            break;
        if (first)
            part->afterHeaders.append(source.body(layout.headerEnd, delimiter - layout.headerEnd));
        first = false;
        if (length == 0) {
            at = start;
            continue;
        }
        PartOwner built = buildPart(source, child, nullptr, budget - 1);
        if (keepsFirstChildText && part->children.empty())
            built->receivedText = RawText(source.body(start, length));
        insertChild(part, part->children.size(), built.get(),
                    RawText(source.body(delimiter, start - delimiter)));
        (void)built.release();
        at = start + length;
    }

    if (part->children.empty()) {
        // Without a child the text stands as it is: the close delimiter, if any, in its place.
        part->afterHeaders.clear();
        const std::string_view body(layout.headerEnd, layout.body.end - layout.headerEnd);
        const size_t found = body.find(close);
        at = found == std::string_view::npos ? layout.body.end : layout.headerEnd + found;
        part->afterHeaders.append(source.body(layout.headerEnd, at - layout.headerEnd));
    }
    // The children inserted were given a generated close delimiter; the one found replaces it.
    part->closeDelimiter.clear();
    const size_t closeLength = sCloseDelimiterLength({at, layout.body.end}, part->boundary);
    part->closeDelimiter.append(source.body(at, closeLength));
    at += closeLength;
    if (at < layout.body.end)
        part->trailer.append(source.body(at, layout.body.end - at));
    // A multipart without children gains no close delimiter until it is given a child: an
    // enclosing multipart of the same boundary would end at it, hiding the parts after it.
    if (part->closeDelimiter.empty() && !part->boundary.empty() && !part->children.empty())
        part->closeDelimiter = closeDelimiter(part->boundary);
}

void sBuildEmbedded(const Source& source, VYRMailPart* part, const Layout& layout,
                    const VYRMailAnnotation* annotation, uint32_t budget)
{
    part->kind = kVYRMailPartKind_RFC822Message;
    part->afterHeaders.append(source.body(layout.headerEnd, layout.body.begin - layout.headerEnd));
    part->embeddedAnnotations = sListWith(annotation);
    part->embedded =
        buildMessageFromText(source, const_cast<char*>(layout.body.begin),
                             static_cast<uint32_t>(layout.body.size()), nullptr, budget - 1);
    if (part->embedded->topPart)
        part->embedded->topPart->parent = part;
}

void sBuildLeaf(const Source& source, VYRMailPart* part, const Layout* layout,
                const VYRMailAnnotation* annotation)
{
    if (layout)
        part->afterHeaders.append(
            source.body(layout->headerEnd, layout->body.begin - layout->headerEnd));
    // A part that is still being built has no body to read: its kind comes after the charset,
    // so that an HTML part's search for a declared charset finds no body and caches none.
    part->charset = sContentTypeValue(part, true);
    part->kind = kVYRMailPartKind_Leaf;
    if (!layout || layout->body.size() == 0)
        return;
    auto section = std::make_unique<VYRMailLeafPartSection>();
    section->data.append(source.body(layout->body.begin, layout->body.size()));
    section->charset = part->charset;
    section->annotations = sListWith(annotation);
    part->sections.push_back(std::move(section));
}

} // namespace

namespace VYRMail {

PartOwner buildPart(const Source& source, VYRMIMEPart* from, const VYRMailAnnotation* annotation,
                    uint32_t budget)
{
    if (budget == 0)
        fail(kVYRError_MIMERecursionLimit, "parts nested too deeply");
    PartOwner part(new VYRMailPart());
    part->headers = std::make_unique<VYRMailHeaders>();
    part->headers->owner = part.get();
    if (from) {
        VYRMIMEHeaderField* first = nullptr;
        const int32_t result = VYRMIMEPartPeekHeaderFields(from, &first);
        if (result != kVYRError_MatchNotFound) {
            check(result);
            convertHeaderFields(source, from, first, part->headers.get(), true, false);
        }
    }
    check(VYRMailPartHeaderChanged(part.get(), nullptr));
    if (isJournaling())
        JournalNode::add("sSetMailMIMEPartData").text("type", part->type.c_str());

    if (!from) {
        part->afterHeaders.append(Piece::borrowed(kLineEnd));
        sBuildLeaf(source, part.get(), nullptr, annotation);
        return part;
    }
    const Layout layout = sLayout(from);
    if (iequals(part->type, "multipart")) {
        part->kind = kVYRMailPartKind_Multipart;
        part->multipartAnnotations = sListWith(annotation);
        part->boundary = sContentTypeValue(part.get(), false).value_or("");
        sBuildChildren(source, part.get(), from, layout, budget);
    } else if (iequals(part->type, "message") && iequals(part->subtype, "rfc822") &&
               !VYRMailIsPartTransferEncoded(part.get())) {
        // A forwarded message in base64 or quoted-printable is kept as a leaf with its bytes.
        sBuildEmbedded(source, part.get(), layout, annotation, budget);
    } else {
        sBuildLeaf(source, part.get(), &layout, annotation);
    }
    return part;
}

MessageOwner buildMessage(const Source& source, VYRMIMEPart* top,
                          const VYRMailAnnotation* annotation, uint32_t budget)
{
    if (isJournaling())
        JournalNode::add("VYRMailNewMailMIMEMessageFromVYRMIMEPartRef");
    MessageOwner message(new VYRMailMessage());
    message->headers = std::make_unique<VYRMailHeaders>();
    message->headers->message = message.get();
    PartOwner part = buildPart(source, top, annotation, budget);

    // The message keeps every field but the Content-* ones, in the order of the text. It takes
    // the list itself, which holds most of them, so that no second list of them is made.
    auto& fields = part->headers->items;
    const auto kept = std::stable_partition(fields.begin(), fields.end(), [](const auto& header) {
        return sIsContentHeader(header->name);
    });
    std::vector<std::unique_ptr<VYRMailHeader>> content(std::make_move_iterator(fields.begin()),
                                                        std::make_move_iterator(kept));
    fields.erase(fields.begin(), kept);
    for (const auto& header : fields)
        header->owner = message->headers.get();
    message->headers->items = std::move(fields);
    part->headers->items = std::move(content);
    invalidatePartCache(part.get());

    const bool hasContentType = VYRMailPeekHeader(part->headers.get(), "Content-Type", 0, nullptr);
    if (hasContentType && !VYRMailPeekHeader(message->headers.get(), "MIME-Version", 0, nullptr)) {
        auto version = sMIMEVersionHeader();
        version->owner = message->headers.get();
        message->headers->items.push_back(std::move(version));
    }
    VYRMailSetMessageTopPart(message.get(), part.release());
    return message;
}

MessageOwner buildMessageFromText(const Source& source, char* data, uint32_t length,
                                  const VYRMailAnnotation* annotation, uint32_t budget)
{
    if (isJournaling())
        JournalNode::add("sVYRMailNewMessageFromData").bytes({data, length});
    if (length == 0)
        return buildMessage(source, nullptr, annotation, budget);
    const MIMEMessageOwner tree = parseTree(source, data, length);
    VYRMIMEPart* top = nullptr;
    check(VYRMIMEMessagePeekTopPart(tree.get(), &top));
    return buildMessage(source, top, annotation, budget);
}

} // namespace VYRMail

namespace {

/// The text of a message or a part, gathered from the model and joined.
std::string sMessageText(const VYRMailMessage* message)
{
    TextRefs refs;
    emitMessage(refs, message);
    std::string text;
    for (const auto ref : refs)
        text += ref;
    return text;
}

PartOwner sPartFromText(VYRContext* context, std::string_view text,
                        const VYRMailAnnotation* annotation, bool copy)
{
    const Source source(context, text.data(), length32(text.size()), copy);
    if (text.empty())
        return nullptr;
    const MIMEMessageOwner tree = parseTree(source, source.parsed(), source.length());
    VYRMIMEPart* top = nullptr;
    check(VYRMIMEMessagePeekTopPart(tree.get(), &top));
    return top ? buildPart(source, top, annotation, kBuildBudget) : nullptr;
}

MessageOwner sMessageFromText(VYRContext* context, std::string_view text,
                              const VYRMailAnnotation* annotation, bool copy)
{
    require(context, "no context");
    const Source source(context, text.data(), length32(text.size()), copy);
    return buildMessageFromText(source, source.parsed(), source.length(), annotation, kBuildBudget);
}

/// What a copy read again from the written text cannot see for itself: header lines that were
/// left out, and header names whose 8-bit bytes were written as '?'.
struct HeaderMarks {
    bool droppedLines = false;
    bool eightBitNames = false;

    void add(const VYRMailHeaders* headers)
    {
        droppedLines = droppedLines || (headers && headers->droppedLines);
        eightBitNames = eightBitNames || (headers && headers->eightBitNames);
    }

    void add(const VYRMailMessage* message);

    void add(const VYRMailPart* part)
    {
        if (!part)
            return;
        add(part->headers.get());
        add(part->embedded.get());
        for (const auto& slot : part->children)
            add(slot->child.get());
    }

    /// Marks the copy's outermost headers with what the original had anywhere.
    void markOn(VYRMailHeaders* headers) const
    {
        if (!headers)
            return;
        headers->droppedLines = headers->droppedLines || droppedLines;
        headers->eightBitNames = headers->eightBitNames || eightBitNames;
    }
};

void HeaderMarks::add(const VYRMailMessage* message)
{
    if (!message)
        return;
    add(message->headers.get());
    add(message->topPart.get());
}

template <class Original>
HeaderMarks sMarksOf(const Original* original)
{
    HeaderMarks marks;
    marks.add(original);
    return marks;
}

} // namespace

int32_t VYRMailNewMessageFromData(VYRContext* context, const char* data, uint32_t length,
                                  const VYRMailAnnotation* annotation, unsigned char copy,
                                  VYRMailMessage** message)
{
    if (message)
        *message = nullptr;
    return guarded([&] {
        require(message && (data || length == 0));
        *message =
            sMessageFromText(context, {data ? data : "", length}, annotation, copy).release();
    });
}

int32_t VYRMailNewMessageFromVYRMIMEMessageRef(VYRContext* context, VYRMIMEMessage* tree,
                                               const VYRMailAnnotation* annotation,
                                               unsigned char copy, VYRMailMessage** message)
{
    if (message)
        *message = nullptr;
    return guarded([&] {
        require(tree && message);
        VYRMIMEPart* top = nullptr;
        check(VYRMIMEMessagePeekTopPart(tree, &top));
        // The caller's tree works in the caller's buffer, which the caller made writable for it.
        const Source source(context ? context : tree->context, tree->data, tree->length, copy,
                            Source::InPlace);
        *message = buildMessage(source, top, annotation, kBuildBudget).release();
    });
}

int32_t VYRMailNewPartFromData(VYRContext* context, const char* data, uint32_t length,
                               const VYRMailAnnotation* annotation, unsigned char copy,
                               VYRMailPart** part)
{
    if (part)
        *part = nullptr;
    return guarded([&] {
        require(data && part && context);
        *part = sPartFromText(context, {data, length}, annotation, copy).release();
    });
}

int32_t VYRMailNewPart(VYRMIMEPart* from, unsigned char copy, const VYRMailAnnotation* annotation,
                       VYRMailPart** part)
{
    if (part)
        *part = nullptr;
    return guarded([&] {
        require(part);
        VYRMIMEMessage* tree = from ? from->message : nullptr;
        const Source source(tree ? tree->context : nullptr, tree ? tree->data : nullptr,
                            tree ? tree->length : 0, copy, Source::InPlace);
        *part = buildPart(source, from, annotation, kBuildBudget).release();
    });
}

int32_t VYRMailNewMultipart(VYRContext* context, const char* subtype,
                            const VYRMailAnnotation* annotation, VYRMailPart** part)
{
    return guarded([&] {
        require(part);
        uint8_t random[kRandomBytes];
        check(VYRContextGetRandomBytes(context, random, sizeof random));
        uint32_t words[4];
        for (size_t at = 0; at < 4; ++at) {
            words[at] = uint32_t{random[4 * at]} | uint32_t{random[4 * at + 1]} << 8 |
                        uint32_t{random[4 * at + 2]} << 16 | uint32_t{random[4 * at + 3]} << 24;
        }
        char text[256];
        const int length = std::snprintf(
            text, sizeof text,
            "Content-Type: multipart/%s;\r\n\tboundary=\"VYR_Korvanthe_%08X_%08X_%08X_%08X\""
            "\r\n\r\n",
            subtype ? subtype : "mixed", words[0], words[1], words[2], words[3]);
        require(length > 0 && static_cast<size_t>(length) < sizeof text, "subtype too long");
        PartOwner made =
            sPartFromText(context, {text, static_cast<size_t>(length)}, annotation, true);
        made->closeDelimiter = closeDelimiter(made->boundary);
        *part = made.release();
    });
}

int32_t VYRMailNewEmbeddedMessagePartFromMessage(VYRContext* context,
                                                 const VYRMailAnnotation* annotation,
                                                 const char* headerText, uint32_t headerLength,
                                                 VYRMailMessage* message, VYRMailPart** part)
{
    return guarded([&] {
        require(headerText && part && message);
        std::string text(headerText, headerLength);
        text += kLineEnd;
        text += sMessageText(message);
        text += kLineEnd;
        PartOwner made = sPartFromText(context, text, annotation, true);
        sMarksOf(message).markOn(made ? made->headers.get() : nullptr);
        *part = made.release();
    });
}

int32_t VYRMailNewMessageWithRootPart(VYRContext* context, const char* headerText,
                                      uint32_t headerLength, VYRMailPart* root,
                                      VYRMailMessage** message)
{
    return guarded([&] {
        require(message && (headerText || headerLength == 0));
        std::string text(headerText ? headerText : "", headerLength);
        if (!text.ends_with("\r\n\r\n"))
            text += kLineEnd;
        MessageOwner made = sMessageFromText(context, text, nullptr, true);
        VYRMailDeletePart(made->topPart.get());
        VYRMailRemovePart(root);
        if (root)
            VYRMailSetMessageTopPart(made.get(), root);
        *message = made.release();
    });
}

int32_t VYRMailCloneMessage(VYRContext* context, const VYRMailMessage* message,
                            VYRMailMessage** clone)
{
    return guarded([&] {
        require(message && clone);
        MessageOwner made = sMessageFromText(context, sMessageText(message), nullptr, true);
        sMarksOf(message).markOn(made->headers.get());
        *clone = made.release();
    });
}

int32_t VYRMailClonePart(VYRContext* context, VYRMailPart* part, VYRMailPart** clone)
{
    if (clone)
        *clone = nullptr;
    return guarded([&] {
        require(part && clone);
        const std::string text(joinedFullText(part));
        PartOwner made = sPartFromText(context, text, nullptr, true);
        sMarksOf(part).markOn(made ? made->headers.get() : nullptr);
        *clone = made.release();
    });
}
