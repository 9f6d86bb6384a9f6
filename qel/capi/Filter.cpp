// Filters in the C interface: each builder hands out what the core's builder makes.

#include "qel/capi/Handles.h"

#include "qel/internal/Filter.h"

#include <vyr/qel/filter.h>

#include <memory>

namespace VYR::qel::capi {

namespace {

/// Hands a new filter to the caller.
void giveFilter(VYRqelFilterRef* out, internal::Filter* made)
{
    giveNew(out, std::unique_ptr<internal::Filter>(made));
}

/// An attribute test, its name converted before its value.
internal::Filter* sAttribute(const auto* name, int op, const auto* value)
{
    const std::string attribute = textIn(name);
    return internal::Filter::attribute(attribute, op, textIn(value));
}

} // namespace

} // namespace VYR::qel::capi

using namespace VYR::qel;
using namespace VYR::qel::capi;
using internal::Filter;

int32_t VYRqelFilterValidAfter(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::validAfter(op, time)); });
}

int32_t VYRqelFilterValidBefore(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::validBefore(op, time)); });
}

int32_t VYRqelFilterEndOfLifeTime(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::endOfLifeTime(op, time)); });
}

int32_t VYRqelFilterCertExpiration(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certExpiration(op, time)); });
}

int32_t VYRqelFilterCertCreation(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certCreation(op, time)); });
}

int32_t VYRqelFilterSubkeyExpiration(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyExpiration(op, time)); });
}

int32_t VYRqelFilterSubkeyCreation(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyCreation(op, time)); });
}

int32_t VYRqelFilterKeyExpiration(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyExpiration(op, time)); });
}

int32_t VYRqelFilterKeyCreation(int op, long time, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyCreation(op, time)); });
}

int32_t VYRqelFilterDataSize(int op, unsigned long size, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::dataSize(op, size)); });
}

int32_t VYRqelFilterSubkeySize(int op, unsigned long size, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeySize(op, size)); });
}

int32_t VYRqelFilterKeySize(int op, unsigned long size, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keySize(op, size)); });
}

int32_t VYRqelFilterIsEndOfLife(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::isEndOfLife(flagIn(value))); });
}

int32_t VYRqelFilterCertIsExpired(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certIsExpired(flagIn(value))); });
}

int32_t VYRqelFilterSubkeyIsRevoked(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyIsRevoked(flagIn(value))); });
}

int32_t VYRqelFilterSubkeyIsExpired(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyIsExpired(flagIn(value))); });
}

int32_t VYRqelFilterKeyHasPendingCertificateRequest(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded(
        [&] { giveFilter(filter, Filter::keyHasPendingCertificateRequest(flagIn(value))); });
}

int32_t VYRqelFilterKeyHasCertificate(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyHasCertificate(flagIn(value))); });
}

int32_t VYRqelFilterKeyHasKeyReconstructionBlock(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded(
        [&] { giveFilter(filter, Filter::keyHasKeyReconstructionBlock(flagIn(value))); });
}

int32_t VYRqelFilterKeyHasAdditionalDecryptionKey(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded(
        [&] { giveFilter(filter, Filter::keyHasAdditionalDecryptionKey(flagIn(value))); });
}

int32_t VYRqelFilterKeyHasRevoker(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyHasRevoker(flagIn(value))); });
}

int32_t VYRqelFilterKeyIsRevoked(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyIsRevoked(flagIn(value))); });
}

int32_t VYRqelFilterKeyIsExpired(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyIsExpired(flagIn(value))); });
}

int32_t VYRqelFilterKeyIsPolicyAdditionalDecryptionKey(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded(
        [&] { giveFilter(filter, Filter::keyIsPolicyAdditionalDecryptionKey(flagIn(value))); });
}

int32_t VYRqelFilterKeyIsMemberGroupKey(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyIsMemberGroupKey(flagIn(value))); });
}

int32_t VYRqelFilterKeyIsOrganizationKey(unsigned char value, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyIsOrganizationKey(flagIn(value))); });
}

int32_t VYRqelFilterCertSubject_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certSubject(op, textIn(text))); });
}

int32_t VYRqelFilterCertSubject_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certSubject(op, textIn(text))); });
}

int32_t VYRqelFilterCertSerial_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certSerial(op, textIn(text))); });
}

int32_t VYRqelFilterCertSerial_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certSerial(op, textIn(text))); });
}

int32_t VYRqelFilterCertIssuer_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certIssuer(op, textIn(text))); });
}

int32_t VYRqelFilterCertIssuer_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certIssuer(op, textIn(text))); });
}

int32_t VYRqelFilterSubkeyCustomUsage_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyCustomUsage(op, textIn(text))); });
}

int32_t VYRqelFilterSubkeyCustomUsage_UTF16(int op, const unsigned short* text,
                                            VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyCustomUsage(op, textIn(text))); });
}

int32_t VYRqelFilterKeyCustomUsage_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyCustomUsage(op, textIn(text))); });
}

int32_t VYRqelFilterKeyCustomUsage_UTF16(int op, const unsigned short* text,
                                         VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyCustomUsage(op, textIn(text))); });
}

int32_t VYRqelFilterUserID_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::userID(op, textIn(text))); });
}

int32_t VYRqelFilterUserID_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::userID(op, textIn(text))); });
}

int32_t VYRqelFilterEmail_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::email(op, textIn(text))); });
}

int32_t VYRqelFilterEmail_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::email(op, textIn(text))); });
}

int32_t VYRqelFilterCommonName_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::commonName(op, textIn(text))); });
}

int32_t VYRqelFilterCommonName_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::commonName(op, textIn(text))); });
}

int32_t VYRqelFilterUsername_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::username(op, textIn(text))); });
}

int32_t VYRqelFilterUsername_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::username(op, textIn(text))); });
}

int32_t VYRqelFilterName_UTF8(int op, const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::name(op, textIn(text))); });
}

int32_t VYRqelFilterName_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::name(op, textIn(text))); });
}

int32_t VYRqelFilterCertIASN_UTF8(const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certIASN(textIn(text))); });
}

int32_t VYRqelFilterCertIASN_UTF16(const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::certIASN(textIn(text))); });
}

int32_t VYRqelFilterUuid_UTF8(const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::uuid(textIn(text))); });
}

int32_t VYRqelFilterUuid_UTF16(const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::uuid(textIn(text))); });
}

int32_t VYRqelFilterFromString_UTF8(const char* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::fromString(textIn(text))); });
}

int32_t VYRqelFilterFromString_UTF16(const unsigned short* text, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::fromString(textIn(text))); });
}

int32_t VYRqelFilterAttribute_UTF8(const char* name, int op, const char* value,
                                   VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, sAttribute(name, op, value)); });
}

int32_t VYRqelFilterAttribute_UTF16(const unsigned short* name, int op, const unsigned short* value,
                                    VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, sAttribute(name, op, value)); });
}

int32_t VYRqelFilterSubkeyUsage(unsigned int usage, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyUsage(usage)); });
}

int32_t VYRqelFilterKeyUsage(unsigned int usage, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyUsage(usage)); });
}

int32_t VYRqelFilterSubkeyAlgorithm(VYRPublicKeyAlgorithm_ algorithm, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyAlgorithm(algorithm)); });
}

int32_t VYRqelFilterKeyAlgorithm(VYRPublicKeyAlgorithm_ algorithm, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyAlgorithm(algorithm)); });
}

int32_t VYRqelFilterKeyMode(int mode, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyMode(mode)); });
}

int32_t VYRqelFilterSubkeyIsRevokedBy(const VYRKeyID* id, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyIsRevokedBy(*given(id))); });
}

int32_t VYRqelFilterSubkeyID(const VYRKeyID* id, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::subkeyID(*given(id))); });
}

int32_t VYRqelFilterKeyIsSignedBy(const VYRKeyID* id, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyIsSignedBy(*given(id))); });
}

int32_t VYRqelFilterKeyHasAdditionalDecryptionKeyID(const VYRKeyID* id, VYRqelFilterRef* filter)
{
    return guarded(
        [&] { giveFilter(filter, Filter::keyHasAdditionalDecryptionKeyID(*given(id))); });
}

int32_t VYRqelFilterKeyHasRevokerKeyID(const VYRKeyID* id, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyHasRevokerKeyID(*given(id))); });
}

int32_t VYRqelFilterKeyIsRevokedBy(const VYRKeyID* id, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyIsRevokedBy(*given(id))); });
}

int32_t VYRqelFilterKeyID(const VYRKeyID* id, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::keyID(*given(id))); });
}

int32_t VYRqelFilterOwner(VYRqelConsumerRef consumer, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::owner(core(consumer))); });
}

int32_t VYRqelFilterParentMEKSeries(VYRqelMEKSeriesRef series, VYRqelFilterRef* filter)
{
    return guarded(
        [&] { giveFilter(filter, Filter::parentMEKSeries<internal::MEKSeries>(core(series))); });
}

int32_t VYRqelFilterParentMAK(VYRqelMAKRef mak, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::parentMAK<internal::MAK>(core(mak))); });
}

int32_t VYRqelFilterNOT(VYRqelFilterRef a, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::NOT(core(a))); });
}

int32_t VYRqelFilterAND(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::AND(core(a), core(b))); });
}

int32_t VYRqelFilterAND3(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c,
                         VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::AND3(core(a), core(b), core(c))); });
}

int32_t VYRqelFilterAND4(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c, VYRqelFilterRef d,
                         VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::AND4(core(a), core(b), core(c), core(d))); });
}

int32_t VYRqelFilterOR(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::OR(core(a), core(b))); });
}

int32_t VYRqelFilterOR3(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c,
                        VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::OR3(core(a), core(b), core(c))); });
}

int32_t VYRqelFilterOR4(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c, VYRqelFilterRef d,
                        VYRqelFilterRef* filter)
{
    return guarded([&] { giveFilter(filter, Filter::OR4(core(a), core(b), core(c), core(d))); });
}

int32_t VYRFreeQELFilter(VYRqelFilterRef filter)
{
    return release(filter);
}
