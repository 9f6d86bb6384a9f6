// Keys as OpenSSL holds them: a key object's unlocked secret key with its certificate, and a
// peer's certificate as a key object.

#include "sdk/base/bio.h"
#include "sdk/keys/secret_numbers.h"

#include "sdk/base/failure.h"
#include "sdk/x509/certificate.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstring>

namespace VYR::sdk {

namespace {

using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, rnp::Releaser<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, rnp::Releaser<OSSL_PARAM_free>>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, rnp::Releaser<EVP_PKEY_CTX_free>>;
using BnContext = std::unique_ptr<BN_CTX, rnp::Releaser<BN_CTX_free>>;

// Turns collected numbers into an OpenSSL key of the named type. The builder must not be null,
// which callers check while filling it. OpenSSL's builder refers to the pushed numbers and buffers
// until OSSL_PARAM_BLD_to_param copies them, so those must still be alive when this is called.
// Numbers that OpenSSL refuses are reported as an unsupported algorithm, not as corrupt data.
EvpKey sFromParams(const char* type, OSSL_PARAM_BLD* builder, int selection = EVP_PKEY_KEYPAIR)
{
    const Params params(OSSL_PARAM_BLD_to_param(builder));
    const PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1)
        fail(kVYRError_UnsupportedAlgorithm);
    return EvpKey(key);
}

// Builds an RSA key pair from n, e, d, p and q. The remaining values that OpenSSL takes for fast
// private operations are computed here instead of being read from RNP.
EvpKey sRsa(const SecretNumbers& numbers)
{
    const BigNumber n = numbers.number(numbers.publicNumbers, "n");
    const BigNumber e = numbers.number(numbers.publicNumbers, "e");
    const BigNumber d = numbers.number(numbers.secretNumbers, "d");
    const BigNumber p = numbers.number(numbers.secretNumbers, "p");
    const BigNumber q = numbers.number(numbers.secretNumbers, "q");
    const BnContext context(BN_CTX_new());
    const BigNumber one(BN_new()), p1(BN_new()), q1(BN_new()), dp(BN_new()), dq(BN_new()),
        qinv(BN_new());
    // dp is d mod (p - 1), dq is d mod (q - 1) and qinv is the inverse of q modulo p. With p = 11,
    // q = 3 and d = 7 they are 7, 1 and 4, since 3 * 4 = 12 leaves 1 modulo 11. OpenSSL's
    // coefficient goes with this order of the factors, so swapping p and q in one place only gives
    // a broken key. When p and q share a factor there is no inverse, and the key is reported as
    // corrupt.
    if (!context || !one || !p1 || !q1 || !dp || !dq || !qinv || !BN_one(one.get()) ||
        !BN_sub(p1.get(), p.get(), one.get()) || !BN_sub(q1.get(), q.get(), one.get()) ||
        !BN_mod(dp.get(), d.get(), p1.get(), context.get()) ||
        !BN_mod(dq.get(), d.get(), q1.get(), context.get()) ||
        !BN_mod_inverse(qinv.get(), q.get(), p.get(), context.get()))
        fail(kVYRError_CorruptData);
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    const std::pair<const char*, BIGNUM*> parts[] = {
        {OSSL_PKEY_PARAM_RSA_N, n.get()},          {OSSL_PKEY_PARAM_RSA_E, e.get()},
        {OSSL_PKEY_PARAM_RSA_D, d.get()},          {OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()},
        {OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()},    {OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()},
        {OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()}, {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get()},
    };
    // The builder is tested inside the loop, before its first use; as the list is never empty, a
    // null one cannot reach sFromParams.
    for (const auto& [name, value] : parts)
        if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), name, value))
            fail(kVYRError_OutOfMemory);
    return sFromParams("RSA", builder.get());
}

// The public value y is handed over as stored, not recomputed from x.
EvpKey sDsa(const SecretNumbers& numbers)
{
    const BigNumber p = numbers.number(numbers.publicNumbers, "p");
    const BigNumber q = numbers.number(numbers.publicNumbers, "q");
    const BigNumber g = numbers.number(numbers.publicNumbers, "g");
    const BigNumber y = numbers.number(numbers.publicNumbers, "y");
    const BigNumber x = numbers.number(numbers.secretNumbers, "x");
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    const std::pair<const char*, BIGNUM*> parts[] = {
        {OSSL_PKEY_PARAM_FFC_P, p.get()},    {OSSL_PKEY_PARAM_FFC_Q, q.get()},
        {OSSL_PKEY_PARAM_FFC_G, g.get()},    {OSSL_PKEY_PARAM_PUB_KEY, y.get()},
        {OSSL_PKEY_PARAM_PRIV_KEY, x.get()},
    };
    for (const auto& [name, value] : parts)
        if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), name, value))
            fail(kVYRError_OutOfMemory);
    return sFromParams("DSA", builder.get());
}

// Only the secret number is used, as OpenSSL derives the public key from it.
EvpKey sEd25519(const SecretNumbers& numbers)
{
    const Secret secret = rnp::secretOfHex(numbers.secretNumbers["x"].str());
    // A number written in hex may come without its leading zero bytes, while OpenSSL wants exactly
    // 32, so the value is set at the right end of a zeroed buffer. A secret of 31 bytes goes to
    // offset 1 and byte 0 stays zero; anything over 32 bytes is refused.
    Secret raw(32, 0);
    if (secret.size() > raw.size())
        fail(kVYRError_CorruptData);
    std::memcpy(raw.data() + raw.size() - secret.size(), secret.data(), secret.size());
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size());
    if (!key)
        fail(kVYRError_CorruptData);
    return EvpKey(key);
}

EvpKey sEcdsa(const SecretNumbers& numbers)
{
    static constexpr std::pair<const char*, const char*> kCurves[] = {
        {"NIST P-256", "P-256"}, {"NIST P-384", "P-384"}, {"NIST P-521", "P-521"}};
    // Stays null when the curve is not in the table, which is how other curves are turned away
    // below.
    const char* group = nullptr;
    for (const auto& [rnpName, opensslName] : kCurves)
        if (numbers.curve == rnpName)
            group = opensslName;
    if (!group)
        fail(kVYRError_UnsupportedAlgorithm);
    // The private scalar is listed under "x" here, though OpenSSL calls it the private key.
    const BigNumber d = numbers.number(numbers.secretNumbers, "x");
    // The public point is passed as encoded bytes, not as a number; for P-256 an uncompressed one
    // is 65 bytes, the byte 04 and two coordinates of 32.
    const auto point = rnp::bytesOfHex(numbers.publicNumbers["point"].str());
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder ||
        !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) ||
        !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                          point.size()))
        fail(kVYRError_OutOfMemory);
    return sFromParams("EC", builder.get());
}

// Hands OpenSSL the passphrase given as context. It returns the length, so no terminating NUL is
// needed. A null context or a passphrase longer than the buffer gives -1, which makes this attempt
// fail instead of trying a truncated passphrase.
int sPassphraseCallback(char* buffer, int size, int, void* context)
{
    const auto* passphrase = static_cast<const Secret*>(context);
    if (!passphrase || passphrase->size() > static_cast<size_t>(size))
        return -1;
    std::memcpy(buffer, passphrase->data(), passphrase->size());
    return static_cast<int>(passphrase->size());
}

/// A certificate-only key's own private key, opened with the first passphrase that does.
EvpKey sCertificatePrivateKey(const CertificateData& certificate,
                              const std::vector<Secret>& passphrases)
{
    const Secret& pem = certificate.privateKeyPem;
    if (pem.empty())
        fail(kVYRError_NotKeyPair);
    // The null entry comes first for a PEM that is not encrypted: OpenSSL then never asks for a
    // passphrase, so the key opens even when the caller gave none. For an encrypted PEM that
    // attempt fails and the passphrases follow in order.
    std::vector<const Secret*> attempts = {nullptr};
    for (const Secret& passphrase : passphrases)
        attempts.push_back(&passphrase);
    for (const Secret* passphrase : attempts) {
        // Reading consumes the BIO, so each attempt starts with a new one over the same PEM.
        const Bio bio = memoryBio(pem.data(), pem.size());
        EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, sPassphraseCallback,
                                                const_cast<Secret*>(passphrase));
        if (key)
            return EvpKey(key);
    }
    fail(kVYRError_BadPassphrase);
}

Certificate sX509(const CertificateData& data)
{
    // d2i_X509 moves the pointer it is given, so it gets a local copy.
    const unsigned char* der = data.der.data();
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(data.der.size()));
    if (!certificate)
        fail(kVYRError_CorruptData);
    return Certificate(certificate);
}

/// The certificate of a key or subkey: one that holds its public key, else the key's first.
const CertificateData* sCertificateFor(const VYRKeyDBObj& keyOrSubkey)
{
    const CertificateData* first = nullptr;
    for (const VYRKeyDBObj* userID : keyOrSubkey.key->userIDs)
        for (const VYRKeyDBObj* signature : userID->signatures) {
            if (signature->removed || userID->removed)
                continue;
            // An exact match ends the search at once, even when a certificate for another key of
            // the set was noted earlier.
            if (signature->certifies == &keyOrSubkey)
                return signature->certificate.get();
            // Signatures without a certificate leave this null, so the first real certificate is
            // kept; the result is null when there is none.
            first = first ? first : signature->certificate.get();
        }
    return first;
}

} // namespace

// Reads a hex field as a big-endian number: "010001" becomes 65537.
BigNumber SecretNumbers::number(const rnp::Json& from, const char* name) const
{
    // The number may be a secret one: it is held where OpenSSL keeps secrets, whose copies it
    // wipes.
    const Secret bytes = rnp::secretOfHex(from[name].str());
    BigNumber value(BN_secure_new());
    if (!value || !BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), value.get()))
        fail(kVYRError_CorruptData);
    if (!value)
        fail(kVYRError_CorruptData);
    return value;
}

// Reads the public and secret numbers of a key, which must already be unlocked.
SecretNumbers secretNumbersOf(rnp_key_handle_t key)
{
    // Starts as true so that a failed query, whose result is not looked at, counts as locked.
    bool locked = true;
    rnp_key_is_locked(key, &locked);
    if (locked)
        fail(kVYRError_KeyLocked);
    rnp::Text json;
    rnp::check(rnp_key_to_json(key, RNP_JSON_PUBLIC_MPIS | RNP_JSON_SECRET_MPIS, json.out()),
               kVYRError_KeyLocked);
    const rnp::Json described = rnp::Json::parse(json.view());
    // The values are positional and must follow the order of the fields in SecretNumbers.
    return {described["type"].str(),         described["curve"].str(),
            described["public key"]["mpis"], described["secret key"]["mpis"],
            described["kdf hash"].str(),     described["key wrap cipher"].str()};
}

// Works on locked keys too. The secret numbers stay empty, so the result is no input for
// signingKeyOf.
SecretNumbers publicNumbersOf(rnp_key_handle_t key)
{
    rnp::Text json;
    rnp::check(rnp_key_to_json(key, RNP_JSON_PUBLIC_MPIS, json.out()), kVYRError_KeyUnavailable);
    const rnp::Json described = rnp::Json::parse(json.view());
    return {.type = described["type"].str(),
            .curve = described["curve"].str(),
            .publicNumbers = described["public key"]["mpis"],
            .kdfHash = described["kdf hash"].str(),
            .keyWrapCipher = described["key wrap cipher"].str()};
}

// Null means that the key is not RSA, which is no failure; callers must test for it.
EvpKey rsaPublicKeyOf(rnp_key_handle_t key)
{
    const SecretNumbers numbers = publicNumbersOf(key);
    if (numbers.type != "RSA")
        return nullptr;
    const BigNumber n = numbers.number(numbers.publicNumbers, "n");
    const BigNumber e = numbers.number(numbers.publicNumbers, "e");
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        fail(kVYRError_OutOfMemory);
    // Without d the default key pair selection would not fit, so only the public part is asked
    // for.
    return sFromParams("RSA", builder.get(), EVP_PKEY_PUBLIC_KEY);
}

// Needs the numbers from secretNumbersOf. EdDSA is accepted for Ed25519 alone, while sEcdsa checks
// the curves of ECDSA itself.
EvpKey signingKeyOf(const SecretNumbers& numbers)
{
    if (numbers.type == "RSA")
        return sRsa(numbers);
    if (numbers.type == "EDDSA" && numbers.curve == "Ed25519")
        return sEd25519(numbers);
    if (numbers.type == "ECDSA")
        return sEcdsa(numbers);
    if (numbers.type == "DSA")
        return sDsa(numbers);
    fail(kVYRError_UnsupportedAlgorithm);
}

PrivateKeyAndCertificate privateKeyAndCertificate(VYRKeyDBObj* object,
                                                  const OptionArguments& options)
{
    require(object &&
            (object->kind == kVYRKeyDBObjKind_Key || object->kind == kVYRKeyDBObjKind_Subkey));
    const std::vector<Secret> passphrases = options.passphrases();
    PrivateKeyAndCertificate result;
    // Such a key has its private key as PEM beside the certificate, so RNP is not involved.
    if (object->key->isCertificateOnly()) {
        const VYRKeyDBObj* certificate = firstCertificate(*object->key);
        if (!certificate)
            fail(kVYRError_NotKeyPair);
        result.key = sCertificatePrivateKey(*certificate->certificate, passphrases);
        result.certificate = sX509(*certificate->certificate);
        return result;
    }
    // A primary key not meant for signing messages is exchanged for the one that VYRGetKeyForUsage
    // picks. A subkey is taken as given, whatever its usage.
    VYRKeyDBObj* signer = object;
    if (object->kind == kVYRKeyDBObjKind_Key && object->info() &&
        !(object->info()->usage & kVYRKeyUsage_SignMessages))
        VYRGetKeyForUsage(object, kVYRKeyUsage_SignMessages, &signer);
    const KeyInfo* info = signer->info();
    if (!info || !info->hasSecret)
        fail(kVYRError_NotKeyPair);
    // The store lives for this call only, so the key unlocked in it need not be locked again. The
    // secret is loaded before the handle is taken, as an earlier handle would not see it.
    KeyStore store;
    store.add(*signer);
    store.loadSecret(*signer);
    const rnp::KeyHandle handle = store.handle(*signer);
    // Must come before secretNumbersOf, which refuses a locked key.
    if (!unlockKey(handle.get(), passphrases))
        fail(kVYRError_BadPassphrase);
    result.key = signingKeyOf(secretNumbersOf(handle.get()));
    // An RNP key without any certificate still succeeds, with the certificate left unset.
    if (const CertificateData* certificate = sCertificateFor(*signer))
        result.certificate = sX509(*certificate);
    return result;
}

// Makes a key database holding one certificate. The caller owns the database returned and, through
// it, the object put in key; the X509 is only read and stays the caller's.
VYRKeyDB* newKeyDBFromCertificate(VYRContext* context, X509* certificate, VYRKeyDBObj** key)
{
    require(context && certificate && key);
    unsigned char* der = nullptr;
    // With a null pointer to start from, i2d_X509 allocates the buffer itself, which is why
    // OPENSSL_free releases it below.
    const int length = i2d_X509(certificate, &der);
    if (length <= 0)
        fail(kVYRError_CorruptData);
    auto data = std::make_shared<CertificateData>();
    data->der.assign(der, der + length);
    OPENSSL_free(der);
    auto db = std::make_unique<VYRKeyDB>();
    db->context = context;
    *key = addCertificate(*db, data)->key;
    // Ownership passes to the caller only here, so a failure while adding the certificate still
    // frees the database.
    return db.release();
}

} // namespace VYR::sdk
