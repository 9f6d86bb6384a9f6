// The records and enumerations of the key service schema, as plain structures in wire order.
//
// Every record is value-initialised: texts and lists empty, numbers, times and enumerations 0,
// booleans false, byte blocks and optional values null. Its `fields` lists each child element
// once, in wire order, under its element name; the generic writer and reader walk that list. A
// member holds the child whose element name it bears, with every hyphen written as an underscore.

#pragma once

#include <vyr/qel/values.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

/// A block of bytes carried as base64 text. The bytes belong to whoever allocated them: bytes read
/// from an answer live in the SOAP context's memory until that memory is released.
struct xsd__base64Binary {
    unsigned char* __ptr = nullptr;
    int32_t __size = 0;
};

// The enumerations: 32-bit codes counted from 0, written as their words. A code without a word is
// a legal value and travels as its decimal number. The enumerations that the C interface names
// too are its own.

using qel__MAKKeyMode = VYRqelKeyMode;
using qel__ConsumerType = VYRqelConsumerType;
using qel__SearchLocationType = VYRqelSearchLocationType;

enum qel__PermissionAction : int32_t {
    kVYRqelPermissionAction_Create = 0,
    kVYRqelPermissionAction_Delete = 1,
    kVYRqelPermissionAction_Read = 2,
    kVYRqelPermissionAction_Write = 3,
    kVYRqelPermissionAction_ReadPublicKey = 4,
    kVYRqelPermissionAction_ReadKeyPair = 5,
    kVYRqelPermissionAction_Encrypt = 6,
    kVYRqelPermissionAction_Decrypt = 7,
    kVYRqelPermissionAction_Sign = 8,
    kVYRqelPermissionAction_Verify = 9,
    kVYRqelPermissionAction_ApproveCertRequests = 10,
    kVYRqelPermissionAction_ModifyOpenPGPKey = 11,
    kVYRqelPermissionAction_Rekey = 12,
    kVYRqelPermissionAction_ChangePermissions = 13,
    kVYRqelPermissionAction_ChangeOwner = 14,
};

enum qel__MAKPublicKeyAlgorithm : int32_t {
    kVYRqelMAKPublicKeyAlgorithm_RSA = 0,
    kVYRqelMAKPublicKeyAlgorithm_DSA = 1,
};

enum qel__VerificationResponseEntry : int32_t {
    kVYRqelVerificationResponseEntry_Valid = 0,
    kVYRqelVerificationResponseEntry_Expired = 1,
    kVYRqelVerificationResponseEntry_Revoked = 2,
    kVYRqelVerificationResponseEntry_RevocationStatusKnown = 3,
    kVYRqelVerificationResponseEntry_Trusted = 4,
};

// The records.

struct qel__AttributeValue {
    std::string attribute;
    std::string value;

    void fields(auto&& field)
    {
        field("attribute", attribute);
        field("value", value);
    }
};

struct qel__CertificateRequest {
    std::string request;
    std::string certificate;

    void fields(auto&& field)
    {
        field("request", request);
        field("certificate", certificate);
    }
};

struct qel__MAK {
    std::string uuid;
    std::string name;
    qel__MAKKeyMode key_mode = kVYRqelKeyMode_SKM;
    std::string keyid;
    std::vector<std::string> subkeyid;
    std::string keyblock;
    std::string location;
    time_t created = 0;
    std::vector<qel__CertificateRequest> certificate_request;
    std::vector<qel__AttributeValue> attribute;

    void fields(auto&& field)
    {
        field("uuid", uuid);
        field("name", name);
        field("key-mode", key_mode);
        field("keyid", keyid);
        field("subkeyid", subkeyid);
        field("keyblock", keyblock);
        field("location", location);
        field("created", created);
        field("certificate-request", certificate_request);
        field("attribute", attribute);
    }
};

struct qel__MEKSeries {
    std::string uuid;
    std::string name;
    int32_t num_meks = 0;
    time_t created = 0;
    time_t validity_duration = 0; // a span in seconds, carried as the instant that far after 1970
    time_t end_of_life = 0;
    std::string parent_mak_uuid;
    std::vector<qel__AttributeValue> attribute;

    void fields(auto&& field)
    {
        field("uuid", uuid);
        field("name", name);
        field("num-meks", num_meks);
        field("created", created);
        field("validity-duration", validity_duration);
        field("end-of-life", end_of_life);
        field("parent-mak-uuid", parent_mak_uuid);
        field("attribute", attribute);
    }
};

struct qel__MEK {
    std::string uuid;
    time_t created = 0;
    time_t valid_after = 0;
    time_t valid_before = 0;
    std::string parent_mak_uuid;
    std::string parent_mek_series_uuid;
    std::vector<qel__AttributeValue> attribute;

    void fields(auto&& field)
    {
        field("uuid", uuid);
        field("created", created);
        field("valid-after", valid_after);
        field("valid-before", valid_before);
        field("parent-mak-uuid", parent_mak_uuid);
        field("parent-mek-series-uuid", parent_mek_series_uuid);
        field("attribute", attribute);
    }
};

struct qel__MSD {
    std::string uuid;
    std::string name;
    std::string mime_type;
    std::string parent_mak_uuid;
    xsd__base64Binary data;
    int32_t unencrypted_size = 0;
    bool encrypted_to_mak = false;
    std::vector<qel__AttributeValue> attribute;

    void fields(auto&& field)
    {
        field("uuid", uuid);
        field("name", name);
        field("mime-type", mime_type);
        field("parent-mak-uuid", parent_mak_uuid);
        field("data", data);
        field("unencrypted-size", unencrypted_size);
        field("encrypted-to-mak", encrypted_to_mak);
        field("attribute", attribute);
    }
};

struct qel__Consumer {
    std::string uuid;
    std::string name;
    std::string auth_mak_uuid;
    qel__ConsumerType consumer_type = kVYRqelConsumerType_InternalUser;
    std::vector<std::string> usernames;
    std::vector<std::string> emails;
    std::vector<qel__AttributeValue> attribute;

    void fields(auto&& field)
    {
        field("uuid", uuid);
        field("name", name);
        field("auth-mak-uuid", auth_mak_uuid);
        field("consumer-type", consumer_type);
        field("usernames", usernames);
        field("emails", emails);
        field("attribute", attribute);
    }
};

struct qel__SearchLocation {
    std::string name;
    std::string host;
    int32_t port = 0;
    bool isSSL = false;
    bool trusted = false;
    bool auth_required = false;
    std::string basedn;
    qel__SearchLocationType type = kVYRqelSearchLocationType_LdapVYR;

    void fields(auto&& field)
    {
        field("name", name);
        field("host", host);
        field("port", port);
        field("isSSL", isSSL);
        field("trusted", trusted);
        field("auth-required", auth_required);
        field("basedn", basedn);
        field("type", type);
    }
};

/// Who receives a permission: selector 1 a group, 2 a consumer; any other selector names nobody.
/// The text is zero-terminated and lives in the SOAP context's memory or with whoever set it.
union qel__PermissionSource {
    char* source_group_uuid;
    char* source_consumer_uuid;
};

/// What a permission is on: selector 1 a MAK, 2 a MEK series, 3 an MSD, 4 a consumer.
union qel__PermissionTarget {
    char* target_mak_uuid;
    char* target_mek_series_uuid;
    char* target_msd_uuid;
    char* target_consumer_uuid;
};

/// Written and read by a writer and reader of its own, since its two choices are no plain fields:
/// the source element, the target element, then `action`.
struct qel__PermissionRule {
    int32_t source_choice = 0;
    qel__PermissionSource source = {};
    int32_t target_choice = 0;
    qel__PermissionTarget target = {};
    qel__PermissionAction action = kVYRqelPermissionAction_Create;
};

struct qel__CertificateSettings {
    std::string common_name;
    std::string country;
    std::string state_province;
    std::string locality;
    std::string organization;
    std::vector<std::string> organization_unit;
    bool basic_constraint = false;
    bool distribution_point = false;
    bool subject_key_identifier = false;
    bool authority_key_identifier = false;
    bool derive_key_usage_extension_value = false;
    bool set_non_repudiation_key_usage = false;
    bool digitalsignature = false;
    bool nonrepudiation = false;
    bool keyencipherment = false;
    bool dataencipherment = false;
    bool keyagreement = false;
    bool encipheronly = false;
    bool decipheronly = false;
    bool tls_www_server_authentication = false;
    bool tls_www_client_authentication = false;
    bool email_protection = false;

    void fields(auto&& field)
    {
        field("common-name", common_name);
        field("country", country);
        field("state-province", state_province);
        field("locality", locality);
        field("organization", organization);
        field("organization-unit", organization_unit);
        field("basic-constraint", basic_constraint);
        field("distribution-point", distribution_point);
        field("subject-key-identifier", subject_key_identifier);
        field("authority-key-identifier", authority_key_identifier);
        field("derive-key-usage-extension-value", derive_key_usage_extension_value);
        field("set-non-repudiation-key-usage", set_non_repudiation_key_usage);
        field("digitalsignature", digitalsignature);
        field("nonrepudiation", nonrepudiation);
        field("keyencipherment", keyencipherment);
        field("dataencipherment", dataencipherment);
        field("keyagreement", keyagreement);
        field("encipheronly", encipheronly);
        field("decipheronly", decipheronly);
        field("tls-www-server-authentication", tls_www_server_authentication);
        field("tls-www-client-authentication", tls_www_client_authentication);
        field("email-protection", email_protection);
    }
};

struct qel__VerificationResponse {
    std::vector<qel__VerificationResponseEntry> entry;

    void fields(auto&& field) { field("entry", entry); }
};

// The bodies without children: five requests and the empty answers of operations that only report
// success.

#define VYR_QEL_EMPTY_BODY(name)                                                                   \
    struct name {                                                                                  \
        void fields(auto&&) {}                                                                     \
    }
VYR_QEL_EMPTY_BODY(qel__GetAuthenticationCookie);
VYR_QEL_EMPTY_BODY(qel__GetCapabilities);
VYR_QEL_EMPTY_BODY(qel__GetVersion);
VYR_QEL_EMPTY_BODY(qel__GetCertificateSettings);
VYR_QEL_EMPTY_BODY(qel__GetSearchLocations);
VYR_QEL_EMPTY_BODY(qel__AuthenticateCookieResponse);
VYR_QEL_EMPTY_BODY(qel__AuthenticatePassphraseResponse);
VYR_QEL_EMPTY_BODY(qel__AuthenticatePublicKeyChallengeResponse);
VYR_QEL_EMPTY_BODY(qel__AuthenticateSSLResponse);
VYR_QEL_EMPTY_BODY(qel__SetConsumerPermissionsResponse);
VYR_QEL_EMPTY_BODY(qel__SaveConsumerChangesResponse);
VYR_QEL_EMPTY_BODY(qel__SaveMAKChangesResponse);
VYR_QEL_EMPTY_BODY(qel__RemoveMAKResponse);
VYR_QEL_EMPTY_BODY(qel__SetMAKPermissionsResponse);
VYR_QEL_EMPTY_BODY(qel__SaveMEKSeriesChangesResponse);
VYR_QEL_EMPTY_BODY(qel__RemoveMEKSeriesResponse);
VYR_QEL_EMPTY_BODY(qel__SetMEKSeriesPermissionsResponse);
VYR_QEL_EMPTY_BODY(qel__SaveMEKDataResponse);
VYR_QEL_EMPTY_BODY(qel__SaveMEKChangesResponse);
VYR_QEL_EMPTY_BODY(qel__ResizeMEKResponse);
VYR_QEL_EMPTY_BODY(qel__SaveMSDChangesResponse);
VYR_QEL_EMPTY_BODY(qel__RemoveMSDResponse);
VYR_QEL_EMPTY_BODY(qel__SetMSDPermissionsResponse);
#undef VYR_QEL_EMPTY_BODY

// Bodies with one text child.

#define VYR_QEL_TEXT_BODY(name, element, member)                                                   \
    struct name {                                                                                  \
        std::string member;                                                                        \
        void fields(auto&& field) { field(element, member); }                                      \
    }
VYR_QEL_TEXT_BODY(qel__AuthenticateCookie, "cookie", cookie);
VYR_QEL_TEXT_BODY(qel__AuthenticateSSL, "username", username);
VYR_QEL_TEXT_BODY(qel__GetPublicKeyAuthenticationChallengeResponse, "cookie", cookie);
VYR_QEL_TEXT_BODY(qel__GetPublicKeyAuthenticationChallenge, "username", username);
VYR_QEL_TEXT_BODY(qel__GetAuthenticationCookieResponse, "cookie", cookie);
VYR_QEL_TEXT_BODY(qel__GetVersionResponse, "version", version);
VYR_QEL_TEXT_BODY(qel__CreateMAK, "name", name);
VYR_QEL_TEXT_BODY(qel__VerifyCertificate, "keyblock", keyblock);
VYR_QEL_TEXT_BODY(qel__GetConsumerPermissions, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__RemoveMAK, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__GetMAKPermissions, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__CreateMEK, "mek-series-uuid", mek_series_uuid);
VYR_QEL_TEXT_BODY(qel__RemoveMEKSeries, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__GetMEKSeriesPermissions, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__GetAllMEKs, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__GetCurrentMEK, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__GetMEKData, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__RemoveMSD, "uuid", uuid);
VYR_QEL_TEXT_BODY(qel__GetMSDPermissions, "uuid", uuid);
#undef VYR_QEL_TEXT_BODY

// Bodies with one record child.

#define VYR_QEL_RECORD_BODY(name, element, type, member)                                           \
    struct name {                                                                                  \
        type member;                                                                               \
        void fields(auto&& field) { field(element, member); }                                      \
    }
VYR_QEL_RECORD_BODY(qel__CreateMAKResponse, "mak", qel__MAK, mak);
VYR_QEL_RECORD_BODY(qel__CreateMAKCustomResponse, "mak", qel__MAK, mak);
VYR_QEL_RECORD_BODY(qel__ImportMAKResponse, "mak", qel__MAK, mak);
VYR_QEL_RECORD_BODY(qel__SaveMAKChanges, "mak", qel__MAK, mak);
VYR_QEL_RECORD_BODY(qel__CreateMEKSeriesResponse, "mek-series", qel__MEKSeries, mek_series);
VYR_QEL_RECORD_BODY(qel__SaveMEKSeriesChanges, "mek-series", qel__MEKSeries, mek_series);
VYR_QEL_RECORD_BODY(qel__CreateMEKResponse, "mek", qel__MEK, mek);
VYR_QEL_RECORD_BODY(qel__ImportMEKResponse, "mek", qel__MEK, mek);
VYR_QEL_RECORD_BODY(qel__GetCurrentMEKResponse, "mek", qel__MEK, mek);
VYR_QEL_RECORD_BODY(qel__SaveMEKChanges, "mek", qel__MEK, mek);
VYR_QEL_RECORD_BODY(qel__CreateMSDResponse, "msd", qel__MSD, msd);
VYR_QEL_RECORD_BODY(qel__ImportMSDResponse, "msd", qel__MSD, msd);
VYR_QEL_RECORD_BODY(qel__SaveMSDChanges, "msd", qel__MSD, msd);
VYR_QEL_RECORD_BODY(qel__CreateConsumerResponse, "consumer", qel__Consumer, consumer);
VYR_QEL_RECORD_BODY(qel__SaveConsumerChanges, "consumer", qel__Consumer, consumer);
#undef VYR_QEL_RECORD_BODY

// The answers of the permission queries, and the requests that replace permissions.

#define VYR_QEL_PERMISSIONS_BODIES(kind)                                                           \
    struct qel__Get##kind##PermissionsResponse {                                                   \
        std::vector<qel__PermissionRule> permission;                                               \
        void fields(auto&& field) { field("permission", permission); }                             \
    };                                                                                             \
    struct qel__Set##kind##Permissions {                                                           \
        std::string uuid;                                                                          \
        std::vector<qel__PermissionRule> permission;                                               \
        void fields(auto&& field)                                                                  \
        {                                                                                          \
            field("uuid", uuid);                                                                   \
            field("permission", permission);                                                       \
        }                                                                                          \
    }
VYR_QEL_PERMISSIONS_BODIES(MAK);
VYR_QEL_PERMISSIONS_BODIES(MEKSeries);
VYR_QEL_PERMISSIONS_BODIES(MSD);
VYR_QEL_PERMISSIONS_BODIES(Consumer);
#undef VYR_QEL_PERMISSIONS_BODIES

// The paged searches: one request and one answer for each kind of record.

#define VYR_QEL_SEARCH_BODIES(kind, element, type, member)                                         \
    struct qel__##kind##Search {                                                                   \
        std::string filter;                                                                        \
        int32_t page_size = 0;                                                                     \
        int32_t page_number = 0;                                                                   \
        void fields(auto&& field)                                                                  \
        {                                                                                          \
            field("filter", filter);                                                               \
            field("page-size", page_size);                                                         \
            field("page-number", page_number);                                                     \
        }                                                                                          \
    };                                                                                             \
    struct qel__##kind##SearchResponse {                                                           \
        int32_t* approx_num_responses = nullptr;                                                   \
        std::vector<type> member;                                                                  \
        void fields(auto&& field)                                                                  \
        {                                                                                          \
            field("approx-num-responses", approx_num_responses);                                   \
            field(element, member);                                                                \
        }                                                                                          \
    }
VYR_QEL_SEARCH_BODIES(MAK, "mak", qel__MAK, mak);
VYR_QEL_SEARCH_BODIES(MEKSeries, "mek-series", qel__MEKSeries, mek_series);
VYR_QEL_SEARCH_BODIES(MEK, "mek", qel__MEK, mek);
VYR_QEL_SEARCH_BODIES(MSD, "msd", qel__MSD, msd);
VYR_QEL_SEARCH_BODIES(Consumer, "consumer", qel__Consumer, consumer);
#undef VYR_QEL_SEARCH_BODIES

// The other bodies.

struct qel__AuthenticatePassphrase {
    std::string username;
    std::string passphrase;

    void fields(auto&& field)
    {
        field("username", username);
        field("passphrase", passphrase);
    }
};

struct qel__AuthenticatePublicKeyChallenge {
    std::string cookie;
    std::string signature;

    void fields(auto&& field)
    {
        field("cookie", cookie);
        field("signature", signature);
    }
};

struct qel__GetCapabilitiesResponse {
    time_t now = 0;
    bool password_auth = false;

    void fields(auto&& field)
    {
        field("now", now);
        field("password-auth", password_auth);
    }
};

struct qel__DecodeESK {
    xsd__base64Binary esks;
    std::vector<std::string> keyid;

    void fields(auto&& field)
    {
        field("esks", esks);
        field("keyid", keyid);
    }
};

struct qel__DecodeESKResponse {
    xsd__base64Binary session_key;
    qel__MAK mak;
    std::string decryption_subkey_id;

    void fields(auto&& field)
    {
        field("session-key", session_key);
        field("mak", mak);
        field("decryption-subkey-id", decryption_subkey_id);
    }
};

struct qel__CreateMAKCustom {
    std::string name;
    int32_t size = 0;
    qel__MAKPublicKeyAlgorithm algorithm = kVYRqelMAKPublicKeyAlgorithm_RSA;

    void fields(auto&& field)
    {
        field("name", name);
        field("size", size);
        field("algorithm", algorithm);
    }
};

struct qel__ImportMAK {
    std::string name;
    std::string keyblock;

    void fields(auto&& field)
    {
        field("name", name);
        field("keyblock", keyblock);
    }
};

struct qel__CreateMSD {
    std::string name;
    std::string mak_uuid;

    void fields(auto&& field)
    {
        field("name", name);
        field("mak-uuid", mak_uuid);
    }
};

struct qel__ImportMSD {
    std::string name;
    std::string mak_uuid;
    xsd__base64Binary data;
    int32_t unencrypted_size = 0;
    bool encrypted_to_mak = false;

    void fields(auto&& field)
    {
        field("name", name);
        field("mak-uuid", mak_uuid);
        field("data", data);
        field("unencrypted-size", unencrypted_size);
        field("encrypted-to-mak", encrypted_to_mak);
    }
};

struct qel__CreateConsumer {
    std::string name;
    int32_t type = 0; // a code of qel__ConsumerType, sent as a number
    std::vector<std::string> usernames;
    std::vector<std::string> emails;
    std::string authentication_key;

    void fields(auto&& field)
    {
        field("name", name);
        field("type", type);
        field("usernames", usernames);
        field("emails", emails);
        field("authentication-key", authentication_key);
    }
};

struct qel__CreateMEKSeries {
    std::string name;
    std::string mak_uuid;

    void fields(auto&& field)
    {
        field("name", name);
        field("mak-uuid", mak_uuid);
    }
};

struct qel__ImportMEK {
    std::string mek_series_uuid;
    xsd__base64Binary* data = nullptr;
    int32_t unencrypted_size = 0;

    void fields(auto&& field)
    {
        field("mek-series-uuid", mek_series_uuid);
        field("data", data);
        field("unencrypted-size", unencrypted_size);
    }
};

struct qel__GetAllMEKsResponse {
    std::vector<qel__MEK> meks;

    void fields(auto&& field) { field("meks", meks); }
};

struct qel__GetMEKDataResponse {
    xsd__base64Binary data;
    bool encrypted_to_mak = false;

    void fields(auto&& field)
    {
        field("data", data);
        field("encrypted-to-mak", encrypted_to_mak);
    }
};

struct qel__SaveMEKData {
    std::string uuid;
    int32_t original_data_size = 0;
    xsd__base64Binary* data = nullptr;
    int32_t new_data_size = 0;

    void fields(auto&& field)
    {
        field("uuid", uuid);
        field("original-data-size", original_data_size);
        field("data", data);
        field("new-data-size", new_data_size);
    }
};

struct qel__ResizeMEK {
    std::string uuid;
    int32_t new_data_size = 0;

    void fields(auto&& field)
    {
        field("uuid", uuid);
        field("new-data-size", new_data_size);
    }
};

struct qel__MAKSearchExternalLocations {
    std::vector<std::string> locations;
    std::string domain;
    std::string filter;
    int32_t page_size = 0;
    int32_t page_number = 0;

    void fields(auto&& field)
    {
        field("locations", locations);
        field("domain", domain);
        field("filter", filter);
        field("page-size", page_size);
        field("page-number", page_number);
    }
};

struct qel__GetSearchLocationsResponse {
    std::vector<qel__SearchLocation> locations;

    void fields(auto&& field) { field("locations", locations); }
};
