// Reading OpenPGP keys once, with RNP, into what the key database needs of them.

#include "sdk/keys/key_material.h"

#include "common/ascii.h"
#include "sdk/base/failure.h"
#include "sdk/rnp/json.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace VYR::sdk {

namespace {

// These names are compared exactly, case included, so a notation whose name differs in a single
// letter is ignored.
constexpr std::string_view kMailFormatNotation = "mail-format@vyr.invalid";
constexpr std::string_view kAdditionalRecipientNotation = "additional-recipient@vyr.invalid";
constexpr int kNotationSubpacket = 20;

struct MailFormatLetter {
    char letter;
    uint32_t value;
};

// The letters stand in upper case because sReadNotations raises the value to upper case before it
// compares; a lower-case entry would never match.
constexpr MailFormatLetter kMailFormats[] = {{'M', 2}, {'L', 3}, {'E', 4}, {'S', 5}};

// Runs a query that lets RNP hand out a string. A failure gives an empty string, so a caller
// cannot tell it from an empty answer.
std::string sText(auto query)
{
    rnp::Text text;
    if (query(text.out()) != RNP_SUCCESS)
        return {};
    return text.str();
}

// A failed query reads as false, whatever RNP may have written to the value.
bool sFlag(rnp_result_t (*query)(rnp_key_handle_t, bool*), rnp_key_handle_t key)
{
    bool value = false;
    return query(key, &value) == RNP_SUCCESS && value;
}

// Serves primary keys and subkeys alike. Most queries that fail leave a default behind; the JSON
// description is the one whose failure is raised, as corrupt data.
KeyInfo sDescribeKeyOrSubkey(rnp_key_handle_t key)
{
    KeyInfo info;
    info.fingerprint =
        rnp::bytesOfHex(sText([&](char** out) { return rnp_key_get_fprint(key, out); }));
    info.id =
        keyIDOf(rnp::bytesOfHex(sText([&](char** out) { return rnp_key_get_keyid(key, out); })));

    rnp::Text json;
    rnp::check(rnp_key_to_json(key, 0, json.out()), kVYRError_CorruptData);
    const rnp::Json described = rnp::Json::parse(json.view());
    // Stays 0 when RNP's name for the algorithm is not in the table below.
    info.algorithm = 0;
    // RNP fills 32-bit unsigned values, while the fields of KeyInfo have types of their own, hence
    // the locals. Their zeros are what remains when a call fails.
    uint32_t bits = 0;
    rnp_key_get_bits(key, &bits);
    info.bits = static_cast<int32_t>(bits);
    uint32_t creation = 0;
    rnp_key_get_creation(key, &creation);
    info.creation = creation;
    uint32_t expiration = 0;
    rnp_key_get_expiration(key, &expiration);
    info.expiration = expiration;
    // The flags add up: a key with "sign" and "certify" gets both. A usage with no branch here,
    // such as "authenticate", sets nothing.
    for (const rnp::Json& usage : described["usage"].elements()) {
        if (usage.str() == "sign")
            info.usage |= kVYRKeyUsage_SignMessages;
        else if (usage.str() == "certify")
            info.usage |= kVYRKeyUsage_Certify;
        else if (usage.str() == "encrypt")
            info.usage |= kVYRKeyUsage_Encrypt;
    }
    const std::string algorithm = sText([&](char** out) { return rnp_key_get_alg(key, out); });
    struct AlgorithmName {
        const char* name;
        int32_t number;
    };
    // The names must be spelled exactly as rnp_key_get_alg returns them, since the comparison
    // heeds case.
    static constexpr AlgorithmName kAlgorithms[] = {
        {"RSA", kVYRPublicKeyAlgorithm_RSA},     {"ELGAMAL", kVYRPublicKeyAlgorithm_ElGamal},
        {"DSA", kVYRPublicKeyAlgorithm_DSA},     {"ECDH", kVYRPublicKeyAlgorithm_ECDH},
        {"ECDSA", kVYRPublicKeyAlgorithm_ECDSA}, {"EDDSA", kVYRPublicKeyAlgorithm_EdDSA},
    };
    for (const auto& [name, number] : kAlgorithms)
        if (algorithm == name)
            info.algorithm = number;
    info.hasSecret = sFlag(rnp_key_have_secret, key);
    // Protection is asked about only when there is a secret, so a public key is never reported as
    // protected.
    info.isProtected = info.hasSecret && sFlag(rnp_key_is_protected, key);
    info.revoked = sFlag(rnp_key_is_revoked, key);
    info.expired = sFlag(rnp_key_is_expired, key);
    info.valid = sFlag(rnp_key_is_valid, key);
    return info;
}

/// The hashed subpackets of a signature, as RNP describes them.
rnp::Json sSignatureDescription(rnp_signature_handle_t signature)
{
    rnp::Text json;
    // A signature that RNP accepted but cannot describe stops the reading of the whole key, not
    // just of its notations.
    rnp::check(rnp_signature_packet_to_json(signature, 0, json.out()), kVYRError_CorruptData);
    return rnp::Json::parse(json.view());
}

/// The notations of the newest valid self-certification of a user ID, hashed area only.
void sReadNotations(rnp_uid_handle_t uid, const std::string& keyID, KeyMaterial& key)
{
    size_t count = 0;
    rnp_uid_get_signature_count(uid, &count);
    uint32_t newest = 0;
    rnp::Json chosen;
    for (size_t i = 0; i < count; ++i) {
        rnp_signature_handle_t handle = nullptr;
        if (rnp_uid_get_signature_at(uid, i, &handle) != RNP_SUCCESS)
            continue;
        // Owns the handle from here on, so that the `continue` below releases it too.
        const rnp::SignatureHandle signature(handle);
        const std::string signer =
            sText([&](char** out) { return rnp_signature_get_keyid(signature.get(), out); });
        uint32_t created = 0;
        rnp_signature_get_creation(signature.get(), &created);
        // Both key IDs are compared as hex text, so keyIDHex has to spell digits as RNP does.
        // Signatures made at 100, 300 and 200 leave the one of 300 chosen; of two made in the same
        // second the later in the list wins, because only strictly older ones are passed over.
        if (signer != keyID || rnp_signature_is_valid(signature.get(), 0) != RNP_SUCCESS ||
            created < newest)
            continue;
        newest = created;
        // The description replaces the previous one instead of adding to it, so notations that the
        // owner dropped in a newer certification do not linger.
        chosen = sSignatureDescription(signature.get());
    }
    // When no certification was accepted, `chosen` is still a default Json, and the loop relies on
    // lookups in it giving no elements.
    for (const rnp::Json& subpacket : chosen[0]["subpackets"].elements()) {
        // The signature covers only the hashed area; anything outside it can be changed without
        // breaking the signature, so it says nothing about the key owner's wishes.
        if (subpacket["type"].number() != kNotationSubpacket || !subpacket["hashed"].boolean())
            continue;
        const std::string& name = subpacket["name"].str();
        const std::string& value = subpacket["value"].str();
        if (name == kMailFormatNotation) {
            // "M" and "m" both set 2, while "ML", an empty value or an unlisted letter leaves
            // mailFormat as it was. If the notation occurs twice, the last usable one stands.
            for (const auto& [letter, number] : kMailFormats)
                if (value.size() == 1 && ascii::toUpper(value[0]) == letter)
                    key.mailFormat = number;
        } else if (name == kAdditionalRecipientNotation) {
            // Each notation names one recipient, so several may follow one another; a value that
            // is no key ID is skipped without failing the key.
            VYRKeyID id{};
            if (VYRNewKeyIDFromString(value.c_str(), value.size(), &id) == kVYRError_NoErr)
                key.additionalRecipients.push_back(id);
        }
    }
}

// Needs key.primary filled in beforehand, because its ID decides which certifications count as the
// key's own.
void sReadUserIDs(rnp_key_handle_t primary, KeyMaterial& key)
{
    size_t count = 0;
    rnp_key_get_uid_count(primary, &count);
    const std::string keyID = keyIDHex(key.primary.id);
    rnp::UidHandle primaryUid;
    for (size_t i = 0; i < count; ++i) {
        rnp_uid_handle_t handle = nullptr;
        if (rnp_key_get_uid_handle_at(primary, i, &handle) != RNP_SUCCESS)
            continue;
        rnp::UidHandle uid(handle);
        uint32_t type = 0;
        rnp_uid_get_type(uid.get(), &type);
        // User attributes, such as photos, carry no text to read.
        if (type != RNP_USER_ID)
            continue;
        UserIDInfo info;
        void* data = nullptr;
        size_t size = 0;
        // RNP allocates the buffer and the caller must give it back. The size is passed on, so a
        // text with a zero byte inside is kept whole.
        if (rnp_uid_get_data(uid.get(), &data, &size) == RNP_SUCCESS) {
            info.text.assign(static_cast<const char*>(data), size);
            rnp_buffer_destroy(data);
        }
        // Only a user ID that the key itself signed, and has not taken back, names the key; one
        // that anybody else appended, or certified alone, is no name of it.
        bool revoked = false;
        rnp_uid_is_valid(uid.get(), &info.valid);
        rnp_uid_is_revoked(uid.get(), &revoked);
        if (!info.valid || revoked)
            continue;
        splitUserID(info.text, info.name, info.address);
        rnp_uid_is_primary(uid.get(), &info.primary);
        // The text has to be copied before `info` is moved into userIDs below.
        if (info.primary)
            key.primaryUserIDs.push_back(info.text);
        // The first usable user ID serves until one marked primary replaces it; among several
        // marked ones the last wins. With A, B (primary) and C, the handle goes from A to B and
        // stays there. Moving it keeps it alive after this iteration, for sReadNotations.
        if (info.primary || !primaryUid)
            primaryUid = std::move(uid);
        key.userIDs.push_back(std::move(info));
    }
    if (primaryUid)
        sReadNotations(primaryUid.get(), keyID, key);
}

/// Secret packets as RNP exports them: of a key, with its subkeys when `subkeys` says so, or of a
/// subkey after those of its primary key.
Secret sExportSecret(rnp_key_handle_t key, uint32_t subkeys)
{
    const rnp::Output output = rnp::memoryOutput();
    rnp::check(rnp_key_export(key, output.get(), RNP_KEY_EXPORT_SECRET | subkeys),
               kVYRError_UnknownError);
    const auto bytes = rnp::contentsOf(output.get());
    return secretOf(bytes.data(), bytes.size());
}

/// Calls `visit` with each subkey of a primary key that RNP hands out, in their order; the handle
/// lives for the call.
template <typename Visit>
void sForEachSubkey(rnp_key_handle_t primary, Visit visit)
{
    size_t count = 0;
    rnp_key_get_subkey_count(primary, &count);
    for (size_t i = 0; i < count; ++i) {
        rnp_key_handle_t handle = nullptr;
        // One subkey that RNP cannot hand out does not keep the others from being visited.
        if (rnp_key_get_subkey_at(primary, i, &handle) != RNP_SUCCESS)
            continue;
        const rnp::KeyHandle subkey(handle);
        visit(subkey.get());
    }
}

/// The secret packets of a key and of those subkeys that hold their secret, as one export with
/// subkeys writes them. When a subkey's secret is missing, RNP would write a warning to standard
/// error for it, so then the key comes alone and each subkey that has a secret after it.
Secret sSecretPackets(rnp_key_handle_t primary, const KeyMaterial& key)
{
    // Also true for a key without subkeys, which therefore takes the single export.
    if (std::ranges::all_of(key.subkeys, &KeyInfo::hasSecret))
        return sExportSecret(primary, RNP_KEY_EXPORT_SUBKEYS);
    Secret packets = sExportSecret(primary, 0);
    // Kept apart because `packets` grows with each subkey, while the comparison below must cover
    // the primary key's part alone.
    const size_t primaryEnd = packets.size();
    sForEachSubkey(primary, [&](rnp_key_handle_t subkey) {
        if (!sFlag(rnp_key_have_secret, subkey))
            return;
        const Secret withPrimary = sExportSecret(subkey, 0);
        // The export of a subkey begins with its primary key, which is already in `packets`. If
        // the primary takes 500 bytes and this export 700 that begin with the same 500, only the
        // last 200 are added. If the beginnings differ, the whole export is added. The size is
        // tested first so that std::equal never reads past the end.
        const bool primaryFirst =
            withPrimary.size() >= primaryEnd &&
            std::equal(packets.begin(), packets.begin() + primaryEnd, withPrimary.begin());
        packets.insert(packets.end(), withPrimary.begin() + (primaryFirst ? primaryEnd : 0),
                       withPrimary.end());
    });
    return packets;
}

} // namespace

// The result points into this object and lives no longer than it; null means that neither the
// primary key nor a subkey matches.
const KeyInfo* KeyMaterial::findKey(std::span<const uint8_t> fingerprint) const
{
    if (std::ranges::equal(primary.fingerprint, fingerprint))
        return &primary;
    const auto found = std::ranges::find_if(subkeys, [&](const KeyInfo& subkey) {
        return std::ranges::equal(subkey.fingerprint, fingerprint);
    });
    return found == subkeys.end() ? nullptr : &*found;
}

// The order matters: sSecretPackets looks at the subkeys' hasSecret flags, and sReadUserIDs at the
// primary key's ID, so both come after the descriptions.
SharedKeyMaterial describeKey(rnp_key_handle_t primary)
{
    auto key = std::make_shared<KeyMaterial>();
    key->primary = sDescribeKeyOrSubkey(primary);
    key->publicPackets = rnp::exportPublicKey(primary);
    sForEachSubkey(primary, [&](rnp_key_handle_t subkey) {
        key->subkeys.push_back(sDescribeKeyOrSubkey(subkey));
    });
    // A secret in a subkey is enough. With none at all, secretPackets stays empty, which loadKey
    // and mergeKeys take to mean a public key.
    if (key->primary.hasSecret || std::ranges::any_of(key->subkeys, &KeyInfo::hasSecret))
        key->secretPackets = sSecretPackets(primary, *key);
    sReadUserIDs(primary, *key);
    return key;
}

std::vector<SharedKeyMaterial> readKeys(std::span<const uint8_t> packets)
{
    // This store lives only for the call; the results hold bytes and values, not RNP handles, and
    // so outlive it.
    const rnp::Ffi ffi = rnp::newFfi();
    if (rnp::importKeys(ffi.get(), packets) != RNP_SUCCESS)
        fail(kVYRError_CorruptData);

    std::vector<SharedKeyMaterial> keys;
    rnp_identifier_iterator_t iterator = nullptr;
    rnp::check(rnp_identifier_iterator_create(ffi.get(), &iterator, "fingerprint"),
               kVYRError_UnknownError);
    // Declared after `ffi`, so the iterator is destroyed before the store that it walks.
    const std::unique_ptr<rnp_identifier_iterator_st,
                          rnp::Releaser<rnp_identifier_iterator_destroy>>
        owner(iterator);
    const char* fingerprint = nullptr;
    while (rnp_identifier_iterator_next(iterator, &fingerprint) == RNP_SUCCESS && fingerprint) {
        const rnp::KeyHandle key = rnp::locateByFingerprint(ffi.get(), fingerprint);
        bool isPrimary = false;
        // The iterator names subkeys as well; they are described with their primary key and must
        // not become keys of their own.
        if (key && rnp_key_is_primary(key.get(), &isPrimary) == RNP_SUCCESS && isPrimary)
            keys.push_back(describeKey(key.get()));
    }
    return keys;
}

// Both must be copies of the same primary key: the merged key is looked up by the fingerprint of
// `kept` alone.
SharedKeyMaterial mergeKeys(const SharedKeyMaterial& kept, const SharedKeyMaterial& added)
{
    // Comparing bytes spares a parse when `added` brings nothing new, and the caller gets back the
    // very object it had.
    if (kept == added ||
        (kept->publicPackets == added->publicPackets &&
         (added->secretPackets.empty() || kept->secretPackets == added->secretPackets)))
        return kept;
    // Here `added` must have a secret, or the test above would have returned; with equal public
    // packets it already holds all that `kept` does.
    if (added->publicPackets == kept->publicPackets && kept->secretPackets.empty())
        return added;

    // When the public packets differ, or both have different secrets, RNP joins the two copies in
    // a fresh store and the result is described anew.
    const rnp::Ffi ffi = rnp::newFfi();
    loadKey(ffi.get(), *kept);
    loadKey(ffi.get(), *added);
    const rnp::KeyHandle primary =
        rnp::locateByFingerprint(ffi.get(), rnp::hexOf(kept->primary.fingerprint));
    if (!primary)
        fail(kVYRError_CorruptData);
    return describeKey(primary.get());
}

// Works on a copy, since others may share the original. The flags are cleared along with the
// packets, as both tell whether there is a secret.
SharedKeyMaterial publicPart(const KeyMaterial& key)
{
    auto copy = std::make_shared<KeyMaterial>(key);
    copy->secretPackets.clear();
    copy->primary.hasSecret = copy->primary.isProtected = false;
    for (KeyInfo& subkey : copy->subkeys)
        subkey.hasSecret = subkey.isProtected = false;
    return copy;
}

void loadKey(rnp_ffi_t ffi, const KeyMaterial& key)
{
    // Public packets go in first; if the secret ones then fail, the public key is already in the
    // store.
    rnp::check(rnp::importKeys(ffi, key.publicPackets), kVYRError_CorruptData);
    if (!key.secretPackets.empty())
        rnp::check(rnp::importKeys(ffi, key.secretPackets), kVYRError_CorruptData);
}

VYRKeyID keyIDOf(std::span<const uint8_t> bytes)
{
    VYRKeyID id{};
    // An empty span may have a null pointer, which memcpy must not get even for zero bytes; the ID
    // then stays all zeros. Shorter input is padded with zeros at the end, longer input cut.
    if (!bytes.empty())
        std::memcpy(id.bytes, bytes.data(), std::min(bytes.size(), sizeof id.bytes));
    return id;
}

std::string keyIDHex(const VYRKeyID& id)
{
    return rnp::hexOf(std::span(id.bytes, 8));
}

void splitUserID(const std::string& text, std::string& name, std::string& address)
{
    // Searching from the end lets the name contain brackets of its own. In "Test <x>" the brackets
    // are at 5 and 7, so the address is the 1 character from 6, and the name "Test " loses its
    // trailing space.
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    // Brackets in the wrong order count as none, and the whole text is then judged by whether it
    // has an '@'.
    if (open != std::string::npos && close != std::string::npos && open < close) {
        address = text.substr(open + 1, close - open - 1);
        name = text.substr(0, open);
        while (!name.empty() && ascii::isSpace(name.back()))
            name.pop_back();
    } else if (text.find('@') != std::string::npos) {
        address = text;
        name.clear();
    } else {
        name = text;
        address.clear();
    }
}

} // namespace VYR::sdk
