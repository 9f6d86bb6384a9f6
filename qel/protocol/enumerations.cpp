// The word tables of the schema's enumerations, and their text converters.

#include "qel/protocol/serializers.h"

#include <array>

namespace VYR::qel::protocol {

namespace {

constexpr std::array kKeyModes = {
    Word{kVYRqelKeyMode_SKM, "SKM"},
    Word{kVYRqelKeyMode_CKM, "CKM"},
    Word{kVYRqelKeyMode_GKM, "GKM"},
    Word{kVYRqelKeyMode_SCKM, "SCKM"},
};

constexpr std::array kConsumerTypes = {
    Word{kVYRqelConsumerType_InternalUser, "internal-user"},
    Word{kVYRqelConsumerType_ExternalUser, "external-user"},
    Word{kVYRqelConsumerType_DirectoryUser, "directory-user"},
    Word{kVYRqelConsumerType_Device, "device"},
};

constexpr std::array kSearchLocationTypes = {
    Word{kVYRqelSearchLocationType_LdapVYR, "ldap-vyr"},
    Word{kVYRqelSearchLocationType_LdapX509, "ldap-x509"},
    Word{kVYRqelSearchLocationType_LdapTZ, "ldap-tz"},
    Word{kVYRqelSearchLocationType_QelSearch, "qel-search"},
};

constexpr std::array kPermissionActions = {
    Word{kVYRqelPermissionAction_Create, "create"},
    Word{kVYRqelPermissionAction_Delete, "delete"},
    Word{kVYRqelPermissionAction_Read, "read"},
    Word{kVYRqelPermissionAction_Write, "write"},
    Word{kVYRqelPermissionAction_ReadPublicKey, "read-public-key"},
    Word{kVYRqelPermissionAction_ReadKeyPair, "read-key-pair"},
    Word{kVYRqelPermissionAction_Encrypt, "encrypt"},
    Word{kVYRqelPermissionAction_Decrypt, "decrypt"},
    Word{kVYRqelPermissionAction_Sign, "sign"},
    Word{kVYRqelPermissionAction_Verify, "verify"},
    Word{kVYRqelPermissionAction_ApproveCertRequests, "approve-cert-requests"},
    Word{kVYRqelPermissionAction_ModifyOpenPGPKey, "modify-openpgp-key"},
    Word{kVYRqelPermissionAction_Rekey, "rekey"},
    Word{kVYRqelPermissionAction_ChangePermissions, "change-permissions"},
    Word{kVYRqelPermissionAction_ChangeOwner, "change-owner"},
};

constexpr std::array kPublicKeyAlgorithms = {
    Word{kVYRqelMAKPublicKeyAlgorithm_RSA, "RSA"},
    Word{kVYRqelMAKPublicKeyAlgorithm_DSA, "DSA"},
};

constexpr std::array kVerificationEntries = {
    Word{kVYRqelVerificationResponseEntry_Valid, "valid"},
    Word{kVYRqelVerificationResponseEntry_Expired, "expired"},
    Word{kVYRqelVerificationResponseEntry_Revoked, "revoked"},
    Word{kVYRqelVerificationResponseEntry_RevocationStatusKnown, "revocation-status-known"},
    Word{kVYRqelVerificationResponseEntry_Trusted, "trusted"},
};

/// The decimal text of a code without a word lives here until the next conversion on the same
/// thread; the caller sends it at once.
thread_local std::string tScratch;

} // namespace

template <>
std::span<const Word> words<qel__MAKKeyMode>()
{
    return kKeyModes;
}

template <>
std::span<const Word> words<qel__ConsumerType>()
{
    return kConsumerTypes;
}

template <>
std::span<const Word> words<qel__SearchLocationType>()
{
    return kSearchLocationTypes;
}

template <>
std::span<const Word> words<qel__PermissionAction>()
{
    return kPermissionActions;
}

template <>
std::span<const Word> words<qel__MAKPublicKeyAlgorithm>()
{
    return kPublicKeyAlgorithms;
}

template <>
std::span<const Word> words<qel__VerificationResponseEntry>()
{
    return kVerificationEntries;
}

} // namespace VYR::qel::protocol

using namespace VYR::qel::protocol;

#define VYR_QEL_CONVERTERS(id, E)                                                                  \
    const char* soap_##E##2s(soap*, E code)                                                        \
    {                                                                                              \
        return wordOf(words<E>(), code, tScratch);                                                 \
    }                                                                                              \
    int soap_s2##E(soap* soap, const char* text, E* code)                                          \
    {                                                                                              \
        if (!text)                                                                                 \
            return SOAP_OK;                                                                        \
        const auto value = codeOf(words<E>(), text);                                               \
        if (!value)                                                                                \
            return soap->error = SOAP_TYPE;                                                        \
        *code = static_cast<E>(*value);                                                            \
        return SOAP_OK;                                                                            \
    }
VYR_QEL_ENUMERATIONS(VYR_QEL_CONVERTERS)
