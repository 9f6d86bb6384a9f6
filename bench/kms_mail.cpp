// Signing and encrypting a 4 KiB mail with a managed key through the whole client, and decoding it
// again, beside gpg doing the same to the same bytes with the same RSA-2048 key, and beside the
// bare OpenSSL work that each contains. gpg runs in a process of its own and the key server on a
// thread of its own, so every side is timed on the clock.

#include "bench/logged_in_client.h"
#include "bench/openssl_work.h"
#include "common/owned.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/VYRsdkUtil.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <vyr/sdk.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

constexpr size_t kMailSize = 4096;
constexpr unsigned long kKeyBits = 2048;

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;

/// A mail of about 4 KiB: its headers and lines of text.
std::string sMail()
{
    std::string mail = "From: Bench <bench@example.com>\r\nTo: Bench <bench@example.com>\r\n"
                       "Subject: figures\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    for (int line = 0; mail.size() < kMailSize; ++line)
        mail += "Line " + std::to_string(line) + " of the quarterly figures, for the board.\r\n";
    return mail;
}

/// A server with one RSA-2048 MAK and a logged-in client; gpg's home with the same key; the mail,
/// and what each side made of it.
struct Fixture : LoggedInClient {
    Fixture() : mail(sMail())
    {
        mak.reset(KMSManager(*connection)
                      .createMAKCustom("Bench <bench@example.com>", kKeyBits,
                                       kVYRPublicKeyAlgorithm_RSA));
        const KeyDB pair(mak->getKeyPair());
        VYRKeyDBObj* key = VYRsdkUtil::firstKeyInKeyDB(pair.get());
        keyID = VYRsdkUtil::getKeyIDString(key).substr(2);
        outputOf(gpg({"--import"}), VYRsdkUtil::exportKey(key, true));
        mailFile = home.write("mail.eml", mail);
        gpgProtected = (home.path() / "mail.asc").string();
        gpgOpened = (home.path() / "opened.eml").string();
        protectedMail = protect();
        gpgProtect();
    }

    ~Fixture() { run({"gpgconf", "--homedir", home.path().string(), "--kill", "gpg-agent"}); }

    /// gpg in batch mode in its home, with the arguments given.
    std::vector<std::string> gpg(std::vector<std::string> arguments) const
    {
        std::vector<std::string> command = {
            "gpg",          "--homedir", home.path().string(), "--batch",
            "--yes",        "--quiet",   "--pinentry-mode",    "loopback",
            "--passphrase", "",          "--trust-model",      "always"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    std::string protect()
    {
        EncodeOptions options;
        options.setEncodeOutputFormat(kVYRqelEncodeOutputFormat_EmailMIME);
        options.setSignatureCreationMAK(*mak);
        options.addEncryptionMAK(*mak);
        const std::unique_ptr<EncodeResult> result(
            KMSManager(*connection)
                .encodeData(options, reinterpret_cast<const unsigned char*>(mail.data()),
                            mail.size()));
        if (result->empty() || result->at(0)->getStatus() != 0 || !result->at(0)->wasEncrypted())
            throw std::runtime_error("the encode failed");
        const Data& data = result->at(0)->data;
        return std::string(reinterpret_cast<const char*>(data.peekData()), data.getSize());
    }

    size_t open()
    {
        DecodeOptions options;
        options.setDecodeInputFormat(kVYRqelDecodeInputFormat_Email);
        options.setAnnotationType(kVYRqelAnnotationType_None);
        options.addDecryptionMAK(*mak);
        options.addSignatureVerificationMAK(*mak);
        const std::unique_ptr<DecodeResult> result(
            KMSManager(*connection)
                .decodeData(options, reinterpret_cast<const unsigned char*>(protectedMail.data()),
                            protectedMail.size()));
        if (result->empty() ||
            result->at(0)->getDecryptionStatus() != kVYRqelDecryptionStatus_Decrypted ||
            result->at(0)->getSignatureVerificationStatus() != kVYRqelSignatureStatus_Good)
            throw std::runtime_error("the decode failed");
        return result->at(0)->data.getSize();
    }

    void gpgProtect() const
    {
        const Outcome done = run(gpg({"--armor", "-u", keyID, "-r", keyID, "-o", gpgProtected,
                                      "--sign", "--encrypt", mailFile}));
        if (done.status != 0)
            throw std::runtime_error(done.errors);
    }

    void gpgOpen() const
    {
        const Outcome done = run(gpg({"-o", gpgOpened, "--decrypt", gpgProtected}));
        if (done.status != 0 || done.errors.find("Good signature") == std::string::npos)
            throw std::runtime_error(done.errors);
    }

    ScratchFolder home;
    std::unique_ptr<MAK> mak;
    std::string keyID;
    std::string mail;
    std::string mailFile;
    std::string gpgProtected;
    std::string gpgOpened;
    std::string protectedMail;
    OpenSSLWork work{kKeyBits};
};

Fixture& fixture()
{
    // Destroyed at exit, after the benchmarks, so that gpg's agent goes with it.
    static Fixture made;
    return made;
}

/// Times one treatment of the mail a round, at the mail's size a round.
template <typename Round>
void sTimeRounds(benchmark::State& state, Round round)
{
    Fixture& bench = fixture();
    for (auto _ : state)
        round(bench);
    state.SetBytesProcessed(int64_t(state.iterations() * bench.mail.size()));
}

void BM_ProtectMail(benchmark::State& state)
{
    sTimeRounds(state, [](Fixture& bench) { benchmark::DoNotOptimize(bench.protect()); });
}

void BM_GpgProtectMail(benchmark::State& state)
{
    sTimeRounds(state, [](Fixture& bench) { bench.gpgProtect(); });
}

void BM_OpenMail(benchmark::State& state)
{
    sTimeRounds(state, [](Fixture& bench) { benchmark::DoNotOptimize(bench.open()); });
}

void BM_GpgOpenMail(benchmark::State& state)
{
    sTimeRounds(state, [](Fixture& bench) { bench.gpgOpen(); });
}

std::span<const unsigned char> sBytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

/// What signing and encrypting contains: one RSA signature, one RSA encryption of the session key,
/// AES-256-CFB and SHA-1 over the mail.
void BM_OpenSSLProtectWork(benchmark::State& state)
{
    sTimeRounds(state, [](Fixture& bench) {
        std::vector<unsigned char> output(bench.mail.size());
        benchmark::DoNotOptimize(bench.work.sign(sBytes(bench.mail)));
        benchmark::DoNotOptimize(bench.work.encryptSessionKey());
        bench.work.cipherWithHash(sBytes(bench.mail), output.data(), true);
        benchmark::DoNotOptimize(output.data());
    });
}

/// What decoding contains: one RSA decryption of the session key, AES-256-CFB and SHA-1 over the
/// mail, and one check of the signature.
void BM_OpenSSLOpenWork(benchmark::State& state)
{
    const std::vector<unsigned char> signature = fixture().work.sign(sBytes(fixture().mail));
    sTimeRounds(state, [&](Fixture& bench) {
        std::vector<unsigned char> output(bench.mail.size());
        benchmark::DoNotOptimize(bench.work.decryptSessionKey());
        bench.work.cipherWithHash(sBytes(bench.mail), output.data(), false);
        if (!bench.work.verify(sBytes(bench.mail), signature))
            throw std::runtime_error("the check failed");
    });
}

} // namespace

BENCHMARK(BM_ProtectMail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpgProtectMail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenMail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpgOpenMail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSSLProtectWork)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSSLOpenWork)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
