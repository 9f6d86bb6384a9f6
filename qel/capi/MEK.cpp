// MEK functions of the C interface.

#include "qel/capi/Handles.h"
#include "qel/capi/Objects.h"

#include <vyr/qel/mek.h>

using namespace VYR::qel::capi;

int32_t VYRqelMEKGetUUID_UTF8(VYRqelMEKRef mek, char** text)
{
    return guarded([&] { textOut(core(mek).getUUID(), text); });
}

int32_t VYRqelMEKGetUUID_UTF16(VYRqelMEKRef mek, unsigned short** text)
{
    return guarded([&] { textOut(core(mek).getUUID(), text); });
}

int32_t VYRqelMEKGetValidAfter(VYRqelMEKRef mek, long* value)
{
    return guarded([&] { *given(value) = core(mek).getValidAfter(); });
}

int32_t VYRqelMEKGetValidBefore(VYRqelMEKRef mek, long* value)
{
    return guarded([&] { *given(value) = core(mek).getValidBefore(); });
}

int32_t VYRqelMEKSetValidBefore(VYRqelMEKRef mek, long value)
{
    return guarded([&] { core(mek).setValidBefore(value); });
}

int32_t VYRqelMEKGetData(VYRqelMEKRef mek, VYRqelDataRef* made)
{
    return guarded([&] {
        given(made);
        giveNew(made, owned(core(mek).getData()));
    });
}

int32_t VYRqelMEKResize(VYRqelMEKRef mek, unsigned long value)
{
    return guarded([&] { core(mek).resize(value); });
}

int32_t VYRqelMEKPeekParentMAK(VYRqelMEKRef mek, VYRqelMAKRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(mek).peekParentMAK());
    });
}

int32_t VYRqelMEKPeekParentMEKSeries(VYRqelMEKRef mek, VYRqelMEKSeriesRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(mek).peekParentMEKSeries());
    });
}

int32_t VYRqelMEKAddAttribute_UTF8(VYRqelMEKRef mek, const char* name, const char* value)
{
    return guarded([&] { addAttribute(core(mek), name, value); });
}

int32_t VYRqelMEKAddAttribute_UTF16(VYRqelMEKRef mek, const unsigned short* name,
                                    const unsigned short* value)
{
    return guarded([&] { addAttribute(core(mek), name, value); });
}

int32_t VYRqelMEKRemoveAttribute_UTF8(VYRqelMEKRef mek, const char* name)
{
    return guarded([&] { core(mek).removeAttribute(textIn(name)); });
}

int32_t VYRqelMEKRemoveAttribute_UTF16(VYRqelMEKRef mek, const unsigned short* name)
{
    return guarded([&] { core(mek).removeAttribute(textIn(name)); });
}

int32_t VYRqelMEKPeekAttributes(VYRqelMEKRef mek, VYRqelAttributeValueListRef* attributes)
{
    return guarded([&] { lend(attributes, &core(mek).peekAttributes()); });
}

int32_t VYRqelMEKIsDirty(VYRqelMEKRef mek, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(mek).isDirty()); });
}

int32_t VYRqelMEKSaveChanges(VYRqelMEKRef mek)
{
    return guarded([&] { core(mek).saveChanges(); });
}

int32_t VYRFreeQELMEK(VYRqelMEKRef mek)
{
    return release(mek);
}
