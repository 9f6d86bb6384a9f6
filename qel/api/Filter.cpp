// The public search criteria over the core's filter builders.

#include "qel/internal/Filter.h"
#include "qel/api/Translate.h"
#include "qel/internal/Consumer.h"
#include "qel/internal/MAK.h"
#include "qel/internal/MEKSeries.h"

#include <vyr/qel/filters.hpp>

namespace VYR::qel {

namespace {

/// A Filter that owns what the core builder makes.
template <class Build>
Filter sMade(Build&& build)
{
    // The core builder and the wrapping of its result run inside one api::translated call. The
    // builder lambdas capture by reference, which holds because the call has to finish to yield
    // the Filter, while the factory's parameters are still alive.
    return api::translated([&] {
        // build() must return a pointer that came from new, since unique_ptr frees it with plain
        // delete.
        std::unique_ptr<internal::Filter> made(build());
        // The unique_ptr stays in charge until the Filter constructor has returned, so a throw in
        // between still frees the core filter. From then on the true flag makes the Filter's
        // destructor delete it, and release() has to follow or the pointer would be deleted twice.
        Filter filter(made.get(), true);
        (void)made.release();
        return filter;
    });
}

// Text is deduced once for name and value together, so one body serves both character types but
// never a mix of them.
template <class Text>
Filter sAttribute(Text name, Filter::Operator op, Text value)
{
    return sMade([&] {
        // The name is converted in its own statement, before the value. As two arguments of one
        // call their order would be unspecified, and if both conversions were to throw, either
        // could be the one reported.
        const std::string attribute = api::textIn(name);
        return internal::Filter::attribute(attribute, op, api::textIn(value));
    });
}

} // namespace

Filter::Filter(const Filter& other) : impl(new internal::Filter(*other.impl)), owns(true) {}

// The copy comes before the old filter goes, so assigning a Filter to itself is safe.
Filter& Filter::operator=(const Filter& other) // NOLINT(bugprone-unhandled-self-assignment)
{
    // If this allocation or copy throws, nothing has changed yet and the target keeps its old
    // filter.
    auto* copy = new internal::Filter(*other.impl);
    // A filter held with owns false belongs to someone else, so its pointer is dropped without a
    // delete.
    if (owns)
        delete impl;
    impl = copy;
    // Set even if the target did not own its filter before: the new copy was allocated here and
    // would leak without the flag.
    owns = true;
    return *this;
}

// Frees the core filter just for an owning wrapper. Copied and assigned filters have a core filter
// of their own, so destroying one leaves the other intact.
Filter::~Filter()
{
    if (owns)
        delete impl;
}

// The time is handed on with no check of unit or range. A long is 32 bits wide on Windows, so the
// largest value that fits there is 2147483647.
Filter Filter::validAfter(Operator op, long time)
{
    return sMade([&] { return internal::Filter::validAfter(op, time); });
}

Filter Filter::validBefore(Operator op, long time)
{
    return sMade([&] { return internal::Filter::validBefore(op, time); });
}

Filter Filter::endOfLifeTime(Operator op, long time)
{
    return sMade([&] { return internal::Filter::endOfLifeTime(op, time); });
}

Filter Filter::certExpiration(Operator op, long time)
{
    return sMade([&] { return internal::Filter::certExpiration(op, time); });
}

Filter Filter::certCreation(Operator op, long time)
{
    return sMade([&] { return internal::Filter::certCreation(op, time); });
}

Filter Filter::subkeyExpiration(Operator op, long time)
{
    return sMade([&] { return internal::Filter::subkeyExpiration(op, time); });
}

Filter Filter::subkeyCreation(Operator op, long time)
{
    return sMade([&] { return internal::Filter::subkeyCreation(op, time); });
}

Filter Filter::keyExpiration(Operator op, long time)
{
    return sMade([&] { return internal::Filter::keyExpiration(op, time); });
}

Filter Filter::keyCreation(Operator op, long time)
{
    return sMade([&] { return internal::Filter::keyCreation(op, time); });
}

// size is unsigned, so a negative argument wraps before the core sees it: with a 32-bit unsigned
// long, -1 arrives as 4294967295.
Filter Filter::dataSize(Operator op, unsigned long size)
{
    return sMade([&] { return internal::Filter::dataSize(op, size); });
}

Filter Filter::subkeySize(Operator op, unsigned long size)
{
    return sMade([&] { return internal::Filter::subkeySize(op, size); });
}

Filter Filter::keySize(Operator op, unsigned long size)
{
    return sMade([&] { return internal::Filter::keySize(op, size); });
}

// The flag is part of the criterion, so false reaches the core as a value. No NOT filter is
// wrapped around the result here.
Filter Filter::isEndOfLife(bool value)
{
    return sMade([&] { return internal::Filter::isEndOfLife(value); });
}

Filter Filter::certIsExpired(bool value)
{
    return sMade([&] { return internal::Filter::certIsExpired(value); });
}

Filter Filter::subkeyIsRevoked(bool value)
{
    return sMade([&] { return internal::Filter::subkeyIsRevoked(value); });
}

Filter Filter::subkeyIsExpired(bool value)
{
    return sMade([&] { return internal::Filter::subkeyIsExpired(value); });
}

Filter Filter::keyHasPendingCertificateRequest(bool value)
{
    return sMade([&] { return internal::Filter::keyHasPendingCertificateRequest(value); });
}

Filter Filter::keyHasCertificate(bool value)
{
    return sMade([&] { return internal::Filter::keyHasCertificate(value); });
}

Filter Filter::keyHasKeyReconstructionBlock(bool value)
{
    return sMade([&] { return internal::Filter::keyHasKeyReconstructionBlock(value); });
}

// Takes a flag only; keyHasAdditionalDecryptionKeyID is the form that takes a particular key ID.
Filter Filter::keyHasAdditionalDecryptionKey(bool value)
{
    return sMade([&] { return internal::Filter::keyHasAdditionalDecryptionKey(value); });
}

Filter Filter::keyHasRevoker(bool value)
{
    return sMade([&] { return internal::Filter::keyHasRevoker(value); });
}

// Takes a flag only; keyIsRevokedBy is the form that takes the ID of a key.
Filter Filter::keyIsRevoked(bool value)
{
    return sMade([&] { return internal::Filter::keyIsRevoked(value); });
}

Filter Filter::keyIsExpired(bool value)
{
    return sMade([&] { return internal::Filter::keyIsExpired(value); });
}

Filter Filter::keyIsPolicyAdditionalDecryptionKey(bool value)
{
    return sMade([&] { return internal::Filter::keyIsPolicyAdditionalDecryptionKey(value); });
}

Filter Filter::keyIsMemberGroupKey(bool value)
{
    return sMade([&] { return internal::Filter::keyIsMemberGroupKey(value); });
}

Filter Filter::keyIsOrganizationKey(bool value)
{
    return sMade([&] { return internal::Filter::keyIsOrganizationKey(value); });
}

// The two overloads have the same body, and the pointer type decides which api::textIn conversion
// runs. A bare nullptr fits both equally well, so such a call does not compile.
Filter Filter::certSubject(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::certSubject(op, api::textIn(text)); });
}

// unsigned short is a type of its own: a u"..." literal is made of char16_t and needs a cast to
// reach this overload.
Filter Filter::certSubject(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::certSubject(op, api::textIn(text)); });
}

// The serial is handed over as text. Nothing here parses it as a number or strips separators, so
// its spelling reaches the conversion as the caller wrote it.
Filter Filter::certSerial(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::certSerial(op, api::textIn(text)); });
}

Filter Filter::certSerial(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::certSerial(op, api::textIn(text)); });
}

Filter Filter::certIssuer(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::certIssuer(op, api::textIn(text)); });
}

Filter Filter::certIssuer(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::certIssuer(op, api::textIn(text)); });
}

// Custom usage is text with an operator, whereas subkeyUsage takes an unsigned int and no
// operator.
Filter Filter::subkeyCustomUsage(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::subkeyCustomUsage(op, api::textIn(text)); });
}

Filter Filter::subkeyCustomUsage(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::subkeyCustomUsage(op, api::textIn(text)); });
}

Filter Filter::keyCustomUsage(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::keyCustomUsage(op, api::textIn(text)); });
}

Filter Filter::keyCustomUsage(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::keyCustomUsage(op, api::textIn(text)); });
}

// textIn runs inside the lambda, so a failed conversion passes through the same api::translated
// call as a failure in the core. Converting the text before calling sMade would lose that.
Filter Filter::userID(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::userID(op, api::textIn(text)); });
}

Filter Filter::userID(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::userID(op, api::textIn(text)); });
}

Filter Filter::email(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::email(op, api::textIn(text)); });
}

Filter Filter::email(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::email(op, api::textIn(text)); });
}

Filter Filter::commonName(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::commonName(op, api::textIn(text)); });
}

Filter Filter::commonName(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::commonName(op, api::textIn(text)); });
}

Filter Filter::username(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::username(op, api::textIn(text)); });
}

Filter Filter::username(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::username(op, api::textIn(text)); });
}

Filter Filter::name(Operator op, const char* text)
{
    return sMade([&] { return internal::Filter::name(op, api::textIn(text)); });
}

Filter Filter::name(Operator op, const unsigned short* text)
{
    return sMade([&] { return internal::Filter::name(op, api::textIn(text)); });
}

// No operator is taken, so the caller supplies just the text and the core alone settles how it is
// compared.
Filter Filter::certIASN(const char* text)
{
    return sMade([&] { return internal::Filter::certIASN(api::textIn(text)); });
}

Filter Filter::certIASN(const unsigned short* text)
{
    return sMade([&] { return internal::Filter::certIASN(api::textIn(text)); });
}

Filter Filter::uuid(const char* text)
{
    return sMade([&] { return internal::Filter::uuid(api::textIn(text)); });
}

Filter Filter::uuid(const unsigned short* text)
{
    return sMade([&] { return internal::Filter::uuid(api::textIn(text)); });
}

// Parsing is left to the core. The result is wrapped like that of the other factories, so a parsed
// filter can be an operand of AND, OR and NOT.
Filter Filter::fromString(const char* text)
{
    return sMade([&] { return internal::Filter::fromString(api::textIn(text)); });
}

Filter Filter::fromString(const unsigned short* text)
{
    return sMade([&] { return internal::Filter::fromString(api::textIn(text)); });
}

// The operator sits between name and value here, while the fixed text criteria such as name() take
// it first.
Filter Filter::attribute(const char* name, Operator op, const char* value)
{
    return sAttribute(name, op, value);
}

Filter Filter::attribute(const unsigned short* name, Operator op, const unsigned short* value)
{
    return sAttribute(name, op, value);
}

// usage goes through as one unsigned int, with no operator to say how it is compared.
Filter Filter::subkeyUsage(unsigned int usage)
{
    return sMade([&] { return internal::Filter::subkeyUsage(usage); });
}

Filter Filter::keyUsage(unsigned int usage)
{
    return sMade([&] { return internal::Filter::keyUsage(usage); });
}

Filter Filter::subkeyAlgorithm(VYRPublicKeyAlgorithm_ algorithm)
{
    return sMade([&] { return internal::Filter::subkeyAlgorithm(algorithm); });
}

Filter Filter::keyAlgorithm(VYRPublicKeyAlgorithm_ algorithm)
{
    return sMade([&] { return internal::Filter::keyAlgorithm(algorithm); });
}

// The public enumerator goes to the core without a mapping, so its numeric value must mean the
// same there. MAK::getKeyMode relies on this in the other direction.
Filter Filter::keyMode(MAK::KeyMode mode)
{
    return sMade([&] { return internal::Filter::keyMode(mode); });
}

Filter Filter::subkeyIsRevokedBy(const VYRKeyID& id)
{
    return sMade([&] { return internal::Filter::subkeyIsRevokedBy(id); });
}

Filter Filter::subkeyID(const VYRKeyID& id)
{
    return sMade([&] { return internal::Filter::subkeyID(id); });
}

Filter Filter::keyIsSignedBy(const VYRKeyID& id)
{
    return sMade([&] { return internal::Filter::keyIsSignedBy(id); });
}

Filter Filter::keyHasAdditionalDecryptionKeyID(const VYRKeyID& id)
{
    return sMade([&] { return internal::Filter::keyHasAdditionalDecryptionKeyID(id); });
}

Filter Filter::keyHasRevokerKeyID(const VYRKeyID& id)
{
    return sMade([&] { return internal::Filter::keyHasRevokerKeyID(id); });
}

Filter Filter::keyIsRevokedBy(const VYRKeyID& id)
{
    return sMade([&] { return internal::Filter::keyIsRevokedBy(id); });
}

Filter Filter::keyID(const VYRKeyID& id)
{
    return sMade([&] { return internal::Filter::keyID(id); });
}

// getImpl() is dereferenced, so the consumer must hold a core object. The new Filter's owns flag
// covers the core filter alone, not the consumer.
Filter Filter::owner(const Consumer& consumer)
{
    return sMade([&] { return internal::Filter::owner(*consumer.getImpl()); });
}

Filter Filter::parentMEKSeries(const MEKSeries& series)
{
    return sMade([&] { return internal::Filter::parentMEKSeries(*series.getImpl()); });
}

// The criterion is built from the MAK's core object itself, so the caller does not look up its
// UUID or name first.
Filter Filter::parentMAK(const MAK& mak)
{
    return sMade([&] { return internal::Filter::parentMAK(*mak.getImpl()); });
}

// The operand is passed by reference and its owns flag is left alone, so f remains the caller's to
// destroy.
Filter Filter::NOT(const Filter& f)
{
    return sMade([&] { return internal::Filter::NOT(*f.impl); });
}

// Results can be nested, since each is a Filter again: AND(AND(a, b), c) joins three operands in
// two core calls, where AND3 passes them in one.
Filter Filter::AND(const Filter& a, const Filter& b)
{
    return sMade([&] { return internal::Filter::AND(*a.impl, *b.impl); });
}

Filter Filter::AND3(const Filter& a, const Filter& b, const Filter& c)
{
    return sMade([&] { return internal::Filter::AND3(*a.impl, *b.impl, *c.impl); });
}

Filter Filter::AND4(const Filter& a, const Filter& b, const Filter& c, const Filter& d)
{
    return sMade([&] { return internal::Filter::AND4(*a.impl, *b.impl, *c.impl, *d.impl); });
}

Filter Filter::OR(const Filter& a, const Filter& b)
{
    return sMade([&] { return internal::Filter::OR(*a.impl, *b.impl); });
}

Filter Filter::OR3(const Filter& a, const Filter& b, const Filter& c)
{
    return sMade([&] { return internal::Filter::OR3(*a.impl, *b.impl, *c.impl); });
}

// More than four operands need nesting: five can be written as OR(OR4(a, b, c, d), e). The
// temporary OR4 result lives until the full expression ends, so its impl stays valid during the
// outer call.
Filter Filter::OR4(const Filter& a, const Filter& b, const Filter& c, const Filter& d)
{
    return sMade([&] { return internal::Filter::OR4(*a.impl, *b.impl, *c.impl, *d.impl); });
}

} // namespace VYR::qel
