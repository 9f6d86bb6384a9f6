/*
 * The named values of the key service: key modes, consumer types, search location types, filter
 * operators, key usages, and the choices and outcomes of encoding and decoding.
 * Each is a 32-bit value; a number without a name is a legal value too.
 */

#ifndef VYR_QEL_VALUES_H
#define VYR_QEL_VALUES_H

#include <vyr/mail/notices.h> /* the annotation types of decoded e-mail */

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

/** How a filter compares: equal, less, less or equal, greater, greater or equal, equal ignoring
 * case, a regular expression, a substring, a substring ignoring case. */
typedef enum VYRqelFilterOperator
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelFilterOperator_EQ = 0,
    kVYRqelFilterOperator_LT = 1,
    kVYRqelFilterOperator_LE = 2,
    kVYRqelFilterOperator_GT = 3,
    kVYRqelFilterOperator_GE = 4,
    kVYRqelFilterOperator_CI = 5,
    kVYRqelFilterOperator_RE = 6,
    kVYRqelFilterOperator_SS = 7,
    kVYRqelFilterOperator_SI = 8
} VYRqelFilterOperator;

/** The usages of a key, as flags. */
typedef enum VYRqelKeyUsage
#ifdef __cplusplus
    : uint32_t
#endif
{
    kVYRqelKeyUsage_SignUserIDs = 1,
    kVYRqelKeyUsage_SignMessages = 2,
    kVYRqelKeyUsage_Sign = 3,
    kVYRqelKeyUsage_EncryptCommunications = 4,
    kVYRqelKeyUsage_EncryptStorage = 8,
    kVYRqelKeyUsage_Encrypt = 12,
    kVYRqelKeyUsage_EncryptAndSign = 15,
    kVYRqelKeyUsage_PrivateSplit = 16,
    kVYRqelKeyUsage_PrivateShared = 128,
    kVYRqelKeyUsage_ProductORRISTEL = 256,
    kVYRqelKeyUsage_ProductKAV = 512,
    kVYRqelKeyUsage_ProductUBB = 1024,
    kVYRqelKeyUsage_ProductTELLANOR = 2048,
    kVYRqelKeyUsage_ProductAll = 3840,
    kVYRqelKeyUsage_ProductNone = 32768
} VYRqelKeyUsage;
/** How an encode picks the keys of a MAK. */
typedef enum VYRqelEncodeMAKSelector
#ifdef __cplusplus
    : uint32_t
#endif
{
    kVYRqelEncodeMAKSelector_WholeKey = 0,
    kVYRqelEncodeMAKSelector_SubKey = 1,
    kVYRqelEncodeMAKSelector_Usage = 2,
    kVYRqelEncodeMAKSelector_CustomUsage = 3
} VYRqelEncodeMAKSelector;

/** What an encode produces: OpenPGP data, or e-mail in one of its forms. */
typedef enum VYRqelEncodeOutputFormat
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelEncodeOutputFormat_Binary = 0,
    kVYRqelEncodeOutputFormat_Armored = 1,
    kVYRqelEncodeOutputFormat_EmailAuto = 1000,
    kVYRqelEncodeOutputFormat_EmailPartitioned = 1001,
    kVYRqelEncodeOutputFormat_EmailMIME = 1002,
    kVYRqelEncodeOutputFormat_EmailEML = 1003,
    kVYRqelEncodeOutputFormat_EmailSMIME = 1004,
    kVYRqelEncodeOutputFormat_EmailNone = 1005
} VYRqelEncodeOutputFormat;

/** What a decode reads. */
typedef enum VYRqelDecodeInputFormat
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelDecodeInputFormat_Data = 0,
    kVYRqelDecodeInputFormat_Email = 1,
    kVYRqelDecodeInputFormat_ESK = 2
} VYRqelDecodeInputFormat;


/** What became of a decode entry's encryption. */
typedef enum VYRqelDecryptionStatus
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelDecryptionStatus_Decrypted = 0,
    kVYRqelDecryptionStatus_NotDecrypted = 1,
    kVYRqelDecryptionStatus_Failed = 2
} VYRqelDecryptionStatus;

/** What the check of a decode entry's signature found. */
typedef enum VYRqelSignatureStatus
#ifdef __cplusplus
    : int32_t
#endif
{
    kVYRqelSignatureStatus_Good = 0,
    /// The key was found, but the signature was not checked or did not verify.
    kVYRqelSignatureStatus_Bad = 1,
    kVYRqelSignatureStatus_KeyNotFound = 2
} VYRqelSignatureStatus;
/* clang-format on */

#endif
