// Notices in plain, enriched and RTF text: the part being written, notice sections inserted
// above and below a run, and the host's writer for RTF documents.

#include "annotations/vyrMailAnnotationsCharsets.h"
#include "annotations/vyrMailAnnotationsSummary.h"
#include "common/ascii.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailFailure.h"

#include <cstdlib>

namespace VYRMail {

namespace {

// Writes notices into plain, enriched and RTF text. Plain and enriched runs get a header section
// inserted above the run and a footer section below it, while an RTF run is handed to a host
// callback that returns the rewritten document. Every write goes through Lookup, which makes the
// part ready on first use and shifts recorded section indexes by the sections already inserted
// into it. That shift is a plain count, so the runs of a part must be written in ascending section
// order.
constexpr std::string_view kGap = "\r\n\r\n\r\n";
constexpr size_t kHardBreak = 2;
constexpr size_t kBlankLine = 4;
constexpr size_t kTwoBlankLines = 6;

// Held for the whole process and read at each RTF run. While it is null, RTF runs are left without
// a notice.
VYRMailRTFAnnotationProc sRTFAnnotationProc = nullptr;
void* sRTFAnnotationProcUserData = nullptr;

void sReplaceSection(VYRMailPart* part, size_t index, const std::string& bytes)
{
    part->sections[index]->data = RawText(Piece::copied(bytes));
}

} // namespace

std::string escapeTextEnriched(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // The LF that follows a CR is copied by the next pass, so "a\r\nb" becomes "a\r\n\r\nb".
        // Enriched text reads a single line break as a space and needs the second one to show a
        // new line.
        if (c == '<')
            escaped += "<<";
        else if (c == '\r')
            escaped += "\r\n\r";
        else
            escaped += c;
    }
    return escaped;
}

// The returned view points into the constant gap string and not into the body, so it stays valid
// when the body is appended to afterwards.
std::string_view gapAfterBody(const VYRMailPart* part, std::string_view body, bool enriched)
{
    const VYRMailHeaderParameter* format =
        VYRMailPeekPartHeaderParameter(part, "Content-Type", "format");
    const char* value = format ? VYRMailPeekPartHeaderParameterValue(format) : nullptr;
    size_t length = 0;
    // In flowed text a line that ends in a space runs on into the next one, so a break after it
    // does not end the paragraph. "abc\r\n" gets one break, "abc \r\n" two, "abc " three and "abc"
    // two. A last line holding just one space counts as an empty stuffed line, hence the exception
    // for "\r\n ".
    if (value && VYR::ascii::iequals(value, "flowed")) {
        if (body.ends_with("\r\n"))
            length = body.ends_with(" \r\n") ? kBlankLine : kHardBreak;
        else if (body.ends_with(" ") && !body.ends_with("\r\n "))
            length = kTwoBlankLines;
        else
            length = kBlankLine;
    } else if (enriched) {
        // Enriched text loses one break of every row of breaks, so three in total are needed to
        // show one blank line.
        length = body.ends_with("\r\n") ? kBlankLine : kTwoBlankLines;
    } else {
        length = body.ends_with("\r\n") ? kHardBreak : kBlankLine;
    }
    return kGap.substr(0, length);
}

AnnoSectionID AnnoActivePartInfo::Lookup(const AnnoSectionID& section)
{
    if (section.part != part) {
        DoneUsing();
        // The map entry doubles as the mark that the part is ready, and the map outlives this
        // object, so a part met again is not converted twice.
        part = section.part;
        // A part is made ready once for the whole summary; it stays so while notices are written.
        if (inserted_.try_emplace(part, 0).second) {
            if (VYRMailIsPartTransferEncoded(part)) {
                for (size_t i = 0; i < part->sections.size(); ++i)
                    sReplaceSection(part, i, sectionInForm(part, i, kVYRMailPartData_Decoded));
            }
            if (VYRMailPeekHeaderValue(part->headers.get(), "Content-Transfer-Encoding"))
                check(VYRMailSetPartTransferEncodingHeader(context, part, "8bit"), "Lookup");
            bringToASCIICompatibleCharset(context, part);
        }
        VYRMailInvalidatePartCache(part);
    }
    // With sections 2 and 3 in a run, the header goes in at 2, section 3 is then found at 4 and
    // the footer goes in at 5. A later run starting at section 4 is found at 6.
    return {part, section.section + inserted_[part]};
}

// Also run by the destructor. It drops what was cached for the part before the writes made through
// this object.
void AnnoActivePartInfo::DoneUsing()
{
    if (part)
        VYRMailInvalidatePartCache(part);
    part = nullptr;
}

void AnnoUniformRun::ApplyPlain(AnnoActivePartInfo& active, const std::string& header,
                                const std::string& footer, bool enriched)
{
    // The UTF-8 notice sections are brought into the part's charset once, when the whole
    // summary is applied, and not once per run.
    VYRContext* context = active.context;
    if (!header.empty()) {
        const AnnoSectionID at = active.Lookup(sections.front());
        VYRMailLeafPartSection* section = nullptr;
        check(VYRMailInsertNewLeafPartSection(context, at.part, static_cast<uint32_t>(at.section),
                                              nullptr, "UTF-8", &section),
              "ApplyPlain");
        active.Inserted();
        std::string text;
        // The lead break parts the header from the section above it and is not needed at the top
        // of the part. Enriched text takes two breaks where plain text takes one.
        if (at.section != 0)
            text = enriched ? "\r\n\r\n" : "\r\n";
        text += enriched ? escapeTextEnriched(header) : header;
        text += "\r\n";
        section->data = RawText(Piece::copied(text));
    }
    if (!footer.empty()) {
        const AnnoSectionID at = active.Lookup(sections.back());
        VYRMailLeafPartSection* section = nullptr;
        check(VYRMailInsertNewLeafPartSection(context, at.part,
                                              static_cast<uint32_t>(at.section + 1), nullptr,
                                              "UTF-8", &section),
              "ApplyPlain");
        active.Inserted();
        // The footer went in behind the body, so the body is still at the index looked up. The gap
        // belongs to the body section, and the footer section starts with its own text.
        auto& body = at.part->sections[at.section]->data;
        body.append(Piece::borrowed(gapAfterBody(at.part, body.joined(), enriched)));
        section->data = RawText(Piece::copied(enriched ? escapeTextEnriched(footer) : footer));
    }
}

void AnnoUniformRun::ApplyRTF(AnnoActivePartInfo& active, std::string header, std::string footer)
{
    if ((header.empty() && footer.empty()) || !sRTFAnnotationProc)
        return;
    const AnnoSectionID at = active.Lookup(sections.front());
    const std::string rtf = sectionInForm(at.part, at.section, kVYRMailPartData_Decoded);
    header += "\r\n";
    footer.insert(0, "\r\n\r\n");
    char* newData = nullptr;
    size_t newLength = 0;
    const int32_t error = callHost(sRTFAnnotationProc, header.c_str(), footer.c_str(), rtf.data(),
                                   rtf.size(), &newData, &newLength, sRTFAnnotationProcUserData);
    // Takes over the host's malloc buffer before the error is checked, so it is freed on the
    // failure and empty-result paths too.
    VYR::Malloced<char> owned(newData);
    check(error, "ApplyRTF");
    if (!newData || newLength == 0)
        return;
    // The section is replaced in place, so Inserted is not called and recorded indexes do not
    // shift.
    at.part->sections[at.section]->data =
        RawText(Piece::adopted(owned.release(), length32(newLength), Ownership::Malloc));
    VYRMailInvalidatePartCache(at.part);
}

} // namespace VYRMail

int32_t VYRMailAnnotateSetRTFAnnotationProc(VYRMailRTFAnnotationProc proc, void* userData)
{
    VYRMail::sRTFAnnotationProc = proc;
    VYRMail::sRTFAnnotationProcUserData = userData;
    return kVYRError_NoErr;
}
