// OpenPGP data that the library writes, signed, detached, encrypted and both, armored and binary,
// read by gpg, by sqop and by the library itself, over every hash, cipher and kind of key.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace VYR::test;

namespace {

// Makes OpenPGP data with sWrite from a Case and has other readers judge it. sExpectBothRead
// passes the bytes to gpg and sqop and checks status lines, data and signer, while sRead takes
// them back through VYRDecode. The tests choose which combinations of key, shape, hash, cipher,
// compression and size go down that path, or damage the bytes and expect a refusal. Context, keys,
// gpg and its folder are shared, and files in the folder are reused by name, so the calls have to
// run one after another.
constexpr const char* kPassphrase = "correct horse";

/// Data that the packets must carry byte for byte: none, text with blanks at its line ends, and
/// every octet value over more than one long packet length.
std::vector<std::string> sInputs()
{
    // 131 is odd, so index * 131 % 256 goes through all 256 values before it repeats: 0, 131, 6,
    // 137 and so on. The order of the returned inputs matters, as tests take the text by [1] and
    // the octets by back().
    std::string octets;
    for (size_t index = 0; index < 70000; ++index)
        octets += static_cast<char>(index * 131 % 256);
    return {"", "a line  \r\nand one more\n", octets};
}

enum class Shape { Detached, Signed, Encrypted, EncryptedAndSigned };

constexpr Shape kShapes[] = {Shape::Detached, Shape::Signed, Shape::Encrypted,
                             Shape::EncryptedAndSigned};

constexpr uint32_t kKinds[] = {kVYRKeyGen_RSA, kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519};

// The defaults describe a binary message, signed by RSA with SHA-256, uncompressed. Tests override
// single fields by designated initialisers, which C++ accepts only in the order of declaration, so
// moving a field can break the calls.
struct Case {
    uint32_t kind = kVYRKeyGen_RSA;
    Shape shape = Shape::Signed;
    bool armored = false;
    uint32_t hash = kVYRHashAlgorithm_SHA256;
    uint32_t cipher = kVYRCipherAlgorithm_AES256;
    uint32_t compression = kVYRCompression_None;

    bool signs() const { return shape != Shape::Encrypted; }
    bool encrypts() const
    {
        return shape == Shape::Encrypted || shape == Shape::EncryptedAndSigned;
    }
    std::string name(size_t size) const
    {
        return "kind " + std::to_string(kind) + " shape " + std::to_string(int(shape)) + " hash " +
               std::to_string(hash) + " cipher " + std::to_string(cipher) +
               (armored ? " armored" : " binary") + " size " + std::to_string(size);
    }
};

struct Written {
    int32_t result;
    std::string output;
    int32_t hash; ///< what the job reported that it signed with
};

// hash points at the int32_t that sWrite set to 0, so 0 remains when no such event comes; with
// several events the last one stays.
int32_t sRecordHash(VYRContext*, VYREvent* event, void* hash)
{
    if (event->type == kVYREventType_SignatureHash)
        *static_cast<int32_t*>(hash) = event->data.signatureHash.hashAlgorithm;
    return kVYRError_NoErr;
}

// Turns a Case into the options of one VYREncode job. Where signing or encrypting is not wanted,
// VYRONullOption fills the place in the argument list. For a detached signature fileName is not
// looked at and may be null.
Written sWrite(const std::string& data, const Case& shape, const char* fileName)
{
    VYRContext* context = sharedContext();
    VYRKeySet* recipients = nullptr;
    if (shape.encrypts())
        VYRNewOneKeySet(sharedKey(shape.kind).key, &recipients);
    // Takes over the set that VYRNewOneKeySet made and holds it until after the encode has
    // returned. For a shape that does not encrypt it holds null, and no set is passed on.
    const KeySet owned(recipients);
    SdkBlock block;
    int32_t reported = 0;
    const int32_t result = VYREncode(
        context, VYROInputBuffer(context, data.data(), data.size()),
        VYROAllocatedOutputBuffer(context, &block.data, 0xFFFFFFFF, &block.size),
        shape.signs()
            ? VYROSignWithKey(context, sharedKey(shape.kind).key,
                              VYROPassphrase(context, kPassphrase), VYROLastOption(context))
            : VYRONullOption(context),
        shape.encrypts() ? VYROEncryptToKeySet(context, recipients) : VYRONullOption(context),
        shape.shape == Shape::Detached ? VYRODetachedSig(context, VYROLastOption(context))
                                       : VYROFileNameString(context, fileName),
        VYROHashAlgorithm(context, static_cast<VYRHashAlgorithm_>(shape.hash)),
        VYROCipherAlgorithm(context, static_cast<VYRCipherAlgorithm_>(shape.cipher)),
        VYROCompression(context, shape.compression),
        VYROArmorOutput(context, shape.armored ? 1 : 0),
        VYROEventHandler(context, sRecordHash, &reported), VYROLastOption(context));
    return {result, block.str(), reported};
}

/// Where the body of a packet of the current format begins and ends, its length in one or two
/// octets.
struct PacketBody {
    size_t begin;
    size_t end;
};

// at is the index of a packet's tag octet. A first length octet below 192 is the length itself;
// from 192 to 223 it joins with the next one, for lengths from 192 to 8383. With 193 and 10 the
// size is 256 + 10 + 192 = 458, and the body runs from at + 3 up to, not including, at + 461.
// Octets from 224 on start other length forms and fail the check.
PacketBody sPacketBody(const std::string& packets, size_t at)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(packets.data());
    EXPECT_LT(at + 3, packets.size());
    EXPECT_LT(bytes[at + 1], 224) << at;
    if (bytes[at + 1] < 192)
        return {at + 2, at + 2 + bytes[at + 1]};
    const size_t size = ((bytes[at + 1] - 192u) << 8) + bytes[at + 2] + 192;
    return {at + 3, at + 3 + size};
}

/// What the library's own decode makes of what it wrote: the data, and whether each signature
/// holds.
struct Read {
    int32_t result;
    std::string output;
    std::vector<bool> verified;
};

// Adds one entry per signature event, so the tests can tell a signature that fails (false) from
// none at all (empty).
int32_t sRecordVerified(VYRContext*, VYREvent* event, void* verified)
{
    if (event->type == kVYREventType_Signature)
        static_cast<std::vector<bool>*>(verified)->push_back(event->data.signature.verified);
    return kVYRError_NoErr;
}

/// Decodes written data with the key of that kind, the data given for a detached signature.
Read sRead(const std::string& written, uint32_t kind, bool detached, const std::string& data)
{
    VYRContext* context = sharedContext();
    SdkBlock block;
    Read read;
    // For a detached signature the signed data go in as a nested input and take the place of the
    // output option, so read.output then has nothing to compare.
    read.result = VYRDecode(
        context, VYROInputBuffer(context, written.data(), written.size()),
        VYROKeyDBRef(context, sharedKey(kind).db.get()), VYROPassphrase(context, kPassphrase),
        detached ? VYRODetachedSig(context, VYROInputBuffer(context, data.data(), data.size()),
                                   VYROLastOption(context))
                 : VYROAllocatedOutputBuffer(context, &block.data, SIZE_MAX, &block.size),
        VYROEventHandler(context, sRecordVerified, &read.verified), VYROLastOption(context));
    read.output = block.str();
    return read;
}

/// The fields of a status line of gpg, or none without one.
std::vector<std::string> sStatus(const std::string& status, const std::string& keyword)
{
    const size_t at = status.find("[GNUPG:] " + keyword + " ");
    if (at == std::string::npos)
        return {};
    const std::string line = status.substr(at, status.find('\n', at) - at);
    std::vector<std::string> fields;
    // Field 0 is the "[GNUPG:]" mark and field 1 the keyword, so arguments begin at 2: "[GNUPG:]
    // DECRYPTION_INFO 2 9 0" gives "2" at [2] and "9" at [3]. On the last field find returns npos,
    // min cuts it to the size, and begin moves past the end, which stops the loop.
    for (size_t begin = 0; begin < line.size();) {
        const size_t end = std::min(line.find(' ', begin), line.size());
        fields.push_back(line.substr(begin, end - begin));
        begin = end + 1;
    }
    return fields;
}

/// Writes the data and has gpg and sqop read what came out: the data and the file name given,
/// the cipher asked, and a signature that holds, by the key, with the hash that the job reported.
void sExpectBothRead(const Case& shape, const std::string& data)
{
    const std::string what = shape.name(data.size());
    const ScratchFolder& folder = gpgWithSharedKeys().folder();
    const TestKey& key = sharedKey(shape.kind);
    const std::string certificate = folder.write("certificate", exportKeys(key.key, false));
    const std::string secret = folder.write("secret", exportKeys(key.key, true));
    const std::string password = folder.write("password", kPassphrase);
    const Written made = sWrite(data, shape, "report.bin");
    // ASSERT leaves this function but not the test that called it, so the remaining combinations
    // of its loops still run.
    ASSERT_EQ(made.result, kVYRError_NoErr) << what;
    EXPECT_EQ(made.output.starts_with("-----BEGIN PGP "), shape.armored) << what;
    const std::string written = folder.write("written", made.output);
    const std::string dataFile = folder.write("data", data);

    // Status lines go to descriptor 2 and so land in gpg.errors, apart from the decrypted data in
    // gpg.output.
    const Outcome gpg =
        shape.shape == Shape::Detached
            ? gpgWithSharedKeys().run({"--status-fd", "2", "--verify", written, dataFile})
            : gpgWithSharedKeys().run(
                  {"--status-fd", "2", "--passphrase", kPassphrase, "--decrypt", written});
    EXPECT_EQ(gpg.status, 0) << what << gpg.errors;
    if (shape.shape != Shape::Detached) {
        // Compared as a bool, so that a mismatch prints the label and not data of up to a
        // gibibyte.
        EXPECT_TRUE(gpg.output == data) << what;
        EXPECT_NE(gpg.errors.find(" report.bin\n"), std::string::npos) << what << gpg.errors;
    }
    // Decrypted data look the same whether or not they were compressed, so the packet listing has
    // to show that the algorithm asked for was used.
    if (shape.compression != kVYRCompression_None) {
        const Outcome listed =
            gpgWithSharedKeys().run({"--passphrase", kPassphrase, "--list-packets", written});
        EXPECT_NE(
            listed.output.find("compressed packet: algo=" + std::to_string(shape.compression)),
            std::string::npos)
            << what << listed.output;
    }
    if (shape.encrypts()) {
        const auto info = sStatus(gpg.errors, "DECRYPTION_INFO");
        ASSERT_GE(info.size(), 4u) << what << gpg.errors;
        EXPECT_EQ(info[2], "2") << what; // with a modification-detection code
        EXPECT_EQ(info[3], std::to_string(shape.cipher)) << what;
        EXPECT_NE(gpg.errors.find("[GNUPG:] DECRYPTION_OKAY"), std::string::npos) << what;
    }
    if (shape.signs()) {
        const auto valid = sStatus(gpg.errors, "VALIDSIG");
        // sStatus returns an empty vector without a VALIDSIG line, so this has to stop the
        // function before [9], the hash algorithm, and [10], the signature class, are read. The
        // last field is the primary key's fingerprint, which ends in the key ID; substr(2) drops
        // the first two characters of the printed ID.
        ASSERT_GE(valid.size(), 12u) << what << gpg.errors;
        // A key of a group order takes a hash that covers it; RSA signs with the hash asked.
        EXPECT_EQ(valid[9], std::to_string(made.hash)) << what;
        if (shape.kind == kVYRKeyGen_RSA) {
            EXPECT_EQ(made.hash, static_cast<int32_t>(shape.hash)) << what;
        }
        EXPECT_EQ(valid[10], "00") << what;
        EXPECT_TRUE(valid.back().ends_with(keyIDText(key.key).substr(2))) << what << gpg.errors;
    } else {
        // "SIG " catches GOODSIG, BADSIG, ERRSIG and VALIDSIG alike, so a message that was just
        // encrypted must show no trace of a signature.
        EXPECT_EQ(gpg.errors.find("SIG "), std::string::npos) << what << gpg.errors;
    }

    // sqop opens no ElGamal session key, not even one of gpg's.
    if (shape.encrypts() && shape.kind == kVYRKeyGen_DSAElGamal)
        return;
    // sqop writes its verifications into a file that must not exist yet.
    const std::string verifications = (folder.path() / "verifications").string();
    std::filesystem::remove(verifications);
    std::vector<std::string> sqop;
    switch (shape.shape) {
    case Shape::Detached:
        sqop = {"sqop", "verify", written, certificate};
        break;
    case Shape::Signed:
        sqop = {"sqop", "inline-verify", certificate};
        break;
    case Shape::Encrypted:
        sqop = {"sqop", "decrypt", "--with-key-password", password, secret};
        break;
    case Shape::EncryptedAndSigned:
        sqop = {"sqop",          "decrypt",   "--with-key-password", password,
                "--verify-with", certificate, "--verifications-out", verifications,
                secret};
        break;
    }
    const Outcome read = run(sqop, shape.shape == Shape::Detached ? data : made.output);
    EXPECT_EQ(read.status, 0) << what << read.errors;
    if (shape.shape != Shape::Detached) {
        EXPECT_TRUE(read.output == data) << what;
    }
    if (shape.shape == Shape::EncryptedAndSigned) {
        const Outcome listed = run({"cat", verifications});
        EXPECT_NE(listed.output.find(keyIDText(key.key).substr(2)), std::string::npos)
            << what << listed.output;
    }
}

} // namespace

TEST(Writing, GpgAndSqopReadEveryShapeOfRsa)
{
    for (const std::string& data : sInputs())
        for (const Shape shape : kShapes)
            for (const bool armored : {true, false})
                sExpectBothRead({.shape = shape, .armored = armored}, data);
}

TEST(Writing, GpgAndSqopReadEveryHashAndCipherOfRsa)
{
    const std::string data = sInputs().back();
    for (const uint32_t hash :
         {kVYRHashAlgorithm_SHA384, kVYRHashAlgorithm_SHA512, kVYRHashAlgorithm_SHA224})
        for (const Shape shape : {Shape::Detached, Shape::EncryptedAndSigned})
            sExpectBothRead({.shape = shape, .hash = hash}, data);
    for (const uint32_t cipher : {kVYRCipherAlgorithm_AES128, kVYRCipherAlgorithm_AES192})
        for (const Shape shape : {Shape::Encrypted, Shape::EncryptedAndSigned})
            sExpectBothRead({.shape = shape, .cipher = cipher}, data);
}

// Empty data go armored and the 70000 octets binary, so both forms are met without doubling the
// runs.
TEST(Writing, GpgAndSqopReadCompressedRsa)
{
    for (const uint32_t compression : {kVYRCompression_ZIP, kVYRCompression_ZLIB})
        for (const std::string& data : {std::string(), sInputs().back()})
            for (const Shape shape : {Shape::Signed, Shape::Encrypted, Shape::EncryptedAndSigned})
                sExpectBothRead(
                    {.shape = shape, .armored = data.empty(), .compression = compression}, data);
}

// For the encrypted shapes of DSA with ElGamal, sExpectBothRead returns before it reaches sqop, so
// gpg alone reads those.
TEST(Writing, GpgAndSqopReadEveryShapeOfTheOtherKinds)
{
    const std::string data = sInputs().back();
    for (const uint32_t kind : {kVYRKeyGen_DSAElGamal, kVYRKeyGen_Curve25519})
        for (const Shape shape : kShapes) {
            sExpectBothRead({.kind = kind, .shape = shape, .armored = true}, "");
            sExpectBothRead({.kind = kind, .shape = shape}, data);
        }
}

TEST(Writing, AChangedByteBreaksWhatWasWrittenForGpgAndSqop)
{
    const ScratchFolder& folder = gpgWithSharedKeys().folder();
    const std::string data = "the figures of the quarter\n";
    std::string changed = data;
    changed[4] = 'F';
    for (const uint32_t kind : kKinds) {
        const TestKey& key = sharedKey(kind);
        const std::string certificate = folder.write("certificate", exportKeys(key.key, false));
        const std::string secret = folder.write("secret", exportKeys(key.key, true));
        const std::string password = folder.write("password", kPassphrase);

        const Written detached = sWrite(data, {.kind = kind, .shape = Shape::Detached}, nullptr);
        ASSERT_EQ(detached.result, kVYRError_NoErr) << kind;
        const std::string signature = folder.write("signature", detached.output);
        EXPECT_NE(
            gpgWithSharedKeys().run({"--verify", signature, folder.write("data", changed)}).status,
            0)
            << kind;
        EXPECT_NE(run({"sqop", "verify", signature, certificate}, changed).status, 0) << kind;

        Written inlined = sWrite(data, {.kind = kind, .shape = Shape::Signed}, "");
        ASSERT_EQ(inlined.result, kVYRError_NoErr) << kind;
        // Without compression or encryption the data stand in the clear inside the message, so
        // they can be found and altered in place. Packet headers and lengths stay intact, which
        // leaves the signature as the thing that fails.
        const size_t at = inlined.output.find(data);
        ASSERT_NE(at, std::string::npos) << kind;
        inlined.output[at + 4] = 'F';
        EXPECT_NE(gpgWithSharedKeys().run({"--decrypt"}, inlined.output).status, 0) << kind;
        EXPECT_NE(run({"sqop", "inline-verify", certificate}, inlined.output).status, 0) << kind;

        // sqop opens no ElGamal session key.
        if (kind == kVYRKeyGen_DSAElGamal)
            continue;
        // Every octet of the container counts: the first of the random prefix, one of the data,
        // and the last of the modification-detection code.
        for (const Shape shape : {Shape::Encrypted, Shape::EncryptedAndSigned}) {
            const Written sealed = sWrite(data, {.kind = kind, .shape = shape}, "");
            ASSERT_EQ(sealed.result, kVYRError_NoErr) << kind;
            // The session-key packet comes first, then the container.
            const auto* bytes = reinterpret_cast<const uint8_t*>(sealed.output.data());
            // 0xC1 here and 0xD2 below are packet tags of the current format, 0xC0 plus the type:
            // 1 for a public-key session key, 18 for the integrity-protected container. The end of
            // the first packet is the index at which the second begins.
            ASSERT_EQ(bytes[0], 0xC1) << kind;
            const size_t container = sPacketBody(sealed.output, 0).end;
            // Guards the offsets below: with more than 40 octets from the container's start on,
            // size - 30 lies inside it.
            ASSERT_LT(container + 40, sealed.output.size()) << kind;
            ASSERT_EQ(bytes[container], 0xD2) << kind << " " << container;
            // The body opens with a version octet; adding 1 steps over it to the first encrypted
            // octet.
            const size_t prefix = sPacketBody(sealed.output, container).begin + 1;
            // The modification-detection packet fills the last 22 octets, so size - 30 lies 8
            // octets before it. In the Encrypted shape the 27 octets of data end right before that
            // packet, and the offset hits the q of "quarter".
            for (const size_t offset :
                 {prefix, sealed.output.size() - 30, sealed.output.size() - 1}) {
                std::string broken = sealed.output;
                // XOR flips one bit and so changes the octet whatever it was, which a fixed value
                // would not ensure. Each offset starts from a fresh copy.
                broken[offset] = static_cast<char>(broken[offset] ^ 0x01);
                const Outcome gpg =
                    gpgWithSharedKeys().run({"--passphrase", kPassphrase, "--decrypt"}, broken);
                EXPECT_NE(gpg.status, 0) << kind << " " << offset;
                EXPECT_NE(run({"sqop", "decrypt", "--with-key-password", password, secret}, broken)
                              .status,
                          0)
                    << kind << " " << offset;
            }
        }
    }
}

TEST(Writing, TheLibraryReadsBackEveryShapeThatItWroteForEveryKind)
{
    const std::string text = sInputs()[1];
    const std::string octets = sInputs().back();
    for (const uint32_t kind : kKinds)
        for (const Shape shape : kShapes)
            for (const auto& [data, armored] :
                 {std::pair{&text, true}, std::pair{&octets, false}}) {
                const Case written{.kind = kind, .shape = shape, .armored = armored};
                const std::string what = written.name(data->size());
                const Written made = sWrite(*data, written, "report.bin");
                ASSERT_EQ(made.result, kVYRError_NoErr) << what;
                const Read read = sRead(made.output, kind, shape == Shape::Detached, *data);
                EXPECT_EQ(read.result, kVYRError_NoErr) << what;
                if (shape != Shape::Detached) {
                    EXPECT_TRUE(read.output == *data) << what;
                }
                EXPECT_EQ(read.verified,
                          written.signs() ? std::vector<bool>{true} : std::vector<bool>{})
                    << what;
            }
    // A detached signature over other data holds not.
    for (const uint32_t kind : kKinds) {
        const Written made = sWrite(text, {.kind = kind, .shape = Shape::Detached}, nullptr);
        ASSERT_EQ(made.result, kVYRError_NoErr) << kind;
        std::string changed = text;
        changed[0] = 'A';
        // The event still comes, with false, so a vector of one false is expected and not an empty
        // one.
        EXPECT_EQ(sRead(made.output, kind, true, changed).verified, std::vector<bool>{false})
            << kind;
    }
}

TEST(Writing, EveryRecipientOfAListOfKindsOpensWhatWasWritten)
{
    VYRContext* context = sharedContext();
    const std::string data = "for each of us\n";
    // RSA and Cv25519 keys are written to together; a list that holds an ElGamal key, by RNP.
    const std::vector<uint32_t> lists[] = {{kVYRKeyGen_RSA, kVYRKeyGen_Curve25519},
                                           {kVYRKeyGen_Curve25519, kVYRKeyGen_DSAElGamal}};
    for (const auto& kinds : lists) {
        SdkBlock block;
        // The recipients are taken by index, so a list must hold two kinds; a third would be tried
        // below without having been written to.
        ASSERT_EQ(
            VYREncode(context, VYROInputBuffer(context, data.data(), data.size()),
                      VYROAllocatedOutputBuffer(context, &block.data, 0xFFFFFFFF, &block.size),
                      VYROEncryptToKeyDBObj(context, sharedKey(kinds[0]).key),
                      VYROEncryptToKeyDBObj(context, sharedKey(kinds[1]).key),
                      VYROLastOption(context)),
            kVYRError_NoErr);
        for (const uint32_t kind : kinds) {
            // A new gpg holds just the secret key of this turn, so a successful decrypt proves
            // that this recipient's own session-key packet works, not its neighbour's.
            const Gpg gpg;
            gpg.import(exportKeys(sharedKey(kind).key, true));
            const Outcome read = gpg.run({"--passphrase", kPassphrase, "--decrypt"}, block.str());
            EXPECT_EQ(read.status, 0) << kinds[0] << " " << kind << read.errors;
            EXPECT_TRUE(read.output == data) << kinds[0] << " " << kind;
        }
    }
}

TEST(Writing, EncryptingBeyondTheOutputLimitWritesNothing)
{
    VYRContext* context = sharedContext();
    KeySet recipients;
    VYRNewOneKeySet(sharedKey(kVYRKeyGen_RSA).key, out(recipients));
    // The data alone fill the 4096 octets allowed, so packet headers and session key push the
    // message over the limit. No compression is asked for; a run of one letter would shrink and
    // fit.
    const std::string data(4096, 'x');
    for (const bool armored : {false, true}) {
        SdkBlock block;
        EXPECT_EQ(VYREncode(context, VYROInputBuffer(context, data.data(), data.size()),
                            VYROAllocatedOutputBuffer(context, &block.data, 4096, &block.size),
                            VYROEncryptToKeySet(context, recipients.get()),
                            VYROArmorOutput(context, armored ? 1 : 0), VYROLastOption(context)),
                  kVYRError_BufferTooSmall)
            << armored;
        // The block is created anew in each turn, and a job that fails on the limit has to leave
        // its pointer null, with no partial output handed over.
        EXPECT_EQ(block.data, nullptr) << armored;
    }
}

TEST(Writing, GpgAndSqopReadAGibibyteSignedAndEncryptedByEveryKind)
{
    // Past every length that fits in fewer than four octets, and past any buffer of a reader.
    std::string data(size_t{1} << 30, '\0');
    // 251 is prime, so the pattern repeats after 251 octets and does not line up with blocks of a
    // power of two; a block lost or swapped on the way shows up in the comparison.
    for (size_t index = 0; index < data.size(); ++index)
        data[index] = static_cast<char>(index * 131 % 251);
    // The data, the message and gpg's output are in memory together, so a turn needs more than
    // three gibibytes.
    for (const uint32_t kind : {kVYRKeyGen_RSA, kVYRKeyGen_Curve25519, kVYRKeyGen_DSAElGamal})
        sExpectBothRead({.kind = kind, .shape = Shape::EncryptedAndSigned}, data);
}
