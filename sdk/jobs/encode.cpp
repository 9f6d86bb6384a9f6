// Encoding: encrypting and signing data into OpenPGP with RNP, armored our own way.

#include "sdk/jobs/encode.h"

#include "sdk/base/context.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/armor.h"
#include "sdk/jobs/compressed_packet.h"
#include "sdk/jobs/job.h"
#include "sdk/jobs/openssl_container.h"
#include "sdk/jobs/openssl_signature.h"
#include "sdk/jobs/output.h"
#include "sdk/jobs/packets.h"
#include "sdk/jobs/secret_keys.h"
#include "sdk/jobs/session_keys.h"
#include "sdk/keys/key_store_cache.h"
#include "sdk/keys/secret_numbers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace VYR::sdk {

namespace {

constexpr uint32_t kDefaultCipher = kVYRCipherAlgorithm_AES256;
constexpr uint32_t kDefaultHash = kVYRHashAlgorithm_SHA256;
/// Room beyond the input for what encryption adds: key packets, headers, a signature.
constexpr size_t kPacketsBeyondInput = 64 * 1024;

struct ArmorHeaderName {
    uint32_t kind;
    const char* name;
};

constexpr ArmorHeaderName kArmorHeaderNames[] = {
    {kVYRArmorHeader_Version, "Version"}, {kVYRArmorHeader_Comment, "Comment"},
    {kVYRArmorHeader_Charset, "Charset"}, {kVYRArmorHeader_Content, "Content"},
    {kVYRArmorHeader_Sender, "Sender"},   {kVYRArmorHeader_Subject, "Subject"},
    {kVYRArmorHeader_Date, "Date"},       {kVYRArmorHeader_MessageID, "Message-ID"},
};

bool sUsable(const VYRKeyDBObj& object, uint32_t usage)
{
    return standingOf(object).serves(usage);
}

/// Why no key or subkey of a key serves a usage now: the refusal of the one bound for it that
/// comes closest.
int32_t sRefusalFor(const VYRKeyDBObj& object, uint32_t usage)
{
    int32_t refusal = standingOf(object).refusal();
    for (const VYRKeyDBObj* subkey : object.subkeys) {
        const KeyStanding standing = standingOf(*subkey);
        if (!subkey->removed && (standing.usage & usage) && standing.expired)
            refusal = kVYRError_KeyExpired;
    }
    return refusal;
}

VYRKeyDBObj* sEncryptionKey(VYRKeyDBObj& object, uint32_t usage, bool openPGP)
{
    if (object.requestedID)
        fail(kVYRError_KeyUnavailable);
    if (!openPGP)
        return &object; // CMS encrypts to the key's certificate
    VYRKeyDBObj* chosen = nullptr;
    if (object.kind == kVYRKeyDBObjKind_Subkey) {
        chosen = sUsable(object, kVYRKeyUsage_Encrypt) ? &object : nullptr;
    } else {
        for (VYRKeyDBObj* subkey : object.subkeys)
            if (sUsable(*subkey, usage) &&
                (!chosen || subkey->info()->creation >= chosen->info()->creation))
                chosen = subkey;
        if (!chosen && sUsable(object, usage))
            chosen = &object;
    }
    if (!chosen)
        fail(object.kind == kVYRKeyDBObjKind_Subkey ? standingOf(object).refusal()
                                                    : sRefusalFor(object, usage));
    return chosen;
}

/// The header lines of armored output; kVYRError_BadParams for a value that would break a line.
std::vector<ArmorHeader> sArmorHeaders(const OptionArguments& options, bool withCharset)
{
    std::vector<ArmorHeader> headers;
    for (const Option& option : options.all()) {
        if (option.kind != OptionKind::ArmorHeader)
            continue;
        const auto* name = std::ranges::find(
            kArmorHeaderNames, static_cast<uint32_t>(option.number), &ArmorHeaderName::kind);
        require(name != std::end(kArmorHeaderNames));
        require(option.text.find_first_of("\r\n") == std::string::npos);
        headers.push_back({name->name, option.text});
    }
    if (const Option* charset = options.find(OptionKind::Charset); charset && withCharset) {
        require(charset->text.find_first_of("\r\n") == std::string::npos);
        headers.push_back({"Charset", charset->text});
    }
    return headers;
}

/// Text with every line end made the one asked for.
std::string sWithLineEnds(std::string_view text, std::string_view lineEnd)
{
    std::string result;
    result.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' || text[i] == '\r')
            result += lineEnd;
        else
            result += text[i];
    }
    return result;
}

/// Locks a signing key that a job unlocked again when the job ends, so that its secret does not
/// outlive the job in the store that the context keeps; a store whose key stays unlocked is not
/// kept.
struct LockAgain {
    LockAgain() = default;
    LockAgain(const LockAgain&) = delete;
    LockAgain& operator=(const LockAgain&) = delete;
    ~LockAgain()
    {
        if (key && rnp_key_lock(key) != RNP_SUCCESS)
            context->keyStores->drop(store);
    }

    VYRContext* context = nullptr;
    std::shared_ptr<KeyStore> store;
    rnp_key_handle_t key = nullptr;
};

struct Encoding {
    VYRJob& job;
    const OptionArguments& options;
    std::span<const uint8_t> input;
    std::vector<VYRKeyDBObj*> recipients;
    Signer signer;
    std::optional<Secret> conventional;
    uint32_t hash = kDefaultHash;
    std::shared_ptr<KeyStore> store;
    rnp::KeyHandle signingKey;
    std::optional<SecretNumbers> signingNumbers; ///< when OpenSSL opened the signer's secret
    LockAgain lockAgain;
    const Option* output = nullptr;
    bool armored = false;
    /// The output written in place, when the packets went straight into the caller's block.
    std::optional<OutputBlock> block;
    /// Text: the input with its line ends as CRLF, in a literal packet of text and under
    /// signatures over text, where the packets are made here.
    bool text = false;
    std::vector<uint8_t> canonicalText;
    std::span<const uint8_t> original; ///< the input as given

    bool encrypts() const { return !recipients.empty() || conventional.has_value(); }
};

std::optional<Secret> sConventionalPassphrase(const OptionArguments& options)
{
    const Option* conventional = options.find(OptionKind::ConventionalEncrypt);
    if (!conventional)
        return std::nullopt;
    const OptionArguments nested(conventional->sub, true);
    const auto passphrases = nested.passphrases();
    require(!passphrases.empty() && !passphrases.front().empty());
    return passphrases.front();
}

/// Unlocks the signing key in the store, for RNP to sign with.
void sUnlockForRnp(Encoding& encoding)
{
    if (!encoding.lockAgain.key) {
        encoding.store->loadSecret(*encoding.signer.key);
        encoding.signingKey = encoding.store->handle(*encoding.signer.key);
    }
    bool locked = false;
    rnp_key_is_locked(encoding.signingKey.get(), &locked);
    if (!locked)
        return;
    if (!unlockKey(encoding.signingKey.get(), encoding.signer.options.passphrases()))
        fail(kVYRError_BadPassphrase);
    encoding.lockAgain.context = encoding.job.context;
    encoding.lockAgain.store = encoding.store;
    encoding.lockAgain.key = encoding.signingKey.get();
}

/// Loads the keys, or takes the context's store that has them already, and opens the signer's
/// secret: with OpenSSL out of its own packet where that can be done, so that RNP unlocks it only
/// when it signs itself.
void sPrepareKeys(Encoding& encoding)
{
    std::vector<const VYRKeyDBObj*> keys(encoding.recipients.begin(), encoding.recipients.end());
    if (encoding.signer.key)
        keys.push_back(encoding.signer.key);
    VYRContext* context = encoding.job.context;
    encoding.store = context->keyStores->storeFor(keys);
    if (!encoding.signer.key)
        return;
    encoding.signingKey = encoding.store->handle(*encoding.signer.key);
    try {
        encoding.signingNumbers = openedNumbersOf(encoding.signingKey.get(), *encoding.signer.key,
                                                  encoding.signer.options.passphrases());
        if (!encoding.signingNumbers)
            fail(kVYRError_BadPassphrase);
        return;
    } catch (const Failure& failure) {
        if (failure.code != kVYRError_UnsupportedAlgorithm)
            throw;
    }
    sUnlockForRnp(encoding);
}

/// The digest size of a hash, in bytes; 0 for one of no known size.
size_t sHashSize(uint32_t hash)
{
    switch (hash) {
    case kVYRHashAlgorithm_MD5:
        return 16;
    case kVYRHashAlgorithm_SHA1:
    case kVYRHashAlgorithm_RIPEMD160:
        return 20;
    case kVYRHashAlgorithm_SHA224:
        return 28;
    case kVYRHashAlgorithm_SHA256:
        return 32;
    case kVYRHashAlgorithm_SHA384:
        return 48;
    case kVYRHashAlgorithm_SHA512:
        return 64;
    default:
        return 0;
    }
}

/// The smallest SHA-2 hash whose digest covers a group order of that many bits.
uint32_t sHashCovering(uint32_t bits)
{
    if (bits <= 160)
        return kVYRHashAlgorithm_SHA1;
    if (bits <= 224)
        return kVYRHashAlgorithm_SHA224;
    if (bits <= 256)
        return kVYRHashAlgorithm_SHA256;
    if (bits <= 384)
        return kVYRHashAlgorithm_SHA384;
    return kVYRHashAlgorithm_SHA512;
}

/// The hash that the signing key signs with when that one is asked: a DSA or ECDSA key takes no
/// digest shorter than its group order, and RNP would otherwise put a longer hash in place of the
/// one asked without saying so.
uint32_t sSigningHash(const Encoding& encoding, uint32_t asked)
{
    char* algorithm = nullptr;
    if (rnp_key_get_alg(encoding.signingKey.get(), &algorithm) != RNP_SUCCESS)
        return asked;
    const std::string name = algorithm ? algorithm : "";
    rnp_buffer_destroy(algorithm);
    uint32_t bits = 0;
    if (name == "DSA")
        rnp_key_get_dsa_qbits(encoding.signingKey.get(), &bits);
    else if (name == "ECDSA")
        rnp_key_get_bits(encoding.signingKey.get(), &bits);
    if (bits == 0)
        return asked;
    const uint32_t least = sHashCovering(bits);
    return sHashSize(asked) < sHashSize(least) ? least : asked;
}

/// The hash that the first signature packet of binary packets names, or none.
std::optional<uint32_t> sHashOfSignature(std::span<const uint8_t> packets)
{
    const auto read = readPackets(packets);
    if (!read)
        return std::nullopt;
    for (const Packet& packet : *read) {
        if (packet.tag != kSignaturePacket)
            continue;
        const auto body = packets.subspan(packet.bodyBegin, packet.end - packet.bodyBegin);
        // Version 3 keeps the hash after a hashed block of fixed size; later versions fourth.
        const size_t at = !body.empty() && body[0] == 3 ? 16 : 3;
        if (body.size() <= at)
            return std::nullopt;
        return body[at];
    }
    return std::nullopt;
}

void sReportHash(Encoding& encoding)
{
    if (!encoding.signer.key)
        return;
    VYREvent event{.type = kVYREventType_SignatureHash};
    event.data.signatureHash.hashAlgorithm = static_cast<VYRHashAlgorithm_>(encoding.hash);
    if (const int32_t stop = sendEvent(encoding.job, event))
        fail(stop);
}

std::vector<uint8_t> sBytes(rnp_output_t output)
{
    const auto bytes = rnp::contentsOf(output);
    return {bytes.begin(), bytes.end()};
}

/// The message with its passphrase packet made again for another passphrase.
std::vector<uint8_t> sRewrapPassphrase(const std::vector<uint8_t>& message, const Secret& stand,
                                       const Secret& passphrase)
{
    const auto packets = readPackets(message);
    if (!packets)
        fail(kVYRError_UnknownError);
    std::vector<uint8_t> rewrapped;
    for (const Packet& packet : *packets) {
        if (packet.tag != kSymmetricKeyEncryptedSessionKey) {
            rewrapped.insert(rewrapped.end(), message.begin() + packet.begin,
                             message.begin() + packet.end);
            continue;
        }
        const auto body =
            std::span(message).subspan(packet.bodyBegin, packet.end - packet.bodyBegin);
        const auto sessionKey = openPassphrasePacket(body, stand);
        if (!sessionKey)
            fail(kVYRError_UnknownError);
        const auto replaced = passphrasePacket(*sessionKey, passphrase);
        rewrapped.insert(rewrapped.end(), replaced.begin(), replaced.end());
    }
    return rewrapped;
}

/// The compression asked for the data.
uint32_t sCompression(const Encoding& encoding)
{
    return static_cast<uint32_t>(encoding.options.number(OptionKind::Compression, 0));
}

/// The packets, compressed when that is asked.
std::vector<uint8_t> sMaybeCompressed(const Encoding& encoding,
                                      std::span<const std::span<const uint8_t>> pieces)
{
    if (sCompression(encoding) != kVYRCompression_None)
        return compressedPacket(sCompression(encoding), pieces);
    size_t size = 0;
    for (const auto piece : pieces)
        size += piece.size();
    std::vector<uint8_t> packets;
    packets.reserve(size);
    for (const auto piece : pieces)
        packets.insert(packets.end(), piece.begin(), piece.end());
    return packets;
}

/// Text with every line feed that no carriage return comes before made CRLF, as text is signed
/// and carried; other octets, lone carriage returns and blanks at line ends stay as they are.
std::vector<uint8_t> sCanonicalText(std::span<const uint8_t> text)
{
    std::vector<uint8_t> canonical;
    canonical.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            canonical.push_back('\r');
        canonical.push_back(text[i]);
    }
    return canonical;
}

/// Text to clear-sign with every line end (CR LF, a lone CR or a lone LF) as LF: each is written
/// as a line end, so each ends a line for the signature and for dash-escaping too.
std::vector<uint8_t> sClearSignedLines(std::span<const uint8_t> text)
{
    std::vector<uint8_t> lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines.push_back(text[i] == '\r' ? '\n' : text[i]);
    }
    return lines;
}

/// A signature that OpenSSL makes, for the keys, hashes and shapes that it takes: not
/// clear-signed, by a key that may sign, compressed in a way that zlib writes or not at all
/// (unless RNP compresses what is made here).
std::optional<SignedPieces> sSignedWithOpenSSL(Encoding& encoding, bool detached,
                                               bool compressedHere = true)
{
    const KeyInfo* info = encoding.signer.key->info();
    if (!info || !sUsable(*encoding.signer.key, kVYRKeyUsage_SignMessages))
        return std::nullopt;
    SignatureShape shape{.detached = detached, .text = encoding.text};
    if (!detached) {
        if (compressedHere && !writesCompression(sCompression(encoding), encoding.input.size()))
            return std::nullopt;
        if (const Option* name = encoding.options.find(OptionKind::FileName))
            shape.fileName = name->text;
    }
    if (!encoding.signingNumbers)
        encoding.signingNumbers = secretNumbersOf(encoding.signingKey.get());
    return signedWithOpenSSL(*encoding.signingNumbers, *info, encoding.hash, encoding.input, shape);
}

/// Data that OpenSSL encrypts, and signs when asked, for what it takes: version 4 recipients of
/// RSA or of ECDH on Curve25519, an AES cipher, compression that zlib writes, no passphrase, and a
/// signature that it makes. A recipient of any other key leaves the whole of it to RNP.
std::optional<std::vector<uint8_t>> sEncryptedWithOpenSSL(Encoding& encoding)
{
    const OptionArguments& options = encoding.options;
    const auto cipher = static_cast<uint32_t>(options.number(OptionKind::Cipher, kDefaultCipher));
    if (encoding.conventional ||
        !writesCompression(sCompression(encoding), encoding.input.size()) ||
        !sealingCipher(cipher) || encoding.recipients.empty() ||
        encoding.input.size() > kLargestLiteralData)
        return std::nullopt;
    std::string_view fileName;
    if (const Option* name = options.find(OptionKind::FileName))
        fileName = name->text;
    if (fileName.size() > 255)
        return std::nullopt;
    // An RSA recipient is its public key; an ECDH one, its public numbers.
    const size_t count = encoding.recipients.size();
    std::vector<EvpKey> keys(count);
    std::vector<SecretNumbers> numbers(count);
    std::vector<SealRecipient> recipients;
    for (size_t index = 0; index < count; ++index) {
        VYRKeyDBObj* recipient = encoding.recipients[index];
        const KeyInfo* info = recipient->info();
        if (!info || info->version != 4 || info->fingerprint.size() != 20)
            return std::nullopt;
        const rnp::KeyHandle handle = encoding.store->handle(*recipient);
        if (info->algorithm == kVYRPublicKeyAlgorithm_RSA)
            keys[index] = rsaPublicKeyOf(handle.get());
        else if (info->algorithm == kVYRPublicKeyAlgorithm_ECDH)
            numbers[index] = publicNumbersOf(handle.get());
        if (!keys[index] && !wrapsToEcdh(numbers[index]))
            return std::nullopt;
        const std::span<const uint8_t> fingerprint = info->fingerprint;
        recipients.push_back({.keyID = fingerprint.subspan(12),
                              .key = keys[index].get(),
                              .ecdh = keys[index] ? nullptr : &numbers[index],
                              .fingerprint = fingerprint});
    }
    SignedPieces pieces;
    if (encoding.signingKey) {
        auto made = sSignedWithOpenSSL(encoding, false);
        if (!made)
            return std::nullopt;
        pieces = std::move(*made);
    } else {
        pieces.before = literalHeader(fileName, 0, encoding.input.size(), encoding.text);
    }
    const std::span<const uint8_t> parts[] = {pieces.before, encoding.input, pieces.after};
    std::vector<uint8_t> compressed;
    if (sCompression(encoding) != kVYRCompression_None)
        compressed = compressedPacket(sCompression(encoding), parts);
    const std::span<const uint8_t> sealed[] = {compressed};
    // Binary packets go straight into the caller's block; armor needs them whole first.
    std::vector<uint8_t> packets;
    const PacketRoom room = [&](size_t size) -> std::span<uint8_t> {
        if (!encoding.armored)
            return encoding.block.emplace(*encoding.output, size).bytes();
        packets.resize(size);
        return packets;
    };
    sealWithOpenSSL(cipher, recipients,
                    compressed.empty() ? std::span<const std::span<const uint8_t>>(parts) : sealed,
                    room);
    return packets;
}

/// Text for RNP to encrypt as it stands: its literal packet, and the signature around it when one
/// is asked, made here, since RNP writes binary data only. None where this cannot make them.
std::optional<std::vector<uint8_t>> sWrappedText(Encoding& encoding)
{
    std::string_view fileName;
    if (const Option* name = encoding.options.find(OptionKind::FileName))
        fileName = name->text;
    if (!encoding.text || encoding.input.size() > kLargestLiteralData || fileName.size() > 255)
        return std::nullopt;
    SignedPieces pieces;
    if (encoding.signingKey) {
        auto made = sSignedWithOpenSSL(encoding, false, false);
        if (!made)
            return std::nullopt;
        pieces = std::move(*made);
    } else {
        pieces.before = literalHeader(fileName, 0, encoding.input.size(), true);
    }
    std::vector<uint8_t> wrapped;
    wrapped.reserve(pieces.before.size() + encoding.input.size() + pieces.after.size());
    for (const std::span<const uint8_t> piece :
         {std::span<const uint8_t>(pieces.before), encoding.input,
          std::span<const uint8_t>(pieces.after)})
        wrapped.insert(wrapped.end(), piece.begin(), piece.end());
    return wrapped;
}

std::vector<uint8_t> sEncrypt(Encoding& encoding)
{
    if (auto sealed = sEncryptedWithOpenSSL(encoding))
        return std::move(*sealed);
    const std::optional<std::vector<uint8_t>> wrapped = sWrappedText(encoding);
    const rnp::Input input = rnp::inputOf(wrapped ? *wrapped : encoding.input);
    // The packets go straight into their vector, which has room for about the input, so that
    // large data is neither copied out of RNP nor copied while it grows.
    std::vector<uint8_t> packets;
    packets.reserve(encoding.input.size() + kPacketsBeyondInput);
    const rnp::Output output = rnp::outputInto(packets);
    rnp_op_encrypt_t handle = nullptr;
    rnp::check(rnp_op_encrypt_create(&handle, encoding.store->ffi(), input.get(), output.get()),
               kVYRError_UnknownError);
    const rnp::OpEncrypt op(handle);
    for (VYRKeyDBObj* recipient : encoding.recipients)
        rnp::check(rnp_op_encrypt_add_recipient(op.get(), encoding.store->handle(*recipient).get()),
                   kVYRError_KeyUnavailable);
    // RNP takes passphrases as C strings: one that holds a NUL goes in through a passphrase of
    // this run only, and its packet is made again for the real one afterwards.
    const auto text = encoding.conventional ? passphraseText(*encoding.conventional) : std::nullopt;
    const Secret stand = encoding.conventional && !text ? throwAwayPassphrase() : Secret();
    if (encoding.conventional) {
        const std::string password = text ? *text : std::string(stand.begin(), stand.end());
        rnp::check(rnp_op_encrypt_add_password(op.get(), password.c_str(), "SHA256", 0, "AES256"),
                   kVYRError_BadParams);
    }
    const OptionArguments& options = encoding.options;
    const char* cipher =
        cipherName(static_cast<uint32_t>(options.number(OptionKind::Cipher, kDefaultCipher)));
    require(cipher != nullptr);
    rnp::check(rnp_op_encrypt_set_cipher(op.get(), cipher), kVYRError_UnsupportedAlgorithm);
    rnp::check(rnp_op_encrypt_set_hash(op.get(), hashName(encoding.hash)),
               kVYRError_UnsupportedAlgorithm);
    const char* compression =
        compressionName(static_cast<uint32_t>(options.number(OptionKind::Compression, 0)));
    require(compression != nullptr);
    rnp::check(rnp_op_encrypt_set_compression(op.get(), compression, compression[0] == 'U' ? 0 : 6),
               kVYRError_UnsupportedAlgorithm);
    if (wrapped) {
        rnp::check(rnp_op_encrypt_set_flags(op.get(), RNP_ENCRYPT_NOWRAP), kVYRError_UnknownError);
    } else {
        if (const Option* name = options.find(OptionKind::FileName))
            rnp::check(rnp_op_encrypt_set_file_name(op.get(), name->text.c_str()),
                       kVYRError_BadParams);
        if (encoding.signingKey) {
            sUnlockForRnp(encoding);
            rnp::check(rnp_op_encrypt_add_signature(op.get(), encoding.signingKey.get(), nullptr),
                       kVYRError_KeyUnavailable);
        }
    }
    rnp::check(rnp_op_encrypt_execute(op.get()), kVYRError_UnknownError);
    rnp::check(rnp_output_finish(output.get()), kVYRError_UnknownError);
    if (!stand.empty())
        packets = sRewrapPassphrase(packets, stand, *encoding.conventional);
    return packets;
}

std::vector<uint8_t> sSign(Encoding& encoding, bool detached, bool cleartext)
{
    if (!cleartext)
        if (auto made = sSignedWithOpenSSL(encoding, detached))
            return detached
                       ? std::move(made->after)
                       : sMaybeCompressed(encoding, std::array<std::span<const uint8_t>, 3>{
                                                        made->before, encoding.input, made->after});
    // RNP signs binary data: a detached signature of its covers the data as given.
    const rnp::Input input =
        rnp::inputOf(detached && encoding.text ? encoding.original : encoding.input);
    const rnp::Output output = rnp::memoryOutput();
    rnp_op_sign_t handle = nullptr;
    auto create = detached    ? rnp_op_sign_detached_create
                  : cleartext ? rnp_op_sign_cleartext_create
                              : rnp_op_sign_create;
    rnp::check(create(&handle, encoding.store->ffi(), input.get(), output.get()),
               kVYRError_UnknownError);
    const rnp::OpSign op(handle);
    rnp::check(rnp_op_sign_set_hash(op.get(), hashName(encoding.hash)),
               kVYRError_UnsupportedAlgorithm);
    if (!detached && !cleartext) {
        const char* compression = compressionName(
            static_cast<uint32_t>(encoding.options.number(OptionKind::Compression, 0)));
        require(compression != nullptr);
        rnp::check(
            rnp_op_sign_set_compression(op.get(), compression, compression[0] == 'U' ? 0 : 6),
            kVYRError_UnsupportedAlgorithm);
        if (const Option* name = encoding.options.find(OptionKind::FileName))
            rnp::check(rnp_op_sign_set_file_name(op.get(), name->text.c_str()),
                       kVYRError_BadParams);
    }
    sUnlockForRnp(encoding);
    rnp::check(rnp_op_sign_add_signature(op.get(), encoding.signingKey.get(), nullptr),
               kVYRError_KeyUnavailable);
    rnp::check(rnp_op_sign_execute(op.get()), kVYRError_UnknownError);
    return sBytes(output.get());
}

/// A clear-signed message: the text as given, and RNP's signature under our own armor.
std::vector<uint8_t> sClearSigned(Encoding& encoding, std::string_view lineEnd)
{
    const std::vector<uint8_t> signedByRnp = sSign(encoding, false, true);
    const std::string_view produced(reinterpret_cast<const char*>(signedByRnp.data()),
                                    signedByRnp.size());
    const auto block = findArmor(produced, 0);
    if (!block || !block->clearSigned)
        fail(kVYRError_UnknownError);
    // The "Hash" line names what signed, whatever was asked.
    encoding.hash = sHashOfSignature(block->data).value_or(encoding.hash);
    if (!hashName(encoding.hash))
        fail(kVYRError_UnsupportedAlgorithm);

    const std::string_view text(reinterpret_cast<const char*>(encoding.input.data()),
                                encoding.input.size());
    std::string message = "-----BEGIN PGP SIGNED MESSAGE-----";
    message.append(lineEnd)
        .append("Hash: ")
        .append(hashName(encoding.hash))
        .append(lineEnd)
        .append(lineEnd);
    std::string escaped;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t newline = text.find('\n', at);
        const std::string_view line = text.substr(
            at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
        if (line.starts_with('-') || line.starts_with("From "))
            escaped += "- ";
        escaped += line;
        if (newline == std::string_view::npos)
            break;
        escaped += '\n';
        at = newline + 1;
    }
    message += sWithLineEnds(escaped, lineEnd);
    message.append(lineEnd);
    message += armor(block->data, "PGP SIGNATURE", sArmorHeaders(encoding.options, true), lineEnd);
    return {message.begin(), message.end()};
}

std::vector<uint8_t> sEncodeOpenPGP(Encoding& encoding)
{
    const OptionArguments& options = encoding.options;
    const bool detached = options.has(OptionKind::DetachedSignature);
    const bool clearSign =
        options.flag(OptionKind::ClearSign, false) && !encoding.encrypts() && !detached;
    const bool armored = clearSign || options.flag(OptionKind::ArmorOutput, false);
    encoding.armored = armored;
    const std::string_view lineEnd =
        lineEndOf(static_cast<uint32_t>(options.number(OptionKind::LineEnd, kVYRLineEnd_LF)));
    if (!encoding.encrypts() && !encoding.signer.key)
        fail(kVYRError_BadParams);
    if (detached && !encoding.signer.key)
        fail(kVYRError_BadParams);

    if (options.flag(OptionKind::DataIsText, false) && !clearSign) {
        encoding.text = true;
        encoding.original = encoding.input;
        encoding.canonicalText = sCanonicalText(encoding.input);
        encoding.input = encoding.canonicalText;
    }
    sPrepareKeys(encoding);
    if (encoding.signingKey)
        encoding.hash = sSigningHash(encoding, encoding.hash);
    if (clearSign) {
        encoding.canonicalText = sClearSignedLines(encoding.input);
        encoding.input = encoding.canonicalText;
        auto message = sClearSigned(encoding, lineEnd);
        sReportHash(encoding);
        return message;
    }
    std::vector<uint8_t> packets;
    if (detached) {
        packets = sSign(encoding, true, false);
        encoding.hash = sHashOfSignature(packets).value_or(encoding.hash);
    } else if (encoding.encrypts())
        packets = sEncrypt(encoding);
    else
        packets = sSign(encoding, false, false);
    sReportHash(encoding);
    if (!armored)
        return packets;
    const bool charsetInArmor = !encoding.encrypts();
    const std::string text = armor(packets, detached ? "PGP SIGNATURE" : "PGP MESSAGE",
                                   sArmorHeaders(options, charsetInArmor), lineEnd);
    return {text.begin(), text.end()};
}

void sEncode(VYRJob& job)
{
    const OptionArguments& options = job.options;
    const uint32_t format =
        static_cast<uint32_t>(options.number(OptionKind::OutputFormat, kVYRFormat_OpenPGP));
    if (format == kVYRFormat_CMSSigned || format == kVYRFormat_CMSEnveloped)
        return encodeCMS(job, options);
    require(format == kVYRFormat_OpenPGP);
    const Option& output = requireOutput(options);
    const Option* input = options.find(OptionKind::InputBuffer);
    require(input && (input->data || input->size == 0));

    Encoding encoding{.job = job,
                      .options = options,
                      .input = std::span(static_cast<const uint8_t*>(input->data), input->size),
                      .recipients = recipientsOf(options, true),
                      .signer = signerOf(options),
                      .conventional = sConventionalPassphrase(options),
                      .hash = static_cast<uint32_t>(options.number(OptionKind::Hash, kDefaultHash)),
                      .output = &output};
    if (!hashName(encoding.hash))
        fail(kVYRError_UnsupportedAlgorithm);
    const std::vector<uint8_t> bytes = sEncodeOpenPGP(encoding);
    if (encoding.block)
        encoding.block->handOver();
    else
        deliver(output, bytes);
}

} // namespace

std::vector<VYRKeyDBObj*> recipientsOf(const OptionArguments& options, bool openPGP)
{
    const uint32_t flags =
        static_cast<uint32_t>(options.number(OptionKind::KeyFlags, kVYRKeyUsage_Encrypt));
    const uint32_t wanted = flags & kVYRKeyUsage_Encrypt;
    const uint32_t usage = wanted ? wanted : uint32_t{kVYRKeyUsage_Encrypt};
    std::vector<VYRKeyDBObj*> recipients;
    for (const Option& option : options.all()) {
        if (option.kind == OptionKind::EncryptToSet) {
            require(option.set != nullptr);
            const auto members = membersOf(*option.set);
            require(!members.empty());
            for (VYRKeyDBObj* member : members)
                recipients.push_back(sEncryptionKey(*member, usage, openPGP));
        } else if (option.kind == OptionKind::EncryptToObject) {
            require(option.object != nullptr);
            recipients.push_back(sEncryptionKey(*option.object, usage, openPGP));
        }
    }
    return recipients;
}

Signer signerOf(const OptionArguments& options)
{
    const Option* sign = options.find(OptionKind::SignWithKey);
    if (!sign)
        return {};
    require(sign->object && !sign->object->requestedID);
    VYRKeyDBObj& object = *sign->object;
    Signer signer{.key = &object, .options = OptionArguments(sign->sub, true)};
    if (object.kind == kVYRKeyDBObjKind_Key && object.material) {
        VYRKeyDBObj* best = nullptr;
        for (VYRKeyDBObj* subkey : object.subkeys)
            if (sUsable(*subkey, kVYRKeyUsage_SignMessages) && subkey->info()->hasSecret &&
                (!best || subkey->info()->creation >= best->info()->creation))
                best = subkey;
        signer.key = best ? best : &object;
    }
    const KeyInfo* info = signer.key->info();
    if (object.isCertificateOnly())
        return signer;
    if (!info || !info->hasSecret)
        fail(kVYRError_NotKeyPair);
    const KeyStanding standing = standingOf(*signer.key);
    if (standing.revoked || standing.expired)
        fail(standing.refusal());
    // A key that may not sign itself signs only through a subkey, and none may now.
    if (signer.key == &object && !(standing.usage & kVYRKeyUsage_SignMessages) &&
        sRefusalFor(object, kVYRKeyUsage_SignMessages) == kVYRError_KeyExpired)
        fail(kVYRError_KeyExpired);
    return signer;
}

} // namespace VYR::sdk

int32_t VYREncode(VYRContext* context, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    VYRJob job{.context = context, .options = VYR::sdk::takeOptions(first, rest)};
    va_end(rest);
    return VYR::sdk::guarded([&] {
        job.options.requireComplete();
        VYR::sdk::require(context);
        VYR::sdk::sEncode(job);
    });
}
