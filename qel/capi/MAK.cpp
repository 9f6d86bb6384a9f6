// MAKs in the C interface: creating and importing them, and reading and changing one.

#include "qel/capi/Handles.h"
#include "qel/capi/Objects.h"

#include <vyr/qel/mak.h>
using namespace VYR::qel;
using namespace VYR::qel::capi;
using internal::KMSManager;

int32_t VYRqelCreateMAK_UTF8(VYRqelConnectionRef connection, const char* name, VYRqelMAKRef* mak)
{
    return guarded([&] { create(connection, mak, &KMSManager::createMAK, textIn(name)); });
}

int32_t VYRqelCreateMAK_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                              VYRqelMAKRef* mak)
{
    return guarded([&] { create(connection, mak, &KMSManager::createMAK, textIn(name)); });
}

int32_t VYRqelCreateMAKCustom_UTF8(VYRqelConnectionRef connection, const char* name,
                                   unsigned long size, VYRPublicKeyAlgorithm_ algorithm,
                                   VYRqelMAKRef* mak)
{
    return guarded([&] {
        create(connection, mak, &KMSManager::createMAKCustom, textIn(name), size, algorithm);
    });
}

int32_t VYRqelCreateMAKCustom_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                                    unsigned long size, VYRPublicKeyAlgorithm_ algorithm,
                                    VYRqelMAKRef* mak)
{
    return guarded([&] {
        create(connection, mak, &KMSManager::createMAKCustom, textIn(name), size, algorithm);
    });
}

int32_t VYRqelImportMAK_UTF8(VYRqelConnectionRef connection, const char* name, VYRKeyDBObj* key,
                             VYRqelMAKRef* mak)
{
    return guarded([&] { create(connection, mak, &KMSManager::importMAK, textIn(name), key); });
}

int32_t VYRqelImportMAK_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                              VYRKeyDBObj* key, VYRqelMAKRef* mak)
{
    return guarded([&] { create(connection, mak, &KMSManager::importMAK, textIn(name), key); });
}

int32_t VYRqelRequestCertificate_UTF8(VYRqelConnectionRef connection, const char* request,
                                      VYRqelMAKRef* mak)
{
    return guarded(
        [&] { create(connection, mak, &KMSManager::requestCertificate, textIn(request)); });
}

int32_t VYRqelRequestCertificate_UTF16(VYRqelConnectionRef connection,
                                       const unsigned short* request, VYRqelMAKRef* mak)
{
    return guarded(
        [&] { create(connection, mak, &KMSManager::requestCertificate, textIn(request)); });
}

int32_t VYRqelMAKGetUUID_UTF8(VYRqelMAKRef mak, char** uuid)
{
    return guarded([&] { textOut(core(mak).getUUID(), uuid); });
}

int32_t VYRqelMAKGetUUID_UTF16(VYRqelMAKRef mak, unsigned short** uuid)
{
    return guarded([&] { textOut(core(mak).getUUID(), uuid); });
}

int32_t VYRqelMAKGetName_UTF8(VYRqelMAKRef mak, char** name)
{
    return guarded([&] { textOut(core(mak).getName(), name); });
}

int32_t VYRqelMAKGetName_UTF16(VYRqelMAKRef mak, unsigned short** name)
{
    return guarded([&] { textOut(core(mak).getName(), name); });
}

int32_t VYRqelMAKSetName_UTF8(VYRqelMAKRef mak, const char* name)
{
    return guarded([&] { core(mak).setName(textIn(name)); });
}

int32_t VYRqelMAKSetName_UTF16(VYRqelMAKRef mak, const unsigned short* name)
{
    return guarded([&] { core(mak).setName(textIn(name)); });
}

int32_t VYRqelMAKGetLocation_UTF8(VYRqelMAKRef mak, char** location)
{
    return guarded([&] { textOut(core(mak).getLocation(), location); });
}

int32_t VYRqelMAKGetLocation_UTF16(VYRqelMAKRef mak, unsigned short** location)
{
    return guarded([&] { textOut(core(mak).getLocation(), location); });
}

int32_t VYRqelMAKGetKeyMode(VYRqelMAKRef mak, int* mode)
{
    return guarded([&] { *given(mode) = core(mak).getKeyMode(); });
}

int32_t VYRqelMAKChangeKeyMode(VYRqelMAKRef mak, int mode, VYRKeyDBObj* key)
{
    return guarded([&] { core(mak).changeKeyMode(mode, key); });
}

int32_t VYRqelMAKSetKey(VYRqelMAKRef mak, VYRKeyDBObj* key)
{
    return guarded([&] { core(mak).setKey(key); });
}

int32_t VYRqelMAKGetKeyDB(VYRqelMAKRef mak, VYRKeyDB** keys)
{
    return guarded([&] {
        given(keys);
        *keys = core(mak).getKeyDB();
    });
}

int32_t VYRqelMAKUnlock(VYRqelMAKRef mak, VYROptionList* passphrase, VYRKeyDBObj* clientKey)
{
    return guarded([&] { core(mak).unlock(passphrase, clientKey); });
}

int32_t VYRqelMAKLock(VYRqelMAKRef mak)
{
    return guarded([&] { core(mak).lock(); });
}

int32_t VYRqelMAKIsLocked(VYRqelMAKRef mak, unsigned char* locked)
{
    return guarded([&] {
        given(locked);
        giveFlag(locked, core(mak).isLocked());
    });
}

int32_t VYRqelMAKRequestCertificate_UTF8(VYRqelMAKRef mak, const char* request)
{
    return guarded([&] { core(mak).requestCertificate(textIn(request)); });
}

int32_t VYRqelMAKRequestCertificate_UTF16(VYRqelMAKRef mak, const unsigned short* request)
{
    return guarded([&] { core(mak).requestCertificate(textIn(request)); });
}

int32_t VYRqelMAKPeekCertificateRequests(VYRqelMAKRef mak,
                                         VYRqelCertificateRequestListRef* requests)
{
    return guarded([&] {
        *given(requests) =
            handleOf<VYRqelCertificateRequestListRef>(core(mak).peekCertificateRequests());
    });
}

int32_t VYRqelMAKAddAttribute_UTF8(VYRqelMAKRef mak, const char* name, const char* value)
{
    return guarded([&] { core(mak).addAttribute(textIn(name), textIn(value)); });
}

int32_t VYRqelMAKAddAttribute_UTF16(VYRqelMAKRef mak, const unsigned short* name,
                                    const unsigned short* value)
{
    return guarded([&] { core(mak).addAttribute(textIn(name), textIn(value)); });
}

int32_t VYRqelMAKRemoveAttribute_UTF8(VYRqelMAKRef mak, const char* name)
{
    return guarded([&] { core(mak).removeAttribute(textIn(name)); });
}

int32_t VYRqelMAKRemoveAttribute_UTF16(VYRqelMAKRef mak, const unsigned short* name)
{
    return guarded([&] { core(mak).removeAttribute(textIn(name)); });
}

int32_t VYRqelMAKPeekAttributes(VYRqelMAKRef mak, VYRqelAttributeValueListRef* attributes)
{
    return guarded([&] {
        *given(attributes) = handleOf<VYRqelAttributeValueListRef>(&core(mak).peekAttributes());
    });
}

int32_t VYRqelMAKSetPermissions(VYRqelMAKRef mak, VYRqelPermissionListRef permissions)
{
    return guarded([&] { core(mak).setPermissions(core(permissions)); });
}

int32_t VYRqelMAKPeekPermissions(VYRqelMAKRef mak, VYRqelPermissionListRef* permissions)
{
    return guarded([&] {
        given(permissions);
        *permissions = handleOf<VYRqelPermissionListRef>(&core(mak).peekPermissions());
    });
}

int32_t VYRqelMAKIsDirty(VYRqelMAKRef mak, unsigned char* dirty)
{
    return guarded([&] { giveFlag(dirty, core(mak).isDirty()); });
}

int32_t VYRqelMAKSaveChanges(VYRqelMAKRef mak)
{
    return guarded([&] { core(mak).saveChanges(); });
}

int32_t VYRqelMAKRemove(VYRqelMAKRef mak)
{
    return guarded([&] { core(mak).remove(); });
}

int32_t VYRFreeQELMAK(VYRqelMAKRef mak)
{
    return release(mak);
}
