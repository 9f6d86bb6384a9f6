// Notices in HTML text: the notice escaped into the part's charset, framed in coloured boxes inside
// the document's body; and trailers that a host appends to every inline text part.

#include "annotations/vyrMailAnnotationsCharsets.h"
#include "annotations/vyrMailAnnotationsSummary.h"
#include "common/ascii.h"
#include "model/vyrMailMIMECodecs.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"

#include <vyr/mail/html.h>

#include <cstdlib>

namespace VYRMail {

namespace {

// Inserts notices and trailers into HTML by splitting a section around the body that
// VYRMailFindHTMLBody reports and joining the pieces again with the additions between them.
// Notices arrive through AnnoUniformRun::ApplyHTML, which frames a run of sections as one box,
// with the header on the first and the footer on the last. Trailers arrive through
// VYRMailAddTrailerToMessage, whose walk calls sAddTrailer on the parts; that function also serves
// plain and enriched text. Both ways end in applyHeaderFooterToHTMLSection for HTML, which needs
// the part in an ASCII-compatible charset already.
constexpr int32_t kTrailerWalkDepth = 30;

// The element name has a mix of capitals of its own in each role. The boxes of notices break a
// word that is wider than they are, such as a long user ID, so that it stays inside the frame.
constexpr std::string_view kHeaderOpening[] = {
    "<DiV style='background: #DAE5F2; font-family: Franklin Gothic Medium, Lucida Grande, Lucida "
    "Sans Unicode, Arial, Helvetica, sans-serif; color: black; font-size: smaller; ; padding: "
    ".3em; border-style: solid; border-width: 2 2 1 2; border-color: #C3D4E5; "
    "word-wrap: break-word'>\r\n",
    "<DiV style='background: #F2E2DA; font-family: Franklin Gothic Medium, Lucida Grande, Lucida "
    "Sans Unicode, Arial, Helvetica, sans-serif; color: black; font-size: smaller; ; padding: "
    ".3em; border-style: solid; border-width: 2 2 1 2; border-color: #E5CFC3; "
    "word-wrap: break-word'>\r\n",
};
// Indexed by sColorIndex like the header openings. The border widths mirror the header's: the thin
// edge, 1 instead of 2, is the one that faces the text box, here the top.
constexpr std::string_view kFooterOpening[] = {
    "<dIV style='background: #DAE5F2; font-family: Franklin Gothic Medium, Lucida Grande, Lucida "
    "Sans Unicode, Arial, Helvetica, sans-serif; color: black; font-size: smaller; ; padding: "
    ".3em; border-style: solid; border-width: 1 2 2 2; border-color: #C3D4E5; "
    "word-wrap: break-word'>\r\n",
    "<dIV style='background: #F2E2DA; font-family: Franklin Gothic Medium, Lucida Grande, Lucida "
    "Sans Unicode, Arial, Helvetica, sans-serif; color: black; font-size: smaller; ; padding: "
    ".3em; border-style: solid; border-width: 1 2 2 2; border-color: #E5CFC3; "
    "word-wrap: break-word'>\r\n",
};
// An edit that changes the length of either measured string stops the build.
static_assert(kHeaderOpening[0].size() == 279 && kFooterOpening[1].size() == 279);
// Each closing tag repeats the capitals of its opening tag. HTML ignores the difference, so the
// role of a box shows only when the bytes are compared.
constexpr std::string_view kHeaderClosing = "</DiV>";
constexpr std::string_view kFooterClosing = "</dIV>&nbsp;";
constexpr std::string_view kTextBoxOpening = "<DIv style='border-style: solid; border-width: ";
constexpr std::string_view kTextBoxColor = "; border-color: ";
constexpr std::string_view kTextBoxPadding = "; padding: 1.2em 1.2em 1.2em 1.4em'>\r\n";
constexpr std::string_view kTextBoxClosing = "</DIv>";
constexpr std::string_view kTrailerOpening = "<dIv>";
constexpr std::string_view kTrailerClosing = "</dIv>&nbsp;";
constexpr std::string_view kBorderColor[] = {"#C3D4E5", "#E5CFC3"};

// Every colour other than Bad maps to 0, so the result stays within the two-element tables
// whatever value comes in.
size_t sColorIndex(AnnoColor color)
{
    return color == kVYRMailAnnoColor_Bad ? 1 : 0;
}

/// Runs one of the HTML text functions, which hand back a malloc'd result.
std::string sCall(int32_t (*function)(const char*, uint32_t, char**, uint32_t*),
                  std::string_view text)
{
    char* out = nullptr;
    uint32_t length = 0;
    check(function(text.data(), length32(text.size()), &out, &length), "HTML text");
    const VYR::Malloced<char> owned(out);
    // The result is copied by its reported length before the owner frees it; a null result becomes
    // an empty string.
    return out ? std::string(out, length) : std::string();
}

std::string sTextBox(AnnoColor color, bool top, bool bottom, bool headerAbove, bool footerBelow)
{
    // An edge inside the run gets no border, an edge that touches a notice box a thin one, and an
    // outer edge a thick one. The first of several sections below a header gives "1 2 0 2", a
    // middle one "0 2 0 2", so that the sections read as one frame.
    auto width = [](bool edge, bool box) { return !edge ? "0" : box ? "1" : "2"; };
    return std::string(kTextBoxOpening) + width(top, headerAbove) + " 2 " +
           width(bottom, footerBelow) + " 2" + std::string(kTextBoxColor) +
           std::string(kBorderColor[sColorIndex(color)]) + std::string(kTextBoxPadding);
}

// An empty trailer stays empty and gets no box. Plain text is escaped in full, while a trailer
// that is already HTML keeps its markup and has only its non-ASCII characters replaced, unless the
// part is in UTF-8. An unknown charset counts as not UTF-8.
std::string sMakeHTMLTrailer(std::string trailer, bool isHTML, const char* charset)
{
    if (trailer.empty())
        return trailer;
    if (!isHTML)
        trailer = htmlifyNotice(trailer, charset);
    else if (!charset || !VYR::ascii::iequals(charset, "utf-8"))
        trailer = sCall(VYRHTMLEscapeNonASCIICharacters, trailer);
    return std::string(kTrailerOpening) + trailer + std::string(kTrailerClosing);
}

// The views borrow the host's buffers, which must outlive the walk. A non-null html decides that
// HTML parts use htmlText, even if its length is 0: they then get no trailer rather than the plain
// one.
struct TrailerRequest {
    VYRContext* context;
    std::string_view text;
    const char* html;
    std::string_view htmlText;
};

// Handles one part of the walk: attachments, containers and parts that are not text are left
// alone. The text is decoded and its charset settled first, the trailer added next, and the
// transfer encoding applied last, since the additions are made to decoded text.
void sAddTrailer(VYRMailPart* part, const TrailerRequest& request)
{
    VYRContext* context = request.context;
    if (part->kind != kVYRMailPartKind_Leaf || !VYRMailIsPartText(part, nullptr, nullptr) ||
        part->attachment)
        return;
    check(VYRMailDecodeLeafPart(context, part), "VYRMailAddTrailerToMessage");
    bringToASCIICompatibleCharset(context, part);
    const VYRMailContentType type = VYRMailGetPartContentType(part);
    // The code below uses the last section, so an empty part is first given a line end to hold.
    if (VYRMailIsPartEmpty(part))
        check(VYRMailSetLeafPartDataCopy(context, part, "\r\n", 2, 0, "US-ASCII", nullptr, 0),
              "VYRMailAddTrailerToMessage");
    const char* charset = nullptr;
    // Asked only now, because the steps above can change the part's charset.
    VYRMailIsPartText(part, nullptr, &charset);
    switch (type) {
    case kVYRMailContentType_TextPlain:
    case kVYRMailContentType_TextEnriched: {
        const bool enriched = type == kVYRMailContentType_TextEnriched;
        auto& body = part->sections.back()->data;
        // The gap must go in before the trailer is appended, or it would end up behind it.
        body.append(Piece::borrowed(gapAfterBody(part, body.joined(), enriched)));
        const std::string text =
            enriched ? escapeTextEnriched(request.text) : std::string(request.text);
        check(VYRMailAppendLeafPartDataCopy(context, part, text.data(), length32(text.size()), 0,
                                            "UTF-8", nullptr, 1),
              "VYRMailAddTrailerToMessage");
        break;
    }
    case kVYRMailContentType_TextHTML: {
        const bool isHTML = request.html != nullptr;
        const std::string trailer = sMakeHTMLTrailer(
            std::string(isHTML ? request.htmlText : request.text), isHTML, charset);
        // The last section is chosen so that the trailer follows all the text. Unboxed, the body
        // keeps its look and the colour has no effect.
        applyHeaderFooterToHTMLSection(part, kVYRMailAnnoColor_Good, part->sections.size() - 1,
                                       nullptr, &trailer, false, charset, false, false);
        break;
    }
    default:
        return;
    }
    unsigned char changed = 0;
    check(VYRMailConvertPartCharset(context, part, nullptr, &changed),
          "VYRMailAddTrailerToMessage");
    check(VYRMailEncodePartForInternet(context, part, 1, 0, 0), "VYRMailAddTrailerToMessage");
}

// Exceptions become error codes here, so that none passes through the iterator that calls this.
int32_t sAddTrailerProc(VYRMailPart* part, void* data)
{
    return guarded([&] { sAddTrailer(part, *static_cast<const TrailerRequest*>(data)); });
}

} // namespace

std::string htmlifyNotice(const std::string& text, const char* charset)
{
    if (text.empty())
        return text;
    // Escaping must precede the numeric references: the other way round, the ampersand of "&#233;"
    // would itself be escaped and the reader would see the reference as text.
    const std::string escaped = sCall(VYRMailEscapeForHTML, text);
    if (charset) {
        try {
            return codecs::convert("utf-8", charset, escaped, false);
        } catch (const VYRException&) {
            // a character that the charset lacks: numeric references below
        }
    }
    return sCall(VYRHTMLEscapeNonASCIICharacters, escaped);
}

// Rebuilds one section as the text before the body, header, box opening, body, box closing, footer
// and the text after the body. Header and footer must already be HTML in the part's charset. A
// null one is left out, and an empty one adds nothing and counts as absent for the border widths.
void applyHeaderFooterToHTMLSection(VYRMailPart* part, AnnoColor color, size_t index,
                                    const std::string* header, const std::string* footer,
                                    bool boxed, const char* /*charset*/, bool top, bool bottom)
{
    // The part was brought into a charset whose reader starts every notice in its initial state
    // (bringToASCIICompatibleCharset), so the notice goes in as it is.
    require(index < part->sections.size(), "no such section");
    std::string text = sectionInForm(part, index, kVYRMailPartData_Decoded);
    if (text.empty())
        text = " ";
    const char* start = nullptr;
    uint32_t length = 0;
    VYRMailFindHTMLBody(text.data(), length32(text.size()), &start, &length);
    // If the finder marks "Hi" in "<html><body>Hi</body></html>", the offset is 12 and the length
    // 2, so the additions land inside the body element and its tags stay outermost.
    const size_t bodyStart = static_cast<size_t>(start - text.data());
    const std::string_view all = text;
    const std::string_view before = all.substr(0, bodyStart);
    const std::string_view body = all.substr(bodyStart, length);
    const std::string_view after = all.substr(bodyStart + length);

    const bool hasHeader = header && !header->empty();
    const bool hasFooter = footer && !footer->empty();
    std::string rebuilt(before);
    if (header)
        rebuilt += *header;
    if (boxed)
        rebuilt += sTextBox(color, top, bottom, hasHeader, hasFooter);
    rebuilt += body;
    if (boxed)
        rebuilt += kTextBoxClosing;
    if (footer)
        rebuilt += *footer;
    rebuilt += after;
    // The rebuilt string is local, so the section needs a copy of its own. The cache is dropped
    // afterwards because it may reflect the old data.
    part->sections[index]->data = RawText(Piece::copied(rebuilt));
    VYRMailInvalidatePartCache(part);
}

void AnnoUniformRun::ApplyHTML(AnnoActivePartInfo& active, const std::string& header,
                               const std::string& footer, AnnoColor color)
{
    const size_t colorIndex = sColorIndex(color);
    for (size_t i = 0; i < sections.size(); ++i) {
        // Each section is looked up afresh and its charset read separately, because a run can span
        // parts with different charsets.
        const AnnoSectionID at = active.Lookup(sections[i]);
        const char* charset = nullptr;
        VYRMailIsPartText(at.part, nullptr, &charset);
        const bool first = i == 0, last = i + 1 == sections.size();
        std::string boxedHeader, boxedFooter;
        // An empty notice gets no coloured box, and the text box then draws its thick outer edge
        // there.
        if (first && !header.empty())
            boxedHeader = std::string(kHeaderOpening[colorIndex]) + htmlifyNotice(header, charset) +
                          std::string(kHeaderClosing);
        if (last && !footer.empty())
            boxedFooter = std::string(kFooterOpening[colorIndex]) + htmlifyNotice(footer, charset) +
                          std::string(kFooterClosing);
        applyHeaderFooterToHTMLSection(at.part, color, at.section, first ? &boxedHeader : nullptr,
                                       last ? &boxedFooter : nullptr, true, charset, first, last);
    }
}

} // namespace VYRMail

int32_t VYRMailAddTrailerToMessage(VYRContext* context, VYRMailMessage* message, const char* text,
                                   uint32_t textLength, const char* html, uint32_t htmlLength)
{
    return VYRMail::guarded([&] {
        VYRMail::require(message && message->topPart && text, "VYRMailAddTrailerToMessage");
        const VYRMail::TrailerRequest request{context,
                                              {text, textLength},
                                              html,
                                              html ? std::string_view(html, htmlLength)
                                                   : std::string_view()};
        // The const is cast away only to fit the callback's void pointer; sAddTrailerProc restores
        // it and the request is never written.
        return VYRMailIterateParts(message->topPart.get(), VYRMail::sAddTrailerProc,
                                   const_cast<VYRMail::TrailerRequest*>(&request),
                                   VYRMail::kTrailerWalkDepth);
    });
}
