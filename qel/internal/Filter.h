// The condition of a search, held as a text in the server's filter language.

#pragma once

#include <vyr/qel/values.h>
#include <vyr/sdk/keys.h>

#include <concepts>
#include <ctime>
#include <string>

namespace VYR::qel::internal {

class Consumer;
class MAK;
class MEKSeries;

/// The operators of a test, as callers choose them.
using FilterOperator = VYRqelFilterOperator;

/// The usages that keyUsage and subkeyUsage know; any other value gives an empty word.
using FilterKeyUsage = VYRqelKeyUsage;

/// A filter text, fixed when made. Every builder returns a new filter that the caller deletes,
/// and keeps nothing of its arguments; the client writes filters and never evaluates them.
///
/// Builders that take an operator throw Exception("invalid filter operator") for one outside the
/// FilterOperator values. A quoted value (texts, UUIDs, both halves of an attribute test) cannot
/// hold a double quote, for the language has no escape for it: VYRException(kVYRError_BadParams),
/// after a bad operator. A backslash is written as it stands.
class Filter {
public:
    explicit Filter(std::string text) : text_(std::move(text)) {}

    std::string getFilterString() const { return text_; }

    /// The text unchanged, whatever it holds.
    static Filter* fromString(const std::string& text);

    // Combinators: the operands' texts, in order, inside "AND(", "OR(" or "NOT(" and ")".
    static Filter* AND(const Filter& a, const Filter& b);
    static Filter* AND3(const Filter& a, const Filter& b, const Filter& c);
    static Filter* AND4(const Filter& a, const Filter& b, const Filter& c, const Filter& d);
    static Filter* OR(const Filter& a, const Filter& b);
    static Filter* OR3(const Filter& a, const Filter& b, const Filter& c);
    static Filter* OR4(const Filter& a, const Filter& b, const Filter& c, const Filter& d);
    static Filter* NOT(const Filter& f);

    /// An attribute test: op("name","value").
    static Filter* attribute(const std::string& name, int op, const std::string& value);

    // Times, in UTC as 2009-03-02T13:20:00Z. A time outside the years 0 to 9999 throws
    // Exception("error creating time filter"), before a bad operator.
    static Filter* validAfter(int op, time_t time);
    static Filter* validBefore(int op, time_t time);
    static Filter* endOfLifeTime(int op, time_t time);
    static Filter* certExpiration(int op, time_t time);
    static Filter* certCreation(int op, time_t time);
    static Filter* subkeyExpiration(int op, time_t time);
    static Filter* subkeyCreation(int op, time_t time);
    static Filter* keyExpiration(int op, time_t time);
    static Filter* keyCreation(int op, time_t time);

    // Truth values, TRUE or FALSE, with EQ.
    static Filter* isEndOfLife(bool value);
    static Filter* certIsExpired(bool value);
    static Filter* subkeyIsRevoked(bool value);
    static Filter* subkeyIsExpired(bool value);
    static Filter* keyHasPendingCertificateRequest(bool value);
    static Filter* keyHasCertificate(bool value);
    static Filter* keyHasKeyReconstructionBlock(bool value);
    static Filter* keyHasAdditionalDecryptionKey(bool value);
    static Filter* keyHasRevoker(bool value);
    static Filter* keyIsRevoked(bool value);
    static Filter* keyIsExpired(bool value);
    static Filter* keyIsPolicyAdditionalDecryptionKey(bool value);
    static Filter* keyIsMemberGroupKey(bool value);
    static Filter* keyIsOrganizationKey(bool value);

    // Sizes, in decimal digits.
    static Filter* dataSize(int op, unsigned long size);
    static Filter* subkeySize(int op, unsigned long size);
    static Filter* keySize(int op, unsigned long size);

    // Texts, quoted.
    static Filter* certSubject(int op, const std::string& text);
    static Filter* certSerial(int op, const std::string& text);
    static Filter* certIssuer(int op, const std::string& text);
    static Filter* subkeyCustomUsage(int op, const std::string& text);
    static Filter* keyCustomUsage(int op, const std::string& text);
    static Filter* userID(int op, const std::string& text);
    static Filter* email(int op, const std::string& text);
    static Filter* commonName(int op, const std::string& text);
    static Filter* username(int op, const std::string& text);
    static Filter* name(int op, const std::string& text);
    static Filter* certIASN(const std::string& text);
    static Filter* uuid(const std::string& text);

    // The UUID of an object, quoted, with EQ.
    static Filter* owner(const Consumer& consumer);
    template <std::same_as<MEKSeries> Series>
    static Filter* parentMEKSeries(const Series& series)
    {
        return quotedTest("PARENT_MEK_SERIES_UUID", series.getUUID());
    }
    template <std::same_as<MAK> Key>
    static Filter* parentMAK(const Key& mak)
    {
        return quotedTest("PARENT_MAK_UUID", mak.getUUID());
    }

    // Words, with EQ: a FilterKeyUsage value, a key mode (0 SKM to 3 SCKM) or an empty word for
    // anything else; an algorithm of 1 (RSA), 16 (ELG) or 17 (DSA), any other throwing
    // Exception("invalid public key algorithm").
    static Filter* subkeyUsage(unsigned int usage);
    static Filter* keyUsage(unsigned int usage);
    static Filter* keyMode(int mode);
    static Filter* subkeyAlgorithm(VYRPublicKeyAlgorithm_ algorithm);
    static Filter* keyAlgorithm(VYRPublicKeyAlgorithm_ algorithm);

    // Key IDs, in the crypto layer's full text form; its failure throws VYRException.
    static Filter* subkeyIsRevokedBy(const VYRKeyID& id);
    static Filter* subkeyID(const VYRKeyID& id);
    static Filter* keyIsSignedBy(const VYRKeyID& id);
    static Filter* keyHasAdditionalDecryptionKeyID(const VYRKeyID& id);
    static Filter* keyHasRevokerKeyID(const VYRKeyID& id);
    static Filter* keyIsRevokedBy(const VYRKeyID& id);
    static Filter* keyID(const VYRKeyID& id);

private:
    /// EQ(keyword,"text"), the text checked for a double quote.
    static Filter* quotedTest(const char* keyword, const std::string& text);

    std::string text_;
};

} // namespace VYR::qel::internal
