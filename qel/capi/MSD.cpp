// MSD functions of the C interface.

#include "qel/capi/Handles.h"
#include "qel/capi/Objects.h"

#include "qel/internal/KMSManager.h"

#include <vyr/qel/msd.h>

using namespace VYR::qel::capi;
using VYR::qel::internal::KMSManager;

int32_t VYRqelCreateMSD_UTF8(VYRqelConnectionRef connection, const char* name, VYRqelMAKRef mak,
                             VYRqelMSDRef* msd)
{
    return guarded(
        [&] { create(connection, msd, &KMSManager::createMSD, textIn(name), core(mak)); });
}

int32_t VYRqelCreateMSD_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                              VYRqelMAKRef mak, VYRqelMSDRef* msd)
{
    return guarded(
        [&] { create(connection, msd, &KMSManager::createMSD, textIn(name), core(mak)); });
}

int32_t VYRqelImportMSD_UTF8(VYRqelConnectionRef connection, const char* name, VYRqelMAKRef mak,
                             const unsigned char* bytes, unsigned long size, VYRqelMSDRef* msd)
{
    return guarded([&] {
        create(connection, msd, &KMSManager::importMSD, textIn(name), core(mak), bytes, size);
    });
}

int32_t VYRqelImportMSD_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                              VYRqelMAKRef mak, const unsigned char* bytes, unsigned long size,
                              VYRqelMSDRef* msd)
{
    return guarded([&] {
        create(connection, msd, &KMSManager::importMSD, textIn(name), core(mak), bytes, size);
    });
}

int32_t VYRqelMSDGetUUID_UTF8(VYRqelMSDRef msd, char** text)
{
    return guarded([&] { textOut(core(msd).getUUID(), text); });
}

int32_t VYRqelMSDGetUUID_UTF16(VYRqelMSDRef msd, unsigned short** text)
{
    return guarded([&] { textOut(core(msd).getUUID(), text); });
}

int32_t VYRqelMSDGetName_UTF8(VYRqelMSDRef msd, char** text)
{
    return guarded([&] { textOut(core(msd).getName(), text); });
}

int32_t VYRqelMSDGetName_UTF16(VYRqelMSDRef msd, unsigned short** text)
{
    return guarded([&] { textOut(core(msd).getName(), text); });
}

int32_t VYRqelMSDSetName_UTF8(VYRqelMSDRef msd, const char* text)
{
    return guarded([&] { core(msd).setName(textIn(text)); });
}

int32_t VYRqelMSDSetName_UTF16(VYRqelMSDRef msd, const unsigned short* text)
{
    return guarded([&] { core(msd).setName(textIn(text)); });
}

int32_t VYRqelMSDGetMIMEType_UTF8(VYRqelMSDRef msd, char** text)
{
    return guarded([&] { textOut(core(msd).getMIMEType(), text); });
}

int32_t VYRqelMSDGetMIMEType_UTF16(VYRqelMSDRef msd, unsigned short** text)
{
    return guarded([&] { textOut(core(msd).getMIMEType(), text); });
}

int32_t VYRqelMSDSetMIMEType_UTF8(VYRqelMSDRef msd, const char* text)
{
    return guarded([&] { core(msd).setMIMEType(textIn(text)); });
}

int32_t VYRqelMSDSetMIMEType_UTF16(VYRqelMSDRef msd, const unsigned short* text)
{
    return guarded([&] { core(msd).setMIMEType(textIn(text)); });
}

int32_t VYRqelMSDPeekData(VYRqelMSDRef msd, VYRqelDataRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(msd).peekData());
    });
}

int32_t VYRqelMSDSetData(VYRqelMSDRef msd, const unsigned char* bytes, uint32_t size)
{
    return guarded([&] { core(msd).setData(bytes, size); });
}

int32_t VYRqelMSDPeekParentMAK(VYRqelMSDRef msd, VYRqelMAKRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, core(msd).peekParentMAK());
    });
}

int32_t VYRqelMSDSetPermissions(VYRqelMSDRef msd, VYRqelPermissionListRef permissions)
{
    return guarded([&] { core(msd).setPermissions(core(permissions)); });
}

int32_t VYRqelMSDPeekPermissions(VYRqelMSDRef msd, VYRqelPermissionListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, &core(msd).peekPermissions());
    });
}

int32_t VYRqelMSDAddAttribute_UTF8(VYRqelMSDRef msd, const char* name, const char* value)
{
    return guarded([&] { addAttribute(core(msd), name, value); });
}

int32_t VYRqelMSDAddAttribute_UTF16(VYRqelMSDRef msd, const unsigned short* name,
                                    const unsigned short* value)
{
    return guarded([&] { addAttribute(core(msd), name, value); });
}

int32_t VYRqelMSDRemoveAttribute_UTF8(VYRqelMSDRef msd, const char* name)
{
    return guarded([&] { core(msd).removeAttribute(textIn(name)); });
}

int32_t VYRqelMSDRemoveAttribute_UTF16(VYRqelMSDRef msd, const unsigned short* name)
{
    return guarded([&] { core(msd).removeAttribute(textIn(name)); });
}

int32_t VYRqelMSDPeekAttributes(VYRqelMSDRef msd, VYRqelAttributeValueListRef* attributes)
{
    return guarded([&] { lend(attributes, &core(msd).peekAttributes()); });
}

int32_t VYRqelMSDIsDirty(VYRqelMSDRef msd, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(msd).isDirty()); });
}

int32_t VYRqelMSDSaveChanges(VYRqelMSDRef msd)
{
    return guarded([&] { core(msd).saveChanges(); });
}

int32_t VYRqelMSDRemove(VYRqelMSDRef msd)
{
    return guarded([&] { core(msd).remove(); });
}

int32_t VYRFreeQELMSD(VYRqelMSDRef msd)
{
    return release(msd);
}
