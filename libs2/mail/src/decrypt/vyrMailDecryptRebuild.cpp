// Rebuilding parts from decrypted data: a protected leaf from its sections, a protected entity
// from the complete MIME entities it held, and a viewer message as an embedded message.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <vyr/mail/charset.h>
#include <vyr/sdk/memory.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

using namespace VYRMail;
using VYR::ascii::iequals;
using VYR::ascii::istartsWith;

namespace {

using IOVecOwner = VYR::Owned<VYRIOVec, VYRFreeIOVec>;

constexpr std::string_view kSavedPrefix = "X-Content-VYR-Korvanthe-Saved-";
constexpr std::string_view kContentIDPrefix = "Content-ID";
constexpr std::string_view kEmbeddedHeader = "Content-Type: message/rfc822\r\n\r\n";
constexpr int32_t kNestedDecodeBudget = 30;
constexpr std::string_view kProtectedExtensions[] = {"vyr", "gpg", "asc", "p7m", "p7s", "p7c"};
/// What a reader or the program that opens a file may show as markup that loads what it names or
/// hides what it holds: pages, rich text (whose fields load pictures and templates), enriched text
/// (whose comments and parameters are not shown), and saved mail, whose pages a mail reader shows.
constexpr std::pair<const char*, const char*> kMarkupTypes[] = {
    {"text", "html"},       {"application", "xhtml+xml"}, {"image", "svg+xml"},
    {"text", "xml"},        {"application", "xml"},       {"text", "rtf"},
    {"application", "rtf"}, {"application", "msword"},    {"text", "enriched"},
    {"text", "richtext"},
};
constexpr std::string_view kMarkupExtensions[] = {
    "htm", "html", "shtml", "xhtml", "xht", "mht", "mhtml",
    "svg", "xml",  "hta",   "rtf",   "doc", "eml",
};

std::string sJoined(VYRIOVec* iov)
{
    const void* data = nullptr;
    uint32_t length = 0;
    check(VYRIOVecPeekData(iov, &data, &length));
    return length ? std::string(static_cast<const char*>(data), length) : std::string();
}

IOVecOwner sNewIOVec()
{
    IOVecOwner iov(VYRNewIOVec());
    if (!iov)
        fail(kVYRError_OutOfMemory, "no byte list");
    return iov;
}

void sAppend(VYRIOVec* iov, std::string_view text)
{
    check(VYRIOVecAppendDataCopy(iov, text.data(), length32(text.size()), 1));
}

/// Appends a field's raw text when it has any.
void sAppendRaw(VYRIOVec* iov, std::string_view text)
{
    if (!text.empty())
        sAppend(iov, text);
}

bool sIsBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return VYR::ascii::isSpace(c); });
}

/// A section that the rebuilt part keeps: it carries protection, or it is not blank.
bool sMatters(const DecryptSection& section)
{
    return section.secured() || !sIsBlank(section.outputView());
}

/// A complete entity begins with its blank line or with a "name:" header line.
bool sStartsAsEntity(std::string_view text)
{
    if (text.starts_with("\r\n"))
        return true;
    const size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return false;
    return std::ranges::all_of(text.substr(0, colon), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > ' ' && byte < 0x7F;
    });
}

VYRMailAnnoList* sSingleList(VYRMailPart* part)
{
    return VYRMailPeekPartAnnoListIfSingle(part);
}

/// Puts `replacement` where `part` stands; gives whether it was dissolved into the parent.
bool sReplace(VYRMailPart* part, VYRMailPart* replacement)
{
    unsigned char flattened = 0;
    check(VYRMailReplacePartWithPart(part, replacement, &flattened));
    return flattened != 0;
}

/// The viewer section: in the viewer format, with output, and itself protected.
DecryptSection* sViewerSection(DecryptRun& run)
{
    for (const auto& section : run.sections) {
        if (section->annotation->encodingFormat == kVYRMailSecurityFormat_EML && section->output &&
            section->secured())
            return section.get();
    }
    return nullptr;
}

VYRMailPart* sReplaceWithViewerMessage(DecryptContext& walk, VYRMailPart* part,
                                       DecryptSection& section)
{
    PartOwner embedded;
    VYRMailPart* made = nullptr;
    check(VYRMailNewPartFromData(walk.context, kEmbeddedHeader.data(),
                                 length32(kEmbeddedHeader.size()), section.annotation.get(), 0,
                                 &made));
    embedded.reset(made);
    if (section.name)
        check(VYRMailSetPartFileName(walk.context, made, section.name->c_str(), "UTF-8", 1));
    VYRMailMessage* inner = nullptr;
    check(VYRMailNewMessageFromData(walk.context, static_cast<const char*>(section.output),
                                    length32(section.outputLength), nullptr, 1, &inner));
    check(VYRMailReplaceEmbeddedMessagePartMessage(made, inner, 0));
    uint8_t changed = 0;
    VYRMailPart* walked = made;
    check(decryptAndVerifyPart(walk, &walked, &changed));
    check(VYRMailAddPartAnnoList(made, sSingleList(part)));
    sReplace(part, embedded.release());
    return made;
}

/// The header block of the rebuilt part: the saved headers under their own names when there are
/// any, else the part's headers as they are.
std::string sRebuiltHeaderBlock(DecryptContext& walk, VYRMailPart* part, bool& haveSaved)
{
    IOVecOwner iov = sNewIOVec();
    const bool wasEncrypted = walk.result->wasEncrypted != 0;
    const VYRMailHeader* contentID = nullptr;
    haveSaved = false;
    if (part->headers) {
        for (const auto& header : part->headers->items) {
            if (istartsWith(header->name, kContentIDPrefix))
                contentID = header.get();
            if (istartsWith(header->name, kSavedPrefix)) {
                if (!haveSaved) {
                    iov = sNewIOVec();
                    if (!wasEncrypted && contentID)
                        check(VYRMailAppendHeaderToIOVec(iov.get(), contentID, 1));
                    haveSaved = true;
                }
                sAppend(iov.get(), std::string_view(header->name).substr(kSavedPrefix.size()));
                sAppendRaw(iov.get(), header->rawSeparator());
                sAppendRaw(iov.get(), header->rawValue());
                if (header->parameters)
                    check(VYRMailAppendHeaderParametersToIOVec(iov.get(), header->parameters.get(),
                                                               1));
                sAppendRaw(iov.get(), header->rawTrailer());
            } else if (!haveSaved || (header.get() == contentID && !wasEncrypted)) {
                check(VYRMailAppendHeaderToIOVec(iov.get(), header.get(), 1));
            }
        }
    }
    sAppend(iov.get(), "\r\n");
    return sJoined(iov.get());
}

PartOwner sPartFromText(DecryptContext& walk, std::string_view text,
                        const VYRMailAnnotation* annotation = nullptr)
{
    VYRMailPart* made = nullptr;
    check(VYRMailNewPartFromData(walk.context, text.data(), length32(text.size()), annotation, 1,
                                 &made));
    if (!made)
        fail(kVYRError_MIMEStructure, "decrypted text holds no part");
    return PartOwner(made);
}

void sNameFromSection(DecryptContext& walk, VYRMailPart* part, const DecryptSection& section,
                      bool haveSaved)
{
    if (section.name) {
        if (VYRMailPeekHeader(part->headers.get(), "Content-Disposition", 0, nullptr))
            (void)VYRMailSetPartFileName(walk.context, part, section.name->c_str(), "UTF-8", 0);
        else
            (void)VYRMailSetPartContentTypeNameParameter(walk.context, part, section.name->c_str(),
                                                         "UTF-8", nullptr, 0);
        return;
    }
    const char* fileName = VYRMailPeekPartFilenameUTF8(part);
    if (haveSaved || !fileName || !section.secured())
        return;
    const std::string_view name(fileName);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return;
    const std::string_view extension = name.substr(dot + 1);
    if (std::ranges::any_of(kProtectedExtensions,
                            [&](std::string_view known) { return iequals(extension, known); })) {
        const std::string stripped(name.substr(0, dot));
        (void)VYRMailSetPartFileName(walk.context, part, stripped.c_str(), "UTF-8", 0);
    }
}

void sAppendSection(DecryptContext& walk, VYRMailPart* part, const DecryptRun& run,
                    DecryptSection& section)
{
    const VYRMailAnnotation* annotation = run.secured ? section.annotation.get() : nullptr;
    const char* charset = run.secured && section.annotation->encrypted && section.charset
                              ? section.charset->c_str()
                              : VYRMailPeekPartCharset(part);
    std::string kept;
    if (charset) {
        kept = charset;
        const char* guess = nullptr;
        check(VYRMailGuessCharset(kept.c_str(), &guess, static_cast<const char*>(section.output),
                                  length32(section.outputLength)));
        if (guess && !iequals(guess, kept)) {
            kept = guess;
            (void)VYRMailSetPartCharsetHeader(walk.context, part, kept.c_str());
        }
    }
    const char* label = charset ? kept.c_str() : nullptr;
    const uint32_t length = length32(section.outputLength);
    if (section.outputIsSignedData) {
        check(VYRMailAppendLeafPartDataCopy(walk.context, part, section.output, length, 1, label,
                                            annotation, 1));
        return;
    }
    check(VYRMailAppendLeafPartDataCopy(walk.context, part, section.output, length,
                                        static_cast<int32_t>(Ownership::SDKData), label, annotation,
                                        0));
    section.output = nullptr;
    section.outputLength = 0;
}

/// A section of a run, with the sections that a nested decode found inside its output.
struct OpenedSection {
    DecryptSection* section = nullptr;
    std::unique_ptr<DecryptRun> nested; // secured, or none
    std::vector<OpenedSection> inner;   // the nested run's sections
};

/// Decodes the output of every section again, depth first, while the budget lasts.
std::vector<OpenedSection> sOpenNested(DecryptContext& walk, DecryptRun& run, bool asAttachment,
                                       int32_t& budget)
{
    std::vector<OpenedSection> opened;
    opened.reserve(run.sections.size());
    for (const auto& owned : run.sections) {
        OpenedSection& at = opened.emplace_back();
        at.section = owned.get();
        if (budget <= 0 || !owned->output)
            continue;
        auto nested = std::make_unique<DecryptRun>(walk, kVYRMailSecurityFormat_Partitioned);
        const int32_t code = decodeData(*nested, owned->outputView(),
                                        asAttachment ? DecodeKind::Attachment : DecodeKind::Text);
        --budget;
        check(deferError(walk, code, "nested decode failed"));
        if (code == kVYRError_NoErr && nested->secured) {
            at.inner = sOpenNested(walk, *nested, asAttachment, budget);
            at.nested = std::move(nested);
        }
    }
    return opened;
}

/// A name's extension, or the one before the protected extensions that each layer of protection
/// takes off ("page.html.asc" and "page.html.asc.gpg" give "html"), as a file system that drops
/// dots and blanks at the end of a name saves it ("page.html ." gives "html").
std::string_view sShownExtension(std::string_view name)
{
    const auto saved = [](std::string_view of) {
        while (!of.empty() && (of.back() == '.' || of.back() == ' '))
            of.remove_suffix(1);
        return of;
    };
    const auto isProtected = [](std::string_view extension) {
        return std::ranges::any_of(kProtectedExtensions, [&](std::string_view known) {
            return iequals(extension, known);
        });
    };
    std::string_view stem = saved(name);
    for (size_t dot = stem.rfind('.'); dot != std::string_view::npos; dot = stem.rfind('.')) {
        const std::string_view extension = stem.substr(dot + 1);
        if (!isProtected(extension))
            return extension;
        stem = saved(stem.substr(0, dot));
    }
    return {};
}

bool sIsMarkupName(std::string_view name)
{
    const std::string_view extension = sShownExtension(name);
    return std::ranges::any_of(kMarkupExtensions,
                               [&](std::string_view known) { return iequals(extension, known); });
}

bool sIsMarkupType(const VYRMailPart* part)
{
    return std::ranges::any_of(kMarkupTypes, [&](const auto& type) {
        return VYRMailIsPartOfType(part, type.first, type.second);
    });
}

/// Whether a section of the tree names the data with a markup name.
bool sAnyMarkupName(const std::vector<OpenedSection>& opened)
{
    return std::ranges::any_of(opened, [](const OpenedSection& at) {
        return (at.section->name && sIsMarkupName(*at.section->name)) || sAnyMarkupName(at.inner);
    });
}

/// Whether a program may show the file as markup: by its type, or by a name it has or may get.
bool sMayOpenAsMarkup(const VYRMailPart* part, const std::vector<OpenedSection>& opened)
{
    const char* fileName = VYRMailPeekPartFilenameUTF8(part);
    return sIsMarkupType(part) || (fileName && sIsMarkupName(fileName)) || sAnyMarkupName(opened);
}

/// How many of the sections that the part will show lie under these, nested ones included when
/// asked; `beside` is set for a decryption that covers fewer than `total` of them.
size_t sVisibleUnder(const std::vector<OpenedSection>& opened, bool nestedToo, size_t total,
                     bool& beside)
{
    size_t visible = 0;
    for (const OpenedSection& at : opened) {
        const size_t under =
            at.nested && nestedToo
                ? sVisibleUnder(at.inner, nestedToo, total, beside)
                : size_t{at.section->output && !sIsBlank(at.section->outputView())};
        if (at.section->annotation->encrypted && under < total)
            beside = true;
        visible += under;
    }
    return visible;
}

/// Whether some decrypted content would stand beside content that the same decryption does not
/// cover: beside the sender's own text, or another decryption.
bool sDecryptionBesideOther(const std::vector<OpenedSection>& opened, bool nestedToo)
{
    bool ignored = false;
    const size_t total = sVisibleUnder(opened, nestedToo, SIZE_MAX, ignored);
    bool beside = false;
    (void)sVisibleUnder(opened, nestedToo, total, beside);
    return total > 0 && beside;
}

/// Decrypted content beside other content never stays where markup could carry it off: a block
/// lifted from another mail and placed inside the sender's markup (an image address, a comment)
/// must not be decrypted into it. A body shown as markup becomes plain text. A file that a
/// program may show as markup keeps the blocks inside its decrypted data closed, and is not
/// opened at all when its own sections mix. Gives whether nested blocks are opened.
bool sKeepDecryptionsOutOfMarkup(DecryptContext& walk, VYRMailPart* part,
                                 const std::vector<OpenedSection>& opened, bool attachment)
{
    if (!sDecryptionBesideOther(opened, true))
        return true;
    if (!attachment) {
        if (sIsMarkupType(part))
            check(VYRMailSetPartContentTypeHeader(walk.context, part, "text", "plain",
                                                  VYRMailPeekPartCharset(part), nullptr, nullptr));
        return true;
    }
    if (!sMayOpenAsMarkup(part, opened))
        return true;
    if (sDecryptionBesideOther(opened, false))
        fail(kVYRError_DecryptionStopped,
             "decrypted data would stand beside other content of a file shown as markup");
    return false;
}

/// Appends the opened sections as leaf sections: those of a nested run in place of the section
/// that held them, each carrying the outer result too.
void sAppendOpened(DecryptContext& walk, VYRMailPart* part, DecryptRun& run,
                   std::vector<OpenedSection>& opened, bool haveSaved, bool openNested)
{
    for (OpenedSection& at : opened) {
        DecryptSection& section = *at.section;
        sNameFromSection(walk, part, section, haveSaved);
        if (at.nested && openNested) {
            const size_t before = part->sections.size();
            sAppendOpened(walk, part, *at.nested, at.inner, haveSaved, true);
            for (size_t i = before; i < part->sections.size(); ++i) {
                auto& list = part->sections[i]->annotations;
                if (!list)
                    list = std::make_unique<VYRMailAnnoList>();
                list->AddOuterClone(section.annotation.get());
            }
            continue;
        }
        if (section.output)
            sAppendSection(walk, part, run, section);
    }
}

void sAddDecryptDataToPart(DecryptContext& walk, VYRMailPart* part, DecryptRun& run,
                           bool asAttachment, bool haveSaved)
{
    int32_t budget = kNestedDecodeBudget;
    std::vector<OpenedSection> opened = sOpenNested(walk, run, asAttachment, budget);
    const bool openNested = sKeepDecryptionsOutOfMarkup(walk, part, opened, asAttachment);
    sAppendOpened(walk, part, run, opened, haveSaved, openNested);
}

VYRMailPart* sReplaceEntityWithOneSection(DecryptContext& walk, VYRMailPart* part, DecryptRun& run,
                                          const std::string& headerBlock)
{
    std::erase_if(run.sections, [](const auto& section) { return !sMatters(*section); });
    if (run.sections.size() != 1)
        fail(kVYRError_MIMEStructure, "a protected entity decrypted to other than one section");
    DecryptSection& section = *run.sections.front();
    std::string whole = headerBlock;
    whole.append(section.outputView());
    void* copy = VYRNewData(VYRPeekContextMemoryMgr(walk.context), whole.size() + 1, 0);
    if (!copy)
        fail(kVYRError_OutOfMemory, "no copy of the entity");
    std::memcpy(copy, whole.data(), whole.size());
    static_cast<char*>(copy)[whole.size()] = '\0';
    section.releaseOutput();
    section.output = copy;
    section.outputLength = whole.size();
    VYRMailPart* result = part;
    replacePartWithFullPartDecryptData(walk, &result, run);
    if (section.name && result != part)
        check(VYRMailSetPartFileName(walk.context, result, section.name->c_str(), "UTF-8", 0));
    return result;
}

VYRMailPart* sRebuild(DecryptContext& walk, VYRMailPart* part, DecryptRun& run)
{
    if (DecryptSection* viewer = sViewerSection(run))
        return sReplaceWithViewerMessage(walk, part, *viewer);
    bool haveSaved = false;
    const std::string headerBlock = sRebuiltHeaderBlock(walk, part, haveSaved);
    PartOwner rebuilt = sPartFromText(walk, headerBlock);
    VYRMailPart* made = rebuilt.get();
    if (VYRMailIsPartLeaf(made)) {
        if (VYRMailIsPartText(made, nullptr, nullptr)) {
            if (part->headers && !part->headers->items.empty())
                check(VYRMailSetPartTransferEncodingHeader(walk.context, made, "8bit"));
        } else {
            check(VYRMailSetPartTransferEncodingHeader(walk.context, made, "binary"));
        }
        sAddDecryptDataToPart(walk, made, run, VYRMailGetPartIsAttachmentFlag(made) != 0,
                              haveSaved);
        check(VYRMailAddPartAnnoList(made, sSingleList(part)));
        sReplace(part, rebuilt.release());
        return made;
    }
    return sReplaceEntityWithOneSection(walk, part, run, headerBlock);
}

/// Copies the headers of a dissolved multipart/mixed that the container lacks.
void sCopyMixedHeaders(DecryptContext& walk, VYRMailPart* container, VYRMailPart* result)
{
    if (!VYRMailIsPartMultipartMixed(result) || !result->headers || !container->headers)
        return;
    for (const auto& header : result->headers->items) {
        const std::string& name = header->name;
        if (iequals(name, "Content-Type") || iequals(name, "Content-Disposition") ||
            iequals(name, "Content-Transfer-Encoding") ||
            VYRMailPeekHeader(container->headers.get(), name.c_str(), 0, nullptr))
            continue;
        IOVecOwner iov = sNewIOVec();
        check(VYRMailAppendHeaderToIOVec(iov.get(), header.get(), 1));
        sAppend(iov.get(), "\r\n");
        const std::string text = sJoined(iov.get());
        check(VYRMailAddHeadersFromData(walk.context, container->headers.get(), text.data(),
                                        length32(text.size()), 0, 1));
    }
}

/// Parses one released entity, decrypts what it holds in turn, and gives it detached.
PartOwner sWalkedEntity(DecryptContext& walk, const DecryptSection& section)
{
    const VYRDBG_JournalNode scope("sAppendFullPartSectionToMailMIMEPartMultipart");
    if (!sStartsAsEntity(section.outputView()))
        fail(kVYRError_MIMEStructure, "decrypted entity begins with neither header nor blank line");
    PartOwner parsed = sPartFromText(walk, section.outputView(), section.annotation.get());
    MessageOwner holder(new VYRMailMessage);
    holder->topPart = std::move(parsed);
    VYRMailSetPartMessage(holder->topPart.get(), holder.get());
    VYRMailPart* top = holder->topPart.get();
    uint8_t changed = 0;
    check(decryptAndVerifyPart(walk, &top, &changed));
    PartOwner result(holder->topPart.release());
    if (result)
        VYRMailSetPartMessage(result.get(), nullptr);
    return result;
}

} // namespace

VYRMailPart* VYRMail::replacePartWithDecryptData(DecryptContext& walk, VYRMailPart* part,
                                                 DecryptRun& run)
{
    require(part != nullptr, "no part to rebuild");
    return sRebuild(walk, part, run);
}

void VYRMail::replacePartWithFullPartDecryptData(DecryptContext& walk, VYRMailPart** part,
                                                 DecryptRun& run)
{
    VYRMailPart* made = nullptr;
    check(VYRMailNewMultipart(walk.context, "mixed", nullptr, &made));
    PartOwner container(made);
    const bool secured = std::ranges::any_of(
        run.sections, [](const auto& section) { return section->output && section->secured(); });
    for (const auto& section : run.sections) {
        if (!section->output || section->outputLength == 0)
            continue;
        if (secured && !section->secured() && sIsBlank(section->outputView()))
            continue;
        PartOwner result = sWalkedEntity(walk, *section);
        if (!result)
            continue;
        sCopyMixedHeaders(walk, container.get(), result.get());
        check(VYRMailAppendChildPart(container.get(), result.get(), 1));
        (void)result.release();
    }
    if (VYRMailGetPartMultipartCount(container.get()) == 0)
        fail(kVYRError_MIMEStructure, "decrypted data holds no entity");
    VYRMailPart* replacement = container.release();
    VYRMailReplaceMultipartWithOnlyChild(&replacement);
    container.reset(replacement);
    check(VYRMailAddPartAnnoList(replacement, sSingleList(*part)));
    const bool flattened = sReplace(*part, container.release());
    if (!flattened)
        *part = replacement;
}
