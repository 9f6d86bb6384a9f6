// Making keys: a primary key that signs and a subkey that encrypts, under one user ID.

#include "sdk/base/failure.h"
#include "sdk/keys/key_db.h"
#include "sdk/options/option.h"

#include <cstring>

using namespace VYR::sdk;

namespace {

constexpr uint32_t kDefaultBits = 2048;
constexpr uint32_t kSecondsPerDay = 86400;

/// A passphrase as RNP takes it: a C string, so it cannot hold a NUL.
std::string sPassphraseText(const Secret& passphrase)
{
    if (!passphrase.empty() && std::memchr(passphrase.data(), 0, passphrase.size()))
        fail(kVYRError_BadParams);
    return std::string(passphrase.begin(), passphrase.end());
}

rnp::KeyHandle sGenerate(rnp_ffi_t ffi, uint32_t kind, uint32_t bits, const std::string& userID)
{
    rnp_key_handle_t key = nullptr;
    const uint32_t size = bits ? bits : kDefaultBits;
    rnp_result_t result = RNP_ERROR_BAD_PARAMETERS;
    switch (kind) {
    case kVYRKeyGen_RSA:
        result = rnp_generate_key_rsa(ffi, size, size, userID.c_str(), nullptr, &key);
        break;
    case kVYRKeyGen_DSAElGamal:
        result = rnp_generate_key_dsa_eg(ffi, size, size, userID.c_str(), nullptr, &key);
        break;
    case kVYRKeyGen_Curve25519:
        result = rnp_generate_key_25519(ffi, userID.c_str(), nullptr, &key);
        break;
    default:
        fail(kVYRError_UnsupportedAlgorithm);
    }
    rnp::check(result, kVYRError_BadParams);
    return rnp::KeyHandle(key);
}

/// A key's expiration in seconds after its creation. Key times count seconds in 32 bits: an
/// expiration past their end is refused, never cut.
uint32_t sExpiration(rnp_key_handle_t key, uint32_t days)
{
    uint32_t created = 0;
    rnp::check(rnp_key_get_creation(key, &created), kVYRError_UnknownError);
    const uint64_t seconds = uint64_t{days} * kSecondsPerDay;
    if (created + seconds > UINT32_MAX)
        fail(kVYRError_BadParams);
    return static_cast<uint32_t>(seconds);
}

/// Applies the expiration and the passphrase to the key and each subkey.
void sFinish(rnp_key_handle_t primary, uint32_t days, const std::string* passphrase)
{
    std::vector<rnp::KeyHandle> keys;
    size_t count = 0;
    rnp_key_get_subkey_count(primary, &count);
    for (size_t i = 0; i < count; ++i) {
        rnp_key_handle_t subkey = nullptr;
        rnp::check(rnp_key_get_subkey_at(primary, i, &subkey), kVYRError_UnknownError);
        keys.emplace_back(subkey);
    }
    if (days) {
        rnp::check(rnp_key_set_expiration(primary, sExpiration(primary, days)),
                   kVYRError_BadParams);
        for (const auto& subkey : keys)
            rnp::check(rnp_key_set_expiration(subkey.get(), sExpiration(subkey.get(), days)),
                       kVYRError_BadParams);
    }
    if (passphrase && !passphrase->empty()) {
        rnp::check(rnp_key_protect(primary, passphrase->c_str(), nullptr, nullptr, nullptr, 0),
                   kVYRError_UnknownError);
        for (const auto& subkey : keys)
            rnp::check(
                rnp_key_protect(subkey.get(), passphrase->c_str(), nullptr, nullptr, nullptr, 0),
                kVYRError_UnknownError);
    }
}

} // namespace

int32_t VYRGenerateKey(VYRKeyDB* db, VYRKeyDBObj** key, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    const OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        options.requireComplete();
        require(db && key);
        const Option* type = options.find(OptionKind::KeyGenType);
        const Option* userID = options.find(OptionKind::UserID);
        require(type && userID && !userID->text.empty());

        const rnp::Ffi ffi = rnp::newFfi();
        const rnp::KeyHandle primary =
            sGenerate(ffi.get(), static_cast<uint32_t>(type->number),
                      static_cast<uint32_t>(type->number2), userID->text);
        const auto passphrases = options.passphrases();
        const std::string passphrase =
            passphrases.empty() ? std::string() : sPassphraseText(passphrases.front());
        sFinish(primary.get(), static_cast<uint32_t>(options.number(OptionKind::Expiration, 0)),
                &passphrase);
        *key = addKey(*db, describeKey(primary.get()));
    });
}
