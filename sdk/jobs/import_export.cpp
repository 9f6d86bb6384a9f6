// Importing key text into a new database, and exporting keys and certificates.

#include "sdk/base/bio.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/armor.h"
#include "sdk/jobs/output.h"
#include "sdk/x509/certificate.h"

#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstring>

#include <algorithm>

using namespace VYR;
using namespace VYR::sdk;

namespace {

// Import cuts the input text into labelled blocks, turns the blocks it knows into keys or
// certificates in a fresh database, and attaches PEM private keys last, when the certificates they
// belong to are present. Input without blocks is read as raw bytes, as the format option says.
// Export goes the other way: it gathers the objects named in the options, writes their keys or one
// certificate into a single byte buffer, and delivers that buffer at the end. Both entry points
// collect their variable arguments first and do the rest inside guarded, whose result they return.
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";

/// One PEM or armored block of key text, as it stands.
struct TextBlock {
    // The label is a copy, but the text is a view into the input, from the first dash of the begin
    // line to the last dash of the end line, so the input must outlive the block.
    std::string label;
    std::string_view text;
};

// Blocks come back in the order of the text, and whatever stands between them is passed over. The
// end line must carry the label of the begin line; the first begin line without its end stops the
// scan, and the blocks before it are kept.
std::vector<TextBlock> sBlocks(std::string_view text)
{
    std::vector<TextBlock> blocks;
    size_t at = 0;
    while ((at = text.find(kBegin, at)) != std::string_view::npos) {
        const size_t labelEnd = text.find("-----", at + kBegin.size());
        if (labelEnd == std::string_view::npos)
            break;
        // With "-----BEGIN PUBLIC KEY-----" at 0, kBegin takes 11 characters and labelEnd is 21,
        // which leaves the 10 characters of "PUBLIC KEY".
        const std::string label(text.substr(at + kBegin.size(), labelEnd - at - kBegin.size()));
        const std::string tail = std::string(kEnd) + label + "-----";
        const size_t end = text.find(tail, labelEnd);
        if (end == std::string_view::npos)
            break;
        blocks.push_back({label, text.substr(at, end + tail.size() - at)});
        // Going on behind the end line keeps a begin line inside this block from starting a block
        // of its own.
        at = end + tail.size();
    }
    return blocks;
}

bool sIsLabel(const std::string& label, std::initializer_list<std::string_view> labels)
{
    return std::ranges::find(labels, label) != labels.end();
}

// Parses the PEM block and encodes the certificate again, so the result is plain DER whatever the
// line lengths of the text were.
std::vector<uint8_t> sCertificateDer(std::string_view pem)
{
    const Bio bio = memoryBio(pem.data(), pem.size());
    const Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!certificate)
        fail(kVYRError_CorruptData);
    // With a null pointer, i2d_X509 allocates the buffer itself, so it is copied out and then
    // released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate.get(), &der);
    if (length <= 0)
        fail(kVYRError_CorruptData);
    std::vector<uint8_t> bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

/// A certificate request, or a bare public key, imports as a certificate-only key that waits for
/// its certificate: the fingerprint is that of its public key.
void sAddPublicKey(VYRKeyDB& db, std::string_view pem, bool isRequest)
{
    const Bio bio = memoryBio(pem.data(), pem.size());
    std::string userID;
    EvpKey key;
    if (isRequest) {
        X509_REQ* request = PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr);
        if (!request)
            fail(kVYRError_CorruptData);
        EVP_PKEY* inside = X509_REQ_get0_pubkey(request);
        // The request must be signed by the key it holds. If it is not, key stays null and the
        // failure comes further down, after the request has been freed.
        const bool verified = inside && X509_REQ_verify(request, inside) == 1;
        if (verified) {
            // X509_REQ_get0_pubkey only lends the key, so it needs a reference of its own to
            // outlive X509_REQ_free.
            EVP_PKEY_up_ref(inside);
            key.reset(inside);
            char name[256] = {};
            X509_NAME_get_text_by_NID(X509_REQ_get_subject_name(request), NID_pkcs9_emailAddress,
                                      name, sizeof name);
            // The mail address in the subject comes first, and the common name is read only when
            // there is none. The buffer holds at most 255 characters and the final null.
            if (!name[0])
                X509_NAME_get_text_by_NID(X509_REQ_get_subject_name(request), NID_commonName, name,
                                          sizeof name);
            // A name with an "@" is put in angle brackets like the address in a user ID; another
            // name stands as it is.
            userID = std::strchr(name, '@') ? "<" + std::string(name) + ">" : name;
        }
        X509_REQ_free(request);
    } else {
        key.reset(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    }
    if (!key)
        fail(kVYRError_CorruptData);
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key.get(), &der);
    if (length <= 0)
        fail(kVYRError_CorruptData);
    std::vector<uint8_t> spki(der, der + length);
    OPENSSL_free(der);
    // The SHA-1 runs over the whole SubjectPublicKeyInfo, algorithm included, so a request and a
    // bare public key with the same encoding get the same 20 bytes.
    std::vector<uint8_t> fingerprint(SHA_DIGEST_LENGTH);
    SHA1(spki.data(), spki.size(), fingerprint.data());
    // A key that is already there is left as it is: the second copy adds nothing, not even the
    // user ID of its request.
    for (VYRKeyDBObj* existing : liveKeys(db))
        if (existing->fingerprint == fingerprint)
            return;
    VYRKeyDBObj* made = db.newObject(kVYRKeyDBObjKind_Key, nullptr);
    made->fingerprint = std::move(fingerprint);
    made->publicKeyDer = std::move(spki);
    db.keys.push_back(made);
    // A bare public key has no name, and neither does a request without address or common name, so
    // such a key gets no user ID.
    if (!userID.empty()) {
        VYRKeyDBObj* name = db.newObject(kVYRKeyDBObjKind_UserID, made);
        name->userID = userID;
        made->userIDs.push_back(name);
    }
}

/// Gives a PEM private key to the certificate-only key whose certificate holds its public key.
void sAttachPrivateKey(VYRKeyDB& db, std::string_view pem)
{
    const Bio bio = memoryBio(pem.data(), pem.size());
    // An encrypted private key keeps its protection; its public half is in the certificate.
    for (VYRKeyDBObj* key : liveKeys(db)) {
        // Only keys without OpenPGP material of their own are candidates, and among them only
        // those whose certificate has no private key yet.
        if (!key->isCertificateOnly())
            continue;
        VYRKeyDBObj* certificate = firstCertificate(*key);
        if (certificate && certificate->certificate->privateKeyPem.empty()) {
            // The match is tried on a copy, and the certificate object is pointed at it only on
            // success, so a key that does not fit leaves the shared data unchanged. A private key
            // that fits nothing is dropped without an error.
            auto data = std::make_shared<CertificateData>(*certificate->certificate);
            data->privateKeyPem = secretOf(pem.data(), pem.size());
            if (privateKeyMatches(*data)) {
                certificate->certificate = data;
                return;
            }
        }
    }
}

/// The keys of an armored key block, read out of its armor here, since RNP warns on standard
/// error of armor without a checksum line; a block that does not read here goes to RNP as it is.
std::vector<SharedKeyMaterial> sReadKeyBlock(const TextBlock& block)
{
    std::optional<ArmoredBlock> read = findArmor(block.text, 0);
    if (!read || read->label != block.label || read->clearSigned)
        return readKeys(
            std::span(reinterpret_cast<const uint8_t*>(block.text.data()), block.text.size()));
    // The packets may hold secret keys, so they move into a Secret and the ordinary buffer is
    // wiped. The copy has to come first, since the wipe clears its source.
    const Secret packets(read->data.begin(), read->data.end());
    OPENSSL_cleanse(read->data.data(), read->data.size());
    return readKeys(packets);
}

void sImport(VYRKeyDB& db, std::span<const uint8_t> input, uint32_t format)
{
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const std::vector<TextBlock> blocks = sBlocks(text);
    // Private keys wait here until the other blocks are in, so one that precedes its certificate
    // in the text still finds it.
    std::vector<std::string_view> privateKeys;
    bool imported = false;
    for (const TextBlock& block : blocks) {
        if (sIsLabel(block.label, {"PGP PUBLIC KEY BLOCK", "PGP PRIVATE KEY BLOCK"})) {
            for (const SharedKeyMaterial& key : sReadKeyBlock(block))
                addKey(db, key);
            imported = true;
        } else if (sIsLabel(block.label,
                            {"CERTIFICATE", "X509 CERTIFICATE", "TRUSTED CERTIFICATE"})) {
            addCertificate(db, std::make_shared<CertificateData>(
                                   CertificateData{sCertificateDer(block.text), {}}));
            imported = true;
        } else if (sIsLabel(block.label,
                            {"CERTIFICATE REQUEST", "NEW CERTIFICATE REQUEST", "PUBLIC KEY"})) {
            sAddPublicKey(db, block.text, block.label != "PUBLIC KEY");
            imported = true;
        } else if (sIsLabel(block.label, {"PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "RSA PRIVATE KEY",
                                          "EC PRIVATE KEY"})) {
            privateKeys.push_back(block.text);
        }
    }
    // Only input without a single complete block gets here, so the format has no say once a block
    // was found. The bytes then go in as one DER certificate or as OpenPGP keys.
    if (blocks.empty() && !input.empty()) {
        if (format == kVYRFormat_PEMCertificate) {
            addCertificate(db, std::make_shared<CertificateData>(
                                   CertificateData{{input.begin(), input.end()}, {}}));
        } else {
            for (const SharedKeyMaterial& key : readKeys(input))
                addKey(db, key);
        }
        imported = true;
    }
    for (const std::string_view pem : privateKeys)
        sAttachPrivateKey(db, pem);
    // Private keys alone do not set imported, nor do blocks with unknown labels, so such text
    // fails, as does empty input. A block that was read but left no live key fails too.
    if (!imported || liveKeys(db).empty())
        fail(kVYRError_CorruptData);
}

// The Base64 is cut into lines of 64 characters: 100 characters give one line of 64 and one of 36.
std::string sPem(std::span<const uint8_t> der)
{
    std::string text = "-----BEGIN CERTIFICATE-----\n";
    const std::string encoded = base64(der);
    for (size_t at = 0; at < encoded.size(); at += 64)
        text.append(encoded.substr(at, 64)).append("\n");
    return text + "-----END CERTIFICATE-----\n";
}

void sAppend(std::vector<uint8_t>& output, std::string_view text)
{
    output.insert(output.end(), text.begin(), text.end());
}

// Appends one key to the output: its OpenPGP packets first, then, in armored output only, its
// public key or certificates as PEM.
void sExportKey(VYRKeyDBObj& key, bool withSecrets, bool armored, std::vector<uint8_t>& output)
{
    if (key.material) {
        const KeyMaterial& material = *key.material;
        // Asking for secrets of a key that has none is no error; its public packets are written
        // instead.
        const bool secret = withSecrets && !material.secretPackets.empty();
        std::span<const uint8_t> packets = material.publicPackets;
        if (secret)
            packets = material.secretPackets;
        if (armored)
            sAppend(output,
                    armor(packets, secret ? "PGP PRIVATE KEY BLOCK" : "PGP PUBLIC KEY BLOCK", {},
                          "\n"));
        else
            output.insert(output.end(), packets.begin(), packets.end());
        // Subkeys without their secret travel in the public block beside the secret one.
        const bool secretLess = std::ranges::any_of(
            material.subkeys, [](const KeyInfo& subkey) { return !subkey.hasSecret; });
        if (secret && secretLess && armored)
            sAppend(output, armor(material.publicPackets, "PGP PUBLIC KEY BLOCK", {}, "\n"));
        else if (secret && secretLess)
            output.insert(output.end(), material.publicPackets.begin(),
                          material.publicPackets.end());
    }
    // What follows is PEM text, which has no place in a stream of binary packets.
    if (!armored)
        return;
    // A certificate already holds the public key, so the bare one is written only while the key
    // still waits for its certificate.
    if (!key.publicKeyDer.empty() && !firstCertificate(key)) {
        std::string pem = "-----BEGIN PUBLIC KEY-----\n";
        const std::string encoded = base64(key.publicKeyDer);
        for (size_t at = 0; at < encoded.size(); at += 64)
            pem.append(encoded.substr(at, 64)).append("\n");
        sAppend(output, pem + "-----END PUBLIC KEY-----\n");
    }
    for (VYRKeyDBObj* userID : key.userIDs) {
        for (VYRKeyDBObj* signature : userID->signatures) {
            if (signature->removed || userID->removed)
                continue;
            sAppend(output, sPem(signature->certificate->der));
            const Secret& pem = signature->certificate->privateKeyPem;
            if (withSecrets && key.isCertificateOnly() && !pem.empty()) {
                output.insert(output.end(), pem.begin(), pem.end());
                // The next block has to begin on a line of its own.
                if (pem.back() != '\n')
                    output.push_back('\n');
            }
        }
    }
}

std::vector<VYRKeyDBObj*> sExported(const OptionArguments& options)
{
    std::vector<VYRKeyDBObj*> objects;
    for (const Option& option : options.all()) {
        if (option.kind == OptionKind::ExportObject && option.object)
            objects.push_back(option.object);
        if (option.kind == OptionKind::ExportSet && option.set)
            std::ranges::copy(membersOf(*option.set), std::back_inserter(objects));
    }
    return objects;
}

void sExport(const OptionArguments& options)
{
    const Option& output = requireOutput(options);
    const uint32_t format =
        static_cast<uint32_t>(options.number(OptionKind::OutputFormat, kVYRFormat_Keys));
    // Certificates are armored unless the options say otherwise, and the other formats are binary
    // unless they ask for armor.
    const bool armored = options.flag(OptionKind::ArmorOutput, format == kVYRFormat_Certificates);
    const bool withSecrets = options.flag(OptionKind::ExportPrivate, false);
    const std::vector<VYRKeyDBObj*> objects = sExported(options);
    require(!objects.empty());

    std::vector<uint8_t> bytes;
    if (format == kVYRFormat_Certificates) {
        // This format writes one certificate, from the first object alone: its own if it has one,
        // else the first of its key.
        VYRKeyDBObj* object = objects.front();
        VYRKeyDBObj* certificate = object->certificate ? object : firstCertificate(*object->key);
        if (!certificate)
            fail(kVYRError_NoCertificate);
        if (armored)
            sAppend(bytes, sPem(certificate->certificate->der));
        else
            bytes = certificate->certificate->der;
    } else if (format == kVYRFormat_Keys || format == kVYRFormat_OpenPGP) {
        // Objects of the same key stand for the whole key, which is written once: a key and two of
        // its user IDs give one export.
        std::vector<VYRKeyDBObj*> done;
        for (VYRKeyDBObj* object : objects) {
            if (object->requestedID || std::ranges::find(done, object->key) != done.end())
                continue;
            done.push_back(object->key);
            sExportKey(*object->key, withSecrets, armored, bytes);
        }
    } else {
        fail(kVYRError_BadParams);
    }
    deliver(output, bytes);
}

} // namespace

int32_t VYRImport(VYRContext* context, VYRKeyDB** db, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        options.requireComplete();
        require(context && db);
        const Option* input = options.find(OptionKind::InputBuffer);
        require(input && (input->data || input->size == 0));
        auto made = std::make_unique<VYRKeyDB>();
        made->context = context;
        // The caller's pointer is set only after the import has succeeded; until then the new
        // database belongs to made, which frees it on failure.
        sImport(*made, std::span(static_cast<const uint8_t*>(input->data), input->size),
                static_cast<uint32_t>(options.number(OptionKind::InputFormat, kVYRFormat_OpenPGP)));
        *db = made.release();
    });
}

int32_t VYRExport(VYRContext* context, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        options.requireComplete();
        require(context);
        sExport(options);
    });
}
