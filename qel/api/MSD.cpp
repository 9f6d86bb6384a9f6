// The public MSD over the core's.

#include "qel/internal/MSD.h"
#include "qel/api/Managed.h"

#include <vyr/qel/msd.hpp>

namespace VYR::qel {

// An MSD is exposed as a wrapper whose getters and setters forward to the core object. Its data,
// parent, permissions and attributes are handed out as views cached in members, which this
// destructor deletes even when the core object is not owned.
MSD::~MSD()
{
    if (owns)
        delete impl;
    delete data;
    delete parentMAK;
    delete permissions;
    delete attributes;
}

String MSD::getUUID()
{
    return api::translated([&] { return api::textOut(impl->getUUID()); });
}

String MSD::getName()
{
    return api::translated([&] { return api::textOut(impl->getName()); });
}

void MSD::setName(const char* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

void MSD::setName(const unsigned short* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

String MSD::getMIMEType()
{
    return api::translated([&] { return api::textOut(impl->getMIMEType()); });
}

void MSD::setMIMEType(const char* type)
{
    api::translated([&] { impl->setMIMEType(api::textIn(type)); });
}

void MSD::setMIMEType(const unsigned short* type)
{
    api::translated([&] { impl->setMIMEType(api::textIn(type)); });
}

// The Data belongs to this MSD through the data member, so it must not be deleted by the caller or
// used after the MSD is destroyed.
Data* MSD::peekData()
{
    return api::viewOf(data, [&] { return impl->peekData(); });
}

// bytes must be readable for size bytes; the pair goes to the core unchecked.
void MSD::setData(const unsigned char* bytes, unsigned long size)
{
    api::translated([&] { impl->setData(bytes, size); });
}

MAK* MSD::peekParentMAK()
{
    return api::viewOf(parentMAK, [&] { return impl->peekParentMAK(); });
}

void MSD::setPermissions(const PermissionList& list)
{
    api::setPermissions(*impl, permissions, list);
}

PermissionList* MSD::peekPermissions()
{
    return api::peekPermissions(*impl, permissions);
}

void MSD::addAttribute(const char* name, const char* value)
{
    api::addAttribute(*impl, name, value);
}

void MSD::addAttribute(const unsigned short* name, const unsigned short* value)
{
    api::addAttribute(*impl, name, value);
}

void MSD::removeAttribute(const char* name)
{
    api::removeAttribute(*impl, name);
}

void MSD::removeAttribute(const unsigned short* name)
{
    api::removeAttribute(*impl, name);
}

AttributeValueList* MSD::peekAttributes()
{
    return api::peekAttributes(*impl, attributes);
}

bool MSD::isDirty()
{
    return api::translated([&] { return impl->isDirty(); });
}

// Changes made through the setters are not saved by them here, so the caller makes this call.
void MSD::saveChanges()
{
    api::translated([&] { impl->saveChanges(); });
}

void MSD::remove()
{
    api::translated([&] { impl->remove(); });
}

} // namespace VYR::qel
