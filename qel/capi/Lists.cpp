// Walking the attribute, MAK and certificate request lists in the C interface.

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
