// Exports, signature checks and certificate matches, all through the crypto layer's options.

#include "tests/server/Keys.h"

#include <openssl/pem.h>

#include <stdexcept>
#include <vector>

namespace VYR::test::keyserver {

namespace {

// Answers the test server's questions about keys by handing armored text to the crypto layer and
// reading back what it makes of it. Each check imports the public key into a database of its own,
// which is dropped afterwards, so no key from one check can influence the next. A signature check
// gathers its verdict through an event handler while the decoding runs. A certificate check
// imports key and certificate together and looks at where the certificate ended up.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
using Block = Owned<void, VYRFreeData>;

// Both outcomes are kept apart because one input can carry several signatures: a good one must not
// hide a bad one.
struct Verdict {
    bool good = false;
    bool bad = false;
};

// Runs during `VYRDecode`, with the caller's Verdict as `userValue`. A signature counts as good
// only if it was checked, verified and matched to a key in the database; anything less is bad.
// Other events pass, and returning no error lets the decoding go on.
int32_t sRecordSignature(VYRContext*, VYREvent* event, void* userValue)
{
    auto& verdict = *static_cast<Verdict*>(userValue);
    if (event->type == kVYREventType_Signature) {
        const auto& signature = event->data.signature;
        (signature.checked && signature.verified && signature.signingKey ? verdict.good
                                                                         : verdict.bad) = true;
    }
    return kVYRError_NoErr;
}

KeyDB sImported(VYRContext* context, std::string_view text)
{
    KeyDB keys;
    if (VYRImport(context, out(keys), VYROInputBuffer(context, text.data(), text.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)) != 0)
        return nullptr;
    return keys;
}

std::string sPem(X509* certificate)
{
    Owned<BIO, BIO_free> bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_X509(bio.get(), certificate))
        throw std::runtime_error("cannot write a certificate");
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before the BIO is freed
    // on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

std::string sDer(X509* certificate)
{
    // Starting from null makes `i2d_X509` allocate the buffer, which then has to be released with
    // `OPENSSL_free`.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length < 0)
        throw std::runtime_error("cannot write a certificate");
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

/// Whether a user ID of the only key of a database holds the certificate.
bool sHoldsCertificate(KeyDB& keys, const std::string& der)
{
    uint32_t count = 0;
    // A certificate for other key material comes in as a second key, so a count of 2 already means
    // no match.
    if (VYRCountKeysInKeyDB(keys.get(), &count) != 0 || count != 1)
        return false;
    Owned<VYRKeyIter, VYRFreeKeyIter> iterator;
    VYRKeyDBObj* object = nullptr;
    if (VYRNewKeyIterFromKeyDB(keys.get(), out(iterator)) != 0)
        return false;
    if (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &object) != 0)
        return false;
    while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_UserID, &object) == 0) {
        while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Signature, &object) == 0) {
            unsigned char isCertificate = 0;
            // Only a certificate of the same length can be equal, so the buffer needs no more room
            // than the one sought.
            std::vector<char> held(der.size());
            size_t size = 0;
            if (VYRGetKeyDBObjBooleanProperty(object, kVYRSignatureProperty_IsCertificate,
                                              &isCertificate) == 0 &&
                isCertificate &&
                VYRGetKeyDBObjDataProperty(object, kVYRCertificateProperty_DER, held.data(),
                                           held.size(), &size) == 0 &&
                std::string_view(held.data(), size) == der)
                return true;
        }
    }
    return false;
}

} // namespace

KeyRing::KeyRing()
{
    if (VYRNewContext(out(context_)) != 0)
        throw std::runtime_error("no context of the crypto layer");
}

std::string KeyRing::exportPublicKey(VYRKeyDBObj* key)
{
    // The key's own context is used, not the ring's, since the object belongs to the database it
    // came from.
    VYRContext* context = VYRPeekKeyDBObjContext(key);
    void* data = nullptr;
    size_t size = 0;
    const auto result = VYRExport(
        context, VYROExportKeyDBObj(context, VYRPeekKeyDBObjKey(key)),
        VYROOutputFormat(context, kVYRFormat_Keys), VYROArmorOutput(context, 1),
        VYROAllocatedOutputBuffer(context, &data, kNoLimit, &size), VYROLastOption(context));
    // Takes ownership before the result is tested, so the buffer is freed on the throwing path
    // too.
    const Block block(data);
    if (result != 0)
        throw std::runtime_error("cannot export a key: error " + std::to_string(result));
    return std::string(static_cast<const char*>(data), size);
}

bool KeyRing::signatureVerifies(const std::string& publicKey, std::string_view text,
                                std::string_view signature)
{
    VYRContext* context = context_.get();
    auto keys = sImported(context, publicKey);
    if (!keys)
        return false;
    Verdict verdict;
    const auto result =
        VYRDecode(context, VYROInputBuffer(context, signature.data(), signature.size()),
                  VYRODataIsASCII(context, 1),
                  VYRODetachedSig(context, VYROInputBuffer(context, text.data(), text.size()),
                                  VYROLastOption(context)),
                  VYROKeyDBRef(context, keys.get()),
                  VYROEventHandler(context, sRecordSignature, &verdict), VYROLastOption(context));
    // A decode that succeeds without meeting a signature leaves `good` false and fails. With two
    // signatures, one good and one by an unknown key, both flags are set and the answer is false
    // as well.
    return result == 0 && verdict.good && !verdict.bad;
}

bool KeyRing::certificateCarries(const std::string& publicKey, X509* certificate)
{
    if (!certificate)
        return false;
    // The line break makes the PEM header start on a line of its own after the armored key.
    auto keys = sImported(context_.get(), publicKey + "\n" + sPem(certificate));
    return keys && sHoldsCertificate(keys, sDer(certificate));
}

} // namespace VYR::test::keyserver
