// Attribute values and the lists of the C interface, and walking them.

#include "qel/capi/Handles.h"
#include "qel/capi/Iterators.h"

#include <vyr/qel/lists.h>

using namespace VYR::qel::capi;

int32_t VYRNewQELAttributeValueListIterator(VYRqelAttributeValueListRef list,
                                            VYRqelAttributeValueListIteratorRef* iterator)
{
    return guarded([&] { newIterator(list, iterator); });
}

int32_t VYRqelAttributeValueListIteratorHasNext(VYRqelAttributeValueListIteratorRef iterator,
                                                unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelAttributeValueListIteratorHasPrevious(VYRqelAttributeValueListIteratorRef iterator,
                                                    unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelAttributeValueListIteratorNext(VYRqelAttributeValueListIteratorRef iterator,
                                             VYRqelAttributeValueRef* attribute)
{
    return guarded([&] { stepForward(iterator, attribute); });
}

int32_t VYRqelAttributeValueListIteratorPrevious(VYRqelAttributeValueListIteratorRef iterator,
                                                 VYRqelAttributeValueRef* attribute)
{
    return guarded([&] { stepBack(iterator, attribute); });
}

int32_t VYRFreeQELAttributeValueListIterator(VYRqelAttributeValueListIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRNewQELMAKListIterator(VYRqelMAKListRef list, VYRqelMAKListIteratorRef* iterator)
{
    return guarded([&] { newIterator(list, iterator); });
}

int32_t VYRqelMAKListIteratorHasNext(VYRqelMAKListIteratorRef iterator, unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelMAKListIteratorHasPrevious(VYRqelMAKListIteratorRef iterator,
                                         unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelMAKListIteratorNext(VYRqelMAKListIteratorRef iterator, VYRqelMAKRef* mak)
{
    return guarded([&] { stepForward(iterator, mak); });
}

int32_t VYRqelMAKListIteratorPrevious(VYRqelMAKListIteratorRef iterator, VYRqelMAKRef* mak)
{
    return guarded([&] { stepBack(iterator, mak); });
}

int32_t VYRFreeQELMAKListIterator(VYRqelMAKListIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRNewQELCertificateRequestListIterator(VYRqelCertificateRequestListRef list,
                                                VYRqelCertificateRequestListIteratorRef* iterator)
{
    return guarded([&] { newIterator(list, iterator); });
}

int32_t
VYRqelCertificateRequestListIteratorHasNext(VYRqelCertificateRequestListIteratorRef iterator,
                                            unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t
VYRqelCertificateRequestListIteratorHasPrevious(VYRqelCertificateRequestListIteratorRef iterator,
                                                unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelCertificateRequestListIteratorNext(VYRqelCertificateRequestListIteratorRef iterator,
                                                 VYRqelCertificateRequestRef* request)
{
    return guarded([&] { stepForward(iterator, request); });
}

int32_t
VYRqelCertificateRequestListIteratorPrevious(VYRqelCertificateRequestListIteratorRef iterator,
                                             VYRqelCertificateRequestRef* request)
{
    return guarded([&] { stepBack(iterator, request); });
}

int32_t VYRFreeQELCertificateRequestListIterator(VYRqelCertificateRequestListIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRFreeQELPermissionList(VYRqelPermissionListRef permissions)
{
    return release(permissions);
}

int32_t VYRqelAVGetAttribute_UTF8(VYRqelAttributeValueRef attribute, char** text)
{
    return guarded([&] { textOut(core(attribute).getAttribute(), text); });
}

int32_t VYRqelAVGetAttribute_UTF16(VYRqelAttributeValueRef attribute, unsigned short** text)
{
    return guarded([&] { textOut(core(attribute).getAttribute(), text); });
}

int32_t VYRqelAVGetValue_UTF8(VYRqelAttributeValueRef attribute, char** text)
{
    return guarded([&] { textOut(core(attribute).getValue(), text); });
}

int32_t VYRqelAVGetValue_UTF16(VYRqelAttributeValueRef attribute, unsigned short** text)
{
    return guarded([&] { textOut(core(attribute).getValue(), text); });
}

int32_t VYRqelAVSetAttribute_UTF8(VYRqelAttributeValueRef attribute, const char* text)
{
    return guarded([&] { core(attribute).setAttribute(textIn(text)); });
}

int32_t VYRqelAVSetAttribute_UTF16(VYRqelAttributeValueRef attribute, const unsigned short* text)
{
    return guarded([&] { core(attribute).setAttribute(textIn(text)); });
}

int32_t VYRqelAVSetValue_UTF8(VYRqelAttributeValueRef attribute, const char* text)
{
    return guarded([&] { core(attribute).setValue(textIn(text)); });
}

int32_t VYRqelAVSetValue_UTF16(VYRqelAttributeValueRef attribute, const unsigned short* text)
{
    return guarded([&] { core(attribute).setValue(textIn(text)); });
}

int32_t VYRqelKeyIDListAddKeyID(VYRqelKeyIDListRef list, const VYRKeyID* id)
{
    return guarded([&] { core(list).addKeyID(*given(id)); });
}

int32_t VYRNewQELKeyIDListIterator(VYRqelKeyIDListRef list, VYRqelKeyIDListIteratorRef* iterator)
{
    return guarded([&] { newIterator(list, iterator); });
}

int32_t VYRqelKeyIDListIteratorHasNext(VYRqelKeyIDListIteratorRef iterator, unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelKeyIDListIteratorHasPrevious(VYRqelKeyIDListIteratorRef iterator,
                                           unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelKeyIDListIteratorNext(VYRqelKeyIDListIteratorRef iterator, VYRKeyID* id)
{
    return guarded([&] {
        given(id);
        *id = *core(iterator).next();
    });
}

int32_t VYRqelKeyIDListIteratorPrevious(VYRqelKeyIDListIteratorRef iterator, VYRKeyID* id)
{
    return guarded([&] {
        given(id);
        *id = *core(iterator).previous();
    });
}

int32_t VYRFreeQELKeyIDListIterator(VYRqelKeyIDListIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRFreeQELKeyIDList(VYRqelKeyIDListRef list)
{
    return release(list);
}

int32_t VYRqelStringListAddString_UTF8(VYRqelStringListRef list, const char* text)
{
    return guarded([&] { core(list).addString(textIn(text)); });
}

int32_t VYRqelStringListAddString_UTF16(VYRqelStringListRef list, const unsigned short* text)
{
    return guarded([&] { core(list).addString(textIn(text)); });
}

int32_t VYRqelStringListRemoveString_UTF8(VYRqelStringListRef list, const char* text)
{
    return guarded([&] { core(list).removeString(textIn(text)); });
}

int32_t VYRqelStringListRemoveString_UTF16(VYRqelStringListRef list, const unsigned short* text)
{
    return guarded([&] { core(list).removeString(textIn(text)); });
}

int32_t VYRNewQELStringListIterator(VYRqelStringListRef list, VYRqelStringListIteratorRef* iterator)
{
    return guarded([&] { newIterator(list, iterator); });
}

int32_t VYRqelStringListIteratorHasNext(VYRqelStringListIteratorRef iterator,
                                        unsigned char* hasNext)
{
    return guarded([&] { stepsForward(iterator, hasNext); });
}

int32_t VYRqelStringListIteratorHasPrevious(VYRqelStringListIteratorRef iterator,
                                            unsigned char* hasPrevious)
{
    return guarded([&] { stepsBack(iterator, hasPrevious); });
}

int32_t VYRqelStringListIteratorNext_UTF8(VYRqelStringListIteratorRef iterator, char** text)
{
    return guarded([&] {
        given(text);
        textOut(core(iterator).next(), text);
    });
}

int32_t VYRqelStringListIteratorNext_UTF16(VYRqelStringListIteratorRef iterator,
                                           unsigned short** text)
{
    return guarded([&] {
        given(text);
        textOut(core(iterator).next(), text);
    });
}

int32_t VYRqelStringListIteratorPrevious_UTF8(VYRqelStringListIteratorRef iterator, char** text)
{
    return guarded([&] {
        given(text);
        textOut(core(iterator).previous(), text);
    });
}

int32_t VYRqelStringListIteratorPrevious_UTF16(VYRqelStringListIteratorRef iterator,
                                               unsigned short** text)
{
    return guarded([&] {
        given(text);
        textOut(core(iterator).previous(), text);
    });
}

int32_t VYRFreeQELStringListIterator(VYRqelStringListIteratorRef iterator)
{
    return release(iterator);
}

int32_t VYRFreeQELStringList(VYRqelStringListRef list)
{
    return release(list);
}
