// The public MAK over the core's.

#include "qel/internal/MAK.h"
#include "qel/api/Managed.h"

#include <vyr/qel/mak.hpp>

namespace VYR::qel {

namespace {

using MAKWalk = api::Walk<MAK, internal::MAKListIterator>;

} // namespace

// The core object is deleted only if owned, but the cached views belong to this wrapper and go in
// either case. The core object goes first, so destroying a view must not depend on it. A view
// never asked for must be null, which delete ignores.
MAK::~MAK()
{
    if (owns)
        delete impl;
    delete certificateRequests;
    delete permissions;
    delete attributes;
}

String MAK::getUUID()
{
    return api::translated([&] { return api::textOut(impl->getUUID()); });
}

String MAK::getName()
{
    return api::translated([&] { return api::textOut(impl->getName()); });
}

void MAK::setName(const char* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

void MAK::setName(const unsigned short* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

String MAK::getLocation()
{
    return api::translated([&] { return api::textOut(impl->getLocation()); });
}

// The cast carries the number across unchecked, so the core's values must line up with KeyMode's
// enumerators.
MAK::KeyMode MAK::getKeyMode()
{
    return api::translated([&] { return static_cast<KeyMode>(impl->getKeyMode()); });
}

void MAK::changeKeyMode(KeyMode mode, VYRKeyDBObj* key)
{
    api::translated([&] { impl->changeKeyMode(mode, key); });
}

void MAK::setKey(VYRKeyDBObj* key)
{
    api::translated([&] { impl->setKey(key); });
}

// The core's handle is returned as it is, without a wrapper.
VYRKeyDB* MAK::getKeyDB()
{
    return api::translated([&] { return impl->getKeyDB(); });
}

void MAK::unlock(VYROptionList* passphrase, VYRKeyDBObj* clientKey)
{
    api::translated([&] { impl->unlock(passphrase, clientKey); });
}

void MAK::lock()
{
    api::translated([&] { impl->lock(); });
}

bool MAK::isLocked()
{
    return api::translated([&] { return impl->isLocked(); });
}

void MAK::requestCertificate(const char* request)
{
    api::translated([&] { impl->requestCertificate(api::textIn(request)); });
}

void MAK::requestCertificate(const unsigned short* request)
{
    api::translated([&] { impl->requestCertificate(api::textIn(request)); });
}

// The view is kept in certificateRequests and deleted by the destructor. Callers must not delete
// it or use it after this MAK is gone.
CertificateRequestList* MAK::peekCertificateRequests()
{
    return api::viewOf(certificateRequests, [&] { return impl->peekCertificateRequests(); });
}

void MAK::addAttribute(const char* name, const char* value)
{
    api::addAttribute(*impl, name, value);
}

void MAK::addAttribute(const unsigned short* name, const unsigned short* value)
{
    api::addAttribute(*impl, name, value);
}

void MAK::removeAttribute(const char* name)
{
    api::removeAttribute(*impl, name);
}

void MAK::removeAttribute(const unsigned short* name)
{
    api::removeAttribute(*impl, name);
}

AttributeValueList* MAK::peekAttributes()
{
    return api::peekAttributes(*impl, attributes);
}

// The helper gets the same permissions slot that peekPermissions uses, along with the new list.
void MAK::setPermissions(const PermissionList& list)
{
    api::setPermissions(*impl, permissions, list);
}

PermissionList* MAK::peekPermissions()
{
    return api::peekPermissions(*impl, permissions);
}

bool MAK::isDirty()
{
    return api::translated([&] { return impl->isDirty(); });
}

// The setters above do not call this, so saving is a separate step for the caller.
void MAK::saveChanges()
{
    api::translated([&] { impl->saveChanges(); });
}

// Acts on the core object only. This wrapper and its views stay allocated until the destructor
// runs.
void MAK::remove()
{
    api::translated([&] { impl->remove(); });
}

// The iterator makes its own core cursor and frees it itself, whoever owns the list.
MAKList::MAKListIterator::MAKListIterator(const MAKList& list)
    : impl(api::iteratorOver<internal::MAKListIterator>(list))
{}

MAKList::MAKListIterator::~MAKListIterator()
{
    delete impl;
}

bool MAKList::MAKListIterator::hasNext()
{
    return MAKWalk::hasNext(impl);
}

bool MAKList::MAKListIterator::hasPrevious()
{
    return MAKWalk::hasPrevious(impl);
}

MAK* MAKList::MAKListIterator::next()
{
    return MAKWalk::next(impl);
}

MAK* MAKList::MAKListIterator::previous()
{
    return MAKWalk::previous(impl);
}

} // namespace VYR::qel
