// The builders of filter texts.

#include "qel/internal/Filter.h"

#include "qel/internal/Consumer.h"
#include "qel/internal/Exception.h"

#include <vyr/sdk/errors.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace VYR::qel::internal {

namespace {

constexpr auto kOperatorTokens =
    std::to_array<const char*>({"EQ", "LT", "LE", "GT", "GE", "CI", "RE", "SS", "SI"});

constexpr auto kUsageWords = std::to_array<std::pair<unsigned int, const char*>>({
    {kVYRqelKeyUsage_SignUserIDs, "SIGN_USER_IDS"},
    {kVYRqelKeyUsage_SignMessages, "SIGN_MESSAGES"},
    {kVYRqelKeyUsage_Sign, "SIGN"},
    {kVYRqelKeyUsage_EncryptCommunications, "ENCRYPT_COMMUNICATIONS"},
    {kVYRqelKeyUsage_EncryptStorage, "ENCRYPT_STORAGE"},
    {kVYRqelKeyUsage_Encrypt, "ENCRYPT"},
    {kVYRqelKeyUsage_EncryptAndSign, "ENCRYPT_AND_SIGN"},
    {kVYRqelKeyUsage_PrivateSplit, "PRIVATE_SPLIT"},
    {kVYRqelKeyUsage_PrivateShared, "PRIVATE_SHARED"},
    {kVYRqelKeyUsage_ProductORRISTEL, "PRODUCT_ORRISTEL"},
    {kVYRqelKeyUsage_ProductKAV, "PRODUCT_KAV"},
    {kVYRqelKeyUsage_ProductUBB, "PRODUCT_UBB"},
    {kVYRqelKeyUsage_ProductTELLANOR, "PRODUCT_TELLANOR"},
    {kVYRqelKeyUsage_ProductAll, "PRODUCT_ALL"},
    {kVYRqelKeyUsage_ProductNone, "PRODUCT_NONE"},
});

constexpr auto kKeyModeWords = std::to_array<const char*>({"SKM", "CKM", "GKM", "SCKM"});

constexpr auto kAlgorithmWords = std::to_array<std::pair<VYRPublicKeyAlgorithm_, const char*>>({
    {kVYRPublicKeyAlgorithm_RSA, "RSA"},
    {kVYRPublicKeyAlgorithm_ElGamal, "ELG"},
    {kVYRPublicKeyAlgorithm_DSA, "DSA"},
});

constexpr int kLastYear = 9999;
constexpr int kTmYearBase = 1900;
constexpr size_t kTimeTextSize = 256;

std::string sToken(int op)
{
    if (op < 0 || static_cast<size_t>(op) >= kOperatorTokens.size())
        throw Exception("invalid filter operator");
    return kOperatorTokens[op];
}

/// Every quoted value passes here: a double quote would end it early.
std::string sQuoted(const std::string& text)
{
    if (text.find('"') != std::string::npos)
        throw VYRException(kVYRError_BadParams);
    return '"' + text + '"';
}

Filter* sTest(const std::string& token, const char* keyword, const std::string& value)
{
    return new Filter(token + "(" + keyword + "," + value + ")");
}

Filter* sCombined(const char* combinator, std::initializer_list<const Filter*> operands)
{
    std::string text = std::string(combinator) + "(";
    const char* separator = "";
    for (const Filter* operand : operands)
        text += std::exchange(separator, ",") + operand->getFilterString();
    return new Filter(text + ")");
}

/// The time in UTC with a four-digit year.
std::string sTimeText(time_t time)
{
    std::tm calendar{};
    if (!gmtime_r(&time, &calendar) || calendar.tm_year < -kTmYearBase ||
        calendar.tm_year > kLastYear - kTmYearBase)
        throw Exception("error creating time filter");
    std::array<char, kTimeTextSize> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02dZ",
                  calendar.tm_year + kTmYearBase, calendar.tm_mon + 1, calendar.tm_mday,
                  calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
    return text.data();
}

Filter* sTime(const char* keyword, int op, time_t time)
{
    const std::string value = sTimeText(time);
    return sTest(sToken(op), keyword, value);
}

Filter* sBoolean(const char* keyword, bool value)
{
    return sTest("EQ", keyword, value ? "TRUE" : "FALSE");
}

Filter* sSize(const char* keyword, int op, unsigned long size)
{
    const std::string value = std::to_string(size);
    return sTest(sToken(op), keyword, value);
}

Filter* sText(const char* keyword, int op, const std::string& text)
{
    const std::string token = sToken(op);
    return sTest(token, keyword, sQuoted(text));
}

Filter* sUsage(const char* keyword, unsigned int usage)
{
    const char* word = "";
    for (const auto& [value, name] : kUsageWords) {
        if (value == usage)
            word = name;
    }
    return sTest("EQ", keyword, word);
}

Filter* sAlgorithm(const char* keyword, VYRPublicKeyAlgorithm_ algorithm)
{
    for (const auto& [value, word] : kAlgorithmWords) {
        if (value == algorithm)
            return sTest("EQ", keyword, word);
    }
    throw Exception("invalid public key algorithm");
}

Filter* sKeyID(const char* keyword, const VYRKeyID& id)
{
    std::array<char, kVYRKeyIDStringSize> text{};
    if (const int32_t code = VYRGetKeyIDString(&id, kVYRKeyIDForm_Full, text.data()))
        throw VYRException(code);
    return sTest("EQ", keyword, text.data());
}

} // namespace

Filter* Filter::fromString(const std::string& text)
{
    return new Filter(text);
}

Filter* Filter::quotedTest(const char* keyword, const std::string& text)
{
    return sTest("EQ", keyword, sQuoted(text));
}

Filter* Filter::AND(const Filter& a, const Filter& b)
{
    return sCombined("AND", {&a, &b});
}

Filter* Filter::AND3(const Filter& a, const Filter& b, const Filter& c)
{
    return sCombined("AND", {&a, &b, &c});
}

Filter* Filter::AND4(const Filter& a, const Filter& b, const Filter& c, const Filter& d)
{
    return sCombined("AND", {&a, &b, &c, &d});
}

Filter* Filter::OR(const Filter& a, const Filter& b)
{
    return sCombined("OR", {&a, &b});
}

Filter* Filter::OR3(const Filter& a, const Filter& b, const Filter& c)
{
    return sCombined("OR", {&a, &b, &c});
}

Filter* Filter::OR4(const Filter& a, const Filter& b, const Filter& c, const Filter& d)
{
    return sCombined("OR", {&a, &b, &c, &d});
}

Filter* Filter::NOT(const Filter& f)
{
    return sCombined("NOT", {&f});
}

Filter* Filter::attribute(const std::string& name, int op, const std::string& value)
{
    const std::string token = sToken(op);
    return new Filter(token + "(" + sQuoted(name) + "," + sQuoted(value) + ")");
}

// clang-format off
Filter* Filter::validAfter(int op, time_t t) { return sTime("VALID_AFTER", op, t); }
Filter* Filter::validBefore(int op, time_t t) { return sTime("VALID_BEFORE", op, t); }
Filter* Filter::endOfLifeTime(int op, time_t t) { return sTime("END_OF_LIFE_TIME", op, t); }
Filter* Filter::certExpiration(int op, time_t t) { return sTime("CERT_EXPIRATION", op, t); }
Filter* Filter::certCreation(int op, time_t t) { return sTime("CERT_CREATION", op, t); }
Filter* Filter::subkeyExpiration(int op, time_t t) { return sTime("SUBKEY_EXPIRATION", op, t); }
Filter* Filter::subkeyCreation(int op, time_t t) { return sTime("SUBKEY_CREATION", op, t); }
Filter* Filter::keyExpiration(int op, time_t t) { return sTime("KEY_EXPIRATION", op, t); }
Filter* Filter::keyCreation(int op, time_t t) { return sTime("KEY_CREATION", op, t); }

Filter* Filter::isEndOfLife(bool v) { return sBoolean("IS_END_OF_LIFE", v); }
Filter* Filter::certIsExpired(bool v) { return sBoolean("CERT_EXPIRED", v); }
Filter* Filter::subkeyIsRevoked(bool v) { return sBoolean("SUBKEY_REVOKED", v); }
Filter* Filter::subkeyIsExpired(bool v) { return sBoolean("SUBKEY_EXPIRED", v); }
Filter* Filter::keyHasPendingCertificateRequest(bool v) { return sBoolean("KEY_HAS_PENDING_CERT_REQUEST", v); }
Filter* Filter::keyHasCertificate(bool v) { return sBoolean("KEY_HAS_CERT", v); }
Filter* Filter::keyHasKeyReconstructionBlock(bool v) { return sBoolean("KEY_HAS_KRB", v); }
Filter* Filter::keyHasAdditionalDecryptionKey(bool v) { return sBoolean("KEY_HAS_ADK", v); }
Filter* Filter::keyHasRevoker(bool v) { return sBoolean("KEY_HAS_REVOKER", v); }
Filter* Filter::keyIsRevoked(bool v) { return sBoolean("KEY_REVOKED", v); }
Filter* Filter::keyIsExpired(bool v) { return sBoolean("KEY_EXPIRED", v); }
Filter* Filter::keyIsPolicyAdditionalDecryptionKey(bool v) { return sBoolean("IS_POLICY_ADK_KEY", v); }
Filter* Filter::keyIsMemberGroupKey(bool v) { return sBoolean("IS_MEMBER_GROUP_KEY", v); }
Filter* Filter::keyIsOrganizationKey(bool v) { return sBoolean("IS_ORG_KEY", v); }

Filter* Filter::dataSize(int op, unsigned long n) { return sSize("DATA_SIZE", op, n); }
Filter* Filter::subkeySize(int op, unsigned long n) { return sSize("SUBKEY_SIZE", op, n); }
Filter* Filter::keySize(int op, unsigned long n) { return sSize("KEY_SIZE", op, n); }

Filter* Filter::certSubject(int op, const std::string& s) { return sText("CERT_SUBJECT", op, s); }
Filter* Filter::certSerial(int op, const std::string& s) { return sText("CERT_SERIAL", op, s); }
Filter* Filter::certIssuer(int op, const std::string& s) { return sText("CERT_ISSUER", op, s); }
Filter* Filter::subkeyCustomUsage(int op, const std::string& s) { return sText("SUBKEY_CUSTOM_USAGE", op, s); }
Filter* Filter::keyCustomUsage(int op, const std::string& s) { return sText("KEY_CUSTOM_USAGE", op, s); }
Filter* Filter::userID(int op, const std::string& s) { return sText("USER_ID", op, s); }
Filter* Filter::email(int op, const std::string& s) { return sText("EMAIL", op, s); }
Filter* Filter::commonName(int op, const std::string& s) { return sText("COMMON_NAME", op, s); }
Filter* Filter::username(int op, const std::string& s) { return sText("USERNAME", op, s); }
Filter* Filter::name(int op, const std::string& s) { return sText("NAME", op, s); }
Filter* Filter::certIASN(const std::string& s) { return quotedTest("CERT_IASN", s); }
Filter* Filter::uuid(const std::string& s) { return quotedTest("UUID", s); }

Filter* Filter::owner(const Consumer& consumer) { return quotedTest("OWNER_UUID", consumer.getUUID()); }

Filter* Filter::subkeyUsage(unsigned int usage) { return sUsage("SUBKEY_USAGE", usage); }
Filter* Filter::keyUsage(unsigned int usage) { return sUsage("KEY_USAGE", usage); }
Filter* Filter::subkeyAlgorithm(VYRPublicKeyAlgorithm_ a) { return sAlgorithm("SUBKEY_ALGORITHM", a); }
Filter* Filter::keyAlgorithm(VYRPublicKeyAlgorithm_ a) { return sAlgorithm("KEY_ALGORITHM", a); }

Filter* Filter::subkeyIsRevokedBy(const VYRKeyID& id) { return sKeyID("SUBKEY_IS_REVOKED_BY", id); }
Filter* Filter::subkeyID(const VYRKeyID& id) { return sKeyID("SUBKEY_ID", id); }
Filter* Filter::keyIsSignedBy(const VYRKeyID& id) { return sKeyID("KEY_IS_SIGNED_BY", id); }
Filter* Filter::keyHasAdditionalDecryptionKeyID(const VYRKeyID& id) { return sKeyID("KEY_HAS_ADK_KEY_ID", id); }
Filter* Filter::keyHasRevokerKeyID(const VYRKeyID& id) { return sKeyID("KEY_HAS_REVOKER_KEY_ID", id); }
Filter* Filter::keyIsRevokedBy(const VYRKeyID& id) { return sKeyID("KEY_IS_REVOKED_BY", id); }
Filter* Filter::keyID(const VYRKeyID& id) { return sKeyID("KEY_ID", id); }
// clang-format on

Filter* Filter::keyMode(int mode)
{
    const bool known = mode >= 0 && static_cast<size_t>(mode) < kKeyModeWords.size();
    return sTest("EQ", "KEY_MODE", known ? kKeyModeWords[mode] : "");
}

} // namespace VYR::qel::internal
