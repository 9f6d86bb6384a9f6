// MEKSeries functions of the C interface.

#include "qel/capi/Handles.h"
#include "qel/capi/Objects.h"

#include "qel/internal/KMSManager.h"

#include <vyr/qel/mekseries.h>

using namespace VYR::qel::capi;
using VYR::qel::internal::KMSManager;

int32_t VYRqelCreateMEKSeries_UTF8(VYRqelConnectionRef connection, const char* name,
                                   VYRqelMAKRef mak, VYRqelMEKSeriesRef* series)
{
    return guarded(
        [&] { create(connection, series, &KMSManager::createMEKSeries, textIn(name), core(mak)); });
}

int32_t VYRqelCreateMEKSeries_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                                    VYRqelMAKRef mak, VYRqelMEKSeriesRef* series)
{
    return guarded(
        [&] { create(connection, series, &KMSManager::createMEKSeries, textIn(name), core(mak)); });
}

int32_t VYRqelMEKSeriesGetUUID_UTF8(VYRqelMEKSeriesRef series, char** text)
{
    return guarded([&] { textOut(core(series).getUUID(), text); });
}

int32_t VYRqelMEKSeriesGetUUID_UTF16(VYRqelMEKSeriesRef series, unsigned short** text)
{
    return guarded([&] { textOut(core(series).getUUID(), text); });
}

int32_t VYRqelMEKSeriesGetName_UTF8(VYRqelMEKSeriesRef series, char** text)
{
    return guarded([&] { textOut(core(series).getName(), text); });
}

int32_t VYRqelMEKSeriesGetName_UTF16(VYRqelMEKSeriesRef series, unsigned short** text)
{
    return guarded([&] { textOut(core(series).getName(), text); });
}

int32_t VYRqelMEKSeriesSetName_UTF8(VYRqelMEKSeriesRef series, const char* text)
{
    return guarded([&] { core(series).setName(textIn(text)); });
}

int32_t VYRqelMEKSeriesSetName_UTF16(VYRqelMEKSeriesRef series, const unsigned short* text)
{
    return guarded([&] { core(series).setName(textIn(text)); });
}

int32_t VYRqelMEKSeriesGetCreationTime(VYRqelMEKSeriesRef series, long* value)
{
    return guarded([&] { *given(value) = core(series).getCreationTime(); });
}

int32_t VYRqelMEKSeriesGetValidityDuration(VYRqelMEKSeriesRef series, long* value)
{
    return guarded([&] { *given(value) = core(series).getValidityDuration(); });
}

int32_t VYRqelMEKSeriesSetValidityDuration(VYRqelMEKSeriesRef series, long value)
{
    return guarded([&] { core(series).setValidityDuration(value); });
}

int32_t VYRqelMEKSeriesGetEndOfLife(VYRqelMEKSeriesRef series, long* value)
{
    return guarded([&] { *given(value) = core(series).getEndOfLife(); });
}

int32_t VYRqelMEKSeriesSetEndOfLife(VYRqelMEKSeriesRef series, long value)
{
    return guarded([&] { core(series).setEndOfLife(value); });
}

int32_t VYRqelMEKSeriesCountMEKs(VYRqelMEKSeriesRef series, int32_t* value)
{
    return guarded([&] { *given(value) = core(series).countMEKs(); });
}

int32_t VYRqelMEKSeriesGetCurrentMEK(VYRqelMEKSeriesRef series, VYRqelMEKRef* made)
{
    return guarded([&] {
        given(made);
        giveNew(made, owned(core(series).getCurrentMEK()));
    });
}

int32_t VYRqelMEKSeriesCreateMEK(VYRqelMEKSeriesRef series, VYRqelMEKRef* made)
{
    return guarded([&] {
        given(made);
        giveNew(made, owned(core(series).createMEK()));
    });
}

int32_t VYRqelMEKSeriesImportMEK(VYRqelMEKSeriesRef series, const unsigned char* bytes,
                                 uint32_t size, VYRqelMEKRef* made)
{
    return guarded([&] {
        given(made);
        giveNew(made, owned(core(series).importMEK(bytes, size)));
    });
}

int32_t VYRqelMEKSeriesGetAllMEKs(VYRqelMEKSeriesRef series, VYRqelMEKListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(series).getAllMEKs());
    });
}

int32_t VYRqelMEKSeriesPeekParentMAK(VYRqelMEKSeriesRef series, VYRqelMAKRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(series).peekParentMAK());
    });
}

int32_t VYRqelMEKSeriesSetPermissions(VYRqelMEKSeriesRef series,
                                      VYRqelPermissionListRef permissions)
{
    return guarded([&] { core(series).setPermissions(core(permissions)); });
}

int32_t VYRqelMEKSeriesPeekPermissions(VYRqelMEKSeriesRef series, VYRqelPermissionListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, &core(series).peekPermissions());
    });
}

int32_t VYRqelMEKSeriesAddAttribute_UTF8(VYRqelMEKSeriesRef series, const char* name,
                                         const char* value)
{
    return guarded([&] { addAttribute(core(series), name, value); });
}

int32_t VYRqelMEKSeriesAddAttribute_UTF16(VYRqelMEKSeriesRef series, const unsigned short* name,
                                          const unsigned short* value)
{
    return guarded([&] { addAttribute(core(series), name, value); });
}

int32_t VYRqelMEKSeriesRemoveAttribute_UTF8(VYRqelMEKSeriesRef series, const char* name)
{
    return guarded([&] { core(series).removeAttribute(textIn(name)); });
}

int32_t VYRqelMEKSeriesRemoveAttribute_UTF16(VYRqelMEKSeriesRef series, const unsigned short* name)
{
    return guarded([&] { core(series).removeAttribute(textIn(name)); });
}

int32_t VYRqelMEKSeriesPeekAttributes(VYRqelMEKSeriesRef series,
                                      VYRqelAttributeValueListRef* attributes)
{
    return guarded([&] { lend(attributes, &core(series).peekAttributes()); });
}

int32_t VYRqelMEKSeriesIsDirty(VYRqelMEKSeriesRef series, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(series).isDirty()); });
}

int32_t VYRqelMEKSeriesSaveChanges(VYRqelMEKSeriesRef series)
{
    return guarded([&] { core(series).saveChanges(); });
}

int32_t VYRqelMEKSeriesRemove(VYRqelMEKSeriesRef series)
{
    return guarded([&] { core(series).remove(); });
}

int32_t VYRFreeQELMEKSeries(VYRqelMEKSeriesRef series)
{
    return release(series);
}

int32_t VYRFreeQELMEKList(VYRqelMEKListRef list)
{
    return release(list);
}
