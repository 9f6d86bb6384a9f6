// The public consumers, their manager and creation options over the core's.

#include "qel/api/Managed.h"
#include "qel/internal/Consumer.h"
#include "qel/internal/ConsumerManager.h"
#include "qel/internal/CreateConsumerOptions.h"
#include "qel/internal/MAK.h"

#include <vyr/qel/consumers.hpp>

namespace VYR::qel {

namespace {

using Options = ConsumerManager::CreateConsumerOptions;

/// A list that the consumer keeps, lent to the caller as its own: the consumer is not const.
internal::StringList* sLent(const internal::StringList& list)
{
    return const_cast<internal::StringList*>(&list);
}

} // namespace

Consumer::~Consumer()
{
    if (owns)
        delete impl;
    delete usernames;
    delete emails;
    delete permissions;
    delete attributes;
}

String Consumer::getUUID()
{
    return api::translated([&] { return api::textOut(impl->getUUID()); });
}

String Consumer::getName()
{
    return api::translated([&] { return api::textOut(impl->getName()); });
}

void Consumer::setName(const char* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

void Consumer::setName(const unsigned short* name)
{
    api::translated([&] { impl->setName(api::textIn(name)); });
}

Consumer::ConsumerType Consumer::getType()
{
    return api::translated([&] { return static_cast<ConsumerType>(impl->getType()); });
}

StringList* Consumer::getUsernames()
{
    return api::viewOf(usernames, [&] { return sLent(impl->getUsernames()); });
}

StringList* Consumer::getEmails()
{
    return api::viewOf(emails, [&] { return sLent(impl->getEmails()); });
}

void Consumer::setUsernames(const StringList& list)
{
    api::translated([&] { impl->setUsernames(*list.getImpl()); });
}

void Consumer::setEmails(const StringList& list)
{
    api::translated([&] { impl->setEmails(*list.getImpl()); });
}

void Consumer::setAuthMAK(const MAK& mak)
{
    api::translated([&] { impl->setAuthMAK(*mak.getImpl()); });
}

void Consumer::setPermissions(const PermissionList& list)
{
    api::setPermissions(*impl, permissions, list);
}

PermissionList* Consumer::peekPermissions()
{
    return api::peekPermissions(*impl, permissions);
}

void Consumer::addAttribute(const char* name, const char* value)
{
    api::addAttribute(*impl, name, value);
}

void Consumer::addAttribute(const unsigned short* name, const unsigned short* value)
{
    api::addAttribute(*impl, name, value);
}

void Consumer::removeAttribute(const char* name)
{
    api::removeAttribute(*impl, name);
}

void Consumer::removeAttribute(const unsigned short* name)
{
    api::removeAttribute(*impl, name);
}

AttributeValueList* Consumer::peekAttributes()
{
    return api::peekAttributes(*impl, attributes);
}

bool Consumer::isDirty()
{
    return api::translated([&] { return impl->isDirty(); });
}

void Consumer::saveChanges()
{
    api::translated([&] { impl->saveChanges(); });
}

Options::CreateConsumerOptions()
    : impl(api::translated([] { return new internal::CreateConsumerOptions(); }))
{}

Options::~CreateConsumerOptions()
{
    delete impl;
}

void Options::addEmail(const char* email)
{
    api::translated([&] { impl->addEmail(api::textIn(email)); });
}

void Options::addEmail(const unsigned short* email)
{
    api::translated([&] { impl->addEmail(api::textIn(email)); });
}

void Options::addUsername(const char* username)
{
    api::translated([&] { impl->addUsername(api::textIn(username)); });
}

void Options::addUsername(const unsigned short* username)
{
    api::translated([&] { impl->addUsername(api::textIn(username)); });
}

void Options::removeEmail(const char* email)
{
    api::translated([&] { impl->removeEmail(api::textIn(email)); });
}

void Options::removeEmail(const unsigned short* email)
{
    api::translated([&] { impl->removeEmail(api::textIn(email)); });
}

void Options::removeUsername(const char* username)
{
    api::translated([&] { impl->removeUsername(api::textIn(username)); });
}

void Options::removeUsername(const unsigned short* username)
{
    api::translated([&] { impl->removeUsername(api::textIn(username)); });
}

StringList* Options::getEmails()
{
    return api::translated([&] { return api::owned<StringList>(impl->getEmails()); });
}

StringList* Options::getUsernames()
{
    return api::translated([&] { return api::owned<StringList>(impl->getUsernames()); });
}

void Options::setAuthKey(VYRKeyDBObj* key)
{
    api::translated([&] { impl->setAuthKey(key); });
}

ConsumerManager::ConsumerManager(const Connection& connection)
    : impl(api::translated([&] { return new internal::ConsumerManager(*connection.getImpl()); }))
{}

ConsumerManager::~ConsumerManager()
{
    delete impl;
}

Consumer* ConsumerManager::createConsumer(const char* name, Consumer::ConsumerType type,
                                          const Options& options)
{
    return api::translated([&] {
        return api::owned<Consumer>(
            impl->createConsumer(api::textIn(name), type, *options.getImpl()));
    });
}

Consumer* ConsumerManager::createConsumer(const unsigned short* name, Consumer::ConsumerType type,
                                          const Options& options)
{
    return api::translated([&] {
        return api::owned<Consumer>(
            impl->createConsumer(api::textIn(name), type, *options.getImpl()));
    });
}

} // namespace VYR::qel
