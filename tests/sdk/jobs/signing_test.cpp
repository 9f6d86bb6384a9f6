// Signatures that the library makes, signed data and detached, armored and binary, read by gpg
// and by sqop over every hash and every kind of key.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VYR::test;

namespace {

constexpr uint32_t kKinds[] = {kVYRKeyGen_RSA, kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519};

/// gpg holding the public keys of the shared keys.
const Gpg& peer()
{
    static const Gpg* gpg = [] {
        auto* made = new Gpg;
        for (const uint32_t kind : kKinds)
            made->import(exportKeys(sharedKey(kind).key, false));
        return made;
    }();
    return *gpg;
}

/// Data that a signature must cover byte for byte: none, text with blanks at its line ends, and
/// every octet value over more than one long packet length.
std::vector<std::string> sInputs()
{
    std::string octets;
    for (size_t index = 0; index < 70000; ++index)
        octets += static_cast<char>(index * 131 % 256);
    return {"", "a line  \r\nand one more\n", octets};
}

struct Signed {
    int32_t result;
    std::string output;
    int32_t hash; ///< what the job reported that it signed with
};

int32_t sRecordHash(VYRContext*, VYREvent* event, void* hash)
{
    if (event->type == kVYREventType_SignatureHash)
        *static_cast<int32_t*>(hash) = event->data.signatureHash.hashAlgorithm;
    return kVYRError_NoErr;
}

Signed sSign(const std::string& data, uint32_t kind, uint32_t hash, bool detached, bool armored,
             const char* fileName)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    VYROptionList* shape = detached ? VYRODetachedSig(context, VYROLastOption(context))
                                    : VYROFileNameString(context, fileName);
    int32_t reported = 0;
    const int32_t result = VYREncode(
        context, VYROInputBuffer(context, data.data(), data.size()),
        VYROAllocatedOutputBuffer(context, &block.data, 0xFFFFFFFF, &block.size),
        VYROSignWithKey(context, sharedKey(kind).key, VYROPassphrase(context, "correct horse"),
                        VYROLastOption(context)),
        VYROHashAlgorithm(context, static_cast<VYRHashAlgorithm_>(hash)),
        VYROArmorOutput(context, armored ? 1 : 0), shape,
        VYROEventHandler(context, sRecordHash, &reported), VYROLastOption(context));
    return {result, block.str(), reported};
}

/// The fields of gpg's VALIDSIG status line, or none without one.
std::vector<std::string> sValidSignature(const std::string& status)
{
    const size_t at = status.find("[GNUPG:] VALIDSIG ");
    if (at == std::string::npos)
        return {};
    const std::string line = status.substr(at, status.find('\n', at) - at);
    std::vector<std::string> fields;
    for (size_t begin = 0; begin < line.size();) {
        const size_t end = std::min(line.find(' ', begin), line.size());
        fields.push_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
    return fields;
}

} // namespace

/// Signs the data and has gpg and sqop check what came out: the signature holds, by the key, with
/// the hash that the job reported, over the data and the file name given.
void sExpectBothRead(uint32_t kind, uint32_t hash, const std::string& data, bool detached,
                     bool armored)
{
    const std::string what = "kind " + std::to_string(kind) + " hash " + std::to_string(hash) +
                             " size " + std::to_string(data.size()) +
                             (detached ? " detached" : " inline") + (armored ? " armored" : "");
    const ScratchFolder& folder = peer().folder();
    const std::string certificate =
        folder.write("certificate", exportKeys(sharedKey(kind).key, false));
    const Signed made = sSign(data, kind, hash, detached, armored, "report.bin");
    ASSERT_EQ(made.result, kVYRError_NoErr) << what;
    EXPECT_EQ(made.output.starts_with("-----BEGIN PGP "), armored) << what;
    const std::string signature = folder.write("signature", made.output);
    const std::string dataFile = folder.write("data", data);

    const Outcome gpg = detached ? peer().run({"--status-fd", "2", "--verify", signature, dataFile})
                                 : peer().run({"--status-fd", "2", "--decrypt", signature});
    EXPECT_EQ(gpg.status, 0) << what << gpg.errors;
    const auto valid = sValidSignature(gpg.errors);
    ASSERT_GE(valid.size(), 12u) << what << gpg.errors;
    // A key of a group order takes a hash that covers it; RSA signs with the hash asked.
    EXPECT_EQ(valid[9], std::to_string(made.hash)) << what;
    if (kind == kVYRKeyGen_RSA) {
        EXPECT_EQ(made.hash, static_cast<int32_t>(hash)) << what;
    }
    EXPECT_EQ(valid[10], "00") << what;
    EXPECT_TRUE(valid.back().ends_with(keyIDText(sharedKey(kind).key).substr(2)))
        << what << gpg.errors;
    if (!detached) {
        EXPECT_EQ(gpg.output, data) << what;
        EXPECT_NE(gpg.errors.find(" report.bin\n"), std::string::npos) << what << gpg.errors;
    }

    const Outcome sqop = detached ? run({"sqop", "verify", signature, certificate}, data)
                                  : run({"sqop", "inline-verify", certificate}, made.output);
    EXPECT_EQ(sqop.status, 0) << what << sqop.errors;
    if (!detached) {
        EXPECT_EQ(sqop.output, data) << what;
    }
}

TEST(Signing, GpgAndSqopReadEveryShapeOfAnRsaSignature)
{
    for (const std::string& data : sInputs())
        for (const bool detached : {true, false})
            for (const bool armored : {true, false})
                sExpectBothRead(kVYRKeyGen_RSA, kVYRHashAlgorithm_SHA256, data, detached, armored);
}

TEST(Signing, GpgAndSqopReadEveryHashAndKind)
{
    const std::string data = sInputs().back();
    for (const uint32_t hash :
         {kVYRHashAlgorithm_SHA384, kVYRHashAlgorithm_SHA512, kVYRHashAlgorithm_SHA224})
        for (const bool detached : {true, false})
            sExpectBothRead(kVYRKeyGen_RSA, hash, data, detached, false);
    for (const uint32_t kind : {kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519})
        for (const std::string& input : {std::string(), data})
            for (const bool detached : {true, false})
                sExpectBothRead(kind, kVYRHashAlgorithm_SHA256, input, detached, detached);
}

TEST(Signing, AChangedByteBreaksTheSignatureForGpgAndSqop)
{
    const ScratchFolder& folder = peer().folder();
    const std::string certificate =
        folder.write("certificate", exportKeys(sharedKey(kVYRKeyGen_RSA).key, false));
    const std::string data = "the figures of the quarter\n";
    std::string changed = data;
    changed[4] = 'F';

    const Signed detached =
        sSign(data, kVYRKeyGen_RSA, kVYRHashAlgorithm_SHA256, true, false, nullptr);
    ASSERT_EQ(detached.result, kVYRError_NoErr);
    const std::string signature = folder.write("signature", detached.output);
    EXPECT_NE(peer().run({"--verify", signature, folder.write("data", changed)}).status, 0);
    EXPECT_NE(run({"sqop", "verify", signature, certificate}, changed).status, 0);

    Signed inlined = sSign(data, kVYRKeyGen_RSA, kVYRHashAlgorithm_SHA256, false, false, "");
    ASSERT_EQ(inlined.result, kVYRError_NoErr);
    const size_t at = inlined.output.find(data);
    ASSERT_NE(at, std::string::npos);
    inlined.output[at + 4] = 'F';
    EXPECT_NE(peer().run({"--decrypt"}, inlined.output).status, 0);
    EXPECT_NE(run({"sqop", "inline-verify", certificate}, inlined.output).status, 0);
}
