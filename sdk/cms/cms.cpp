// CMS: detached SignedData and EnvelopedData for S/MIME, and reading all three forms, with OpenSSL.

#include "common/owned.h"
#include "sdk/base/bio.h"
#include "sdk/base/failure.h"
#include "sdk/jobs/decode.h"
#include "sdk/jobs/encode.h"
#include "sdk/jobs/job.h"
#include "sdk/jobs/output.h"
#include "sdk/x509/certificate.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <ctime>

namespace VYR::sdk {

namespace {

using Cms = std::unique_ptr<CMS_ContentInfo, rnp::Releaser<CMS_ContentInfo_free>>;
using Certificates =
    std::unique_ptr<STACK_OF(X509),
                    rnp::Releaser<[](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }>>;

// Makes and reads CMS messages with OpenSSL. Encoding takes the certificate of the signer or of
// each recipient, lets OpenSSL build the structure over the input option, and delivers its DER
// form. Decoding first collects the certificates in the job's databases, then parses the message
// and either decrypts it or checks its signatures, reporting what it finds as events. Handlers may
// add passphrases, signed data or databases during an event, so the decoder looks at the options
// and databases again afterwards. A failure leaves either as an exception or as a returned code.
constexpr uint32_t kDefaultHash = kVYRHashAlgorithm_SHA256;

struct HashNid {
    uint32_t hash;
    int nid;
};

// Searched both ways, by `hash` when signing and by `nid` when a signature is reported, so each
// value should stand only once in its column.
constexpr HashNid kHashNids[] = {
    {kVYRHashAlgorithm_MD5, NID_md5},       {kVYRHashAlgorithm_SHA1, NID_sha1},
    {kVYRHashAlgorithm_SHA256, NID_sha256}, {kVYRHashAlgorithm_SHA384, NID_sha384},
    {kVYRHashAlgorithm_SHA512, NID_sha512}, {kVYRHashAlgorithm_SHA224, NID_sha224},
};

struct ContentCipher {
    std::vector<uint8_t> oid; ///< the encoded object identifier, tag and length included
    uint32_t cipher;
};

/// The cipher of enveloped content. The content-encryption identifiers are the only cipher
/// identifiers that enveloped data holds, so the first one found names it.
uint32_t sContentCipher(std::span<const uint8_t> der)
{
    static const ContentCipher kCiphers[] = {
        {{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x02},
         kVYRCipherAlgorithm_AES128},
        {{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x16},
         kVYRCipherAlgorithm_AES192},
        {{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2A},
         kVYRCipherAlgorithm_AES256},
        {{0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07},
         kVYRCipherAlgorithm_TripleDES},
    };
    // Starts past every possible offset, so the first match is taken; after that only an earlier
    // one replaces it, whatever the order of the table. Without a match the result is 0.
    size_t first = der.size();
    uint32_t found = 0;
    for (const auto& [oid, cipher] : kCiphers) {
        const auto at = std::search(der.begin(), der.end(), oid.begin(), oid.end());
        const size_t offset = static_cast<size_t>(at - der.begin());
        if (at != der.end() && offset < first) {
            first = offset;
            found = cipher;
        }
    }
    return found;
}

std::vector<uint8_t> sContents(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // A copy, since the pointer belongs to the stream and goes with it. A length that is not
    // positive gives an empty vector.
    return {data, data + std::max(length, 0L)};
}

std::vector<uint8_t> sDer(CMS_ContentInfo* cms)
{
    const Bio out(BIO_new(BIO_s_mem()));
    if (!out || i2d_CMS_bio(out.get(), cms) != 1)
        fail(kVYRError_OutOfMemory);
    return sContents(out.get());
}

Bio sInput(const OptionArguments& options)
{
    const Option* input = options.find(OptionKind::InputBuffer);
    // An empty input is allowed, even with a null pointer. The stream reads straight from the
    // option's memory, so the options must outlive it.
    require(input && (input->data || input->size == 0));
    return memoryBio(input->data, input->size);
}

Certificate sX509(const CertificateData& data)
{
    return std::move(certificateFacts(data).x509);
}

/// The certificate that a key signs or decrypts CMS with.
const VYRKeyDBObj* sCertificateOf(VYRKeyDBObj& object)
{
    if (object.certificate)
        return &object;
    const VYRKeyDBObj* certificate = firstCertificate(*object.key);
    if (!certificate)
        fail(kVYRError_NoCertificate);
    return certificate;
}

/// The certificate that a key signs or encrypts CMS with; one outside its dates is refused as
/// an expired key is.
const VYRKeyDBObj* sCurrentCertificateOf(VYRKeyDBObj& object)
{
    const VYRKeyDBObj* certificate = sCertificateOf(object);
    if (isOutOfDate(sX509(*certificate->certificate).get()))
        fail(kVYRError_KeyExpired);
    return certificate;
}

void sSign(VYRJob& job, const OptionArguments& options)
{
    const Signer signer = signerOf(options);
    require(signer.key != nullptr);
    // The signer's own options come before those of the job. When the option found holds no
    // object, or there is none, the signing key's certificate serves.
    const Option* chosen = signer.options.find(OptionKind::SMIMESigner);
    if (!chosen)
        chosen = options.find(OptionKind::SMIMESigner);
    const VYRKeyDBObj* certificate = chosen && chosen->object
                                         ? sCurrentCertificateOf(*chosen->object)
                                         : sCurrentCertificateOf(*signer.key);
    VYRKeyDBObj* holder = certificate->certifies ? certificate->certifies : certificate->key;
    const PrivateKeyAndCertificate key = privateKeyAndCertificate(holder, signer.options);
    const Certificate x509 = sX509(*certificate->certificate);

    const uint32_t hash = static_cast<uint32_t>(options.number(OptionKind::Hash, kDefaultHash));
    const auto* nid = std::ranges::find(kHashNids, hash, &HashNid::hash);
    if (nid == std::end(kHashNids))
        fail(kVYRError_UnsupportedAlgorithm);
    // CMS_PARTIAL keeps the structure open, so that the signer can be added with the chosen digest
    // before CMS_final signs. CMS_BINARY keeps line ends as they are, and CMS_DETACHED leaves the
    // content out of the result.
    constexpr unsigned kFlags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    const Cms cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, kFlags));
    if (!cms || !CMS_add1_signer(cms.get(), x509.get(), key.key.get(),
                                 EVP_get_digestbynid(nid->nid), CMS_BINARY))
        fail(kVYRError_UnknownError);
    const Bio input = sInput(options);
    if (CMS_final(cms.get(), input.get(), nullptr, CMS_DETACHED | CMS_BINARY) != 1)
        fail(kVYRError_UnknownError);
    // Sent before the output, so that a handler that returns a code stops the job with nothing
    // delivered.
    VYREvent event{.type = kVYREventType_SignatureHash};
    event.data.signatureHash.hashAlgorithm = static_cast<VYRHashAlgorithm_>(hash);
    if (const int32_t stop = sendEvent(job, event))
        fail(stop);
    deliver(requireOutput(options), sDer(cms.get()));
}

void sEnvelope(const OptionArguments& options)
{
    const std::vector<VYRKeyDBObj*> recipients = recipientsOf(options, false);
    require(!recipients.empty());
    Certificates certificates(sk_X509_new_null());
    for (VYRKeyDBObj* recipient : recipients) {
        // One recipient without a certificate, or with one outside its dates, fails the whole
        // message. When the push fails, `x509` still owns the certificate and frees it; a stack
        // that could not be made fails here too.
        Certificate x509 = sX509(*sCurrentCertificateOf(*recipient)->certificate);
        if (!sk_X509_push(certificates.get(), x509.get()))
            fail(kVYRError_OutOfMemory);
        (void)x509.release(); // the stack owns it now
    }
    const Bio input = sInput(options);
    const Cms cms(CMS_encrypt(certificates.get(), input.get(), EVP_aes_256_cbc(), CMS_BINARY));
    if (!cms)
        fail(kVYRError_UnsupportedAlgorithm);
    deliver(requireOutput(options), sDer(cms.get()));
}

/// A certificate of the job's databases, with the key that holds it.
struct KnownCertificate {
    // Both pointers refer to objects of a database and do not keep them alive; only `x509` is held
    // by the entry itself.
    VYRKeyDBObj* holder;
    const VYRKeyDBObj* certificate;
    Certificate x509;
};

// Walks the live keys, their user IDs and signatures, and keeps each signature that carries a
// certificate and is not removed. A certificate held in two databases appears twice.
std::vector<KnownCertificate> sKnown(const CMSCallbacks& callbacks)
{
    std::vector<KnownCertificate> known;
    for (VYRKeyDB* db : callbacks.databases())
        for (VYRKeyDBObj* key : liveKeys(*db))
            for (VYRKeyDBObj* userID : key->userIDs)
                for (VYRKeyDBObj* signature : userID->signatures)
                    if (!signature->removed && signature->certificate)
                        known.push_back({signature->certifies ? signature->certifies : key,
                                         signature, sX509(*signature->certificate)});
    return known;
}

// Decodes one message. The job and the callbacks are held by reference and must outlive the
// decoder. `known_` is a snapshot taken at the start, the measure both for who can decrypt and for
// whose signatures count as known.
class CMSDecoder {
public:
    CMSDecoder(VYRJob& job, const CMSCallbacks& callbacks)
        : job_(job), callbacks_(callbacks), known_(sKnown(callbacks))
    {}

    int32_t decode(std::span<const uint8_t> input)
    {
        input_ = input;
        const Bio bio = memoryBio(input.data(), input.size());
        Cms cms(d2i_CMS_bio(bio.get(), nullptr));
        ERR_clear_error();
        // Input that does not parse ends here before any event. A type other than enveloped or
        // signed data gets both Lex events and then the same code.
        if (!cms)
            return kVYRError_CorruptData;
        VYREvent begin{.type = kVYREventType_BeginLex};
        callbacks_.emit(begin);
        const int type = OBJ_obj2nid(CMS_get0_type(cms.get()));
        int32_t result = kVYRError_CorruptData;
        if (type == NID_pkcs7_enveloped)
            result = open(cms.get());
        else if (type == NID_pkcs7_signed)
            result = verify(cms.get());
        VYREvent end{.type = kVYREventType_EndLex};
        callbacks_.emit(end);
        ERR_clear_error();
        return result;
    }

private:
    void analyze(uint32_t kind)
    {
        VYREvent event{.type = kVYREventType_Analyze};
        event.data.analyze.sectionType = kind;
        callbacks_.emit(event);
    }

    int32_t open(CMS_ContentInfo* cms)
    {
        analyze(kVYRSectionType_Encrypted);
        std::vector<const KnownCertificate*> recipients;
        STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(cms);
        for (int i = 0; i < sk_CMS_RecipientInfo_num(infos); ++i) {
            CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(infos, i);
            // The comparison below, which gives 0 for a match, is defined for key transport alone,
            // so recipients of other kinds are passed over.
            if (CMS_RecipientInfo_type(info) != CMS_RECIPINFO_TRANS)
                continue;
            for (const KnownCertificate& known : known_)
                if (CMS_RecipientInfo_ktri_cert_cmp(info, known.x509.get()) == 0)
                    recipients.push_back(&known);
        }
        std::vector<VYRKeyID> ids;
        ids.reserve(recipients.size());
        for (const KnownCertificate* known : recipients)
            ids.push_back(keyIDOfObject(*known->holder));
        const auto databases = callbacks_.databases();
        // The set, and the reference to its database that it holds, go however the event ends.
        Owned<VYRKeySet, VYRFreeKeySet> set;
        if (!databases.empty()) {
            auto made = std::make_unique<VYRKeySet>(VYRKeySet{databases.front(), false, {}});
            // The count goes up only after the allocation worked, and `set` takes over before the
            // members are added, so an exception at either step leaves no stray reference.
            ++databases.front()->references;
            set.reset(made.release());
            for (const KnownCertificate* known : recipients)
                set->members.push_back(known->holder);
        }
        VYREvent event{.type = kVYREventType_Recipients};
        event.data.recipients = {set.get(), 0, static_cast<uint32_t>(ids.size()), ids.data()};
        const int32_t stop = sendEvent(job_, event);
        set.reset();
        if (stop)
            fail(stop);

        bool locked = false;
        // Each round tries every matching certificate. When none opens the message, the handler is
        // asked for a passphrase, and another round follows only if the number of passphrases
        // changed, since it would otherwise repeat the same failure. The bound ends the loop even
        // when the handler keeps adding wrong ones.
        for (uint32_t attempt = 1; attempt <= 16; ++attempt) {
            for (const KnownCertificate* known : recipients) {
                std::optional<PrivateKeyAndCertificate> key;
                try {
                    key = privateKeyAndCertificate(known->holder, job_.options);
                } catch (const Failure& failure) {
                    // Remembered over all rounds, because it decides the final code: a matching
                    // key that was refused for its passphrase gives kVYRError_BadPassphrase
                    // instead of kVYRError_CorruptData.
                    locked = locked || failure.code == kVYRError_BadPassphrase;
                    continue;
                }
                // A new stream for each attempt, so that what a failed one wrote cannot mix with
                // the output of the next.
                const Bio out(BIO_new(BIO_s_mem()));
                if (CMS_decrypt(cms, key->key.get(), known->x509.get(), nullptr, out.get(),
                                CMS_BINARY) != 1) {
                    ERR_clear_error();
                    continue;
                }
                VYRKeyID used = keyIDOfObject(*known->holder);
                VYREvent decrypted{.type = kVYREventType_Decryption};
                decrypted.data.decryption = {
                    static_cast<VYRCipherAlgorithm_>(sContentCipher(input_)),
                    known->holder,
                    1,
                    &used,
                    nullptr,
                    0,
                    nullptr};
                callbacks_.emit(decrypted);
                callbacks_.opened();
                callbacks_.output(sContents(out.get()));
                return kVYRError_NoErr;
            }
            const size_t before = job_.options.passphrases().size();
            VYREvent passphrase{.type = kVYREventType_Passphrase};
            passphrase.data.passphrase = {nullptr, 0, attempt};
            callbacks_.emit(passphrase);
            if (job_.options.passphrases().size() == before)
                break;
        }
        VYREvent closed{.type = kVYREventType_NotDecrypted};
        callbacks_.emit(closed);
        return recipients.empty() ? kVYRError_NoDecryptionKey
               : locked           ? kVYRError_BadPassphrase
                                  : kVYRError_CorruptData;
    }

    int32_t verify(CMS_ContentInfo* cms)
    {
        const bool detached = CMS_is_detached(cms) == 1;
        analyze(detached ? kVYRSectionType_DetachedSignature : kVYRSectionType_Signed);
        std::optional<std::span<const uint8_t>> data = signedData();
        if (detached && !data) {
            VYREvent ask{.type = kVYREventType_DetachedSignature};
            callbacks_.emit(ask);
            // signedData reads the options anew on each call, so data that the handler added
            // during the event is found now. Without it a detached signature has nothing to be
            // checked against.
            data = signedData();
            if (!data)
                return kVYRError_CorruptData;
        }
        const Bio out(BIO_new(BIO_s_mem()));
        // One result for the whole message: CMS_verify succeeds only when every signer's signature
        // holds, so with two signers and one bad signature both are reported as not verified.
        bool verified = checkSignatures(cms, data, out.get());
        // Embedded content goes out before the Signature events, so a receiver cannot judge it
        // until those have come.
        if (!detached) {
            if (!verified) {
                // The content of a signature that fails is delivered still, unchecked.
                const Bio raw(BIO_new(BIO_s_mem()));
                CMS_verify(cms, knownCertificates().get(), nullptr, nullptr, raw.get(),
                           CMS_NO_CONTENT_VERIFY | CMS_NO_ATTR_VERIFY | CMS_NO_SIGNER_CERT_VERIFY |
                               CMS_BINARY);
                ERR_clear_error();
                callbacks_.output(sContents(raw.get()));
            } else {
                callbacks_.output(sContents(out.get()));
            }
        }
        bool allKnown = true;
        STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
        for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i) {
            CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, i);
            const size_t databases = callbacks_.databases().size();
            bool known = signatureEvent(signer, verified);
            // A missing signer comes again once the handler added a database.
            if (!known && callbacks_.databases().size() > databases) {
                known_ = sKnown(callbacks_);
                // The signer's certificate may be known now, so the check runs again with it. No
                // stream is given, as the content went out already. The signer then gets a second
                // Signature event.
                verified = checkSignatures(cms, data, nullptr);
                known = signatureEvent(signer, verified);
            }
            allKnown = known && allKnown;
        }
        callbacks_.opened();
        // The code tells only whether the signers are known. A failed signature by a known signer
        // still returns kVYRError_NoErr and shows in the event's `verified`.
        return allKnown ? kVYRError_NoErr : kVYRError_SMIMESignerUnknown;
    }

    /// The certificates of the job's keys. The signer's certificate may come with the message;
    /// only these are known.
    Certificates knownCertificates() const
    {
        Certificates extra(sk_X509_new_null());
        for (const KnownCertificate& known : known_) {
            // The stack frees each certificate it holds, so each needs a reference beside the one
            // in `known_`.
            X509_up_ref(known.x509.get());
            sk_X509_push(extra.get(), known.x509.get());
        }
        return extra;
    }

    /// Whether every signature holds over the content, which goes to `out` when it is given.
    /// A signer that one of the job's certificates names is checked with that certificate and
    /// no other, also when an earlier check found it among those that the message carried.
    bool checkSignatures(CMS_ContentInfo* cms, const std::optional<std::span<const uint8_t>>& data,
                         BIO* out) const
    {
        STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
        // CMS_set1_signers_certs passes over a signer that has a certificate already, so what an
        // earlier check left has to go first. For signers that the job's certificates do not name,
        // CMS_verify then looks among those in the message.
        for (int i = 0; i < sk_CMS_SignerInfo_num(signers); ++i)
            CMS_SignerInfo_set1_signer_cert(sk_CMS_SignerInfo_value(signers, i), nullptr);
        const Certificates known = knownCertificates();
        CMS_set1_signers_certs(cms, known.get(), CMS_NOINTERN);
        const Bio content = data ? memoryBio(data->data(), data->size()) : nullptr;
        // No chain is checked here; signatureEvent judges the certificate by its presence in the
        // databases, its purpose and its dates. Without `content` the data inside the message is
        // checked.
        const bool verified = CMS_verify(cms, nullptr, nullptr, content.get(), out,
                                         CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1;
        ERR_clear_error();
        return verified;
    }

    /// The job's certificate that a signer was checked with: byte for byte one of them, never
    /// one that merely has the same issuer and serial number.
    const KnownCertificate* checkedBy(CMS_SignerInfo* signer) const
    {
        // checkSignatures has to run first, as it sets the certificate read here. The pointer
        // returned leads into `known_` and ends when verify rebuilds that vector.
        X509* used = nullptr;
        CMS_SignerInfo_get0_algs(signer, nullptr, &used, nullptr, nullptr);
        if (!used)
            return nullptr;
        for (const KnownCertificate& candidate : known_)
            if (X509_cmp(used, candidate.x509.get()) == 0)
                return &candidate;
        return nullptr;
    }

    bool signatureEvent(CMS_SignerInfo* signer, bool verified)
    {
        const KnownCertificate* known = checkedBy(signer);
        VYREvent event{.type = kVYREventType_Signature};
        VYRSignatureEventData& data = event.data.signature;
        if (known)
            data.signingKeyID = keyIDOfObject(*known->holder);
        data.signingKey = known ? known->holder : nullptr;
        X509_ALGOR* digest = nullptr;
        CMS_SignerInfo_get0_algs(signer, nullptr, nullptr, &digest, nullptr);
        if (digest) {
            const ASN1_OBJECT* object = nullptr;
            X509_ALGOR_get0(&object, nullptr, nullptr, digest);
            const int nid = OBJ_obj2nid(object);
            const auto* hash = std::ranges::find(kHashNids, nid, &HashNid::nid);
            data.hashAlgorithm =
                hash == std::end(kHashNids) ? 0 : static_cast<VYRHashAlgorithm_>(hash->hash);
        }
        // As for OpenPGP: a weak hash proves nothing, a certificate that may not sign mail
        // verifies nothing, and one outside its dates is an expired key.
        const bool weakHash = data.hashAlgorithm == kVYRHashAlgorithm_MD5 ||
                              data.hashAlgorithm == kVYRHashAlgorithm_SHA1;
        const bool maySign =
            known && X509_check_purpose(known->x509.get(), X509_PURPOSE_SMIME_SIGN, 0) == 1;
        data.checked = known != nullptr;
        // For a SHA-1 signature by a known certificate that is in its dates and may sign,
        // `checked` is true and `keyValidity` complete, but `verified` stays false. A certificate
        // outside its dates loses its validity, not `verified`.
        data.verified = known && verified && maySign && !weakHash;
        data.keyExpired = known && isOutOfDate(known->x509.get());
        const bool valid = maySign && !data.keyExpired;
        data.keyMeetsValidityThreshold = valid;
        data.keyValidity = valid ? kVYRValidity_Complete : kVYRValidity_Unknown;
        const int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1);
        if (index >= 0) {
            X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, index);
            ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
            std::tm when{};
            // Both time types are stored as an ASN1_STRING, so the `utctime` member serves for
            // either. The time is the signer's own claim.
            if (value && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME) &&
                ASN1_TIME_to_tm(value->value.utctime, &when) == 1)
                data.creationTime = static_cast<VYRTime>(timegm(&when));
        }
        callbacks_.emit(event);
        return known != nullptr;
    }

    std::optional<std::span<const uint8_t>> signedData() const
    {
        const Option* detached = job_.options.find(OptionKind::DetachedSignature);
        if (!detached)
            return std::nullopt;
        // Null data counts only with size 0, which stands for empty signed content. No such entry
        // gives nothing, so verify can tell missing data from empty data.
        for (const Option& nested : detached->sub)
            if (nested.kind == OptionKind::InputBuffer && (nested.data || nested.size == 0))
                return std::span(static_cast<const uint8_t*>(nested.data), nested.size);
        return std::nullopt;
    }

    VYRJob& job_;
    std::span<const uint8_t> input_;
    const CMSCallbacks& callbacks_;
    std::vector<KnownCertificate> known_;
};

} // namespace

void encodeCMS(VYRJob& job, const OptionArguments& options)
{
    const uint32_t format = static_cast<uint32_t>(options.number(OptionKind::OutputFormat, 0));
    // Only the signed format signs; any other value, also the 0 of a missing option, makes an
    // envelope.
    if (format == kVYRFormat_CMSSigned)
        sSign(job, options);
    else
        sEnvelope(options);
}

int32_t decodeCMS(VYRJob& job, std::span<const uint8_t> input, const CMSCallbacks& callbacks)
{
    return CMSDecoder(job, callbacks).decode(input);
}

} // namespace VYR::sdk
