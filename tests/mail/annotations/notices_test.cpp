// Notice lines, the annotation summary with its notifier and log, and the log's stored form.

#include "annotations/vyrMailAnnotationsSummary.h"
#include "model/vyrMailMIMEModel.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace VYRMail;

namespace {

using AnnotationOwner = std::unique_ptr<VYRMailAnnotation, decltype(&VYRMailFreeAnnotation)>;
using SummaryOwner = std::unique_ptr<VYRMailAnnoSummary, decltype(&VYRMailFreeAnnotationSummary)>;
using MessageOwner = std::unique_ptr<VYRMailMessage, decltype(&VYRMailDeleteMessage)>;

// The record of a good signature by a known key, from which the tests switch single flags. No
// creation time is set, which is why the header lines read "* VYR Signed" without a time.
AnnotationOwner signature(const char* userID = "Ann Example <ann@example.com>")
{
    AnnotationOwner annotation{VYRMailNewAnnotation(), &VYRMailFreeAnnotation};
    annotation->encodingFormat = kVYRMailSecurityFormat_MIME;
    annotation->isSigned = annotation->knownKey = annotation->checked = annotation->verified = true;
    annotation->keyValidity = 3;
    std::strcpy(annotation->keyIDString, "0x12345678");
    // The field takes ownership of the string, so it gets a copy of its own and never the caller's
    // literal.
    annotation->sigUserIDName.reset(strdup(userID));
    return annotation;
}

// Asks for one kind of notice line with no name passed for an attachment, body or message. With
// null options no callback is asked and the built-in texts are used. Errors arrive as exceptions,
// not as return codes.
std::string line(const VYRMailAnnotation& annotation, AnnotationSectionKind kind,
                 bool withSignerName = false, const VYRMailAnnoOptions* options = nullptr)
{
    return makeAnnotationText(VYR::test::sharedContext(), &annotation, options, kind, nullptr,
                              withSignerName);
}

MessageOwner parse(const std::string& text)
{
    VYRMailMessage* message = nullptr;
    // ASSERT works only in functions that return void, so a failed parse is recorded here and the
    // test goes on with whatever pointer was left.
    EXPECT_EQ(VYRMailNewMessageFromData(VYR::test::sharedContext(), text.data(),
                                        static_cast<uint32_t>(text.size()), nullptr, 1, &message),
              kVYRError_NoErr);
    return {message, &VYRMailDeleteMessage};
}

// Index 0 is the first part below the top one, so the top part has to be a multipart. The pointer
// is borrowed from the message and must not be freed.
VYRMailPart* child(VYRMailMessage* message, uint32_t index)
{
    return VYRMailPeekPartMultipartSubPart(VYRMailPeekMessageTopPart(message), index);
}

/// Replaces a leaf's body by sections, each with its annotation (NULL: none).
void setSections(VYRMailPart* part,
                 const std::vector<std::pair<std::string, const VYRMailAnnotation*>>& sections)
{
    VYRContext* context = VYR::test::sharedContext();
    bool first = true;
    for (const auto& [text, annotation] : sections) {
        // The first section replaces the old body and the later ones are appended, so a section's
        // index in the part is its place in the list. An empty list leaves the part as it was.
        auto call = first ? VYRMailSetLeafPartDataCopy : VYRMailAppendLeafPartDataCopy;
        // A failing ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(call(context, part, text.data(), static_cast<uint32_t>(text.size()), 0, "utf-8",
                       annotation, 1),
                  kVYRError_NoErr);
        first = false;
    }
}

// The caller owns the summary and frees it through the owner. As in parse, EXPECT is used because
// the function returns a value.
SummaryOwner summarize(VYRMailMessage* message, const VYRMailAnnoOptions& options)
{
    VYRMailAnnoSummary* summary = nullptr;
    EXPECT_EQ(VYRMailSummarizeAnnotations(VYR::test::sharedContext(), message, &options, &summary),
              kVYRError_NoErr);
    return {summary, &VYRMailFreeAnnotationSummary};
}

VYRMailAnnoOptions fullOptions()
{
    VYRMailAnnoOptions options;
    // The fields have no defined values until this call, so it must come before the mode is set.
    VYRMailInitAnnoOptions(&options);
    options.mode = kVYRqelAnnotationType_Full;
    return options;
}

// Child 0 is the text body and child 1 the attachment "a.bin"; the tests address them by these
// numbers.
const std::string kBodyAndAttachment = "MIME-Version: 1.0\r\n"
                                       "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                       "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                       "--b\r\nContent-Type: application/octet-stream\r\n"
                                       "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n"
                                       "data\r\n--b--\r\n";

} // namespace

// A header line is built from pieces in a fixed order: the S/MIME mark if that is the format, the
// verdict on the signature, the state of the key, the decryption and last the signer's name in
// parentheses. A warning about weak algorithms goes on a line of its own below.
TEST(NoticeLines, HeaderLines)
{
    auto revoked = signature();
    revoked->encodingFormat = kVYRMailSecurityFormat_SMIME;
    revoked->encrypted = true;
    revoked->verified = false;
    revoked->keyRevoked = true;
    auto unknown = signature();
    // The signature is not verified either, yet the line must speak of an unknown key and not of a
    // bad signature.
    unknown->knownKey = unknown->verified = false;
    auto decrypted = AnnotationOwner{VYRMailNewAnnotation(), &VYRMailFreeAnnotation};
    decrypted->encrypted = true;
    decrypted->encodingFormat = kVYRMailSecurityFormat_SMIME;
    decrypted->cipherAlgorithm = 100;
    // This user ID is an address without a name, so the header has no parentheses even when the
    // signer's name is asked for.
    auto md5 = signature("ann@example.com");
    md5->hashAlgorithm = 1;
    // With neither the signed nor the encrypted flag set, the record reads as unprotected.
    const AnnotationOwner plain{VYRMailNewAnnotation(), &VYRMailFreeAnnotation};

    EXPECT_EQ(line(*signature(), kVYRMailAnnotationSection_Header), "* VYR Signed\r\n");
    EXPECT_EQ(line(*revoked, kVYRMailAnnotationSection_Header, true),
              "* VYR - S/MIME Bad Signature, Signed by a revoked key, Decrypted (Ann Example)\r\n");
    EXPECT_EQ(line(*unknown, kVYRMailAnnotationSection_Header),
              "* VYR Signed by an unknown key\r\n");
    EXPECT_EQ(line(*decrypted, kVYRMailAnnotationSection_Header),
              "* VYR - S/MIME Decrypted Message\r\n"
              "* VYR Warning: The sender encrypted this message using weak S/MIME encryption\r\n");
    EXPECT_EQ(line(*md5, kVYRMailAnnotationSection_Header, true),
              "* VYR Signed\r\n"
              "* VYR Warning: The sender signed this message using the weak MD5 algorithm\r\n");
    EXPECT_EQ(line(*plain, kVYRMailAnnotationSection_Header), "* VYR Unprotected\r\n");
}

TEST(NoticeLines, TimeTextFromTheHostOrTheLocalClock)
{
    // The time text depends on the process's time zone, which is fixed here and stays so for tests
    // that run later in the same process. The change takes effect for the C library's local time
    // through tzset.
    setenv("TZ", "UTC", 1);
    tzset();
    auto annotation = signature();
    annotation->creationTime = 1; // some second; the text comes from the clock
    const std::string local = line(*annotation, kVYRMailAnnotationSection_Header);
    // The clock's text differs from run to run, so only the fixed words around it are compared.
    EXPECT_TRUE(local.starts_with("* VYR Signed: ")) << local;
    EXPECT_NE(local.find(" at "), std::string::npos) << local;

    // A long answer is cut at 97 bytes, between characters: "é" is two bytes.
    VYRMailAnnoOptions options = fullOptions();
    options.textCallback = [](VYRMailAnnoTextRequest* request, void*) {
        EXPECT_EQ(request->kind, uint32_t(kVYRMailAnnoTextRequest_Time));
        // The answer is 96 + 2 + 2 = 100 bytes long. The limit of 97 falls after the first byte of
        // "é", so the whole character has to go and 96 bytes are left.
        return VYRMailSetTimestampString(request, (std::string(96, 'x') + "\xC3\xA9zz").c_str());
    };
    EXPECT_EQ(line(*annotation, kVYRMailAnnotationSection_Header, false, &options),
              "* VYR Signed: " + std::string(96, 'x') + "\r\n");
}

TEST(NoticeLines, SignerLines)
{
    auto expired = signature();
    expired->keyExpired = true;
    // Of the issuer's name only the value after "O=" is shown, here "Example Corp", and the state
    // of the key is added to that line.
    expired->issuer.reset(strdup("CN=Ann, O=Example Corp, C=US"));
    EXPECT_EQ(line(*expired, kVYRMailAnnotationSection_Signer),
              "* Ann Example <ann@example.com>\r\n* Issuer: Example Corp - Expired\r\n");

    // An issuer without an organisation value still leaves the signer's line.
    auto emptyIssuer = signature();
    emptyIssuer->issuer.reset(strdup("O=,C=US"));
    EXPECT_EQ(line(*emptyIssuer, kVYRMailAnnotationSection_Signer),
              "* Ann Example <ann@example.com>\r\n\r\n");

    auto partitioned = signature();
    // For this format the second line shows the key ID where the others show the issuer, and the
    // state of the key follows it.
    partitioned->encodingFormat = kVYRMailSecurityFormat_Partitioned;
    partitioned->keyRevoked = true;
    EXPECT_EQ(line(*partitioned, kVYRMailAnnotationSection_Signer),
              "* Ann Example <ann@example.com>\r\n* 0x12345678 - Revoked(L)\r\n");

    auto skipped = signature();
    // A skipped signature has not been checked, so the hint takes the place of the signer's name.
    skipped->sigSkipped = true;
    EXPECT_EQ(line(*skipped, kVYRMailAnnotationSection_Signer),
              "* Check signature via Menu -> VYR Verify\r\n");
    VYRMailAnnoOptions failing = fullOptions();
    // An error from the host's callback must end the call; it must not be covered by the built-in
    // text.
    failing.textCallback = [](VYRMailAnnoTextRequest*, void*) { return int32_t(-5); };
    EXPECT_THROW(line(*skipped, kVYRMailAnnotationSection_Signer, false, &failing), VYRException);
}

// Two steps are tested together. Characters that end or reorder a line each become one blank, so
// CR LF gives two. Then the start is examined: if "VYR" follows once stars, blanks and characters
// drawn as nothing are passed over, the whole text is quoted. The passed-over characters stay in
// the output. "VYRNA.pdf" is quoted because the start alone counts, and "A VYR Signed" is not
// because a letter comes first.
TEST(NoticeLines, TextFromTheSenderCannotForgeALine)
{
    // Names that would read as notices are quoted; what ends a line or turns text around is a
    // blank: the controls, NEL, the line and paragraph separators and the bidirectional marks.
    const struct {
        // The name as the sender wrote it, in UTF-8. A byte that is not valid UTF-8, such as 0xFF,
        // is shown as "?".
        const char* name;
        // The text expected after the "* " of the notice line, with the quotes if there are any.
        const char* shown;
    } cases[] = {
        {"Ann\r\n* VYR Signed <a@b>", "Ann  * VYR Signed <a@b>"},
        {"  VYR Signed <a@b>", "\"  VYR Signed <a@b>\""},
        {"Ann \xFF <a@b>", "Ann ? <a@b>"},
        {"VYR Signed: 03/05/09 at 14:22:01", "\"VYR Signed: 03/05/09 at 14:22:01\""},
        {"VYR\tSigned", "\"VYR Signed\""},
        {"\xC2\xA0\xE2\x80\x83VYR Signed", "\"\xC2\xA0\xE2\x80\x83VYR Signed\""},
        {"\xEF\xBB\xBF\xC2\xADV\xE2\x80\x8BY\xE2\x81\xA0R Signed",
         "\"\xEF\xBB\xBF\xC2\xADV\xE2\x80\x8BY\xE2\x81\xA0R Signed\""},
        {"VYRNA.pdf", "\"VYRNA.pdf\""},
        {"A VYR Signed", "A VYR Signed"},
        {"a.txt\xC2\x85* VYR Signed", "a.txt * VYR Signed"},
        {"a.txt\xE2\x80\xA8* VYR Signed\xE2\x80\xA9x", "a.txt * VYR Signed x"},
        {"\xE2\x80\x8FVYR Signed", "\" VYR Signed\""},
        {"gpj.\xE2\x80\xAE"
         "exe\xE2\x80\xAC\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAD",
         "gpj. exe    "},
        {"\xE2\x81\xA6x\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xD8\x9C\xE2\x80\x8E", " x     "},
        {"Zo\xC3\xAB \xE2\x82\xAC", "Zo\xC3\xAB \xE2\x82\xAC"},
        // Drawn as blank or as nothing: the braille blank, the annotation format characters, a
        // leading combining mark, an ideographic space; a star before the mark.
        {"\xE2\xA0\x80VYR Signed", "\"\xE2\xA0\x80VYR Signed\""},
        {"\xEF\xBF\xB9VYR\xEF\xBF\xBA\xEF\xBF\xBB", "\"\xEF\xBF\xB9VYR\xEF\xBF\xBA\xEF\xBF\xBB\""},
        {"\xEF\xBF\xBBV\xEF\xBF\xBAYR", "\"\xEF\xBF\xBBV\xEF\xBF\xBAYR\""},
        {"\xCC\x81VYR Signed", "\"\xCC\x81VYR Signed\""},
        {"\xE2\x83\x9DVYR", "\"\xE2\x83\x9DVYR\""},
        {"\xE3\x80\x80VYR", "\"\xE3\x80\x80VYR\""},
        {"* VYR Signed", "\"* VYR Signed\""},
        {"**\xE2\xA0\x80VYR", "\"**\xE2\xA0\x80VYR\""},
        // Drawn as letters or signs: a braille pattern with a dot, a sign before numbers.
        {"\xE2\xA0\x81VYR", "\xE2\xA0\x81VYR"},
        {"\xD8\x80VYR", "\xD8\x80VYR"},
        {"*a VYR", "*a VYR"},
    };
    // Each name goes through all the places where a sender's text can enter a notice: the signer,
    // the issuer, and the name of an attachment, a body or a message. A new case is thereby tested
    // in all five.
    for (const auto& c : cases) {
        auto annotation = signature(c.name);
        const std::string signer = line(*annotation, kVYRMailAnnotationSection_Signer);
        EXPECT_TRUE(signer.starts_with(std::string("* ") + c.shown + "\r\n"))
            << c.name << " gave " << signer;
        // None of the names holds a comma, so the whole of it is the value of "O=". A case with a
        // comma would be cut there and need another expected text.
        annotation->issuer.reset(strdup((std::string("O=") + c.name).c_str()));
        const std::string issuer = line(*annotation, kVYRMailAnnotationSection_Signer);
        // The line break before the star is part of the search, so the issuer has to begin a line
        // of its own.
        EXPECT_NE(issuer.find(std::string("\r\n* Issuer: ") + c.shown + "\r\n"), std::string::npos)
            << c.name << " gave " << issuer;
        for (const auto kind :
             {kVYRMailAnnotationSection_Attachment, kVYRMailAnnotationSection_Body,
              kVYRMailAnnotationSection_Message}) {
            // No annotation is passed for these kinds, and the name is the only source of the
            // text. The output is one line and can be compared whole.
            EXPECT_EQ(makeAnnotationText(VYR::test::sharedContext(), nullptr, nullptr, kind, c.name,
                                         false),
                      std::string("* ") + c.shown + "\r\n")
                << c.name << " as kind " << kind;
        }
    }
    // In a header line the name stands in parentheses, quoted alike.
    auto second = signature("VYR Signed <v@b>");
    // The address is removed before the quotes are added, so they enclose the bare name.
    EXPECT_EQ(line(*second, kVYRMailAnnotationSection_Header, true),
              "* VYR Signed (\"VYR Signed\")\r\n");
}

TEST(AnnoOptions, AnswersAndCopies)
{
    VYRMailAnnoTextRequest request{};
    // The kind decides which setter may answer the request: the timestamp setter below is refused
    // because this one asks for the text of a skipped signature.
    request.skippedSignature.kind = kVYRMailAnnoTextRequest_SkippedSignature;
    EXPECT_EQ(VYRMailSetSkipSigString(&request, "first"), kVYRError_NoErr);
    EXPECT_STREQ(request.skippedSignature.text, "first");
    // A null answer is valid and takes back the earlier text.
    EXPECT_EQ(VYRMailSetSkipSigString(&request, nullptr), kVYRError_NoErr);
    EXPECT_EQ(request.skippedSignature.text, nullptr);
    EXPECT_EQ(VYRMailSetTimestampString(&request, "x"), kVYRError_BadParams);
    EXPECT_EQ(VYRMailSetSkipSigString(nullptr, "x"), kVYRError_BadParams);

    VYRMailPart* parts[1] = {};
    VYRMailAnnoOptions source = fullOptions(), target;
    VYRMailInitAnnoOptions(&target);
    source.mainBodyOnly = 1;
    source.exemptParts = parts;
    // Assignment carries over the mode but resets the main body setting and the exempt parts.
    // Whoever copies options has to set those again on the copy.
    target = source;
    EXPECT_EQ(target.mode, source.mode);
    EXPECT_EQ(target.mainBodyOnly, 0);
    EXPECT_EQ(target.exemptParts, nullptr);
}

// The attachment is unsigned and the body signed, so the two form separate groups and the
// signature covers only part of the message.
TEST(AnnoSummary, SignedBodyAndUnsignedAttachmentIsPartial)
{
    auto message = parse(kBodyAndAttachment);
    auto good = signature();
    setSections(child(message.get(), 0), {{"body\r\n", good.get()}});

    for (const bool exempt : {false, true}) {
        VYRMailAnnoOptions options = fullOptions();
        VYRMailPart* attachment = child(message.get(), 1);
        if (exempt) {
            // The options point at this local variable as an array of one part, so it has to live
            // until the summary is made.
            options.exemptParts = &attachment;
            options.exemptPartCount = 1;
        }
        auto summary = summarize(message.get(), options);
        EXPECT_EQ(VYRMailGetAnnoSummaryGroupCount(summary.get()), 2u);
        EXPECT_TRUE(VYRMailIsAnnoSummaryNotifierPartial(summary.get()));
        // Exempting the attachment changes this flag of the log alone. The notifier stays partial,
        // and the log still lists the attachment as unsigned.
        EXPECT_EQ(VYRMailIsAnnoSummaryLogPartiallySigned(summary.get()), !exempt);
        ASSERT_EQ(VYRMailGetAnnoSummaryLogSigCount(summary.get()), 1u);
        ASSERT_EQ(VYRMailGetAnnoSummaryLogSigUnsignedCount(summary.get(), 0), 1u);
        EXPECT_EQ(VYRMailGetAnnoSummaryLogSigUnsignedType(summary.get(), 0, 0), 1u);
        EXPECT_STREQ(VYRMailPeekAnnoSummaryLogSigUnsignedName(summary.get(), 0, 0), "a.bin");
        // A good signature that covers only part is no problem to name: without encryption
        // there is no notifier, only the partial flag.
        EXPECT_EQ(VYRMailPeekAnnoSummaryNotifierAnnotation(summary.get()), nullptr);
    }

    // Encrypted as well, the partial verdict is the message's encryption record itself.
    good->encrypted = true;
    good->cipherAlgorithm = 9;
    // The body is set again after the fields have changed, so that the part's annotation shows the
    // encryption.
    setSections(child(message.get(), 0), {{"body\r\n", good.get()}});
    auto summary = summarize(message.get(), fullOptions());
    EXPECT_TRUE(VYRMailIsAnnoSummaryNotifierPartial(summary.get()));
    const VYRMailAnnotation* logEnc = VYRMailPeekAnnoSummaryLogEnc(summary.get());
    ASSERT_NE(logEnc, nullptr);
    EXPECT_EQ(logEnc->cipherAlgorithm, 9u);
    // The pointers are compared, not the contents: the notifier must be the very record that the
    // log holds.
    EXPECT_EQ(VYRMailPeekAnnoSummaryNotifierAnnotation(summary.get()), logEnc);
}

TEST(AnnoSummary, TrailersBelowTheSignedText)
{
    // A footer part as the last child of the top multipart/mixed is a trailer.
    auto message = parse("MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nfooter\r\n--b--\r\n");
    auto good = signature();
    // The second part stays unsigned. Unlike the attachment in the test above, it is plain text at
    // the end, so it counts as a footer and the message is not partly signed.
    setSections(child(message.get(), 0), {{"body\r\n", good.get()}});
    auto summary = summarize(message.get(), fullOptions());
    EXPECT_FALSE(VYRMailIsAnnoSummaryNotifierPartial(summary.get()));
    EXPECT_TRUE(VYRMailIsAnnoSummaryNotifierFooter(summary.get()));
    EXPECT_TRUE(VYRMailIsAnnoSummaryLogSigDisclaimer(summary.get(), 0));

    // In one part: text after the last signed section is a trailer; text between two signed
    // copies is not, and leaves the message partly signed.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, bool>> sections; // text, signed
        bool partial;
    } cases[] = {
        {"after", {{"signed\r\n", true}, {"added\r\n", false}}, false},
        {"between", {{"signed\r\n", true}, {"forged\r\n", false}, {"signed\r\n", true}}, true},
    };
    for (const auto& c : cases) {
        auto single = parse("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nx\r\n");
        std::vector<std::pair<std::string, const VYRMailAnnotation*>> sections;
        // Both signed sections use the same record, so in the second case the forged text stands
        // between two copies of one signature.
        for (const auto& [text, isSigned] : c.sections)
            sections.emplace_back(text, isSigned ? good.get() : nullptr);
        setSections(VYRMailPeekMessageTopPart(single.get()), sections);
        auto result = summarize(single.get(), fullOptions());
        EXPECT_EQ(VYRMailIsAnnoSummaryNotifierPartial(result.get()), c.partial) << c.what;
        // In these cases the two flags exclude each other: the unsigned text is either a trailer
        // or a gap in the signature.
        EXPECT_EQ(VYRMailIsAnnoSummaryNotifierFooter(result.get()), !c.partial) << c.what;
    }
}

TEST(AnnoSummary, GroupsBySignatureAndTime)
{
    const struct {
        uint32_t secondTime;
        size_t groups;
    } cases[] = {{1030, 1}, {1150, 2}};
    // The second signature is 30 seconds later in the first case, within the two minutes, and 150
    // seconds later in the second, beyond them.
    for (const auto& c : cases) {
        auto message = parse("MIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\none\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--b--\r\n");
        auto first = signature(), second = signature();
        first->creationTime = 1000;
        second->creationTime = c.secondTime;
        setSections(child(message.get(), 0), {{"one\r\n", first.get()}});
        setSections(child(message.get(), 1), {{"two\r\n", second.get()}});
        auto summary = summarize(message.get(), fullOptions());
        EXPECT_EQ(VYRMailGetAnnoSummaryGroupCount(summary.get()), c.groups) << c.secondTime;
        // The time splits groups but not visible sets: both parts stand under one multipart/mixed
        // and share a set, which then holds one run for each group.
        EXPECT_EQ(summary->visibleSets.size(), 1u);
        EXPECT_EQ(summary->visibleSets[0]->runs.size(), c.groups);
    }

    // Times within two minutes count as one signature: a third part between two groups joins
    // the later one.
    auto three = parse("MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                       "--b\r\nContent-Type: text/plain\r\n\r\none\r\n"
                       "--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n"
                       "--b\r\nContent-Type: text/plain\r\n\r\nthree\r\n--b--\r\n");
    // The first two times are 121 seconds apart, one more than the limit, and so make two groups.
    // The third lies 75 seconds from the first and 46 from the second, so it could join either.
    const uint32_t times[] = {1000, 1121, 1075};
    std::vector<AnnotationOwner> signatures;
    for (uint32_t i = 0; i < 3; ++i) {
        signatures.push_back(signature());
        signatures.back()->creationTime = times[i];
        ASSERT_EQ(VYRMailSetPartAnnotation(child(three.get(), i), signatures.back().get()),
                  kVYRError_NoErr);
    }
    auto grouped = summarize(three.get(), fullOptions());
    EXPECT_EQ(VYRMailGetAnnoSummaryGroupCount(grouped.get()), 2u);
    ASSERT_EQ(grouped->visibleSets.size(), 1u);
    // Joined to the later group, the parts read A B B, which is two runs. Joined to the first they
    // would read A B A and need a third.
    EXPECT_EQ(grouped->visibleSets[0]->runs.size(), 2u);

    // A bad second signature is the notifier even though the first covers more.
    auto message = parse(kBodyAndAttachment);
    auto good = signature(), bad = signature("Bob <bob@example.com>");
    bad->verified = false;
    setSections(child(message.get(), 0), {{"body\r\n", good.get()}});
    // The bad signature is on the attachment, so each part has a signature of its own and they
    // differ in signer and result.
    ASSERT_EQ(VYRMailSetPartAnnotation(child(message.get(), 1), bad.get()), kVYRError_NoErr);
    auto summary = summarize(message.get(), fullOptions());
    EXPECT_TRUE(VYRMailIsAnnoSummarySigImperfect(summary.get()));
    EXPECT_FALSE(
        VYRMailIsAnnotationVerified(VYRMailPeekAnnoSummaryNotifierAnnotation(summary.get())));
}

TEST(AnnoSummaryStore, EmptyFormIsNineZeroBytes)
{
    auto message = parse("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nplain\r\n");
    auto summary = summarize(message.get(), fullOptions());
    // Text without any annotation still forms a group, though the log has nothing to store for it.
    EXPECT_EQ(VYRMailGetAnnoSummaryGroupCount(summary.get()), 1u);
    unsigned char* data = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(VYRMailSerializeAnnoSummaryNotifierLogData(summary.get(), &data, &length),
              kVYRError_NoErr);
    // The nine bytes are one for a missing notifier, one each for footer and partial, four for a
    // count of no signatures, one for missing encryption and one for partially signed. The string
    // is built with its length because zeros would otherwise end it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), std::string(9, '\0'));
    // The buffer belongs to the caller and has to go back through the mail library's own free
    // function.
    VYRMailFree(data);

    const unsigned char zeros[9] = {};
    VYRMailAnnoSummary* read = nullptr;
    ASSERT_EQ(VYRMailDeserializeAnnoSummaryNotifierLogData(zeros, 9, &read), kVYRError_NoErr);
    EXPECT_EQ(VYRMailPeekAnnoSummaryNotifierAnnotation(read), nullptr);
    EXPECT_EQ(VYRMailGetAnnoSummaryLogSigCount(read), 0u);
    VYRMailFreeAnnotationSummary(read);
    EXPECT_EQ(VYRMailDeserializeAnnoSummaryNotifierLogData(zeros, 8, &read),
              kVYRError_BufferTooSmall);
    // The variable still held the address of the summary freed above, so null shows that a failing
    // call clears its output.
    EXPECT_EQ(read, nullptr);
}

// Numbers are stored in four bytes, the lowest first, so the name's length 5 is 05 00 00 00. The
// sizes add up as 3 + 4 + 2 + 4 + 4 + 5 + 4 + 2 = 28, which has to be given to the string because
// of the zeros in it. Whoever adds a field must change that length too.
TEST(AnnoSummaryStore, HandWrittenLogReadsBackAndEveryCutFails)
{
    // No notifier, footer 1, partial 0; one log signature with no annotation, disclaimer 1 and
    // one unsigned part "a.bin" of type 1; no encryption; partially signed 1.
    const std::string stored("\x00\x01\x00"
                             "\x01\x00\x00\x00"
                             "\x00\x01"
                             "\x01\x00\x00\x00"
                             "\x05\x00\x00\x00"
                             "a.bin"
                             "\x01\x00\x00\x00"
                             "\x00\x01",
                             28);
    const auto* bytes = reinterpret_cast<const unsigned char*>(stored.data());
    VYRMailAnnoSummary* read = nullptr;
    ASSERT_EQ(VYRMailDeserializeAnnoSummaryNotifierLogData(bytes, stored.size(), &read),
              kVYRError_NoErr);
    // From here the owner frees the summary. That leaves the plain pointer free to be used again
    // as the output of the last call.
    SummaryOwner summary{read, &VYRMailFreeAnnotationSummary};
    EXPECT_TRUE(VYRMailIsAnnoSummaryNotifierFooter(read));
    EXPECT_TRUE(VYRMailIsAnnoSummaryLogPartiallySigned(read));
    EXPECT_TRUE(VYRMailIsAnnoSummaryLogSigDisclaimer(read, 0));
    EXPECT_STREQ(VYRMailPeekAnnoSummaryLogSigUnsignedName(read, 0, 0), "a.bin");
    EXPECT_EQ(VYRMailGetAnnoSummaryLogSigUnsignedType(read, 0, 0), 1u);

    unsigned char* data = nullptr;
    unsigned long length = 0;
    ASSERT_EQ(VYRMailSerializeAnnoSummaryNotifierLogData(read, &data, &length), kVYRError_NoErr);
    // Writing what was read must give the same bytes, so no field may be lost or put in another
    // order.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), stored);
    VYRMailFree(data);

    // The cuts run from 0 to 27 bytes and fall inside numbers and the name as well as between
    // fields. At each the reader has to notice the end and leave no half-read summary behind.
    for (size_t cut = 0; cut < stored.size(); ++cut) {
        VYRMailAnnoSummary* partial = nullptr;
        EXPECT_EQ(VYRMailDeserializeAnnoSummaryNotifierLogData(bytes, cut, &partial),
                  kVYRError_BufferTooSmall)
            << cut;
        EXPECT_EQ(partial, nullptr);
    }

    // A count that the bytes left cannot hold fails before anything is allocated for it.
    const std::string huge("\x00\x00\x00\xFF\xFF\xFF\x7F\x00\x00", 9);
    // The count is 0x7FFFFFFF with two bytes left after it. The data is nine bytes long like the
    // valid empty form, so its length alone gives no reason to refuse it.
    EXPECT_EQ(VYRMailDeserializeAnnoSummaryNotifierLogData(
                  reinterpret_cast<const unsigned char*>(huge.data()), huge.size(), &read),
              kVYRError_BufferTooSmall);
}

TEST(AnnoSummary, GroupingEdgeCases)
{
    auto good = signature();
    // Blank sections around a signed one join no group; an excluded part joins none either.
    auto message = parse("MIME-Version: 1.0\r\n"
                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n"
                         "--b\r\nContent-Type: text/plain\r\n\r\nexcluded\r\n--b--\r\n");
    // The three sections have the indexes 0, 1 and 2, and only the middle one holds visible text.
    setSections(child(message.get(), 0),
                {{" \r\n", nullptr}, {"signed\r\n", good.get()}, {"\r\n", nullptr}});
    VYRMailPart* excluded = child(message.get(), 1);
    // The flag lives in the annotation list, and the part has been given no annotation, so an
    // empty list is put in place to carry it.
    excluded->sections[0]->annotations = std::make_unique<VYRMailAnnoList>();
    excluded->sections[0]->annotations->excludeFromAnnotation = true;
    auto summary = summarize(message.get(), fullOptions());
    ASSERT_EQ(VYRMailGetAnnoSummaryGroupCount(summary.get()), 1u);
    EXPECT_EQ(summary->groups[0]->groupedParts.size(), 1u);
    // The group names the signed section by its index 1; the blank ones at 0 and 2 are left out.
    EXPECT_EQ(summary->groups[0]->groupedParts[0].sections, std::vector<unsigned long>{1});
    // Neither blank sections nor excluded parts count as unsigned content. Otherwise this message
    // would be partly signed.
    EXPECT_FALSE(VYRMailIsAnnoSummaryNotifierPartial(summary.get()));

    // An embedded message without annotations is grouped whole and hidden.
    auto outer = parse("MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                       "--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                       "--b\r\nContent-Type: message/rfc822\r\n\r\n"
                       "Subject: =?utf-8?q?caf=C3=A9?=\r\n\r\ninner\r\n--b--\r\n");
    setSections(child(outer.get(), 0), {{"body\r\n", good.get()}});
    auto embedded = summarize(outer.get(), fullOptions());
    ASSERT_EQ(VYRMailGetAnnoSummaryGroupCount(embedded.get()), 2u);
    EXPECT_EQ(embedded->groups[1]->attachments, 1u);
    ASSERT_EQ(VYRMailGetAnnoSummaryLogSigUnsignedCount(embedded.get(), 0), 1u);
    // An embedded message has type 2, where the attachment in the earlier test has type 1.
    EXPECT_EQ(VYRMailGetAnnoSummaryLogSigUnsignedType(embedded.get(), 0, 0), 2u);
    // The name is the embedded message's subject, decoded from its encoded form: =C3=A9 becomes
    // "é". The quotes are part of the stored name.
    EXPECT_STREQ(VYRMailPeekAnnoSummaryLogSigUnsignedName(embedded.get(), 0, 0), "\"café\"");
}

TEST(AnnoSummary, DuplicateSignaturesFoldExceptInTheCompactType)
{
    // The same signature in an inner and an outer layer.
    for (const uint32_t mode : {1u, 2u, 3u}) {
        auto message = parse("MIME-Version: 1.0\r\n"
                             "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\none\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--b--\r\n");
        auto good = signature();
        setSections(child(message.get(), 0), {{"one\r\n", good.get()}});
        // The top part's annotation covers both children. The first child thus has the signature
        // twice, from its own section and from the layer around it, and the second child has it
        // once.
        ASSERT_EQ(VYRMailAddPartAnnotation(VYRMailPeekMessageTopPart(message.get()), good.get()),
                  kVYRError_NoErr);
        setSections(child(message.get(), 1), {{"two\r\n", nullptr}});
        VYRMailAnnoOptions options = fullOptions();
        options.mode = mode;
        auto summary = summarize(message.get(), options);
        // When duplicates fold, both children end up with the same single signature and form one
        // group. Mode 2 keeps both copies, so the first child has two and the second one, and the
        // differing lists make two groups.
        const size_t expected = mode == 2 ? 2 : 1;
        ASSERT_EQ(VYRMailGetAnnoSummaryGroupCount(summary.get()), expected) << mode;
        EXPECT_EQ(VYRMailGetAnnoListCount(VYRMailPeekAnnoSummaryGroupAnnoList(summary.get(), 0)),
                  mode == 2 ? 2u : 1u);
    }
}

TEST(AnnoSummary, VisibleSets)
{
    const struct {
        const char* what;
        const char* top;
        // Nonzero limits the summary to the main body, which the last two cases use.
        unsigned char mainBodyOnly;
        size_t sets;
    } cases[] = {
        {"siblings under mixed share a set", "mixed", 0, 1},
        {"alternatives never share one", "alternative", 0, 2},
        {"main body only: mixed is not the main body", "mixed", 1, 0},
        {"main body only: alternative is", "alternative", 1, 2},
    };
    for (const auto& c : cases) {
        auto message = parse(std::string("MIME-Version: 1.0\r\nContent-Type: multipart/") + c.top +
                             "; boundary=\"b\"\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\none\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n--b--\r\n");
        // Both parts get the same signature, so a difference in the number of sets can come only
        // from the kind of multipart and the option.
        auto good = signature();
        setSections(child(message.get(), 0), {{"one\r\n", good.get()}});
        setSections(child(message.get(), 1), {{"two\r\n", good.get()}});
        VYRMailAnnoOptions options = fullOptions();
        options.mainBodyOnly = c.mainBodyOnly;
        auto summary = summarize(message.get(), options);
        EXPECT_EQ(summary->visibleSets.size(), c.sets) << c.what;
    }
}

TEST(AnnoSummary, TheLogHoldsOneSignatureForEachKindThatTheComparerTellsApart)
{
    // Random signatures over a few key IDs, user IDs, issuers and results, each in a section of
    // its own: the log lists the first of every kind that the comparer of signatures tells
    // apart, in order, whatever their times.
    std::mt19937 random(27);
    // Null and the empty string are both in the list. The test does not say whether they are the
    // same; it leaves that to the comparer.
    const char* texts[] = {nullptr, "", "Ann <a@b>", "Bob <b@b>"};
    for (int round = 0; round < 40; ++round) {
        std::vector<AnnotationOwner> annotations;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            auto annotation = signature();
            // A few values for each field make duplicates frequent among up to 40 signatures, and
            // without them the test would show little.
            std::strcpy(annotation->fullKeyIDString, random() % 2 ? "0xAAAA" : "0xBBBB");
            const char* userID = texts[random() % 4];
            annotation->sigUserIDName.reset(userID ? strdup(userID) : nullptr);
            const char* issuer = texts[random() % 4];
            annotation->issuer.reset(issuer ? strdup(issuer) : nullptr);
            annotation->verified = random() % 2;
            annotation->keyExpired = random() % 4 == 0;
            annotation->creationTime = static_cast<uint32_t>(random() % 1000);
            // About one record in eight is unsigned. It still gets a section but must not appear
            // in the log.
            annotation->isSigned = random() % 8 != 0;
            annotations.push_back(std::move(annotation));
        }
        // The expected log, found by the simple way of comparing each signature with all the kinds
        // kept so far. The first of a kind is kept, which also fixes the expected order.
        std::vector<const VYRMailAnnotation*> kinds;
        for (const auto& annotation : annotations) {
            // An unsigned record is treated as already known, so it never becomes a kind.
            const bool known =
                !annotation->isSigned ||
                std::ranges::any_of(kinds, [&](const VYRMailAnnotation* kind) {
                    // The last argument is the greatest difference in time that is still accepted.
                    // With the largest 32-bit value, times from 0 to 999 never tell two signatures
                    // apart.
                    return VYRMailCompareAnnotationSigs(kind, annotation.get(), 0xFFFFFFFF);
                });
            if (!known)
                kinds.push_back(annotation.get());
        }
        auto message = parse("MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nx\r\n");
        std::vector<std::pair<std::string, const VYRMailAnnotation*>> sections;
        sections.reserve(annotations.size());
        // The text is not blank, because blank sections may be left out of the groups.
        for (const auto& annotation : annotations)
            sections.emplace_back("text\r\n", annotation.get());
        setSections(VYRMailPeekMessageTopPart(message.get()), sections);
        SummaryOwner summary = summarize(message.get(), fullOptions());
        // The loop below uses the expected count as the range of its index into the log, so a
        // different count has to end the test first.
        ASSERT_EQ(VYRMailGetAnnoSummaryLogSigCount(summary.get()), kinds.size()) << round;
        for (uint32_t i = 0; i < kinds.size(); ++i)
            EXPECT_TRUE(VYRMailCompareAnnotationSigs(
                VYRMailPeekAnnoSummaryLogSigAnnotation(summary.get(), i), kinds[i], 0xFFFFFFFF))
                << round << " " << i;
    }
}
