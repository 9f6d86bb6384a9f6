// Search criteria in the key server's query language. A Filter is a value: copies are deep, and
// none needs a connection.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/qel/consumers.hpp>
#include <vyr/qel/mak.hpp>
#include <vyr/qel/mekseries.hpp>
#include <vyr/qel/values.h>
#include <vyr/sdk.h>

namespace VYR::qel {

namespace internal {
class Filter;
}

/// One criterion, or several combined. Each factory returns a new Filter that owns its text;
/// failures throw the exceptions of this interface and return nothing.
class VYR_API Filter {
public:
    /// The comparison of a criterion; the value is passed on unchecked.
    enum Operator : int {
        kVYRqelFilterOperator_EQ = 0,
        kVYRqelFilterOperator_LT = 1,
        kVYRqelFilterOperator_LE = 2,
        kVYRqelFilterOperator_GT = 3,
        kVYRqelFilterOperator_GE = 4,
        kVYRqelFilterOperator_CI = 5,
        kVYRqelFilterOperator_RE = 6,
        kVYRqelFilterOperator_SS = 7,
        kVYRqelFilterOperator_SI = 8,
    };

    /// Wraps `impl`, which the Filter frees when `owns` is true.
    Filter(internal::Filter* impl, bool owns) : impl(impl), owns(owns) {}
    Filter(const Filter& other);
    /// Takes a copy of the other's text; the old text is freed when this Filter owned it.
    Filter& operator=(const Filter& other);
    ~Filter();

    /// Times in seconds since 1970 UTC, compared with `op`. A time that cannot be written as a
    /// UTC date, or an operator outside the list, throws Exception.
    static Filter validAfter(Operator op, long time);
    static Filter validBefore(Operator op, long time);
    static Filter endOfLifeTime(Operator op, long time);
    static Filter certExpiration(Operator op, long time);
    static Filter certCreation(Operator op, long time);
    static Filter subkeyExpiration(Operator op, long time);
    static Filter subkeyCreation(Operator op, long time);
    static Filter keyExpiration(Operator op, long time);
    static Filter keyCreation(Operator op, long time);
    /// Sizes, compared with `op`.
    static Filter dataSize(Operator op, unsigned long size);
    static Filter subkeySize(Operator op, unsigned long size);
    static Filter keySize(Operator op, unsigned long size);
    /// Truth values.
    static Filter isEndOfLife(bool value);
    static Filter certIsExpired(bool value);
    static Filter subkeyIsRevoked(bool value);
    static Filter subkeyIsExpired(bool value);
    static Filter keyHasPendingCertificateRequest(bool value);
    static Filter keyHasCertificate(bool value);
    static Filter keyHasKeyReconstructionBlock(bool value);
    static Filter keyHasAdditionalDecryptionKey(bool value);
    static Filter keyHasRevoker(bool value);
    static Filter keyIsRevoked(bool value);
    static Filter keyIsExpired(bool value);
    static Filter keyIsPolicyAdditionalDecryptionKey(bool value);
    static Filter keyIsMemberGroupKey(bool value);
    static Filter keyIsOrganizationKey(bool value);
    /// Texts, compared with `op`.
    static Filter certSubject(Operator op, const char* text);
    static Filter certSubject(Operator op, const unsigned short* text);
    static Filter certSerial(Operator op, const char* text);
    static Filter certSerial(Operator op, const unsigned short* text);
    static Filter certIssuer(Operator op, const char* text);
    static Filter certIssuer(Operator op, const unsigned short* text);
    static Filter subkeyCustomUsage(Operator op, const char* text);
    static Filter subkeyCustomUsage(Operator op, const unsigned short* text);
    static Filter keyCustomUsage(Operator op, const char* text);
    static Filter keyCustomUsage(Operator op, const unsigned short* text);
    static Filter userID(Operator op, const char* text);
    static Filter userID(Operator op, const unsigned short* text);
    static Filter email(Operator op, const char* text);
    static Filter email(Operator op, const unsigned short* text);
    static Filter commonName(Operator op, const char* text);
    static Filter commonName(Operator op, const unsigned short* text);
    static Filter username(Operator op, const char* text);
    static Filter username(Operator op, const unsigned short* text);
    static Filter name(Operator op, const char* text);
    static Filter name(Operator op, const unsigned short* text);
    /// The certificate's issuer and serial, the object's UUID, and a filter text taken as it
    /// stands.
    static Filter certIASN(const char* text);
    static Filter certIASN(const unsigned short* text);
    static Filter uuid(const char* text);
    static Filter uuid(const unsigned short* text);
    static Filter fromString(const char* text);
    static Filter fromString(const unsigned short* text);
    /// An attribute's value, compared with `op`.
    static Filter attribute(const char* name, Operator op, const char* value);
    static Filter attribute(const unsigned short* name, Operator op, const unsigned short* value);
    /// Key usage flags (kVYRqelKeyUsage_...).
    static Filter subkeyUsage(unsigned int usage);
    static Filter keyUsage(unsigned int usage);
    /// RSA, ElGamal or DSA; any other algorithm throws Exception.
    static Filter subkeyAlgorithm(VYRPublicKeyAlgorithm_ algorithm);
    static Filter keyAlgorithm(VYRPublicKeyAlgorithm_ algorithm);
    static Filter keyMode(MAK::KeyMode mode);
    /// Key IDs.
    static Filter subkeyIsRevokedBy(const VYRKeyID& id);
    static Filter subkeyID(const VYRKeyID& id);
    static Filter keyIsSignedBy(const VYRKeyID& id);
    static Filter keyHasAdditionalDecryptionKeyID(const VYRKeyID& id);
    static Filter keyHasRevokerKeyID(const VYRKeyID& id);
    static Filter keyIsRevokedBy(const VYRKeyID& id);
    static Filter keyID(const VYRKeyID& id);
    /// The UUID of the object, read now.
    static Filter owner(const Consumer& consumer);
    static Filter parentMEKSeries(const MEKSeries& series);
    static Filter parentMAK(const MAK& mak);
    /// The operands' texts combined, in order; the operands stay as they are.
    static Filter NOT(const Filter& f);
    static Filter AND(const Filter& a, const Filter& b);
    static Filter AND3(const Filter& a, const Filter& b, const Filter& c);
    static Filter AND4(const Filter& a, const Filter& b, const Filter& c, const Filter& d);
    static Filter OR(const Filter& a, const Filter& b);
    static Filter OR3(const Filter& a, const Filter& b, const Filter& c);
    static Filter OR4(const Filter& a, const Filter& b, const Filter& c, const Filter& d);

    internal::Filter* getImpl() const { return impl; }

private:
    internal::Filter* impl;
    bool owns;
};

} // namespace VYR::qel
