// The spoof scan over HTML full of paragraph tags, the walk of a message full of detached
// signature files, and the judgement before signing that such a message is signed already, each
// at four sizes: the time per byte or per file stays the same (the reported complexity is linear)
// when each tag is read once and each signed file is found without a search.

#include "tests/support/context.h"

#include <vyr/mail/decrypt.h>
#include <vyr/mail/encrypt.h>
#include <vyr/sdk.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

constexpr int64_t kSmallest = 25000;
constexpr int64_t kLargest = 200000;
constexpr int64_t kFewestFiles = 256;
constexpr int64_t kMostFiles = 2048;

void spoofScanOfParagraphTags(benchmark::State& state)
{
    const std::string head = "From: m@example.org\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/html\r\n\r\n* VYR ";
    std::string text = head;
    while (static_cast<int64_t>(text.size()) < state.range(0) + static_cast<int64_t>(head.size()))
        text += "<p >";
    for (auto _ : state) {
        VYRMailMessage* message = nullptr;
        VYRMailNewMessageFromData(VYR::test::sharedContext(), text.data(),
                                  static_cast<uint32_t>(text.size()), nullptr, 1, &message);
        unsigned char found = 0;
        VYRMailSpoofDetectMessage(VYR::test::sharedContext(), message, &found);
        benchmark::DoNotOptimize(found);
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

/// One attachment of a multipart/mixed with boundary "m".
std::string sAttachment(const std::string& name, const std::string& body)
{
    return "--m\r\nContent-Type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" + body +
           "\r\n";
}

/// A message of that many files, each followed by a signature file of its name; the signatures
/// are not OpenPGP data, so each file is looked up and nothing is rebuilt.
void detachedSignatureFiles(benchmark::State& state)
{
    std::string text = "From: m@example.org\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        text += sAttachment(name, "data") + sAttachment(name + ".sig", "not a signature");
    }
    text += "--m--\r\n";
    for (auto _ : state) {
        VYRMailMessage* message = nullptr;
        VYRMailNewMessageFromData(VYR::test::sharedContext(), text.data(),
                                  static_cast<uint32_t>(text.size()), nullptr, 1, &message);
        VYRMailDecryptAndVerifyOptions options{};
        options.skipSpoof = 1;
        VYRMailDecryptAndVerifyResult result{};
        const int32_t code = VYRMailDecryptAndVerifyMessage(VYR::test::sharedContext(), message,
                                                            &options, nullptr, &result);
        benchmark::DoNotOptimize(code);
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

/// A key to sign with, made once.
VYRKeyDBObj* sSigningKey()
{
    static VYRKeyDBObj* key = [] {
        VYRContext* context = VYR::test::sharedContext();
        VYRKeyDB* db = nullptr;
        VYRKeyDBObj* made = nullptr;
        if (VYRNewKeyDB(context, &db) != 0 ||
            VYRGenerateKey(db, &made, VYROKeyGenType(context, kVYRKeyGen_Curve25519, 0),
                           VYROUserID(context, "Sid <sid@example.org>"),
                           VYROLastOption(context)) != 0)
            throw std::runtime_error("no signing key");
        return made;
    }();
    return key;
}

/// Signing a message of that many files, each with a detached signature file of its name beside
/// it, when a message that is signed already is left alone: each part asks whether it is signed,
/// and the names are read once for them all.
void signingSkipOfSignatureFiles(benchmark::State& state)
{
    std::string text = "From: m@example.org\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n";
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        text += sAttachment(name, "data") + sAttachment(name + ".sig", "not a signature");
    }
    text += "--m--\r\n";
    VYRMailEncryptAndSignOptions options{};
    options.format = kVYRMailSecurityFormat_MIME;
    options.signingKey = sSigningKey();
    options.skipIfSecured = 1;
    for (auto _ : state) {
        VYRMailMessage* message = nullptr;
        VYRMailNewMessageFromData(VYR::test::sharedContext(), text.data(),
                                  static_cast<uint32_t>(text.size()), nullptr, 1, &message);
        VYRMailEncryptAndSignResult result{};
        const int32_t code =
            VYRMailEncryptAndSignMessage(VYR::test::sharedContext(), message, &options, &result);
        if (code != 0 || result.changed)
            state.SkipWithError("the signed message was not left alone");
        VYRMailDeleteMessage(message);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(signingSkipOfSignatureFiles)
    ->RangeMultiplier(2)
    ->Range(kFewestFiles, kMostFiles)
    ->Complexity(benchmark::oN);

BENCHMARK(detachedSignatureFiles)
    ->RangeMultiplier(2)
    ->Range(kFewestFiles, kMostFiles)
    ->Complexity(benchmark::oN);

BENCHMARK(spoofScanOfParagraphTags)
    ->RangeMultiplier(2)
    ->Range(kSmallest, kLargest)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
