/* A client written in C that creates a MAK, changes it, saves it and finds it again. */

#include "tests/qel/capi/maks.h"

#include <stddef.h>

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
