// The public MEK series over the core's.

#include "qel/internal/MEKSeries.h"
#include "qel/api/Managed.h"

#include <vyr/qel/mekseries.hpp>

namespace VYR::qel {

// A MEK series and its list are wrapped over core objects, which are deleted only when the owns
// flag is set. The series reaches its MEKs in two ways: single ones come through api::owned and
// are not kept, while the full list, the parent and the other views sit in members that the series
// deletes itself.
MEKList::~MEKList()
{
    if (owns)
        delete impl;
}

MEKSeries::~MEKSeries()
{
    if (owns)
        delete impl;
    // Deletes the cached wrappers, whatever owns says. The core series may already be gone here,
    // so their destructors must not need it.
    delete meks;
    delete parentMAK;
    delete permissions;
    delete attributes;
}

String MEKSeries::getUUID()
{
    return api::translated([&] { return api::textOut(impl->getUUID()); });
}

String MEKSeries::getName()
{
    return api::translated([&] { return api::textOut(impl->getName()); });
}

void MEKSeries::setName(const char* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

void MEKSeries::setName(const unsigned short* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

long MEKSeries::getCreationTime()
{
    return api::translated([&] { return impl->getCreationTime(); });
}

long MEKSeries::getValidityDuration()
{
    return api::translated([&] { return impl->getValidityDuration(); });
}

void MEKSeries::setValidityDuration(long duration)
{
    api::translated([&] { impl->setValidityDuration(duration); });
}

long MEKSeries::getEndOfLife()
{
    return api::translated([&] { return impl->getEndOfLife(); });
}

void MEKSeries::setEndOfLife(long time)
{
    api::translated([&] { impl->setEndOfLife(time); });
}

int32_t MEKSeries::countMEKs()
{
    return api::translated([&] { return impl->countMEKs(); });
}

// The result is not cached in the series, so the caller has to keep track of it.
MEK* MEKSeries::getCurrentMEK()
{
    return api::translated([&] { return api::owned<MEK>(impl->getCurrentMEK()); });
}

MEK* MEKSeries::createMEK()
{
    return api::translated([&] { return api::owned<MEK>(impl->createMEK()); });
}

// size must match the readable length of bytes, as neither is checked here.
MEK* MEKSeries::importMEK(const unsigned char* bytes, unsigned long size)
{
    return api::translated([&] { return api::owned<MEK>(impl->importMEK(bytes, size)); });
}

// Despite its get name this returns a cached view: the list sits in meks and is deleted with the
// series, so callers must not delete it.
MEKList* MEKSeries::getAllMEKs()
{
    return api::viewOf(meks, [&] { return impl->getAllMEKs(); });
}

MAK* MEKSeries::peekParentMAK()
{
    return api::viewOf(parentMAK, [&] { return impl->peekParentMAK(); });
}

void MEKSeries::setPermissions(const PermissionList& list)
{
    api::setPermissions(*impl, permissions, list);
}

PermissionList* MEKSeries::peekPermissions()
{
    return api::peekPermissions(*impl, permissions);
}

void MEKSeries::addAttribute(const char* name, const char* value)
{
    api::addAttribute(*impl, name, value);
}

void MEKSeries::addAttribute(const unsigned short* name, const unsigned short* value)
{
    api::addAttribute(*impl, name, value);
}

void MEKSeries::removeAttribute(const char* name)
{
    api::removeAttribute(*impl, name);
}

void MEKSeries::removeAttribute(const unsigned short* name)
{
    api::removeAttribute(*impl, name);
}

AttributeValueList* MEKSeries::peekAttributes()
{
    return api::peekAttributes(*impl, attributes);
}

bool MEKSeries::isDirty()
{
    return api::translated([&] { return impl->isDirty(); });
}

void MEKSeries::saveChanges()
{
    api::translated([&] { impl->saveChanges(); });
}

// The wrapper outlives this call and still has to be destroyed by its holder.
void MEKSeries::remove()
{
    api::translated([&] { impl->remove(); });
}

} // namespace VYR::qel
