/*
 * Consumers: the users and devices that the server knows. They are created, found, changed and
 * saved, never removed; changes stay local until VYRqelConsumerSaveChanges.
 */

#ifndef VYR_QEL_CONSUMER_H
#define VYR_QEL_CONSUMER_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** Has the server create a consumer of a type, one of VYRqelConsumerType; the new consumer is
 * freed with VYRFreeQELConsumer. */
VYR_API int32_t VYRqelCreateConsumer_UTF8(VYRqelConnectionRef connection, const char* name,
                                          int32_t type, VYRqelCreateConsumerOptionsRef options,
                                          VYRqelConsumerRef* consumer);
VYR_API int32_t VYRqelCreateConsumer_UTF16(VYRqelConnectionRef connection,
                                           const unsigned short* name, int32_t type,
                                           VYRqelCreateConsumerOptionsRef options,
                                           VYRqelConsumerRef* consumer);
/** The consumer's UUID, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelConsumerGetUUID_UTF8(VYRqelConsumerRef consumer, char** text);
VYR_API int32_t VYRqelConsumerGetUUID_UTF16(VYRqelConsumerRef consumer, unsigned short** text);
/** The consumer's name, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelConsumerGetName_UTF8(VYRqelConsumerRef consumer, char** text);
VYR_API int32_t VYRqelConsumerGetName_UTF16(VYRqelConsumerRef consumer, unsigned short** text);
/** Renames the consumer locally. */
VYR_API int32_t VYRqelConsumerSetName_UTF8(VYRqelConsumerRef consumer, const char* text);
VYR_API int32_t VYRqelConsumerSetName_UTF16(VYRqelConsumerRef consumer, const unsigned short* text);
/** The consumer's type, one of VYRqelConsumerType. */
VYR_API int32_t VYRqelConsumerGetType(VYRqelConsumerRef consumer, int32_t* value);
/** Lends the consumer's own list of user names; it lives as long as the consumer. */
VYR_API int32_t VYRqelConsumerGetUsernames(VYRqelConsumerRef consumer, VYRqelStringListRef* lent);
/** Gives the consumer a copy of a list of user names, locally. */
VYR_API int32_t VYRqelConsumerSetUsernames(VYRqelConsumerRef consumer,
                                           VYRqelStringListRef usernames);
/** Lends the consumer's own list of e-mail addresses; it lives as long as the consumer. */
VYR_API int32_t VYRqelConsumerGetEmails(VYRqelConsumerRef consumer, VYRqelStringListRef* lent);
/** Gives the consumer a copy of a list of e-mail addresses, locally. */
VYR_API int32_t VYRqelConsumerSetEmails(VYRqelConsumerRef consumer, VYRqelStringListRef emails);
/** Makes a MAK the consumer's key for logins; the consumer keeps its UUID. */
VYR_API int32_t VYRqelConsumerSetAuthMAK(VYRqelConsumerRef consumer, VYRqelMAKRef mak);
/** Gives the Consumer a copy of a permission list, each rule aimed at it; the list stays its
 * owner's, and the list that the Consumer lent before dies. */
VYR_API int32_t VYRqelConsumerSetPermissions(VYRqelConsumerRef consumer,
                                             VYRqelPermissionListRef permissions);
/** Lends the Consumer's permissions, fetched from the server on the first call. */
VYR_API int32_t VYRqelConsumerPeekPermissions(VYRqelConsumerRef consumer,
                                              VYRqelPermissionListRef* lent);
/** Appends an attribute; an empty name gives kVYRError_BadParams, a name present
 * kVYRError_ItemAlreadyExists. */
VYR_API int32_t VYRqelConsumerAddAttribute_UTF8(VYRqelConsumerRef consumer, const char* name,
                                                const char* value);
VYR_API int32_t VYRqelConsumerAddAttribute_UTF16(VYRqelConsumerRef consumer,
                                                 const unsigned short* name,
                                                 const unsigned short* value);
/** Removes and destroys an attribute; an absent name gives kVYRError_ItemNotFound. */
VYR_API int32_t VYRqelConsumerRemoveAttribute_UTF8(VYRqelConsumerRef consumer, const char* name);
VYR_API int32_t VYRqelConsumerRemoveAttribute_UTF16(VYRqelConsumerRef consumer,
                                                    const unsigned short* name);
/** Lends the attributes; the list lives as long as the Consumer. */
VYR_API int32_t VYRqelConsumerPeekAttributes(VYRqelConsumerRef consumer,
                                             VYRqelAttributeValueListRef* attributes);
/** 1 when the consumer has changes that the server has not seen, else 0. */
VYR_API int32_t VYRqelConsumerIsDirty(VYRqelConsumerRef consumer, unsigned char* value);
/** Sends the changed contents, then the changed permissions. */
VYR_API int32_t VYRqelConsumerSaveChanges(VYRqelConsumerRef consumer);
/** Frees a Consumer that the caller owns, with everything it lent. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELConsumer(VYRqelConsumerRef consumer);
/** New, empty options for creating a consumer, freed with VYRFreeQELCreateConsumerOptions. */
VYR_API int32_t VYRNewQELCreateConsumerOptions(VYRqelCreateConsumerOptionsRef* options);
/** Appends an e-mail address; duplicates are kept. */
VYR_API int32_t VYRqelCreateConsumerOptionsAddEmail_UTF8(VYRqelCreateConsumerOptionsRef options,
                                                         const char* text);
VYR_API int32_t VYRqelCreateConsumerOptionsAddEmail_UTF16(VYRqelCreateConsumerOptionsRef options,
                                                          const unsigned short* text);
/** Appends a user name; duplicates are kept. */
VYR_API int32_t VYRqelCreateConsumerOptionsAddUsername_UTF8(VYRqelCreateConsumerOptionsRef options,
                                                            const char* text);
VYR_API int32_t VYRqelCreateConsumerOptionsAddUsername_UTF16(VYRqelCreateConsumerOptionsRef options,
                                                             const unsigned short* text);
/** Removes every equal e-mail address. */
VYR_API int32_t VYRqelCreateConsumerOptionsRemoveEmail_UTF8(VYRqelCreateConsumerOptionsRef options,
                                                            const char* text);
VYR_API int32_t VYRqelCreateConsumerOptionsRemoveEmail_UTF16(VYRqelCreateConsumerOptionsRef options,
                                                             const unsigned short* text);
/** Removes every equal user name. */
VYR_API int32_t VYRqelCreateConsumerOptionsRemoveUsername_UTF8(
    VYRqelCreateConsumerOptionsRef options, const char* text);
VYR_API int32_t VYRqelCreateConsumerOptionsRemoveUsername_UTF16(
    VYRqelCreateConsumerOptionsRef options, const unsigned short* text);
/** A new copy of the e-mail addresses, freed with VYRFreeQELStringList. */
VYR_API int32_t VYRqelCreateConsumerOptionsGetEmails(VYRqelCreateConsumerOptionsRef options,
                                                     VYRqelStringListRef* made);
/** A new copy of the user names, freed with VYRFreeQELStringList. */
VYR_API int32_t VYRqelCreateConsumerOptionsGetUsernames(VYRqelCreateConsumerOptionsRef options,
                                                        VYRqelStringListRef* made);
/** The key that the new consumer logs in with; the options keep a copy. */
VYR_API int32_t VYRqelCreateConsumerOptionsSetAuthKey(VYRqelCreateConsumerOptionsRef options,
                                                      VYRKeyDBObj* value);
/** Frees the options. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELCreateConsumerOptions(VYRqelCreateConsumerOptionsRef options);

VYR_END_DECLS

#endif
