// Decrypting sections: every cipher that gpg writes, the right secret on damaged data, a bounded
// number of passphrase packets, and containers of every shape, whole or forged.

#include "tests/sdk/support/openpgp_packets.h"
#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"
#include "tests/support/heap/heap_count.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <memory>

using namespace VYR::test;

namespace {

const Gpg& peer()
{
    static const Gpg* gpg = [] {
        auto* made = new Gpg;
        made->import(exportKeys(sharedKey(kVYRKeyGen_RSA).key, false));
        return made;
    }();
    return *gpg;
}

/// gpg's output for arguments, binary.
std::string byGpg(std::vector<std::string> arguments, std::string_view input)
{
    const Outcome outcome = peer().run(arguments, input);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    return outcome.output;
}

/// Whether gpg decrypts a message with a passphrase.
bool gpgOpens(std::string_view message, const char* passphrase)
{
    return peer().run({"--passphrase", passphrase, "--decrypt"}, message).status == 0;
}

struct Decryption {
    std::string events;
    std::string fileName;
    uint32_t cipher = 0;
    std::string sessionKey;
    const char* passphraseOnEvent = nullptr;
    std::string sessionKeyOnEvent;
    VYRKeyDBObj* openedBy = nullptr;
    SdkBlock output;

    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        auto& decryption = *static_cast<Decryption*>(self);
        decryption.events += (decryption.events.empty() ? "" : " ") + std::to_string(event->type);
        if (event->type == kVYREventType_Output && event->data.output.fileName)
            decryption.fileName = event->data.output.fileName;
        if (event->type == kVYREventType_Decryption) {
            decryption.cipher = event->data.decryption.cipherAlgorithm;
            decryption.openedBy = event->data.decryption.key;
            decryption.sessionKey.assign(
                reinterpret_cast<const char*>(event->data.decryption.sessionKey),
                event->data.decryption.sessionKeyLength);
        }
        if (event->type != kVYREventType_Passphrase)
            return kVYRError_NoErr;
        if (const char* passphrase = std::exchange(decryption.passphraseOnEvent, nullptr))
            return VYRAddJobOptions(event->job, VYROPassphrase(context, passphrase),
                                    VYROLastOption(context));
        if (!decryption.sessionKeyOnEvent.empty()) {
            const std::string key = std::exchange(decryption.sessionKeyOnEvent, {});
            return VYRAddJobOptions(event->job, VYROSessionKey(context, key.data(), key.size()),
                                    VYROLastOption(context));
        }
        return kVYRError_NoErr;
    }
};

template <class... Options>
int32_t decode(std::string_view input, Decryption& decryption, Options... options)
{
    VYRContext* context = sharedContext();
    return VYRDecode(context, VYROInputBuffer(context, input.data(), input.size()),
                     VYROEventHandler(context, Decryption::handle, &decryption),
                     VYROAllocatedOutputBuffer(context, &decryption.output.data, SIZE_MAX,
                                               &decryption.output.size),
                     options..., VYROLastOption(context));
}

VYROptionList* passphrase(const char* text)
{
    return VYROPassphrase(sharedContext(), text);
}

VYROptionList* rsaKey()
{
    return VYROKeyDBRef(sharedContext(), sharedKey(kVYRKeyGen_RSA).db.get());
}

/// A message with one byte of its encrypted data changed, past the prefix.
std::string damaged(std::string message)
{
    message[message.size() - 6] ^= 0x10;
    return message;
}

/// A passphrase packet whose session key is the passphrase's SHA-256 (a simple S2K), for AES-256.
constexpr std::string_view kSimplePassphrasePacket("\x04\x09\x00\x08", 4);

std::string sha(const EVP_MD* hash, std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, hash, nullptr), 1);
    return std::string(reinterpret_cast<const char*>(digest), size);
}

/// The plain text of an integrity-protected container: the random prefix with its repeated
/// octets, the packets, and a modification-detection packet of a header over all before it.
std::string withIntegrity(std::string_view packets, std::string_view codeHeader = "\xD3\x14")
{
    std::string plain(16, '\0');
    EXPECT_EQ(RAND_bytes(reinterpret_cast<unsigned char*>(plain.data()), 16), 1);
    plain += plain.substr(14, 2);
    plain += packets;
    plain += codeHeader;
    return plain + sha(EVP_sha1(), plain);
}

/// A message of the simple passphrase packet and a container of a plain text in AES-256, as
/// OpenSSL enciphers it in CFB mode.
std::string sealed(std::string_view passphrase, std::string_view plain, char version = 1)
{
    const std::string key = sha(EVP_sha256(), passphrase);
    const unsigned char iv[16] = {};
    std::string encrypted(plain.size(), '\0');
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_cfb128(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), iv),
              1);
    EXPECT_EQ(EVP_EncryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(encrypted.data()),
                                &written, reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())),
              1);
    return packetOf(3, kSimplePassphrasePacket) + packetOf(18, version + encrypted);
}

/// A literal packet of binary data and a file name.
std::string literal(std::string_view data, std::string_view name = "")
{
    return packetOf(11, "b" + std::string(1, char(name.size())) + std::string(name) +
                            std::string(4, '\0') + std::string(data));
}

/// The same packet with its body in chunks: one of 512 octets, then the rest.
std::string inChunks(std::string_view packet)
{
    const std::string body = packetsOf(packet).front().body;
    const std::string rest = body.substr(512);
    return std::string(1, packet[0]) + "\xE9" + body.substr(0, 512) + packetOf(0, rest).substr(1);
}

/// A compressed packet of ZLIB data around packets.
std::string compressed(std::string_view inner)
{
    uLongf size = compressBound(inner.size());
    std::string deflated(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                        reinterpret_cast<const Bytef*>(inner.data()), inner.size(), 9),
              Z_OK);
    deflated.resize(size);
    return packetOf(8, "\x02" + deflated);
}

/// A Curve25519 key without a passphrase, as managed keys often are, and gpg holding its secret.
struct OpenKey {
    TestKey key = makeKey(kVYRKeyGen_Curve25519, "Una Open <una@example.org>", "");
    Gpg gpg;

    OpenKey() { gpg.import(exportKeys(key.key, true)); }
    VYROptionList* option() const { return VYROKeyDBRef(sharedContext(), key.db.get()); }
};

const OpenKey& openKey()
{
    static const OpenKey* key = new OpenKey;
    return *key;
}

/// A message of gpg to a recipient, without compression, cut into its session-key packet and
/// its container.
std::pair<std::string, std::string> sealedByGpg(const Gpg& gpg, const char* recipient,
                                                std::string_view text)
{
    const Outcome outcome =
        gpg.run({"--recipient", recipient, "--compress-algo", "none", "--encrypt"}, text);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    const std::vector<Packet> packets = packetsOf(outcome.output);
    EXPECT_EQ(packets.size(), 2u);
    return {packets.at(0).bytes, packets.at(1).bytes};
}

/// A session-key packet with one octet of its encrypted key changed: a different packet for
/// each `which`, each refused by the key.
std::string damagedKeyPacket(std::string packet, size_t which = 0)
{
    packet[packet.size() - 1 - which] ^= 0x01;
    return packet;
}

/// A packet with its body in partial chunks: the first of `first` octets, then chunks of `size`
/// octets, and the rest in a last chunk of a length of its own; both are powers of two.
std::string inPartialChunks(std::string_view packet, size_t first, size_t size)
{
    const Packet parsed = packetsOf(packet).front();
    const std::string& body = parsed.body;
    const auto partial = [](size_t length) { return char(0xE0 + std::countr_zero(length)); };
    std::string chunked(1, char(0xC0 | parsed.tag));
    chunked += partial(first) + body.substr(0, first);
    size_t at = first;
    for (; body.size() - at > size; at += size)
        chunked += partial(size) + body.substr(at, size);
    return chunked + packetOf(0, body.substr(at)).substr(1);
}

/// Random bytes of a size.
std::string randomBytes(size_t size)
{
    std::string bytes(size, '\0');
    EXPECT_EQ(RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(size)), 1);
    return bytes;
}

/// Alice's key with an encryption subkey, bound with gpg to Mallory's key too (an encryption
/// subkey needs no back signature): their fingerprints, or none when gpg did not bind it.
struct ClaimedSubkey {
    std::string alice, mallory;
};
ClaimedSubkey sClaimedSubkey(const Gpg& gpg, const std::string& alicePassphrase)
{
    // A field of the colon listing of a key: of its first subkey, or of the line of a kind after.
    const auto field = [&](const std::string& who, const char* kind, size_t index) {
        const std::string listed =
            gpg.run({"--with-colons", "--with-keygrip", "--list-keys", who}).output;
        const size_t sub = listed.find("\nsub:");
        const size_t line = kind == std::string_view("sub") ? sub : listed.find(kind, sub);
        std::string rest = listed.substr(line + 1, listed.find('\n', line + 1) - line - 1);
        for (size_t i = 0; i < index; ++i)
            rest = rest.substr(rest.find(':') + 1);
        return rest.substr(0, rest.find(':'));
    };
    const std::string alice = gpg.generate("Alice <alice@example.org>", "ed25519", alicePassphrase);
    const std::string mallory = gpg.generate("Mallory <mallory@example.org>", "ed25519", "");
    const Outcome added = gpg.run(
        {"--passphrase", alicePassphrase, "--quick-add-key", alice, "cv25519", "encr", "never"});
    EXPECT_EQ(added.status, 0) << added.errors;
    // The subkey is added to Mallory's key by its keygrip, made at the subkey's own time.
    const Outcome bound =
        gpg.run({"--passphrase", "", "--expert", "--faked-system-time",
                 field(alice, "sub", 5) + "!", "--command-fd", "0", "--edit-key", mallory},
                "addkey\n13\n" + field(alice, "\ngrp:", 9) + "\nQ\n0\nsave\n");
    EXPECT_EQ(bound.status, 0) << bound.errors;
    if (added.status != 0 || bound.status != 0 ||
        field(mallory, "\nfpr:", 9) != field(alice, "\nfpr:", 9))
        return {};
    return {alice, mallory};
}

} // namespace

TEST(SectionDecryption, OpensEveryCipherThatGpgWrites)
{
    const struct {
        const char* name;
        uint32_t number;
    } ciphers[] = {
        {"IDEA", kVYRCipherAlgorithm_IDEA},
        {"3DES", kVYRCipherAlgorithm_TripleDES},
        {"CAST5", kVYRCipherAlgorithm_CAST5},
        {"BLOWFISH", kVYRCipherAlgorithm_Blowfish},
        {"AES", kVYRCipherAlgorithm_AES128},
        {"AES192", kVYRCipherAlgorithm_AES192},
        {"AES256", kVYRCipherAlgorithm_AES256},
        {"TWOFISH", kVYRCipherAlgorithm_Twofish},
        {"CAMELLIA128", kVYRCipherAlgorithm_Camellia128},
        {"CAMELLIA192", kVYRCipherAlgorithm_Camellia192},
        {"CAMELLIA256", kVYRCipherAlgorithm_Camellia256},
    };
    const std::string text = "in any cipher\n";
    for (const auto& [name, number] : ciphers) {
        const std::string bySecret = byGpg({"--passphrase", "open sesame", "--s2k-count", "65536",
                                            "--cipher-algo", name, "--symmetric"},
                                           text);
        const std::string byKey =
            byGpg({"--recipient", "rita@example.org", "--cipher-algo", name, "--encrypt"}, text);

        Decryption secret, key;
        EXPECT_EQ(decode(bySecret, secret, passphrase("open sesame")), kVYRError_NoErr) << name;
        EXPECT_EQ(decode(byKey, key, rsaKey(), passphrase("correct horse")), kVYRError_NoErr)
            << name;
        for (const Decryption* opened : {&secret, &key}) {
            EXPECT_EQ(opened->output.str(), text) << name;
            EXPECT_EQ(opened->cipher, number) << name;
            EXPECT_EQ(opened->sessionKey.size() > 1 ? uint8_t(opened->sessionKey[0]) : 0, number)
                << name;
        }

        // A wrong passphrase is one, and asks again; damaged data is damaged, and asks no more.
        EXPECT_FALSE(gpgOpens(bySecret, "wrong"));
        Decryption wrong;
        EXPECT_EQ(decode(bySecret, wrong, passphrase("wrong")), kVYRError_BadPassphrase) << name;
        EXPECT_EQ(wrong.events, "1 13 8 9 6 3 14 2") << name;
        EXPECT_FALSE(gpgOpens(damaged(bySecret), "open sesame")) << name;
        Decryption broken;
        EXPECT_EQ(decode(damaged(bySecret), broken, passphrase("open sesame")),
                  kVYRError_CorruptData)
            << name;
        EXPECT_EQ(broken.events, "1 13 8 9 3 14 2") << name;
        EXPECT_EQ(broken.output.str(), "") << name;
    }
}

TEST(SectionDecryption, TheRightSecretOnDamagedOrUnprotectedDataIsDamagedAndAsksNoMore)
{
    const std::string text = std::string(3000, 'd') + "\n";
    const std::string message = byGpg({"--passphrase", "open sesame", "--s2k-count", "65536",
                                       "--compress-algo", "none", "--symmetric"},
                                      text);
    Decryption first;
    ASSERT_EQ(decode(message, first, passphrase("open sesame")), kVYRError_NoErr);
    const std::string sessionKey = first.sessionKey;

    // Without integrity protection gpg fails, and so does the library, releasing nothing.
    const std::string unprotected = byGpg(
        {"--passphrase", "open sesame", "--s2k-count", "65536", "--rfc2440", "--symmetric"}, text);
    EXPECT_FALSE(gpgOpens(unprotected, "open sesame"));

    const struct {
        const char* what;
        std::string message;
        const char* passphraseOnEvent;
        std::string sessionKeyOnEvent;
        const char* events;
    } cases[] = {
        {"damaged, passphrase asked for", damaged(message), "open sesame", {}, "1 13 8 9 6 3 14 2"},
        {"damaged, session key asked for", damaged(message), nullptr, sessionKey,
         "1 13 8 9 6 3 14 2"},
        {"unprotected, passphrase asked for", unprotected, "open sesame", {}, "1 13 8 9 6 3 14 2"},
    };
    for (const auto& [what, input, passphraseOnEvent, sessionKeyOnEvent, events] : cases) {
        Decryption decryption;
        decryption.passphraseOnEvent = passphraseOnEvent;
        decryption.sessionKeyOnEvent = sessionKeyOnEvent;
        EXPECT_EQ(decode(input, decryption), kVYRError_CorruptData) << what;
        EXPECT_EQ(decryption.events, events) << what;
        EXPECT_EQ(decryption.output.str(), "") << what;
    }
    Decryption given;
    EXPECT_EQ(decode(damaged(message), given,
                     VYROSessionKey(sharedContext(), sessionKey.data(), sessionKey.size())),
              kVYRError_CorruptData);
    EXPECT_EQ(given.events, "1 13 8 9 3 14 2");
}

TEST(SectionDecryption, TriesNoMoreThanSixteenPassphrasePackets)
{
    // gpg writes one passphrase packet of an old-format header with a one-octet length.
    auto split = [](const std::string& message) {
        EXPECT_EQ(message[0], '\x8C');
        const size_t end = 2 + uint8_t(message[1]);
        return std::make_pair(message.substr(0, end), message.substr(end));
    };
    auto symmetric = [](const char* passphrase) {
        return byGpg({"--passphrase", passphrase, "--s2k-count", "65536", "--symmetric"},
                     "the sixteenth\n");
    };
    const auto [right, data] = split(symmetric("open sesame"));
    std::string others;
    for (int i = 0; i < 15; ++i)
        others += split(symmetric(("other " + std::to_string(i)).c_str())).first;
    const std::string sixteenth = others + right + data;
    const std::string seventeenth = others + split(symmetric("one more")).first + right + data;

    Decryption opened;
    EXPECT_EQ(decode(sixteenth, opened, passphrase("open sesame")), kVYRError_NoErr);
    EXPECT_EQ(opened.output.str(), "the sixteenth\n");

    // gpg tries the first packet alone.
    EXPECT_FALSE(gpgOpens(seventeenth, "open sesame"));
    Decryption closed;
    closed.passphraseOnEvent = "open sesame";
    EXPECT_EQ(decode(seventeenth, closed), kVYRError_BadPassphrase);
    EXPECT_EQ(closed.events, "1 13 8 9 6 6 3 14 2");
    EXPECT_EQ(closed.output.str(), "");
}

TEST(SectionDecryption, APassphraseOfTheLargestCountOpensWhatGpgSealedWithIt)
{
    // The largest count that gpg writes, which no number of whole copies of the salt and an
    // eleven-octet passphrase fills: the last copy is hashed in part.
    const std::string message =
        byGpg({"--passphrase", "open sesame", "--s2k-count", "65011712", "--symmetric"},
              "Sealed at the largest count.\n");
    Decryption opened;
    ASSERT_EQ(decode(message, opened, passphrase("open sesame")), kVYRError_NoErr);
    EXPECT_EQ(opened.output.str(), "Sealed at the largest count.\n");
    Decryption closed;
    EXPECT_EQ(decode(message, closed, passphrase("open sesamE")), kVYRError_BadPassphrase);
    EXPECT_EQ(closed.output.str(), "");
}

TEST(SectionDecryption, OpensTheContainersOfGpgOfEverySizeAndShape)
{
    // gpg reads its input as a stream, and writes its containers and literal packets in chunks.
    // In text mode it gives a bare LF a CR and drops a CR or NUL at the end, so the text there
    // is canonical already.
    const std::string any = randomBytes(300'007);
    const std::string text = "a line\r\nanother\r\n";
    const struct {
        const char* cipher;
        const char* compression;
        size_t size;
        std::vector<std::string> more;
    } shapes[] = {
        {"AES256", "none", 0, {}},
        {"AES256", "none", 1, {"--set-filename", "one.bin"}},
        {"AES128", "none", 15, {}},
        {"AES192", "none", 16, {}},
        {"AES256", "none", 17, {"--textmode"}},
        {"AES256", "none", 70'003, {}},
        {"AES128", "none", 300'007, {"--set-filename", "all.bin"}},
        {"AES256", "zlib", 300'007, {}},
    };
    for (const auto& [cipher, compression, size, more] : shapes) {
        const bool textMode = std::ranges::find(more, "--textmode") != more.end();
        const std::string data = textMode ? text.substr(0, size) : any.substr(0, size);
        std::vector<std::string> arguments = {"--recipient", "rita@example.org", "--cipher-algo",
                                              cipher,        "--compress-algo",  compression};
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back("--encrypt");
        Decryption opened;
        EXPECT_EQ(decode(byGpg(arguments, data), opened, rsaKey(), passphrase("correct horse")),
                  kVYRError_NoErr)
            << cipher << " " << size;
        EXPECT_TRUE(opened.output.str() == data) << cipher << " " << size;
        EXPECT_EQ(opened.fileName, more.size() == 2 ? more[1] : "") << cipher << " " << size;
    }
}

TEST(SectionDecryption, AForgedContainerOpensOnlyWhereGpgOpensIt)
{
    const std::string data = randomBytes(100'000);
    const std::string plain = withIntegrity(literal(data, "forged.bin"));
    std::string changed = sealed("open sesame", plain);
    changed[changed.size() / 2] ^= 0x01;
    std::string wrongCode = plain;
    wrongCode.back() ^= 0x01;

    const struct {
        const char* what;
        std::string message;
        std::string output; ///< when it opens
    } cases[] = {
        {"a literal packet", sealed("open sesame", plain), data},
        {"a literal packet in chunks",
         sealed("open sesame", withIntegrity(inChunks(literal(data, "forged.bin")))), data},
        {"empty literal data", sealed("open sesame", withIntegrity(literal(""))), ""},
        {"a byte of the packets changed", changed, {}},
        {"a wrong code", sealed("open sesame", wrongCode), {}},
        {"the code under another header",
         sealed("open sesame", withIntegrity(literal(data), "\xD3\x15")),
         {}},
        {"another version", sealed("open sesame", plain, 2), {}},
        {"no room for the code", sealed("open sesame", plain.substr(0, 39)), {}},
        {"packets that do not parse", sealed("open sesame", withIntegrity("\x01\x02\x03")), {}},
    };
    for (const auto& [what, message, output] : cases) {
        const bool gpg = gpgOpens(message, "open sesame");
        Decryption decryption;
        const int32_t result = decode(message, decryption, passphrase("open sesame"));
        EXPECT_EQ(result == kVYRError_NoErr, gpg) << what << ": " << result;
        EXPECT_EQ(result, gpg ? kVYRError_NoErr : kVYRError_CorruptData) << what;
        EXPECT_TRUE(decryption.output.str() == (gpg ? output : "")) << what;
        EXPECT_EQ(decryption.cipher, gpg ? uint32_t{kVYRCipherAlgorithm_AES256} : 0) << what;
    }
}

TEST(SectionDecryption, MessagesNestedInAContainerOpenAsGpgOpensThem)
{
    // A container that holds compressed data holding a message to a key with a passphrase, or
    // to one without; the passphrase opens the container too.
    const std::string text = "nested\n";
    const auto [ritaKey, ritaData] = sealedByGpg(peer(), "rita@example.org", text);
    const auto [unaKey, unaData] = sealedByGpg(openKey().gpg, "una@example.org", text);
    const auto container = [](const std::string& inner) {
        return sealed("correct horse", withIntegrity(compressed(inner)));
    };
    const struct {
        const char* what;
        std::string message;
        const Gpg& gpg;
        VYROptionList* key;
    } cases[] = {
        {"a key with a passphrase", container(ritaKey + ritaData), gpgWithSharedKeys(), rsaKey()},
        {"a key without", container(unaKey + unaData), openKey().gpg, openKey().option()},
    };
    for (const auto& [what, message, gpg, key] : cases) {
        const Outcome byGpg = gpg.run({"--passphrase", "correct horse", "--decrypt"}, message);
        EXPECT_EQ(byGpg.status, 0) << what << ": " << byGpg.errors;
        EXPECT_EQ(byGpg.output, text) << what;
        Decryption decryption;
        EXPECT_EQ(decode(message, decryption, key, passphrase("correct horse")), kVYRError_NoErr)
            << what;
        EXPECT_EQ(decryption.output.str(), text) << what;
    }
}

TEST(SectionDecryption, NestedSessionKeyPacketsCountAgainstTheKeyWorkOfADecode)
{
    const auto [keyPacket, data] = sealedByGpg(openKey().gpg, "una@example.org", "x\n");
    const std::string refused = damagedKeyPacket(keyPacket);

    // Thousands of refused packets in one compressed block cost a try: the key is tried once.
    std::string many;
    for (int i = 0; i < 4000; ++i)
        many += refused;
    const std::string oneBlock = compressed(many + data);
    ASSERT_LT(oneBlock.size(), 4096u);
    EXPECT_NE(openKey().gpg.run({"--decrypt"}, compressed(refused + refused + data)).status, 0);
    Decryption decryption;
    EXPECT_EQ(decode(oneBlock, decryption, openKey().option()), kVYRError_CorruptData);

    // Each block of nested packets is key work of its own, and a decode does a bounded amount,
    // as it does for the packets of its sections.
    const std::string block = armored(compressed(refused + data), "MESSAGE");
    std::string blocks;
    for (int i = 0; i < 300; ++i)
        blocks += block;
    const struct {
        std::string input;
        int32_t code;
    } cases[] = {
        {block + block, kVYRError_CorruptData},
        {blocks, kVYRError_BufferTooSmall},
    };
    for (const auto& [input, code] : cases) {
        Decryption bounded;
        EXPECT_EQ(decode(input, bounded, openKey().option(), VYRODataIsASCII(sharedContext(), 1)),
                  code);
        EXPECT_EQ(bounded.output.str(), "");
    }
}

TEST(SectionDecryption, EachSessionKeyRunsOnceAndOneThatPassesTheQuickCheckAloneMeansDamage)
{
    const auto [keyPacket, data] = sealedByGpg(openKey().gpg, "una@example.org", "copied\n");
    std::string copies;
    for (int i = 0; i < 300; ++i)
        copies += keyPacket;
    const struct {
        const char* what;
        std::string message;
        int32_t code;
    } cases[] = {
        {"copies of one packet", copies + data, kVYRError_NoErr},
        {"copies of one packet, a wrong code", damaged(copies + data), kVYRError_CorruptData},
    };
    for (const auto& [what, message, code] : cases) {
        EXPECT_EQ(openKey().gpg.run({"--decrypt"}, message).status == 0, code == kVYRError_NoErr)
            << what;
        Decryption decryption;
        EXPECT_EQ(decode(message, decryption, openKey().option()), code) << what;
        EXPECT_EQ(decryption.output.str(), code == kVYRError_NoErr ? "copied\n" : "") << what;
    }

    // A passphrase whose key deciphers the container's prefix right but is not its key, found by
    // trying: it stops the decode, and the right passphrase after it is not tried.
    const std::string message = sealed("open sesame", withIntegrity(literal("decoyed\n")));
    const std::string prefix = packetsOf(message).at(1).body.substr(1, 18);
    std::string decoy;
    for (int i = 0; decoy.empty(); ++i) {
        const std::string candidate = "decoy " + std::to_string(i);
        const std::string key = sha(EVP_sha256(), candidate);
        const unsigned char iv[16] = {};
        unsigned char plain[18];
        int written = 0;
        const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(
            EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        ASSERT_EQ(EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_cfb128(), nullptr,
                                     reinterpret_cast<const unsigned char*>(key.data()), iv),
                  1);
        ASSERT_EQ(EVP_DecryptUpdate(cipher.get(), plain, &written,
                                    reinterpret_cast<const unsigned char*>(prefix.data()), 18),
                  1);
        if (plain[14] == plain[16] && plain[15] == plain[17])
            decoy = candidate;
    }
    EXPECT_FALSE(gpgOpens(message, decoy.c_str()));
    EXPECT_TRUE(gpgOpens(message, "open sesame"));
    Decryption decryption;
    EXPECT_EQ(decode(message, decryption, passphrase(decoy.c_str()), passphrase("open sesame")),
              kVYRError_CorruptData);
    EXPECT_EQ(decryption.events, "1 13 8 9 3 14 2");
    EXPECT_EQ(decryption.output.str(), "");
}

TEST(SectionDecryption, EachKeyIsTriedWithEachPassphraseOnce)
{
    const auto sealedToRita = sealedByGpg(peer(), "rita@example.org", "unlocked\n");
    const std::string& keyPacket = sealedToRita.first;
    const std::string& data = sealedToRita.second;
    // Packets that the key refuses, each different; gpg asks its agent for each, so it gets few.
    const auto refused = [&](size_t count) {
        std::string packets;
        for (size_t i = 0; i < count; ++i)
            packets += damagedKeyPacket(keyPacket, i);
        return packets;
    };
    const struct {
        const char* what;
        std::string message;
        std::string forGpg;
        const char* onEvent;
        int32_t code;
        const char* events;
    } cases[] = {
        {"two wrong passphrases", refused(200) + data, refused(3) + data, "still wrong",
         kVYRError_BadPassphrase, "1 13 8 9 6 6 3 14 2"},
        {"the right one second", refused(100) + keyPacket + data, refused(3) + keyPacket + data,
         "correct horse", kVYRError_NoErr, "1 13 8 9 6 23 11 14 2"},
    };
    for (const auto& [what, message, forGpg, onEvent, code, events] : cases) {
        EXPECT_EQ(gpgWithSharedKeys().run({"--passphrase", onEvent, "--decrypt"}, forGpg).status ==
                      0,
                  code == kVYRError_NoErr)
            << what;
        Decryption decryption;
        decryption.passphraseOnEvent = onEvent;
        EXPECT_EQ(decode(message, decryption, rsaKey(), passphrase("wrong")), code) << what;
        EXPECT_EQ(decryption.events, events) << what;
        EXPECT_EQ(decryption.output.str(), code == kVYRError_NoErr ? "unlocked\n" : "") << what;
    }
}

TEST(SectionDecryption, AFirstChunkOfAnySizeIsReadAsGpgReadsIt)
{
    const std::string data = randomBytes(5000);
    const std::vector<Packet> message =
        packetsOf(sealed("open sesame", withIntegrity(literal(data))));
    for (const size_t first : {1, 2, 4, 8, 16, 32, 512}) {
        const std::string chunked =
            message[0].bytes + inPartialChunks(message[1].bytes, first, 1024);
        EXPECT_TRUE(gpgOpens(chunked, "open sesame")) << first;
        Decryption decryption;
        EXPECT_EQ(decode(chunked, decryption, passphrase("open sesame")), kVYRError_NoErr) << first;
        EXPECT_EQ(decryption.events, "1 13 8 9 23 11 14 2") << first;
        EXPECT_TRUE(decryption.output.str() == data) << first;
    }
}

TEST(SectionDecryption, ChunksAndPacketsAreReadInPlace)
{
    // Shapes of a few megabytes whose lists of chunks or packets would hold many times more.
    const std::string data = randomBytes(1 << 20);
    const std::string literalPacket = literal(data);
    const std::vector<Packet> plain =
        packetsOf(sealed("open sesame", withIntegrity(literalPacket)));
    std::string markers, validMarkers;
    for (int i = 0; i < (1 << 20); ++i)
        markers += std::string("\xCA\x00", 2); // empty marker packets, which gpg refuses
    for (int i = 0; i < (1 << 18); ++i)
        validMarkers += "\xCA\x03PGP";
    const struct {
        const char* what;
        std::string input;
        bool opens;
    } cases[] = {
        {"a container in chunks of one octet",
         plain[0].bytes + inPartialChunks(plain[1].bytes, 512, 1), true},
        {"literal data in chunks of one octet",
         sealed("open sesame", withIntegrity(inPartialChunks(literalPacket, 512, 1))), true},
        {"a container of markers before its literal data",
         sealed("open sesame", withIntegrity(validMarkers + literalPacket)), true},
        {"a container of empty packets before its literal data",
         sealed("open sesame", withIntegrity(markers + literalPacket)), false},
        {"empty packets alone", markers, false},
    };
    for (const auto& [what, input, opens] : cases) {
        if (opens) {
            EXPECT_TRUE(gpgOpens(input, "open sesame")) << what;
        }
        Decryption decryption;
        HeapWatch heap;
        const int32_t result = decode(input, decryption, passphrase("open sesame"));
        EXPECT_LT(heap.grown(), input.size()) << what;
        if (opens) {
            EXPECT_EQ(result, kVYRError_NoErr) << what;
            EXPECT_TRUE(decryption.output.str() == data) << what;
        } else {
            EXPECT_NE(result, kVYRError_NoErr) << what;
        }
    }
}

TEST(SectionDecryption, AMessageToASubkeyThatAnotherKeyClaimsOpensWithTheKeyThatHoldsIt)
{
    // Mallory binds Alice's encryption subkey to his own key, which needs no back signature.
    const Gpg gpg;
    const ClaimedSubkey keys = sClaimedSubkey(gpg, "");
    ASSERT_FALSE(keys.alice.empty());
    const std::string &alice = keys.alice, &mallory = keys.mallory;
    const std::string message = gpg.run({"--recipient", alice, "--encrypt"}, "for Alice\n").output;
    ASSERT_EQ(gpg.run({"--decrypt"}, message).output, "for Alice\n");

    const std::string alices = gpg.exportKey(alice, true, ""),
                      mallorys = gpg.exportKey(mallory, false);
    const KeyDB both = importKeys(mallorys + alices), hers = importKeys(alices),
                his = importKeys(mallorys);
    // The message also inside a container that a passphrase opens, where RNP finds its key.
    const std::string nested = sealed("correct horse", withIntegrity(compressed(message)));
    const struct {
        const char* what;
        VYRKeyDB* first;
        VYRKeyDB* second;
        const std::string& message;
    } cases[] = {
        {"Mallory's key first in one database", both.get(), nullptr, message},
        {"Mallory's database first", his.get(), hers.get(), message},
        {"Alice's alone, in a container", hers.get(), nullptr, nested},
        {"Mallory's key first, in a container", both.get(), nullptr, nested},
    };
    for (const auto& [what, first, second, input] : cases) {
        VYRContext* context = sharedContext();
        Decryption opened;
        EXPECT_EQ(decode(input, opened, VYROKeyDBRef(context, first),
                         second ? VYROKeyDBRef(context, second) : VYRONullOption(context),
                         passphrase("correct horse")),
                  kVYRError_NoErr)
            << what;
        EXPECT_EQ(opened.output.str(), "for Alice\n") << what;
    }
}

TEST(SectionDecryption, AClaimedSubkeyWithASecretOfAnotherKeysMakingOpensWithTheKeyThatHoldsIt)
{
    // Mallory binds Alice's encryption subkey to his own key and sends the key as a secret key
    // whose secrets are stubs (or, for the subkey, a secret under a passphrase he made up), which
    // take no secret of Alice's to write. Alice's key has no passphrase, or one.
    // A stub: usage 254, a cipher, the string-to-key type 101 of GNU's extension, mode 1.
    const std::string stub = {'\xFE', '\x07', '\x65', '\x02', 'G', 'N', 'U', '\x01'};
    // A secret under a made-up passphrase: usage 254, AES-128, iterated and salted SHA-256, an
    // initial vector and bytes that hold no key.
    std::string madeUp = {'\xFE', '\x07', '\x03', '\x08', 1, 2, 3, 4, 5, 6, 7, 8, '\x60'};
    madeUp += std::string(16 + 48, '\x5A');
    for (const std::string alicePassphrase : {"", "alice's own"}) {
        const Gpg gpg;
        const ClaimedSubkey keys = sClaimedSubkey(gpg, alicePassphrase);
        ASSERT_FALSE(keys.alice.empty());
        const std::string &alice = keys.alice, &mallory = keys.mallory;
        const std::string message =
            gpg.run({"--recipient", alice, "--encrypt"}, "for Alice\n").output;
        const std::string alices = gpg.exportKey(alice, true, alicePassphrase);
        const std::string aliceID = "0x" + alice.substr(alice.size() - 16);
        VYRKeyID id{};
        ASSERT_EQ(VYRNewKeyIDFromString(aliceID.c_str(), aliceID.size(), &id), kVYRError_NoErr);
        for (const std::string& subkeySecret : {stub, madeUp}) {
            std::vector<Packet> packets = packetsOf(gpg.run({"--export", mallory}).output);
            for (Packet& packet : packets)
                if (packet.tag == 6)
                    packet.bytes = packetOf(5, packet.body + stub);
                else if (packet.tag == kTagPublicSubkey)
                    packet.bytes = packetOf(7, packet.body + subkeySecret);
            const std::string mallorys = joined(packets);
            const KeyDB both = importKeys(mallorys + alices), hers = importKeys(alices),
                        his = importKeys(mallorys);
            ASSERT_TRUE(both && hers && his);
            const struct {
                const char* what;
                VYRKeyDB* first;
                VYRKeyDB* second;
            } cases[] = {
                {"Mallory's key first in one database", both.get(), nullptr},
                {"Mallory's database first", his.get(), hers.get()},
            };
            for (const auto& [what, first, second] : cases) {
                const std::string shown = std::string(what) +
                                          (subkeySecret == stub ? ", a stub" : ", a made-up one") +
                                          (alicePassphrase.empty() ? "" : ", a passphrase");
                VYRContext* context = sharedContext();
                Decryption opened;
                EXPECT_EQ(decode(message, opened, VYROKeyDBRef(context, first),
                                 second ? VYROKeyDBRef(context, second) : VYRONullOption(context),
                                 alicePassphrase.empty()
                                     ? VYRONullOption(context)
                                     : VYROPassphrase(context, alicePassphrase.c_str())),
                          kVYRError_NoErr)
                    << shown;
                EXPECT_EQ(opened.output.str(), "for Alice\n") << shown;
                VYRKeyDBObj* aliceKey = nullptr;
                ASSERT_EQ(VYRFindKeyByKeyID(second ? second : first, &id, &aliceKey),
                          kVYRError_NoErr);
                EXPECT_EQ(opened.openedBy ? VYRPeekKeyDBObjKey(opened.openedBy) : nullptr, aliceKey)
                    << shown;
            }
        }
    }
}
