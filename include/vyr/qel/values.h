/*
 * The named values of the key service: key modes, consumer types and search location types.
 * Each is a 32-bit value; a number without a name is a legal value too.
 */

#ifndef VYR_QEL_VALUES_H
#define VYR_QEL_VALUES_H

#include <stdint.h>

/* clang-format off */
/** Where the work on a MAK's keys happens, and how the data under it is kept. */
typedef enum VYRqelKeyMode
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelKeyMode_SKM = 0,
    kVYRqelKeyMode_CKM = 1,
    kVYRqelKeyMode_GKM = 2,
    kVYRqelKeyMode_SCKM = 3
} VYRqelKeyMode;

/** Who or what a consumer is. */
typedef enum VYRqelConsumerType
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelConsumerType_InternalUser = 0,
    kVYRqelConsumerType_ExternalUser = 1,
    kVYRqelConsumerType_DirectoryUser = 2,
    kVYRqelConsumerType_Device = 3
} VYRqelConsumerType;

/** The kind of directory that a search location names. */
typedef enum VYRqelSearchLocationType
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelSearchLocationType_LdapVYR = 0,
    kVYRqelSearchLocationType_LdapX509 = 1,
    kVYRqelSearchLocationType_LdapTZ = 2,
    kVYRqelSearchLocationType_QelSearch = 3
} VYRqelSearchLocationType;
/* clang-format on */

#endif
