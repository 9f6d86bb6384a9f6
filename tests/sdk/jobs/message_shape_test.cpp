// The shape of a message: one literal, compressed, signed or encrypted message with nothing after
// it opens, and anything after it is damage, as gpg has it, bare or in a container. Marker packets
// are ignored, and literal data of every format opens as data.

#include "tests/sdk/support/openpgp_packets.h"
#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/printed.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <memory>

using namespace VYR::test;

namespace {

// Shared by both sides of each comparison: gpg and the library are given it to decrypt, and
// sealed() hashes it into the session key. The signing key in signedByGpg has a passphrase of its
// own.
constexpr const char* kPassphrase = "open sesame";

// What one decode told: its result, the data it wrote, and one flag for each signature event, in
// the order the events came. An empty list therefore means that no signature was reported, which
// differs from a list holding false.
struct Opened {
    int32_t result = 0;
    std::string output;
    std::vector<bool> verified;

    static int32_t handle(VYRContext*, VYREvent* event, void* self)
    {
        if (event->type == kVYREventType_Signature)
            static_cast<Opened*>(self)->verified.push_back(event->data.signature.verified);
        // Events of other types are answered with success too, so the handler itself does not stop
        // a decode.
        return kVYRError_NoErr;
    }
};

// Decodes with the shared Curve25519 key, which checks what signedByGpg signs, and with the
// passphrase that opens what sealed() makes. The handler fills the list of flags through the
// pointer to the local object, while the result and the output are stored after the call returns.
Opened opened(std::string_view message)
{
    VYRContext* context = sharedContext();
    Opened opened;
    SdkBlock output;
    opened.result =
        VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                  VYROEventHandler(context, Opened::handle, &opened),
                  VYROKeyDBRef(context, sharedKey(kVYRKeyGen_Curve25519).db.get()),
                  VYROPassphrase(context, kPassphrase),
                  VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                  VYROLastOption(context));
    opened.output = output.str();
    return opened;
}

/// What gpg makes of a message: its output when it opens it, none when it refuses it.
std::optional<std::string> byGpg(std::string_view message)
{
    const Outcome outcome =
        gpgWithSharedKeys().run({"--passphrase", kPassphrase, "--decrypt"}, message);
    // The exit status alone decides: gpg may have written some data before it met the damage, and
    // that output is dropped.
    if (outcome.status != 0)
        return std::nullopt;
    return outcome.output;
}

std::string literal(std::string_view data, char format = 'b')
{
    // The body is the format octet, a zero length for the file name, four zero octets for the
    // date, then the data. "Some data." thus gives 1 + 5 + 10 = 16 octets. The counted string
    // constructor keeps a format of NUL, which the table uses.
    return packetOf(11, std::string(1, format) + std::string(5, '\0') + std::string(data));
}

std::string compressed(std::string_view packets)
{
    // The upper bound only sizes the buffer; compress() replaces it with the length it really
    // wrote.
    uLongf size = compressBound(packets.size());
    std::string deflated(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
                       reinterpret_cast<const Bytef*>(packets.data()), packets.size()),
              Z_OK);
    // Without this cut, the unused end of the buffer would follow the stream as zero octets inside
    // the packet.
    deflated.resize(size);
    // Algorithm 2 is ZLIB, which matches the stream with header and checksum that compress()
    // writes; raw deflate would need algorithm 1.
    return packetOf(8, "\x02" + deflated);
}

const std::string kMarker = packetOf(10, "PGP");
// A well-formed packet that belongs to keys and not to messages, so it stands for anything foreign
// after a message.
const std::string kUserID = packetOf(13, "Someone <someone@example.org>");

// Returns the raw digest and not hex: 20 octets for SHA-1, 32 for SHA-256.
std::string sha(const EVP_MD* hash, std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, hash, nullptr), 1);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

/// A passphrase packet whose session key is the passphrase's SHA-256, and an integrity-protected
/// container of packets in AES-256 under it, as OpenSSL enciphers it.
std::string sealed(std::string_view packets)
{
    std::string plain(16, '\0');
    EXPECT_EQ(RAND_bytes(reinterpret_cast<unsigned char*>(plain.data()), 16), 1);
    // The random block is followed by a repeat of its last two octets, giving the 18-octet prefix
    // that OpenPGP puts before the packets.
    plain += plain.substr(14, 2);
    plain += packets;
    // The header of the modification detection packet, tag 19 with a length of 20, goes in before
    // hashing because the SHA-1 covers the prefix, the packets and this header. For n octets of
    // packets the plaintext is 18 + n + 2 + 20 = n + 40 octets.
    plain += "\xD3\x14";
    plain += sha(EVP_sha1(), plain);
    // The unsalted digest is 32 octets, just the size of an AES-256 key.
    const std::string key = sha(EVP_sha256(), kPassphrase);
    const unsigned char iv[16] = {};
    std::string encrypted(plain.size(), '\0');
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_cfb128(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), iv),
              1);
    // CFB works as a stream here: the ciphertext is as long as the plaintext, with no padding, so
    // this one call writes all of it and no final call is needed.
    EXPECT_EQ(EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(encrypted.data()),
                                &written, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())),
              1);
    // The passphrase packet says version 4, AES-256, simple S2K and SHA-256, and carries no
    // encrypted session key, so the derived key is used directly. Its length is given because the
    // zero octet would otherwise end the string after two octets.
    return packetOf(3, std::string("\x04\x09\x00\x08", 4)) + packetOf(18, "\x01" + encrypted);
}

/// A message that gpg signs with the shared Curve25519 key, uncompressed, with its literal data
/// in a format of its own.
std::string signedByGpg(std::string_view text, char format = 'b')
{
    // Compression is off so that the literal packet stands at the top level, where the loop below
    // can find it.
    const Outcome outcome =
        gpgWithSharedKeys().run({"--passphrase", "correct horse", "--local-user",
                                 "edna@example.org", "--compress-algo", "none", "--sign"},
                                text);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    std::vector<Packet> packets = packetsOf(outcome.output);
    for (Packet& packet : packets)
        if (packet.tag == 11) {
            // A signature over binary data covers the literal data but not its format octet, so it
            // stays valid after this change.
            packet.body[0] = format;
            // Encoding and parsing the packet again keeps its bytes in step with the changed body.
            packet = packetsOf(packetOf(11, packet.body)).front();
        }
    return joined(packets);
}

/// Whether the library and gpg agree on a message: both open it to the same data, or both refuse
/// it (the library as damaged, with no output).
void expectAsGpg(const std::string& what, std::string_view message, bool signedMessage,
                 bool refusedAnyway = false)
{
    // With refusedAnyway gpg is not asked, and the library is held to a refusal even where gpg
    // would open the message.
    const std::optional<std::string> gpg = refusedAnyway ? std::nullopt : byGpg(message);
    const Opened library = opened(message);
    if (gpg) {
        EXPECT_EQ(library.result, kVYRError_NoErr) << what;
        EXPECT_EQ(library.output, *gpg) << what;
        // Exactly one signature, verified, or no signature event at all.
        EXPECT_EQ(library.verified, signedMessage ? std::vector<bool>{true} : std::vector<bool>{})
            << what;
    } else {
        EXPECT_EQ(library.result, kVYRError_CorruptData) << what;
        EXPECT_EQ(library.output, "") << what;
    }
}

} // namespace

TEST(MessageShape, OneMessageOpensAndAnythingAfterItIsDamageBareOrInAContainer)
{
    const std::string signedMessage = signedByGpg("Signed text.\n");
    const struct {
        const char* what;
        std::string packets;
        bool opens;
        // Also selects the rows that are tried bare. In a row that must be refused it does not ask
        // for a verified signature.
        bool signedMessage = false;
        /// gpg refuses it bare but opens it in a container; the library refuses it in both.
        bool refusedInAContainer = false;
    } cases[] = {
        {"literal data", literal("Some data."), true},
        {"literal data after a marker", kMarker + literal("Some data."), true},
        {"literal data before a marker", literal("Some data.") + kMarker, true},
        {"compressed literal data", compressed(literal("Some data.")), true},
        {"literal data of format m", literal("Some data.", 'm'), true},
        {"literal data of format x", literal("Some data.", 'x'), true},
        {"literal data of format NUL", literal("Some data.", '\0'), true},
        {"compressed literal data of format m", compressed(literal("Some data.", 'm')), true},
        {"literal data of format x, compressed twice",
         compressed(compressed(literal("Some data.", 'x'))), true},
        {"literal data and a user ID", literal("Some data.") + kUserID, false},
        {"literal data and a signature packet",
         literal("Some data.") + packetsOf(signedMessage).back().bytes, false},
        {"literal data and compressed literal data",
         literal("Some data.") + compressed(literal("More.")), false},
        {"two literal packets", literal("Some data.") + literal("More."), false},
        {"literal data and a user ID, compressed", compressed(literal("Some data.") + kUserID),
         false},
        {"a signed message", signedMessage, true, true},
        {"a signed message with MIME data", signedByGpg("Signed text.\n", 'm'), true, true},
        {"a signed message with data of format x", signedByGpg("Signed text.\n", 'x'), true, true},
        {"a signed message, compressed", compressed(signedMessage), true, true},
        {"a signed message with MIME data, compressed",
         compressed(signedByGpg("Signed text.\n", 'm')), true, true},
        {"a signed message between markers", kMarker + signedMessage + kMarker, true, true},
        {"literal data and a signed message", literal("Some data.") + signedMessage, false, true},
        {"a signed message and literal data", signedMessage + literal("Some data."), false, true},
        {"a signed message and a user ID", signedMessage + kUserID, false, true, true},
        {"a signed message and a user ID, compressed", compressed(signedMessage + kUserID), false,
         true, true},
        {"a signed message and compressed literal data",
         signedMessage + compressed(literal("More.")), false, true},
    };
    for (const auto& [what, packets, opens, signedOne, refusedInAContainer] : cases) {
        // gpg's verdict is the reference; the table says what it is, so that a change of gpg shows.
        EXPECT_EQ(byGpg(packets).has_value(), opens) << what;
        const std::string container = sealed(packets);
        // A signed message and a user ID shows the difference: opens is false and
        // refusedInAContainer true, so gpg must refuse it bare, open it sealed, and the library
        // must still call the sealed one damaged.
        EXPECT_EQ(byGpg(container).has_value(), opens || refusedInAContainer) << what;
        expectAsGpg(std::string(what) + ", in a container", container, signedOne,
                    refusedInAContainer);
        // Bare data that nothing signed is refused whatever its shape: it is not protected.
        if (signedOne)
            expectAsGpg(what, packets, true);
    }
}

TEST(MessageShape, MarkersAroundAContainerAreIgnoredAndPacketsAfterItAreDamage)
{
    // Two packets, the passphrase packet and the encrypted data. The second container in the table
    // repeats the latter alone.
    const std::string container = sealed(literal("Some data."));
    const struct {
        const char* what;
        std::string message;
        bool opens;
    } cases[] = {
        {"a marker after the container", container + kMarker, true},
        {"a marker before the container", kMarker + container, true},
        {"literal data after the container", container + literal("More."), false},
        {"a second container", container + packetsOf(container).back().bytes, false},
    };
    for (const auto& [what, message, opens] : cases) {
        EXPECT_EQ(byGpg(message).has_value(), opens) << what;
        expectAsGpg(what, message, false);
    }
}

TEST(MessageShape, MarkersBesideAValidMessageAreIgnoredWithoutAWord)
{
    const std::string signedMessage = signedByGpg("Signed text.\n");
    for (const std::string& message :
         {kMarker + signedMessage + kMarker, sealed(signedMessage + kMarker)}) {
        Opened read;
        // The decode runs inside the capture, so whatever it prints is compared with nothing,
        // while its outcome is kept outside for the checks that follow.
        EXPECT_EQ(printedBy([&] { read = opened(message); }), "");
        EXPECT_EQ(read.result, kVYRError_NoErr);
        EXPECT_EQ(read.verified, std::vector<bool>{true});
    }
}
