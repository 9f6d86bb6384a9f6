/* A client written in C that creates a MAK, changes it, saves it, finds it again and
 * encodes with it. */

#include "tests/qel/capi/maks.h"

#include <stddef.h>
#include <string.h>
#include <time.h>

/* How far a signature made in this run may lie from the clock, in seconds. */
enum { kClockSlack = 600 };

/* Whether the MAK's name, read back in UTF-16, is the expected text. */
static int32_t sNameIs(VYRqelMAKRef mak, const unsigned short* expected)
{
    unsigned short* name = NULL;
    int32_t code = VYRqelMAKGetName_UTF16(mak, &name);
    size_t at = 0;
    while (code == 0 && (name[at] != 0 || expected[at] != 0)) {
        if (name[at] != expected[at])
            code = kVYRError_CorruptData;
        ++at;
    }
    VYRFreeData(name);
    return code;
}

int32_t makeMAKFromC(VYRqelConnectionRef connection, const unsigned short* name,
                     const unsigned short* renamed, char** uuid)
{
    VYRqelMAKRef mak = NULL;
    unsigned char dirty = 1;
    int32_t code = VYRqelCreateMAK_UTF16(connection, name, &mak);
    if (code == 0)
        code = sNameIs(mak, name);
    if (code == 0)
        code = VYRqelMAKSetName_UTF16(mak, renamed);
    if (code == 0)
        code = VYRqelMAKAddAttribute_UTF8(mak, "owner", "C");
    if (code == 0)
        code = VYRqelMAKSaveChanges(mak);
    if (code == 0)
        code = VYRqelMAKIsDirty(mak, &dirty);
    if (code == 0 && dirty != 0)
        code = kVYRError_CorruptData;
    if (code == 0)
        code = sNameIs(mak, renamed);
    if (code == 0)
        code = VYRqelMAKGetUUID_UTF8(mak, uuid);
    VYRFreeQELMAK(mak);
    return code;
}

/* The first MAK of a search result's iterator, or kVYRError_ObjectNotFound. */
static int32_t sFirstFound(VYRqelMAKSearchResultRef result, VYRqelMAKRef* mak)
{
    VYRqelMAKSearchResultIteratorRef walk = NULL;
    VYRqelMAKSearchEntryRef entry = NULL;
    unsigned char more = 0;
    int32_t code = VYRNewQELMAKSearchResultIterator(result, &walk);
    if (code == 0)
        code = VYRqelMAKSearchResultIteratorHasNext(walk, &more);
    if (code == 0 && more == 0)
        code = kVYRError_ObjectNotFound;
    if (code == 0)
        code = VYRqelMAKSearchResultIteratorNext(walk, &entry);
    if (code == 0)
        code = VYRqelMAKSearchEntryGetMAK(entry, mak);
    VYRFreeQELMAKSearchResultIterator(walk);
    return code;
}

int32_t findMAKFromC(VYRqelConnectionRef connection, const char* uuid, const unsigned short* name)
{
    enum { kPageSize = 10 };
    VYRqelFilterRef filter = NULL;
    VYRqelMAKSearchResultRef result = NULL;
    VYRqelMAKRef mak = NULL;
    int32_t code = VYRqelFilterUuid_UTF8(uuid, &filter);
    if (code == 0)
        code = VYRqelMAKSearch(connection, filter, kPageSize, &result);
    VYRFreeQELFilter(filter);
    if (code == 0)
        code = sFirstFound(result, &mak);
    VYRFreeQELMAKSearchResult(result);
    if (code == 0)
        code = sNameIs(mak, name);
    VYRFreeQELMAK(mak);
    return code;
}

/* The first entry of an encode result, lent by it. */
static int32_t sFirstEncoded(VYRqelEncodeResultRef result, VYRqelEncodeEntryRef* entry)
{
    VYRqelEncodeResultIteratorRef walk = NULL;
    int32_t code = VYRNewQELEncodeResultIterator(result, &walk);
    if (code == 0)
        code = VYRqelEncodeResultIteratorNext(walk, entry);
    VYRFreeQELEncodeResultIterator(walk);
    return code;
}

/* Whether a signature time lies within the slack of now. */
static int sIsRecent(int32_t signedAt)
{
    const time_t now = time(NULL);
    return signedAt > now - kClockSlack && signedAt < now + kClockSlack;
}

/* Whether the first entry of a decode result holds the bytes, encrypted and signed a moment ago. */
static int32_t sDecodedIs(VYRqelDecodeResultRef result, const unsigned char* bytes,
                          unsigned long size)
{
    VYRqelDecodeResultIteratorRef walk = NULL;
    VYRqelDecodeEntryRef entry = NULL;
    VYRqelDataRef data = NULL;
    const unsigned char* decoded = NULL;
    uint32_t decodedSize = 0;
    unsigned char encrypted = 0;
    unsigned char signedEntry = 0;
    int32_t signedAt = 0;
    int32_t code = VYRNewQELDecodeResultIterator(result, &walk);
    if (code == 0)
        code = VYRqelDecodeResultIteratorNext(walk, &entry);
    if (code == 0)
        code = VYRqelDecodeEntryWasEncrypted(entry, &encrypted);
    if (code == 0)
        code = VYRqelDecodeEntryWasSigned(entry, &signedEntry);
    if (code == 0)
        code = VYRqelDecodeEntryGetSignatureCreationTime(entry, &signedAt);
    if (code == 0)
        code = VYRqelDecodeEntryPeekData(entry, &data);
    if (code == 0)
        code = VYRqelDataGetSize(data, &decodedSize);
    if (code == 0)
        code = VYRqelDataPeekData(data, &decoded);
    if (code == 0 && (encrypted != 1 || signedEntry != 1 || decodedSize != size ||
                      memcmp(decoded, bytes, size) != 0 || !sIsRecent(signedAt)))
        code = kVYRError_CorruptData;
    VYRFreeQELDecodeResultIterator(walk);
    return code;
}

int32_t roundTripFromC(VYRqelConnectionRef connection, VYRqelMAKRef mak, const unsigned char* bytes,
                       unsigned long size)
{
    VYRqelEncodeOptionsRef encode = NULL;
    VYRqelDecodeOptionsRef decode = NULL;
    VYRqelEncodeResultRef encoded = NULL;
    VYRqelDecodeResultRef decoded = NULL;
    VYRqelEncodeEntryRef entry = NULL;
    VYRqelDataRef data = NULL;
    const unsigned char* encodedBytes = NULL;
    uint32_t encodedSize = 0;
    int32_t status = 0;
    int32_t code = VYRNewQELEncodeOptions(&encode);
    if (code == 0)
        code = VYRqelEncodeOptionsAddEncryptionMAK(encode, mak);
    if (code == 0)
        code = VYRqelEncodeOptionsSetSignatureCreationMAK(encode, mak);
    if (code == 0)
        code = VYRqelEncodeData(connection, encode, bytes, size, &encoded);
    if (code == 0)
        code = sFirstEncoded(encoded, &entry);
    if (code == 0)
        code = VYRqelEncodeEntryGetStatus(entry, &status);
    if (code == 0)
        code = status;
    if (code == 0)
        code = VYRqelEncodeEntryPeekData(entry, &data);
    if (code == 0)
        code = VYRqelDataGetSize(data, &encodedSize);
    if (code == 0)
        code = VYRqelDataPeekData(data, &encodedBytes);
    if (code == 0)
        code = VYRNewQELDecodeOptions(&decode);
    if (code == 0)
        code = VYRqelDecodeOptionsAddDecryptionMAK(decode, mak);
    if (code == 0)
        code = VYRqelDecodeOptionsAddSignatureVerificationMAK(decode, mak);
    if (code == 0)
        code = VYRqelDecodeData(connection, decode, encodedBytes, encodedSize, &decoded);
    if (code == 0)
        code = sDecodedIs(decoded, bytes, size);
    VYRFreeQELDecodeResult(decoded);
    VYRFreeQELEncodeResult(encoded);
    VYRFreeQELDecodeOptions(decode);
    VYRFreeQELEncodeOptions(encode);
    return code;
}
