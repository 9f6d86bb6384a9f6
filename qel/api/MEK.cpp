// The public MEK over the core's.

#include "qel/api/Managed.h"
#include "qel/internal/MEKSeries.h"

#include <vyr/qel/mekseries.hpp>

namespace VYR::qel {

// A MEK is presented as a thin wrapper that forwards to its core object through api::translated or
// the shared api helpers. Views of its parents and attributes are cached in members and deleted
// here whether or not the core object is owned, so pointers from the peek methods end with this
// wrapper.
MEK::~MEK()
{
    if (owns)
        delete impl;
    delete parentMAK;
    delete parentMEKSeries;
    delete attributes;
}

String MEK::getUUID()
{
    return api::translated([&] { return api::textOut(impl->getUUID()); });
}

long MEK::getValidAfter()
{
    return api::translated([&] { return impl->getValidAfter(); });
}

long MEK::getValidBefore()
{
    return api::translated([&] { return impl->getValidBefore(); });
}

void MEK::setValidBefore(long time)
{
    api::translated([&] { impl->setValidBefore(time); });
}

// Wrapped by api::owned and not cached, so unlike MSD::peekData the result does not end with this
// object.
Data* MEK::getData()
{
    return api::translated([&] { return api::owned<Data>(impl->getData()); });
}

void MEK::resize(unsigned long size)
{
    api::translated([&] { impl->resize(size); });
}

MAK* MEK::peekParentMAK()
{
    return api::viewOf(parentMAK, [&] { return impl->peekParentMAK(); });
}

// Has a slot separate from parentMAK, so asking for one parent does not disturb the other's view.
MEKSeries* MEK::peekParentMEKSeries()
{
    return api::viewOf(parentMEKSeries, [&] { return impl->peekParentMEKSeries(); });
}

void MEK::addAttribute(const char* name, const char* value)
{
    api::addAttribute(*impl, name, value);
}

void MEK::addAttribute(const unsigned short* name, const unsigned short* value)
{
    api::addAttribute(*impl, name, value);
}

void MEK::removeAttribute(const char* name)
{
    api::removeAttribute(*impl, name);
}

void MEK::removeAttribute(const unsigned short* name)
{
    api::removeAttribute(*impl, name);
}

AttributeValueList* MEK::peekAttributes()
{
    return api::peekAttributes(*impl, attributes);
}

bool MEK::isDirty()
{
    return api::translated([&] { return impl->isDirty(); });
}

void MEK::saveChanges()
{
    api::translated([&] { impl->saveChanges(); });
}

} // namespace VYR::qel
