// The public attributes, key ID, text and permission lists over the core's.

#include "qel/api/Walk.h"
#include "qel/internal/AttributeValueList.h"
#include "qel/internal/KeyIDList.h"
#include "qel/internal/PermissionList.h"
#include "qel/internal/StringList.h"

#include <vyr/qel/lists.hpp>

namespace VYR::qel {

namespace {

using AttributeWalk = api::Walk<AttributeValue, internal::AttributeValueListIterator>;
using KeyIDIterator = internal::Iterator<internal::KeyIDList, VYRKeyID*>;

} // namespace

// The text is returned by value as a public String. Both the core call and the api::textOut
// conversion sit inside the lambda, so a failure in either takes the same route.
String AttributeValue::getAttribute()
{
    return api::translated([&] { return api::textOut(impl->getAttribute()); });
}

String AttributeValue::getValue()
{
    return api::translated([&] { return api::textOut(impl->getValue()); });
}

// Both overloads feed the same core setter; they differ only in which api::textIn conversion the
// pointer type selects.
void AttributeValue::setAttribute(const char* name)
{
    api::translated([&] { impl->setAttribute(api::textIn(name)); });
}

void AttributeValue::setAttribute(const unsigned short* name)
{
    api::translated([&] { impl->setAttribute(api::textIn(name)); });
}

void AttributeValue::setValue(const char* value)
{
    api::translated([&] { impl->setValue(api::textIn(value)); });
}

void AttributeValue::setValue(const unsigned short* value)
{
    api::translated([&] { impl->setValue(api::textIn(value)); });
}

// Each public iterator gets a core iterator of its own, so two of them over one list keep separate
// positions.
AttributeValueList::AttributeValueListIterator::AttributeValueListIterator(
    const AttributeValueList& list)
    : impl(api::iteratorOver<internal::AttributeValueListIterator>(list))
{}

// There is no owns flag here: the core iterator was made for this object alone.
AttributeValueList::AttributeValueListIterator::~AttributeValueListIterator()
{
    delete impl;
}

bool AttributeValueList::AttributeValueListIterator::hasNext()
{
    return AttributeWalk::hasNext(impl);
}

bool AttributeValueList::AttributeValueListIterator::hasPrevious()
{
    return AttributeWalk::hasPrevious(impl);
}

// The element comes back as a public AttributeValue through api::Walk, whereas the key ID iterator
// hands out the core's pointer directly.
AttributeValue* AttributeValueList::AttributeValueListIterator::next()
{
    return AttributeWalk::next(impl);
}

AttributeValue* AttributeValueList::AttributeValueListIterator::previous()
{
    return AttributeWalk::previous(impl);
}

KeyIDList::KeyIDListIterator::KeyIDListIterator(const KeyIDList& list)
    : impl(api::iteratorOver<KeyIDIterator>(list))
{}

KeyIDList::KeyIDListIterator::~KeyIDListIterator()
{
    delete impl;
}

// Testing the cursor cannot fail, so these two run untranslated.
bool KeyIDList::KeyIDListIterator::hasNext()
{
    return impl->hasNext();
}

bool KeyIDList::KeyIDListIterator::hasPrevious()
{
    return impl->hasPrevious();
}

// No wrapper is made, so the caller gets the very pointer the core iterator returned. Unlike the
// tests above, stepping goes through api::translated.
VYRKeyID* KeyIDList::KeyIDListIterator::next()
{
    return api::translated([&] { return impl->next(); });
}

VYRKeyID* KeyIDList::KeyIDListIterator::previous()
{
    return api::translated([&] { return impl->previous(); });
}

// With owns false the core list belongs to someone else, and deleting it here would free it twice.
KeyIDList::~KeyIDList()
{
    if (owns)
        delete impl;
}

void KeyIDList::addKeyID(const VYRKeyID& id)
{
    api::translated([&] { impl->addKeyID(id); });
}

StringList::StringListIterator::StringListIterator(const StringList& list)
    : impl(api::iteratorOver<internal::StringListIterator>(list))
{}

StringList::StringListIterator::~StringListIterator()
{
    delete impl;
}

// Unlike the key ID iterator's tests, these two are translated.
bool StringList::StringListIterator::hasNext()
{
    return api::translated([&] { return impl->hasNext(); });
}

bool StringList::StringListIterator::hasPrevious()
{
    return api::translated([&] { return impl->hasPrevious(); });
}

// The String is returned by value, so the caller has no element pointer to manage.
String StringList::StringListIterator::next()
{
    return api::translated([&] { return api::textOut(impl->next()); });
}

String StringList::StringListIterator::previous()
{
    return api::translated([&] { return api::textOut(impl->previous()); });
}

StringList::~StringList()
{
    if (owns)
        delete impl;
}

void StringList::addString(const char* text)
{
    api::translated([&] { impl->addString(api::textIn(text)); });
}

void StringList::addString(const unsigned short* text)
{
    api::translated([&] { impl->addString(api::textIn(text)); });
}

// The text passes through the same conversion as in addString; what counts as a match is left to
// the core.
void StringList::removeString(const char* text)
{
    api::translated([&] { impl->removeString(api::textIn(text)); });
}

void StringList::removeString(const unsigned short* text)
{
    api::translated([&] { impl->removeString(api::textIn(text)); });
}

// Follows the same ownership rule as the other lists: a list held with owns false is left for its
// owner.
PermissionList::~PermissionList()
{
    if (owns)
        delete impl;
}

} // namespace VYR::qel
