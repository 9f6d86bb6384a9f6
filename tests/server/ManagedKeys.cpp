// Key generation, classification and export for the test server's MAKs.

#include "tests/server/ManagedKeys.h"

#include "tests/server/KeyServer.h"
#include "tests/server/Xml.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <array>
#include <stdexcept>

namespace VYR::test::keyserver {

namespace {

using KeyDB = Owned<VYRKeyDB, VYRFreeKeyDB>;
using KeySet = Owned<VYRKeySet, VYRFreeKeySet>;
using KeyIter = Owned<VYRKeyIter, VYRFreeKeyIter>;
using Block = Owned<void, VYRFreeData>;

// Given to the export as the most bytes its allocated buffer may take; the cast of -1 makes it the
// largest size_t, so the length of a key text is not bounded here.
constexpr size_t kNoLimit = static_cast<size_t>(-1);

// A property that cannot be read counts as not set, so callers need no error path. In sFacts a key
// whose secret flag cannot be read is thus classed as one without a secret.
bool sFlag(VYRKeyDBObj* object, uint32_t property)
{
    unsigned char value = 0;
    return VYRGetKeyDBObjBooleanProperty(object, property, &value) == 0 && value != 0;
}

std::string sKeyID(VYRKeyDBObj* object)
{
    VYRKeyID id{};
    std::array<char, kVYRKeyIDStringSize> text{};
    // The text form is made only if the ID was read, as the second call is skipped once the first
    // fails.
    if (VYRGetKeyID(object, &id) != 0 || VYRGetKeyIDString(&id, kVYRKeyIDForm_Full, text.data()))
        throw std::runtime_error("a key without key ID");
    return text.data();
}

// Returns an armored copy of one key. The flag decides between the full text and the public text
// that a client gets for a key without usable secrets.
std::string sExport(VYRKeyDBObj* key, bool withSecrets)
{
    VYRContext* context = VYRPeekKeyDBObjContext(key);
    void* data = nullptr;
    size_t size = 0;
    const auto result = VYRExport(
        context, VYROExportKeyDBObj(context, key), VYROOutputFormat(context, kVYRFormat_Keys),
        VYROArmorOutput(context, 1), VYROExportPrivateKeys(context, withSecrets ? 1 : 0),
        VYROAllocatedOutputBuffer(context, &data, kNoLimit, &size), VYROLastOption(context));
    // The buffer gets its owner before the result is looked at, so it is freed when the export
    // failed and also when the copy into the string throws.
    const Block block(data);
    if (result != 0)
        throw std::runtime_error("cannot export a key: error " + std::to_string(result));
    return std::string(static_cast<const char*>(data), size);
}

/// The longest user ID text that a key's facts keep.
constexpr size_t kMaxUserIDSize = 4096;

/// The facts of the first key of a database.
KeyFacts sFacts(VYRKeyDB* db)
{
    KeyIter iterator;
    VYRKeyDBObj* key = nullptr;
    // An owner takes what `out` gives only at the end of the statement.
    if (VYRNewKeyIterFromKeyDB(db, out(iterator)) != 0)
        throw std::runtime_error("no key iterator");
    if (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &key) != 0)
        throw xml::Fault(kKeyServerFault_BadRequest, "No key");
    KeyFacts facts;
    // One key only is asked of the iterator, so further keys in the same database do not reach the
    // mode, the IDs or the exported texts.
    facts.keyID = sKeyID(key);
    // Starts as true, so a key with no subkeys at all can still be classed as SKM.
    bool everySubkeySecret = true;
    VYRKeyDBObj* subkey = nullptr;
    while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Subkey, &subkey) == 0) {
        facts.subkeyIDs.push_back(sKeyID(subkey));
        everySubkeySecret = everySubkeySecret && sFlag(subkey, kVYRSubkeyProperty_HasSecret);
    }
    VYRKeyDBObj* userID = nullptr;
    while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_UserID, &userID) == 0) {
        std::vector<char> text(kMaxUserIDSize);
        size_t size = 0;
        // The length comes from size and not from a terminator. A user ID that cannot be read is
        // left out without failing the whole key.
        if (VYRGetKeyDBObjDataProperty(userID, kVYRUserIDProperty_Text, text.data(), text.size(),
                                       &size) == 0)
            facts.userIDs.emplace_back(text.data(), size);
    }
    // The order of the tests decides the mode. No secret or a split one gives CKM even if it is
    // also protected; a protected one gives GKM; what is left is an unprotected secret. Of those,
    // a key with two subkeys, one lacking its secret, is SCKM, and with both secrets present it is
    // SKM.
    if (!sFlag(key, kVYRKeyProperty_HasSecret) || sFlag(key, kVYRKeyProperty_SecretIsSplit))
        facts.mode = "CKM";
    else if (sFlag(key, kVYRKeyProperty_SecretIsProtected))
        facts.mode = "GKM";
    else
        facts.mode = everySubkeySecret ? "SKM" : "SCKM";
    facts.text = sExport(key, true);
    facts.publicText = sExport(key, false);
    return facts;
}

} // namespace

KeyMaker::KeyMaker()
{
    // A failure throws here, so the other methods can use the context without testing it.
    if (VYRNewContext(out(context_)) != 0)
        throw std::runtime_error("no context of the crypto layer");
}

KeyFacts KeyMaker::generate(const std::string& userID, uint32_t kind, uint32_t bits)
{
    VYRContext* context = context_.get();
    KeyDB db;
    VYRKeyDBObj* key = nullptr;
    if (VYRNewKeyDB(context, out(db)) != 0)
        throw std::runtime_error("no key database");
    // The database is made in a statement of its own above, because db.get() has to hold it by
    // now. No passphrase option is given, and the new key is read back through the database, where
    // it is the first one.
    if (VYRGenerateKey(db.get(), &key, VYROKeyGenType(context, kind, bits),
                       VYROUserID(context, userID.c_str()), VYROLastOption(context)) != 0)
        throw std::runtime_error("cannot make a key");
    return sFacts(db.get());
}

KeyFacts KeyMaker::examine(const std::string& text)
{
    VYRContext* context = context_.get();
    KeyDB db;
    // An import that fails and an import that yields no key both end as the same bad request, the
    // second one thrown by sFacts. The public text stays the export that sFacts made.
    if (VYRImport(context, out(db), VYROInputBuffer(context, text.data(), text.size()),
                  VYROInputFormat(context, kVYRFormat_OpenPGP), VYROLastOption(context)) != 0)
        throw xml::Fault(kKeyServerFault_BadRequest, "No key");
    // The text is kept as it came: an export with secrets leaves out subkeys that have none.
    auto facts = sFacts(db.get());
    facts.text = text;
    return facts;
}

// The key is wrapped in a certificate made on the spot and imported in that form. Only a public
// key travels this way, so the facts come out with mode CKM, and their text is the export of the
// imported key, not the PEM request.
KeyFacts KeyMaker::examineRequest(const std::string& pem)
{
    // One day in seconds, 86400, counted from now.
    constexpr long kLifetime = 24 * 60 * 60;
    // The BIO reads straight from pem without copying it, so pem has to outlive it.
    Owned<BIO, BIO_free> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Owned<X509_REQ, X509_REQ_free> request(
        in ? PEM_read_bio_X509_REQ(in.get(), nullptr, nullptr, nullptr) : nullptr);
    // The key belongs to the request and must not be freed here; the request has to live until the
    // certificate has taken the key.
    EVP_PKEY* key = request ? X509_REQ_get0_pubkey(request.get()) : nullptr;
    // Verification gives 1 only for a good signature and 0 or a negative number otherwise, so the
    // test is against 1 and not for a nonzero value.
    if (!key || X509_REQ_verify(request.get(), key) != 1)
        throw xml::Fault(kKeyServerFault_BadRequest, "No certificate request");
    // The requester's private key is not at hand, so a fresh P-256 key signs the certificate and
    // is dropped when the method ends.
    Owned<EVP_PKEY, EVP_PKEY_free> signer(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> carrier(X509_new());
    X509_NAME* subject = X509_REQ_get_subject_name(request.get());
    // Signing comes last because the signature covers all the fields set before it. X509_sign
    // returns the signature's length, hence the test for zero or less, while the setters return
    // zero or null on failure.
    if (!signer || !carrier || !X509_set_version(carrier.get(), X509_VERSION_3) ||
        !ASN1_INTEGER_set(X509_get_serialNumber(carrier.get()), 1) ||
        !X509_set_subject_name(carrier.get(), subject) ||
        !X509_set_issuer_name(carrier.get(), subject) ||
        !X509_gmtime_adj(X509_getm_notBefore(carrier.get()), 0) ||
        !X509_gmtime_adj(X509_getm_notAfter(carrier.get()), kLifetime) ||
        !X509_set_pubkey(carrier.get(), key) ||
        X509_sign(carrier.get(), signer.get(), EVP_sha256()) <= 0)
        throw std::runtime_error("cannot carry a requested key");
    Owned<BIO, BIO_free> written(BIO_new(BIO_s_mem()));
    if (!written || !PEM_write_bio_X509(written.get(), carrier.get()))
        throw std::runtime_error("cannot write a certificate");
    char* data = nullptr;
    // The data pointer leads into the BIO's own memory and is not terminated, so the text is
    // copied by length while the BIO still lives.
    const long length = BIO_get_mem_data(written.get(), &data);
    const std::string text(data, static_cast<size_t>(length));
    VYRContext* context = context_.get();
    KeyDB db;
    if (VYRImport(context, out(db), VYROInputBuffer(context, text.data(), text.size()),
                  VYROInputFormat(context, kVYRFormat_PEMCertificate),
                  VYROLastOption(context)) != 0)
        throw std::runtime_error("cannot import a requested key");
    return sFacts(db.get());
}

bool KeyMaker::holdsSecret(const std::string& text)
{
    // Looks for the words in the armor heading and parses nothing: both "BEGIN PGP PRIVATE KEY
    // BLOCK" and "BEGIN RSA PRIVATE KEY" match, while a public key block does not.
    return text.find("PRIVATE KEY") != std::string::npos;
}

std::string KeyMaker::randomBytes(size_t count)
{
    std::string bytes(count, '\0');
    // A count of zero gives an empty string without asking OpenSSL. Otherwise count has to fit an
    // int, and any result but 1 throws, so zero-filled bytes are not handed out as random ones.
    if (count != 0 &&
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

} // namespace VYR::test::keyserver
