/*
 * Filters: the criteria of the searches. Every builder and combinator makes a new filter, which
 * the caller frees with VYRFreeQELFilter; a filter needs no connection and never changes. An
 * operator or algorithm that the filters do not know gives kVYRError_UnknownError.
 */

#ifndef VYR_QEL_FILTER_H
#define VYR_QEL_FILTER_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

/* Builds search criteria bottom up. Leaf builders each turn one property, with an operator and
   value or an equality test, into a filter handle written through the last parameter, and the
   combinators join such handles into larger ones. The int32_t result carries the error code, so
   check it before using the handle. Combining copies text and takes over no operand, so a caller
   ends up owning each leaf and each intermediate result, and can free them in any order. */
VYR_BEGIN_DECLS

/* Time comparisons: an operator of VYRqelFilterOperator and seconds since 1970 UTC. */
VYR_API int32_t VYRqelFilterValidAfter(int op, long time, VYRqelFilterRef* filter);
/* The time is a long, which has 32 bits on Windows even in 64-bit builds. The latest moment that
   fits there is 2147483647, or 03:14:07 UTC on 19 January 2038. A later 64-bit time_t is narrowed
   at the call, before the builder can see it, so check the range first. */
VYR_API int32_t VYRqelFilterValidBefore(int op, long time, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterEndOfLifeTime(int op, long time, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCertExpiration(int op, long time, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCertCreation(int op, long time, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyExpiration(int op, long time, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyCreation(int op, long time, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyExpiration(int op, long time, VYRqelFilterRef* filter);
/* One call sets one bound, so a window takes two filters joined by VYRqelFilterAND. For keys
   created during 2024 the bounds are 1704067200 and 1735689600, each with its own operator. That
   leaves three handles to free: two bounds and the combination. */
VYR_API int32_t VYRqelFilterKeyCreation(int op, long time, VYRqelFilterRef* filter);

/* Size comparisons: an operator and a size. */
VYR_API int32_t VYRqelFilterDataSize(int op, unsigned long size, VYRqelFilterRef* filter);
/* Operator and size are both integers, so swapped arguments still compile. A negative size
   converts to a huge one: -1 arrives as 4294967295 where unsigned long has 32 bits. */
VYR_API int32_t VYRqelFilterSubkeySize(int op, unsigned long size, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeySize(int op, unsigned long size, VYRqelFilterRef* filter);

/* Tests for equality with a truth value; any byte but 0 is true. */
VYR_API int32_t VYRqelFilterIsEndOfLife(unsigned char value, VYRqelFilterRef* filter);
/* The argument is a single byte, so a wider flag loses its high bits on the way in: 256, or a mask
   result such as 0x100, arrives as 0 and tests for false. Pass a comparison result, such as (flags
   & mask) != 0. Passing 0 still makes a criterion, one that asks for the opposite state; it does
   not switch the test off. */
VYR_API int32_t VYRqelFilterCertIsExpired(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyIsRevoked(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyIsExpired(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyHasPendingCertificateRequest(unsigned char value,
                                                            VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyHasCertificate(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyHasKeyReconstructionBlock(unsigned char value,
                                                         VYRqelFilterRef* filter);
/* Takes only a truth value; to search for one particular key, use
   VYRqelFilterKeyHasAdditionalDecryptionKeyID, which takes its ID. */
VYR_API int32_t VYRqelFilterKeyHasAdditionalDecryptionKey(unsigned char value,
                                                          VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyHasRevoker(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyIsRevoked(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyIsExpired(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyIsPolicyAdditionalDecryptionKey(unsigned char value,
                                                               VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyIsMemberGroupKey(unsigned char value, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyIsOrganizationKey(unsigned char value, VYRqelFilterRef* filter);

/* Text comparisons: an operator and a text. */
VYR_API int32_t VYRqelFilterCertSubject_UTF8(int op, const char* text, VYRqelFilterRef* filter);
/* The UTF-16 forms take 16-bit units. A wchar_t text fits only where wchar_t has 16 bits, as on
   Windows, and in C++ it needs a cast even there; on Linux its 32-bit units would be misread. */
VYR_API int32_t VYRqelFilterCertSubject_UTF16(int op, const unsigned short* text,
                                              VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCertSerial_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCertSerial_UTF16(int op, const unsigned short* text,
                                             VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCertIssuer_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCertIssuer_UTF16(int op, const unsigned short* text,
                                             VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyCustomUsage_UTF8(int op, const char* text,
                                                   VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyCustomUsage_UTF16(int op, const unsigned short* text,
                                                    VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyCustomUsage_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyCustomUsage_UTF16(int op, const unsigned short* text,
                                                 VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterUserID_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterUserID_UTF16(int op, const unsigned short* text,
                                         VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterEmail_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterEmail_UTF16(int op, const unsigned short* text,
                                        VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCommonName_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterCommonName_UTF16(int op, const unsigned short* text,
                                             VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterUsername_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterUsername_UTF16(int op, const unsigned short* text,
                                           VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterName_UTF8(int op, const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterName_UTF16(int op, const unsigned short* text, VYRqelFilterRef* filter);

/* Equality with an issuer-and-serial text or a UUID; FromString takes a filter text as it
 * stands, unchecked. */
VYR_API int32_t VYRqelFilterCertIASN_UTF8(const char* text, VYRqelFilterRef* filter);
/* With no operator parameter, this can express equality only; wrap the result in VYRqelFilterNOT
   for the opposite. */
VYR_API int32_t VYRqelFilterCertIASN_UTF16(const unsigned short* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterUuid_UTF8(const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterUuid_UTF16(const unsigned short* text, VYRqelFilterRef* filter);
/* Getting a filter back does not show that the text is well formed, and a combinator copies a
   malformed text into its result like any other. */
VYR_API int32_t VYRqelFilterFromString_UTF8(const char* text, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterFromString_UTF16(const unsigned short* text, VYRqelFilterRef* filter);

/* Compares the value of the named attribute with a value. */
VYR_API int32_t VYRqelFilterAttribute_UTF8(const char* name, int op, const char* value,
                                           VYRqelFilterRef* filter);
/* The name comes before the operator here, unlike in the other text comparisons. Name and value
   have the same type, so swapping them compiles and compares a different attribute. */
VYR_API int32_t VYRqelFilterAttribute_UTF16(const unsigned short* name, int op,
                                            const unsigned short* value, VYRqelFilterRef* filter);

/* Equality with a key usage of VYRqelKeyUsage, an algorithm, a key mode or a key ID; a usage
 * or mode without a name gives a filter with an empty value. */
VYR_API int32_t VYRqelFilterSubkeyUsage(unsigned int usage, VYRqelFilterRef* filter);
/* Check the usage before the call: one without a name is not reported as an error, unlike an
   unknown operator or algorithm, but yields a filter that compares with an empty value. */
VYR_API int32_t VYRqelFilterKeyUsage(unsigned int usage, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyAlgorithm(VYRPublicKeyAlgorithm_ algorithm,
                                            VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyAlgorithm(VYRPublicKeyAlgorithm_ algorithm, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyMode(int mode, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyIsRevokedBy(const VYRKeyID* id, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterSubkeyID(const VYRKeyID* id, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyIsSignedBy(const VYRKeyID* id, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyHasAdditionalDecryptionKeyID(const VYRKeyID* id,
                                                            VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyHasRevokerKeyID(const VYRKeyID* id, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyIsRevokedBy(const VYRKeyID* id, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterKeyID(const VYRKeyID* id, VYRqelFilterRef* filter);

/* Objects whose owner or parent has the UUID of the given object, read now. */
VYR_API int32_t VYRqelFilterOwner(VYRqelConsumerRef consumer, VYRqelFilterRef* filter);
/* The UUID is taken during the call, so the filter stays tied to that one series; for another
   series, build a new filter. */
VYR_API int32_t VYRqelFilterParentMEKSeries(VYRqelMEKSeriesRef series, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterParentMAK(VYRqelMAKRef mak, VYRqelFilterRef* filter);

/* Combinations of copies of the operands' texts, in their order; the operands stay the
 * caller's. */
VYR_API int32_t VYRqelFilterNOT(VYRqelFilterRef a, VYRqelFilterRef* filter);
/* Both operands can be freed as soon as this returns, since the result holds copies of their
   texts. One operand can likewise serve in several combinations. */
VYR_API int32_t VYRqelFilterAND(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterAND3(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c,
                                 VYRqelFilterRef* filter);
/* Four operands are the most one call takes. For five, combine the first four here and pass the
   result with the fifth to VYRqelFilterAND, then free the intermediate filter too. */
VYR_API int32_t VYRqelFilterAND4(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c,
                                 VYRqelFilterRef d, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterOR(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef* filter);
VYR_API int32_t VYRqelFilterOR3(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c,
                                VYRqelFilterRef* filter);
/* To mix OR with AND, build the inner group first and pass its handle as one operand; the nesting
   of the calls sets the grouping. */
VYR_API int32_t VYRqelFilterOR4(VYRqelFilterRef a, VYRqelFilterRef b, VYRqelFilterRef c,
                                VYRqelFilterRef d, VYRqelFilterRef* filter);

/** Frees a filter. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELFilter(VYRqelFilterRef filter);

VYR_END_DECLS

#endif
