// Shapes of hostile mail at doubling sizes, where the time must grow linearly: many header fields,
// one address listed many times, a file name cut into many segments, many armor beginnings
// without an end, in the engine and in the crypto layer, the spoof scan over many styled
// paragraphs, the notices of many separately signed parts, the header fields of a decrypted and
// of a promoted message, and removing, deleting and dissolving the many children of a multipart.

#include "annotations/vyrMailAnnotations.h"
#include "tests/support/context.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/html.h>
#include <vyr/mail/message.h>
#include <vyr/mail/notices.h>
#include <vyr/mail/options.h>
#include <vyr/sdk.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using VYR::test::sharedContext;

namespace {

constexpr int64_t kSmallest = 1 << 10;
constexpr int64_t kLargest = 1 << 15;
/// Sizes for the shapes whose every step decrypts with a real key.
constexpr int64_t kFewestHeaders = 1 << 9;
constexpr int64_t kMostHeaders = 1 << 13;

VYRMailMessage* sParse(const std::string& text)
{
    VYRMailMessage* message = nullptr;
    if (VYRMailNewMessageFromData(sharedContext(), text.data(), uint32_t(text.size()), nullptr, 0,
                                  &message) != 0)
        throw std::runtime_error("the shape did not parse");
    return message;
}

std::string sManyHeaderFields(int64_t count)
{
    std::string text = "From: ann@example.org\r\n";
    for (int64_t field = 0; field < count; ++field)
        text += "X-Field-" + std::to_string(field) + ": value\r\n";
    return text + "\r\nbody\r\n";
}

std::string sOneAddressManyTimes(int64_t count)
{
    std::string text = "From: ann@example.org\r\nTo: a";
    for (int64_t repeat = 1; repeat < count; ++repeat)
        text += ",a";
    return text + "\r\n\r\nbody\r\n";
}

std::string sNameOfManySegments(int64_t count)
{
    std::string text = "Content-Type: application/octet-stream\r\nContent-Disposition: attachment";
    for (int64_t segment = 0; segment < count; ++segment)
        text += ";\r\n filename*" + std::to_string(segment) +
                "*=" + (segment == 0 ? "UTF-8''" : "") + "caf%C3%A9";
    return text + "\r\n\r\nbody\r\n";
}

void BM_ManyHeaderFields(benchmark::State& state)
{
    const std::string text = sManyHeaderFields(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        benchmark::DoNotOptimize(VYRMailPeekHeaderValue(VYRMailPeekMessageHeaders(message), "To"));
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

void BM_OneAddressManyTimes(benchmark::State& state)
{
    const std::string text = sOneAddressManyTimes(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        VYRMIMEMessageMailbox* list = nullptr;
        if (VYRMailGetMessageAddresses(message, "To", &list) != 0)
            state.SkipWithError("the addresses did not parse");
        VYRMIMEMessageFreeMailboxList(list);
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

void BM_NameOfManySegments(benchmark::State& state)
{
    const std::string text = sNameOfManySegments(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        if (!VYRMailPeekPartFilenameUTF8(VYRMailPeekMessageTopPart(message)))
            state.SkipWithError("the file name was not read");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

void BM_ArmorBeginningsWithoutEnd(benchmark::State& state)
{
    std::string text;
    for (int64_t beginning = 0; beginning < state.range(0); ++beginning)
        text += "-----BEGIN PGP MESSAGE-----\r\n&lt;x&gt;\r\n";
    for (auto _ : state) {
        char* out = nullptr;
        if (VYRMailUnescapeHTML(text.data(), uint32_t(text.size()), &out, nullptr) != 0)
            state.SkipWithError("the text did not unescape");
        VYRMailFree(out);
    }
    state.SetComplexityN(state.range(0));
}

/// The spoof scan over HTML of many paragraphs whose styles carry a notice colour, after an
/// imitated notice, so that every style is read and greyed.
void BM_SpoofScanOfStyles(benchmark::State& state)
{
    std::string text = "From: m@example.org\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/html\r\n\r\n<html><body>* VYR Signed\r\n";
    for (int64_t paragraph = 0; paragraph < state.range(0); ++paragraph)
        text += "<p style=\"background-color: #DAE5F2; border: 1px\">x</p >\r\n";
    text += "</body></html>\r\n";
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        unsigned char found = 0;
        if (VYRMailSpoofDetectMessage(sharedContext(), message, &found) != 0 || !found)
            state.SkipWithError("the notice was not found");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

/// Notices for a multipart of many text parts, plain and HTML by turns, each signed at a time of
/// its own, so that every part is a group and a visible set of its own.
void BM_NoticesOfSeparatelySignedParts(benchmark::State& state)
{
    std::string text = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int64_t part = 0; part < state.range(0); ++part)
        text += part % 2 ? "--b\r\nContent-Type: text/html\r\n\r\nx\r\n"
                         : "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    text += "--b--\r\n";
    std::vector<VYRMailAnnotation> signatures(static_cast<size_t>(state.range(0)));
    for (size_t part = 0; part < signatures.size(); ++part) {
        auto& signature = signatures[part];
        signature.isSigned = signature.knownKey = signature.checked = signature.verified = true;
        signature.creationTime = static_cast<uint32_t>(1000 + 1000 * part);
    }
    VYRMailAnnoOptions options;
    VYRMailInitAnnoOptions(&options);
    options.mode = kVYRqelAnnotationType_Full;
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        VYRMailPart* top = VYRMailPeekMessageTopPart(message);
        for (size_t part = 0; part < signatures.size(); ++part)
            VYRMailSetPartAnnotation(
                VYRMailPeekPartMultipartSubPart(top, static_cast<uint32_t>(part)),
                &signatures[part]);
        if (VYRMailAnnotateMessage(sharedContext(), message, &options) != 0)
            state.SkipWithError("the notices were not written");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

void sDecodePassingThrough(benchmark::State& state, const std::string& text)
{
    VYRContext* context = sharedContext();
    for (auto _ : state) {
        if (VYRDecode(context, VYROInputBuffer(context, text.data(), text.size()),
                      VYROPassThroughIfUnrecognized(context, 1), VYRODataIsASCII(context, 1),
                      VYROLastOption(context)) != 0)
            state.SkipWithError("the text did not pass through");
    }
    state.SetComplexityN(state.range(0));
}

/// Many armor lines of the crypto layer, each followed by a header line and never by a tail,
/// decoded as text that passes through.
void BM_ArmorHeadersWithoutTail(benchmark::State& state)
{
    std::string text;
    for (int64_t line = 0; line < state.range(0); ++line)
        text += "-----BEGIN PGP MESSAGE: " + std::to_string(line) + "-----\r\nComment: no tail\r\n";
    sDecodePassingThrough(state, text);
}

/// Many clear-signed beginnings, each after a blank, none with a signature.
void BM_ClearSignedWithoutSignature(benchmark::State& state)
{
    std::string text;
    for (int64_t line = 0; line < state.range(0); ++line)
        text += " -----BEGIN PGP SIGNED MESSAGE-----\r\n\r\nsigned text\r\n";
    sDecodePassingThrough(state, text);
}

/// A multipart/mixed of that many small text children. The shapes of many children time the
/// parse and the freeing too, as the other shapes do: the edit alone touches each part once, and
/// its time per part moves with where the parts fall in the caches more than with their number.
std::string sMultipartOfChildren(int64_t count)
{
    std::string text = "From: ann@example.org\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"c\"\r\n\r\n";
    for (int64_t child = 0; child < count; ++child)
        text += "--c\r\nContent-Type: text/plain\r\n\r\nchild " + std::to_string(child) + "\r\n";
    return text + "--c--\r\n";
}

/// The children of the top part, in order.
std::vector<VYRMailPart*> sChildren(VYRMailMessage* message)
{
    VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    std::vector<VYRMailPart*> children;
    for (uint32_t index = 0; index < VYRMailGetPartMultipartCount(top); ++index)
        children.push_back(VYRMailPeekPartMultipartSubPart(top, index));
    return children;
}

/// Every child removed in order through an iterator over the multipart.
void BM_RemoveManyChildren(benchmark::State& state)
{
    const std::string text = sMultipartOfChildren(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        VYRMailPartIter* iter = nullptr;
        VYRMailNewPartIterFromMultipart(VYRMailPeekMessageTopPart(message), &iter);
        VYRMailPart* child = nullptr;
        while (VYRMailPartIterNext(iter, &child) == 0) {
            VYRMailPartIterRemovePart(iter);
            VYRMailFreePart(child);
        }
        VYRMailFreePartIter(iter);
        if (VYRMailGetPartMultipartCount(VYRMailPeekMessageTopPart(message)) != 0)
            state.SkipWithError("a child was left");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

/// Every child marked and then deleted in one call.
void BM_DeleteManyDoomedChildren(benchmark::State& state)
{
    const std::string text = sMultipartOfChildren(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        for (VYRMailPart* child : sChildren(message))
            VYRMailDoomPart(child, 1);
        VYRMailDeleteDoomedParts(VYRMailPeekMessageTopPart(message));
        if (VYRMailGetPartMultipartCount(VYRMailPeekMessageTopPart(message)) != 0)
            state.SkipWithError("a child was left");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

/// A multipart/mixed of many children appended to another and dissolved into it.
void BM_FlattenManyChildren(benchmark::State& state)
{
    const std::string text = sMultipartOfChildren(state.range(0));
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        VYRMailPart* outer = nullptr;
        VYRMailNewMultipart(sharedContext(), "mixed", nullptr, &outer);
        VYRMailPart* inner = VYRMailPeekMessageTopPart(message);
        VYRMailAppendChildPart(outer, inner, 1);
        if (VYRMailGetPartMultipartCount(outer) != uint32_t(state.range(0)))
            state.SkipWithError("the children were not dissolved");
        VYRMailFreePart(outer);
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

/// A multipart/mixed of many children put in the place of a child of another, and dissolved.
void BM_ReplaceWithManyChildren(benchmark::State& state)
{
    const std::string text = sMultipartOfChildren(state.range(0));
    const std::string single = sMultipartOfChildren(1);
    for (auto _ : state) {
        VYRMailMessage* target = sParse(single);
        VYRMailMessage* source = sParse(text);
        VYRMailPart* replacement = VYRMailPeekMessageTopPart(source);
        VYRMailRemovePart(replacement);
        VYRMailPart* old = sChildren(target).front();
        unsigned char flattened = 0;
        VYRMailReplacePartWithPart(old, replacement, &flattened);
        if (!flattened)
            state.SkipWithError("the children were not dissolved");
        VYRMailFreePart(old);
        VYRMailDeleteMessage(source);
        VYRMailDeleteMessage(target);
    }
    state.SetComplexityN(state.range(0));
}

/// gpg with a scratch home and one key, whose secret the library holds too.
class Peer {
public:
    Peer()
    {
        gpg({"--passphrase", "", "--quick-gen-key", kUser, "future-default", "default", "never"});
        const std::string secret = gpg({"--armor", "--export-secret-keys", kUser});
        VYRContext* context = sharedContext();
        VYRImport(context, &db_, VYROInputBuffer(context, secret.data(), secret.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context));
    }

    /// Armor of the text encrypted to the key, with CRLF line ends.
    std::string encrypt(const std::string& text) const
    {
        std::string armor;
        for (char c : gpg({"--armor", "--recipient", kUser, "--encrypt"}, text)) {
            if (c == '\n')
                armor += '\r';
            armor += c;
        }
        return armor;
    }

    VYRKeyDB* db() const { return db_; }

private:
    static constexpr const char* kUser = "Bob <bob@example.org>";

    std::string gpg(std::vector<std::string> arguments, std::string_view input = {}) const
    {
        std::vector<std::string> command = {"gpg",           "--homedir", home_.path().string(),
                                            "--batch",       "--no-tty",  "--yes",
                                            "--trust-model", "always",    "--quiet"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return VYR::test::outputOf(command, input);
    }

    VYR::test::ScratchFolder home_;
    VYRKeyDB* db_ = nullptr;
};

const Peer& sPeer()
{
    static const Peer* made = new Peer;
    return *made;
}

/// That many header fields, "X-Field-0: value" onwards.
std::string sHeaderFields(int64_t count)
{
    std::string fields;
    for (int64_t field = 0; field < count; ++field)
        fields += "X-Field-" + std::to_string(field) + ": value\r\n";
    return fields;
}

/// Decrypts the message each time; its protected text then stands in the top part's place.
void sDecryptEachTime(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        VYRMailMessage* message = sParse(text);
        VYRMailDecryptAndVerifyOptions options{};
        options.keyDB = sPeer().db();
        options.skipSpoof = 1;
        VYRMailDecryptAndVerifyResult result{};
        const int32_t code =
            VYRMailDecryptAndVerifyMessage(sharedContext(), message, &options, nullptr, &result);
        if (code != 0 || !VYRMailIsPartTextPlain(VYRMailPeekMessageTopPart(message), nullptr))
            state.SkipWithError("the protected text did not take the message's place");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

/// OpenPGP/MIME whose encrypted part carries many header fields, all of which the message
/// carries too: each is compared with the message's, dropped, and the rest moved up.
void BM_DecryptedHeaderFields(benchmark::State& state)
{
    const std::string fields = sHeaderFields(state.range(0));
    const std::string inner = fields + "Content-Type: text/plain\r\n\r\nHello inside.\r\n";
    const std::string text =
        "From: alice@example.org\r\n" + fields +
        "MIME-Version: 1.0\r\nContent-Type: multipart/encrypted; "
        "protocol=\"application/pgp-encrypted\"; boundary=\"out\"\r\n\r\n"
        "--out\r\nContent-Type: application/pgp-encrypted\r\n\r\nVersion: 1\r\n\r\n"
        "--out\r\nContent-Type: application/octet-stream\r\n\r\n" +
        sPeer().encrypt(inner) + "\r\n--out--\r\n";
    sDecryptEachTime(state, text);
}

/// A message in the viewer format whose wrapper and protected message both carry many header
/// fields of the same names, which the promotion merges.
void BM_PromotedHeaderFields(benchmark::State& state)
{
    const std::string fields = sHeaderFields(state.range(0));
    const std::string inner = "From: alice@example.org\r\n" + fields +
                              "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n"
                              "The protected body.\r\n";
    std::string armor = sPeer().encrypt(inner);
    const std::string begin = "-----BEGIN PGP MESSAGE-----\r\n";
    armor.insert(armor.find(begin) + begin.size(), "Content: VYR-EML\r\n");
    const std::string text =
        "From: alice@example.org\r\n" + fields +
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"w\"\r\n\r\n"
        "--w\r\nContent-Type: application/octet-stream; name=\"Message.asc\"\r\n"
        "Content-Disposition: attachment; filename=\"Message.asc\"\r\n\r\n" +
        armor + "\r\n--w--\r\n";
    sDecryptEachTime(state, text);
}

BENCHMARK(BM_ManyHeaderFields)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_OneAddressManyTimes)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_NameOfManySegments)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_ArmorBeginningsWithoutEnd)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity();
BENCHMARK(BM_SpoofScanOfStyles)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_NoticesOfSeparatelySignedParts)
    ->RangeMultiplier(2)
    ->Range(kFewestHeaders, kMostHeaders)
    ->Complexity();
BENCHMARK(BM_ArmorHeadersWithoutTail)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_ClearSignedWithoutSignature)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity();
BENCHMARK(BM_RemoveManyChildren)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_DeleteManyDoomedChildren)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity();
BENCHMARK(BM_FlattenManyChildren)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_ReplaceWithManyChildren)->RangeMultiplier(2)->Range(kSmallest, kLargest)->Complexity();
BENCHMARK(BM_DecryptedHeaderFields)
    ->RangeMultiplier(2)
    ->Range(kFewestHeaders, kMostHeaders)
    ->Complexity();
BENCHMARK(BM_PromotedHeaderFields)
    ->RangeMultiplier(2)
    ->Range(kFewestHeaders, kMostHeaders)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
