// The numbered properties of key objects, and what else a caller reads of a key.

#include "sdk/base/failure.h"
#include "sdk/keys/key_db.h"
#include "sdk/x509/certificate.h"

#include <vyr/sdk/memory.h>

#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_set>

using namespace VYR::sdk;

namespace {

// The whole answer to the mail preference property: one byte, the same for every key object.
constexpr uint8_t kPrefersOpenPGPMIME = 1;

// For callers that need the facts of an object: one without them counts as lacking the property,
// so no caller has to test for null.
const KeyInfo& sInfo(const VYRKeyDBObj& object)
{
    const KeyInfo* info = object.info();
    if (!info)
        fail(kVYRError_PropertyNotFound);
    return *info;
}

/// Whether the certificate of a certificate-only key is outside its dates.
bool sCertificateOutOfDate(const VYRKeyDBObj& key)
{
    const VYRKeyDBObj* certificate = firstCertificate(const_cast<VYRKeyDBObj&>(key));
    return certificate && isOutOfDate(certificateFacts(*certificate->certificate).x509.get());
}

// A certificate-only key is judged by its certificate's dates alone. For other keys one usable
// part is enough, whether the primary key or a subkey.
bool sHasUsableEncryptionKey(const VYRKeyDBObj& key)
{
    auto usable = [](const VYRKeyDBObj& object) {
        return standingOf(object).serves(kVYRKeyUsage_Encrypt);
    };
    if (key.isCertificateOnly())
        return !sCertificateOutOfDate(key);
    return usable(key) ||
           std::ranges::any_of(key.subkeys, [&](VYRKeyDBObj* s) { return usable(*s); });
}

// A property asked of the wrong kind of object breaks out of the switch and ends in
// kVYRError_PropertyNotFound. SecretIsProtected differs: for another kind of object it answers
// false.
bool sBoolean(const VYRKeyDBObj& object, uint32_t property)
{
    const bool isKey = object.kind == kVYRKeyDBObjKind_Key;
    const bool isKeyOrSubkey = isKey || object.kind == kVYRKeyDBObjKind_Subkey;
    switch (property) {
    case kVYRKeyProperty_HasSecret:
        if (!isKey)
            break;
        // A certificate-only key has its secret stored as PEM text beside its first certificate,
        // so the text being there decides.
        if (object.isCertificateOnly()) {
            const VYRKeyDBObj* certificate = firstCertificate(const_cast<VYRKeyDBObj&>(object));
            return certificate && !certificate->certificate->privateKeyPem.empty();
        }
        // Testing the material first makes a key without any answer false, where sInfo would fail.
        return object.material && sInfo(object).hasSecret;
    case kVYRKeyProperty_SecretIsProtected:
        return isKey && object.material && sInfo(object).isProtected;
    case kVYRKeyProperty_CanEncrypt:
        if (isKey)
            return sHasUsableEncryptionKey(object);
        break;
    case kVYRKeyProperty_SecretIsSplit:
        if (isKey)
            return false;
        break;
    case kVYRKeyProperty_IsCertificateOnly:
        if (isKey)
            return object.isCertificateOnly();
        break;
    case kVYRKeyProperty_IsRevoked:
        // The material is looked for on the owning key as well, so that a subkey is answered from
        // its own facts. With no material in either place the answer is false and sInfo is not
        // called.
        if (isKeyOrSubkey)
            return object.material || object.key->material ? sInfo(object).revoked : false;
        break;
    case kVYRKeyProperty_IsExpired:
        // With material, the expiry in the key's facts is compared with the present time. Without
        // it, only a certificate-only key can be expired, by its certificate's dates.
        if (isKeyOrSubkey)
            return object.key->material
                       ? expiredAt(sInfo(object), secondsNow())
                       : object.isCertificateOnly() && sCertificateOutOfDate(object);
        break;
    case kVYRSubkeyProperty_HasSecret:
        if (object.kind == kVYRKeyDBObjKind_Subkey)
            return sInfo(object).hasSecret;
        break;
    case kVYRSignatureProperty_IsCertificate:
        if (object.kind == kVYRKeyDBObjKind_Signature)
            return object.certificate != nullptr;
        break;
    }
    fail(kVYRError_PropertyNotFound);
}

// Key and subkey objects only. Certificate-only keys are handled first, because they answer just
// three properties and the rest of the method needs the facts that sInfo demands.
int32_t sNumeric(const VYRKeyDBObj& object, uint32_t property)
{
    if (object.kind != kVYRKeyDBObjKind_Key && object.kind != kVYRKeyDBObjKind_Subkey)
        fail(kVYRError_PropertyNotFound);
    if (object.isCertificateOnly()) {
        if (property == kVYRKeyProperty_Version)
            return 3;
        if (property == kVYRKeyProperty_Validity)
            return kVYRValidity_Complete;
        if (property == kVYRKeyProperty_Algorithm) {
            const VYRKeyDBObj* certificate = firstCertificate(const_cast<VYRKeyDBObj&>(object));
            if (certificate) {
                const CertificateFacts facts = certificateFacts(*certificate->certificate);
                // Any public key that is not RSA is reported as ECDSA. Without a first certificate
                // the property is not found.
                return EVP_PKEY_get_base_id(X509_get0_pubkey(facts.x509.get())) == EVP_PKEY_RSA
                           ? kVYRPublicKeyAlgorithm_RSA
                           : kVYRPublicKeyAlgorithm_ECDSA;
            }
        }
        fail(kVYRError_PropertyNotFound);
    }
    const KeyInfo& info = sInfo(object);
    switch (property) {
    case kVYRKeyProperty_Algorithm:
        return info.algorithm;
    case kVYRKeyProperty_Bits:
        return info.bits;
    case kVYRKeyProperty_Creation:
        return static_cast<int32_t>(info.creation);
    case kVYRKeyProperty_Usage:
        return static_cast<int32_t>(info.usage);
    case kVYRKeyProperty_Version:
        return info.version;
    case kVYRKeyProperty_Validity:
        // One reason is enough for Invalid: revoked, expired by now, or not valid in the facts.
        // Expiry is worked out at each call, so the answer can change while the key stays the
        // same.
        return info.revoked || expiredAt(info, secondsNow()) || !info.valid ? kVYRValidity_Invalid
                                                                            : kVYRValidity_Complete;
    }
    fail(kVYRError_PropertyNotFound);
}

std::vector<uint8_t> sBytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Runs one of OpenSSL's i2d functions. Given a null output pointer, the function allocates the
// buffer itself and returns its length, or a negative number on failure. The bytes are copied out,
// and the buffer goes back through OPENSSL_free, which matches OpenSSL's allocator.
std::vector<uint8_t> sDer(auto* value, auto encode)
{
    unsigned char* der = nullptr;
    const int length = encode(value, &der);
    if (length < 0)
        fail(kVYRError_OutOfMemory);
    std::vector<uint8_t> bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

// The caller makes sure that the signature object carries a certificate, since it is dereferenced
// at once. The DER form is the stored bytes, not a new encoding.
std::vector<uint8_t> sCertificateData(const VYRKeyDBObj& signature, uint32_t property)
{
    const CertificateFacts facts = certificateFacts(*signature.certificate);
    switch (property) {
    case kVYRCertificateProperty_DER:
        return signature.certificate->der;
    case kVYRCertificateProperty_IssuerAndSerial: {
        // IssuerAndSerialNumber ::= SEQUENCE { issuer Name, serialNumber INTEGER }
        const auto issuer = sDer(X509_get_issuer_name(facts.x509.get()), i2d_X509_NAME);
        const auto serial = sDer(X509_get0_serialNumber(facts.x509.get()), i2d_ASN1_INTEGER);
        std::vector<uint8_t> body = issuer;
        body.insert(body.end(), serial.begin(), serial.end());
        // 0x30 is the DER tag of a SEQUENCE. A body below 128 bytes has its length in a single
        // byte: 100 bytes give 30 64 before the body.
        std::vector<uint8_t> der{0x30};
        if (body.size() < 0x80) {
            der.push_back(static_cast<uint8_t>(body.size()));
        } else {
            std::vector<uint8_t> length;
            // Longer bodies need the length in big-endian bytes, preceded by 0x80 plus their
            // count. For 300 bytes the loop puts 2C in, then 01 in front of it, so the header
            // becomes 30 82 01 2C. Inserting at the front is what gives the order DER requires.
            for (size_t n = body.size(); n; n >>= 8)
                length.insert(length.begin(), static_cast<uint8_t>(n));
            der.push_back(static_cast<uint8_t>(0x80 | length.size()));
            der.insert(der.end(), length.begin(), length.end());
        }
        der.insert(der.end(), body.begin(), body.end());
        return der;
    }
    case kVYRCertificateProperty_IssuerText: {
        // With a null buffer OpenSSL allocates the text, which must be freed with OPENSSL_free
        // after copying. The copy has no terminating zero.
        char* text = X509_NAME_oneline(X509_get_issuer_name(facts.x509.get()), nullptr, 0);
        if (!text)
            fail(kVYRError_OutOfMemory);
        std::vector<uint8_t> bytes = sBytes(text);
        OPENSSL_free(text);
        return bytes;
    }
    }
    fail(kVYRError_PropertyNotFound);
}

// Picks the property by the kind of object, and each case that does not know the property breaks
// out to the failure at the end. The bytes returned are copies, so they outlive changes to the
// object.
std::vector<uint8_t> sData(const VYRKeyDBObj& object, uint32_t property)
{
    switch (object.kind) {
    case kVYRKeyDBObjKind_Key:
        if (property == kVYRKeyProperty_PrefersOpenPGPMIME)
            return {kPrefersOpenPGPMIME};
        // Only a key whose material states a mail format has this property. The four bytes are in
        // the machine's own order, to be read back as a uint32_t.
        if (property == kVYRKeyProperty_PreferredMailFormat && object.material &&
            object.material->mailFormat) {
            std::vector<uint8_t> bytes(sizeof(uint32_t));
            std::memcpy(bytes.data(), &*object.material->mailFormat, sizeof(uint32_t));
            return bytes;
        }
        // A key shares the fingerprint property with subkeys, so whatever was not answered above
        // goes on to their case.
        [[fallthrough]];
    case kVYRKeyDBObjKind_Subkey:
        if (property == kVYRKeyProperty_Fingerprint)
            return object.fingerprint;
        break;
    case kVYRKeyDBObjKind_UserID: {
        // The parts of the text, as reading the key splits them, without looking the user ID up
        // among all of the key's.
        std::string name, address;
        splitUserID(object.userID, name, address);
        if (property == kVYRUserIDProperty_Text)
            return sBytes(object.userID);
        if (property == kVYRUserIDProperty_Name)
            return sBytes(name);
        if (property == kVYRUserIDProperty_Address)
            return sBytes(address);
        break;
    }
    case kVYRKeyDBObjKind_Signature:
        if (object.certificate)
            return sCertificateData(object, property);
        break;
    }
    fail(kVYRError_PropertyNotFound);
}

// The size is stored before any check, so a caller can pass a null buffer to learn it, and also
// gets it along with kVYRError_BufferTooSmall. It leaves out the terminator: for "Ann" the size is
// 3, while the buffer needs 4 bytes when terminate is set.
void sCopyOut(const std::vector<uint8_t>& bytes, void* buffer, size_t bufferSize, size_t* size,
              bool terminate)
{
    *size = bytes.size();
    if (!buffer)
        return;
    if (bufferSize < bytes.size() + (terminate ? 1 : 0))
        fail(kVYRError_BufferTooSmall);
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    if (terminate)
        static_cast<char*>(buffer)[bytes.size()] = '\0';
}

/// The first live user ID that the key marks primary, or else its first live one; in time linear
/// in its user IDs.
VYRKeyDBObj* sPrimaryUserID(VYRKeyDBObj& key)
{
    // The set holds views into the material's strings, so the material must not change while it is
    // in use. Hashing them is what keeps the search linear.
    std::unordered_set<std::string_view> primaries;
    if (key.material)
        primaries.insert(key.material->primaryUserIDs.begin(), key.material->primaryUserIDs.end());
    VYRKeyDBObj* first = nullptr;
    for (VYRKeyDBObj* userID : key.userIDs) {
        if (userID->removed)
            continue;
        // If the key marks none as primary, the first live user ID is returned at once.
        if (primaries.empty() || primaries.contains(userID->userID))
            return userID;
        // Remembered in case every user ID marked primary has been removed. With live A and B and
        // only the removed C marked, the result is A.
        first = first ? first : userID;
    }
    return first;
}

/// Orders the keys that serve a usage: valid before invalid, then the newest first.
bool sServes(const VYRKeyDBObj& object, uint32_t usage)
{
    // Tells whether one object can serve the usage now; it does no ordering. All requested bits
    // must be there: for a request of 3, a standing usage of 1 gives 1, not 3, and is refused.
    const KeyStanding standing = standingOf(object);
    return standing.valid && (standing.usage & usage) == usage;
}

} // namespace

// Objects with a requestedID are refused, here and in the getters below: they stand for a key
// wanted by its ID and have no properties to read. On failure the value is left as it was.
int32_t VYRGetKeyDBObjBooleanProperty(VYRKeyDBObj* object, uint32_t property, unsigned char* value)
{
    return guarded([&] {
        require(object && value && !object->requestedID);
        *value = sBoolean(*object, property) ? 1 : 0;
    });
}

int32_t VYRGetKeyDBObjNumericProperty(VYRKeyDBObj* object, uint32_t property, int32_t* value)
{
    return guarded([&] {
        require(object && value && !object->requestedID);
        *value = sNumeric(*object, property);
    });
}

int32_t VYRGetKeyDBObjDataProperty(VYRKeyDBObj* object, uint32_t property, void* buffer,
                                   size_t bufferSize, size_t* size)
{
    return guarded([&] {
        require(object && size && !object->requestedID);
        sCopyOut(sData(*object, property), buffer, bufferSize, size, false);
    });
}

// The caller owns the block, which comes from the default memory manager. Both outputs are set
// last, so a failure leaves them untouched.
int32_t VYRGetKeyDBObjAllocatedDataProperty(VYRKeyDBObj* object, uint32_t property, void** data,
                                            size_t* size)
{
    return guarded([&] {
        require(object && data && size && !object->requestedID);
        const std::vector<uint8_t> bytes = sData(*object, property);
        void* block = VYRNewData(VYRGetDefaultMemoryMgr(), bytes.size(), 0);
        if (!block)
            fail(kVYRError_OutOfMemory);
        if (!bytes.empty())
            std::memcpy(block, bytes.data(), bytes.size());
        *data = block;
        *size = bytes.size();
    });
}

int32_t VYRGetPrimaryUserIDName(VYRKeyDBObj* object, char* buffer, size_t bufferSize, size_t* size)
{
    return guarded([&] {
        require(object && size && !object->requestedID);
        // Going through the owning key lets a subkey or user ID be passed as well as the key
        // itself.
        VYRKeyDBObj* userID = sPrimaryUserID(*object->key);
        if (!userID)
            fail(kVYRError_ItemNotFound);
        sCopyOut(sBytes(userID->userID), buffer, bufferSize, size, true);
    });
}

// Subkeys come before the primary key, which is used only when none of them serves. A usage of 0
// is refused because its bit test would hold for any valid key.
int32_t VYRGetKeyForUsage(VYRKeyDBObj* key, uint32_t usage, VYRKeyDBObj** object)
{
    return guarded([&] {
        require(key && object && key->kind == kVYRKeyDBObjKind_Key && usage);
        VYRKeyDBObj* best = nullptr;
        for (VYRKeyDBObj* subkey : key->subkeys)
            if (sServes(*subkey, usage) &&
                (!best || subkey->info()->creation >= best->info()->creation))
                best = subkey;
        if (!best && sServes(*key, usage))
            best = key;
        if (!best)
            fail(kVYRError_KeyUnavailable);
        *object = best;
    });
}

// Adds one placeholder for each recipient ID the key asks for, without looking the keys up. They
// are made in the set's own database and carry the ID as requestedID. A key without material adds
// nothing and still succeeds.
int32_t VYRGetAdditionalRecipientRequests(VYRKeyDBObj* key, VYRKeySet* set)
{
    return guarded([&] {
        require(key && set && set->inclusive);
        if (!key->key->material)
            return;
        for (const VYRKeyID& id : key->key->material->additionalRecipients) {
            VYRKeyDBObj* request = set->db->newObject(kVYRKeyDBObjKind_Key, nullptr);
            request->requestedID = id;
            set->members.push_back(request);
        }
    });
}

time_t VYRGetStdTimeFromVYRTime(VYRTime time)
{
    // Only the type changes: both count seconds from the same start.
    return static_cast<time_t>(time);
}
