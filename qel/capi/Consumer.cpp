// Consumers and the options that create them in the C interface.

#include "qel/capi/Handles.h"
#include "qel/capi/Objects.h"

#include "qel/internal/ConsumerManager.h"

#include <vyr/qel/consumer.h>

namespace VYR::qel::capi {

namespace {

void createConsumer(VYRqelConnectionRef connection, const std::string& name, int32_t type,
                    VYRqelCreateConsumerOptionsRef options, VYRqelConsumerRef* out)
{
    given(out);
    internal::ConsumerManager consumers(core(connection));
    giveNew(out, owned(consumers.createConsumer(name, type, core(options))));
}

} // namespace

} // namespace VYR::qel::capi

using namespace VYR::qel;
using namespace VYR::qel::capi;

int32_t VYRqelCreateConsumer_UTF8(VYRqelConnectionRef connection, const char* name, int32_t type,
                                  VYRqelCreateConsumerOptionsRef options,
                                  VYRqelConsumerRef* consumer)
{
    return guarded([&] { createConsumer(connection, textIn(name), type, options, consumer); });
}

int32_t VYRqelCreateConsumer_UTF16(VYRqelConnectionRef connection, const unsigned short* name,
                                   int32_t type, VYRqelCreateConsumerOptionsRef options,
                                   VYRqelConsumerRef* consumer)
{
    return guarded([&] { createConsumer(connection, textIn(name), type, options, consumer); });
}

int32_t VYRqelConsumerGetUUID_UTF8(VYRqelConsumerRef consumer, char** text)
{
    return guarded([&] { textOut(core(consumer).getUUID(), text); });
}

int32_t VYRqelConsumerGetUUID_UTF16(VYRqelConsumerRef consumer, unsigned short** text)
{
    return guarded([&] { textOut(core(consumer).getUUID(), text); });
}

int32_t VYRqelConsumerGetName_UTF8(VYRqelConsumerRef consumer, char** text)
{
    return guarded([&] { textOut(core(consumer).getName(), text); });
}

int32_t VYRqelConsumerGetName_UTF16(VYRqelConsumerRef consumer, unsigned short** text)
{
    return guarded([&] { textOut(core(consumer).getName(), text); });
}

int32_t VYRqelConsumerSetName_UTF8(VYRqelConsumerRef consumer, const char* text)
{
    return guarded([&] { core(consumer).setName(textIn(text)); });
}

int32_t VYRqelConsumerSetName_UTF16(VYRqelConsumerRef consumer, const unsigned short* text)
{
    return guarded([&] { core(consumer).setName(textIn(text)); });
}

int32_t VYRqelConsumerGetType(VYRqelConsumerRef consumer, int32_t* value)
{
    return guarded([&] { *given(value) = core(consumer).getType(); });
}

int32_t VYRqelConsumerGetUsernames(VYRqelConsumerRef consumer, VYRqelStringListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, &core(consumer).getUsernames());
    });
}

int32_t VYRqelConsumerSetUsernames(VYRqelConsumerRef consumer, VYRqelStringListRef usernames)
{
    return guarded([&] { core(consumer).setUsernames(core(usernames)); });
}

int32_t VYRqelConsumerGetEmails(VYRqelConsumerRef consumer, VYRqelStringListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, &core(consumer).getEmails());
    });
}

int32_t VYRqelConsumerSetEmails(VYRqelConsumerRef consumer, VYRqelStringListRef emails)
{
    return guarded([&] { core(consumer).setEmails(core(emails)); });
}

int32_t VYRqelConsumerSetAuthMAK(VYRqelConsumerRef consumer, VYRqelMAKRef mak)
{
    return guarded([&] { core(consumer).setAuthMAK(core(mak)); });
}

int32_t VYRqelConsumerSetPermissions(VYRqelConsumerRef consumer,
                                     VYRqelPermissionListRef permissions)
{
    return guarded([&] { core(consumer).setPermissions(core(permissions)); });
}

int32_t VYRqelConsumerPeekPermissions(VYRqelConsumerRef consumer, VYRqelPermissionListRef* lent)
{
    return guarded([&] {
        given(lent);
        lend(lent, &core(consumer).peekPermissions());
    });
}

int32_t VYRqelConsumerAddAttribute_UTF8(VYRqelConsumerRef consumer, const char* name,
                                        const char* value)
{
    return guarded([&] { addAttribute(core(consumer), name, value); });
}

int32_t VYRqelConsumerAddAttribute_UTF16(VYRqelConsumerRef consumer, const unsigned short* name,
                                         const unsigned short* value)
{
    return guarded([&] { addAttribute(core(consumer), name, value); });
}

int32_t VYRqelConsumerRemoveAttribute_UTF8(VYRqelConsumerRef consumer, const char* name)
{
    return guarded([&] { core(consumer).removeAttribute(textIn(name)); });
}

int32_t VYRqelConsumerRemoveAttribute_UTF16(VYRqelConsumerRef consumer, const unsigned short* name)
{
    return guarded([&] { core(consumer).removeAttribute(textIn(name)); });
}

int32_t VYRqelConsumerPeekAttributes(VYRqelConsumerRef consumer,
                                     VYRqelAttributeValueListRef* attributes)
{
    return guarded([&] { lend(attributes, &core(consumer).peekAttributes()); });
}

int32_t VYRqelConsumerIsDirty(VYRqelConsumerRef consumer, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(consumer).isDirty()); });
}

int32_t VYRqelConsumerSaveChanges(VYRqelConsumerRef consumer)
{
    return guarded([&] { core(consumer).saveChanges(); });
}

int32_t VYRFreeQELConsumer(VYRqelConsumerRef consumer)
{
    return release(consumer);
}

int32_t VYRNewQELCreateConsumerOptions(VYRqelCreateConsumerOptionsRef* options)
{
    return guarded([&] { giveNew(options, std::make_unique<internal::CreateConsumerOptions>()); });
}

int32_t VYRqelCreateConsumerOptionsAddEmail_UTF8(VYRqelCreateConsumerOptionsRef options,
                                                 const char* text)
{
    return guarded([&] { core(options).addEmail(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsAddEmail_UTF16(VYRqelCreateConsumerOptionsRef options,
                                                  const unsigned short* text)
{
    return guarded([&] { core(options).addEmail(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsAddUsername_UTF8(VYRqelCreateConsumerOptionsRef options,
                                                    const char* text)
{
    return guarded([&] { core(options).addUsername(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsAddUsername_UTF16(VYRqelCreateConsumerOptionsRef options,
                                                     const unsigned short* text)
{
    return guarded([&] { core(options).addUsername(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsRemoveEmail_UTF8(VYRqelCreateConsumerOptionsRef options,
                                                    const char* text)
{
    return guarded([&] { core(options).removeEmail(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsRemoveEmail_UTF16(VYRqelCreateConsumerOptionsRef options,
                                                     const unsigned short* text)
{
    return guarded([&] { core(options).removeEmail(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsRemoveUsername_UTF8(VYRqelCreateConsumerOptionsRef options,
                                                       const char* text)
{
    return guarded([&] { core(options).removeUsername(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsRemoveUsername_UTF16(VYRqelCreateConsumerOptionsRef options,
                                                        const unsigned short* text)
{
    return guarded([&] { core(options).removeUsername(textIn(text)); });
}

int32_t VYRqelCreateConsumerOptionsGetEmails(VYRqelCreateConsumerOptionsRef options,
                                             VYRqelStringListRef* made)
{
    return guarded([&] {
        given(made);
        giveNew(made, owned(core(options).getEmails()));
    });
}

int32_t VYRqelCreateConsumerOptionsGetUsernames(VYRqelCreateConsumerOptionsRef options,
                                                VYRqelStringListRef* made)
{
    return guarded([&] {
        given(made);
        giveNew(made, owned(core(options).getUsernames()));
    });
}

int32_t VYRqelCreateConsumerOptionsSetAuthKey(VYRqelCreateConsumerOptionsRef options,
                                              VYRKeyDBObj* value)
{
    return guarded([&] { core(options).setAuthKey(value); });
}

int32_t VYRFreeQELCreateConsumerOptions(VYRqelCreateConsumerOptionsRef options)
{
    return release(options);
}
