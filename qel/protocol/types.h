// The one list of the protocol's types, from which their identifiers, their names and the
// per-type functions of the SOAP runtime's interface are made.
//
// A type identifier is a small integer per type that the runtime uses to create, delete, copy and
// resolve values it does not know. Identifiers never appear in a message.

#pragma once

#include "qel/protocol/records.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// The records and bodies: X(identifier, type).
#define VYR_QEL_RECORDS(X)                                                                         \
    X(14, qel__AuthenticateCookieResponse)                                                         \
    X(17, qel__AuthenticateCookie)                                                                 \
    X(18, qel__AuthenticatePassphraseResponse)                                                     \
    X(21, qel__AuthenticatePassphrase)                                                             \
    X(22, qel__AuthenticatePublicKeyChallengeResponse)                                             \
    X(25, qel__AuthenticatePublicKeyChallenge)                                                     \
    X(26, qel__AuthenticateSSLResponse)                                                            \
    X(29, qel__AuthenticateSSL)                                                                    \
    X(32, qel__GetPublicKeyAuthenticationChallengeResponse)                                        \
    X(33, qel__GetPublicKeyAuthenticationChallenge)                                                \
    X(35, qel__GetAuthenticationCookieResponse)                                                    \
    X(36, qel__GetAuthenticationCookie)                                                            \
    X(37, qel__GetCapabilitiesResponse)                                                            \
    X(42, qel__GetCapabilities)                                                                    \
    X(44, qel__GetVersionResponse)                                                                 \
    X(45, qel__GetVersion)                                                                         \
    X(50, qel__AttributeValue)                                                                     \
    X(51, qel__CertificateRequest)                                                                 \
    X(52, qel__MAK)                                                                                \
    X(56, qel__MEKSeries)                                                                          \
    X(57, qel__MEK)                                                                                \
    X(58, qel__MSD)                                                                                \
    X(61, qel__PermissionRule)                                                                     \
    X(62, qel__Consumer)                                                                           \
    X(63, qel__SearchLocation)                                                                     \
    X(64, qel__CreateMAKResponse)                                                                  \
    X(67, qel__CreateMAK)                                                                          \
    X(68, qel__CreateMAKCustomResponse)                                                            \
    X(72, qel__CreateMAKCustom)                                                                    \
    X(73, qel__ImportMAKResponse)                                                                  \
    X(76, qel__ImportMAK)                                                                          \
    X(77, qel__CertificateSettings)                                                                \
    X(80, qel__GetCertificateSettings)                                                             \
    X(81, qel__CreateMEKSeriesResponse)                                                            \
    X(84, qel__CreateMEKSeries)                                                                    \
    X(85, qel__CreateMSDResponse)                                                                  \
    X(88, qel__CreateMSD)                                                                          \
    X(89, qel__ImportMSDResponse)                                                                  \
    X(92, qel__ImportMSD)                                                                          \
    X(93, qel__DecodeESKResponse)                                                                  \
    X(96, qel__DecodeESK)                                                                          \
    X(98, qel__VerificationResponse)                                                               \
    X(102, qel__VerifyCertificate)                                                                 \
    X(103, qel__GetConsumerPermissionsResponse)                                                    \
    X(107, qel__GetConsumerPermissions)                                                            \
    X(108, qel__SetConsumerPermissionsResponse)                                                    \
    X(111, qel__SetConsumerPermissions)                                                            \
    X(112, qel__SaveConsumerChangesResponse)                                                       \
    X(115, qel__SaveConsumerChanges)                                                               \
    X(116, qel__GetMAKPermissionsResponse)                                                         \
    X(117, qel__SaveMAKChangesResponse)                                                            \
    X(120, qel__SaveMAKChanges)                                                                    \
    X(121, qel__RemoveMAKResponse)                                                                 \
    X(124, qel__RemoveMAK)                                                                         \
    X(127, qel__GetMAKPermissions)                                                                 \
    X(128, qel__SetMAKPermissionsResponse)                                                         \
    X(131, qel__SetMAKPermissions)                                                                 \
    X(132, qel__CreateMEKResponse)                                                                 \
    X(133, qel__ImportMEKResponse)                                                                 \
    X(134, qel__GetMEKSeriesPermissionsResponse)                                                   \
    X(137, qel__CreateMEK)                                                                         \
    X(141, qel__ImportMEK)                                                                         \
    X(142, qel__SaveMEKSeriesChangesResponse)                                                      \
    X(145, qel__SaveMEKSeriesChanges)                                                              \
    X(146, qel__RemoveMEKSeriesResponse)                                                           \
    X(149, qel__RemoveMEKSeries)                                                                   \
    X(152, qel__GetMEKSeriesPermissions)                                                           \
    X(153, qel__SetMEKSeriesPermissionsResponse)                                                   \
    X(156, qel__SetMEKSeriesPermissions)                                                           \
    X(157, qel__GetAllMEKsResponse)                                                                \
    X(161, qel__GetAllMEKs)                                                                        \
    X(162, qel__GetCurrentMEKResponse)                                                             \
    X(165, qel__GetCurrentMEK)                                                                     \
    X(166, qel__GetMEKDataResponse)                                                                \
    X(169, qel__GetMEKData)                                                                        \
    X(170, qel__SaveMEKDataResponse)                                                               \
    X(173, qel__SaveMEKData)                                                                       \
    X(174, qel__SaveMEKChangesResponse)                                                            \
    X(177, qel__SaveMEKChanges)                                                                    \
    X(178, qel__ResizeMEKResponse)                                                                 \
    X(181, qel__ResizeMEK)                                                                         \
    X(182, qel__GetMSDPermissionsResponse)                                                         \
    X(183, qel__SaveMSDChangesResponse)                                                            \
    X(186, qel__SaveMSDChanges)                                                                    \
    X(187, qel__RemoveMSDResponse)                                                                 \
    X(190, qel__RemoveMSD)                                                                         \
    X(193, qel__GetMSDPermissions)                                                                 \
    X(194, qel__SetMSDPermissionsResponse)                                                         \
    X(197, qel__SetMSDPermissions)                                                                 \
    X(198, qel__MAKSearchResponse)                                                                 \
    X(203, qel__MAKSearch)                                                                         \
    X(205, qel__MAKSearchExternalLocations)                                                        \
    X(206, qel__MEKSeriesSearchResponse)                                                           \
    X(210, qel__MEKSeriesSearch)                                                                   \
    X(211, qel__MEKSearchResponse)                                                                 \
    X(214, qel__MEKSearch)                                                                         \
    X(215, qel__MSDSearchResponse)                                                                 \
    X(219, qel__MSDSearch)                                                                         \
    X(220, qel__CreateConsumerResponse)                                                            \
    X(223, qel__CreateConsumer)                                                                    \
    X(224, qel__ConsumerSearchResponse)                                                            \
    X(228, qel__ConsumerSearch)                                                                    \
    X(229, qel__GetSearchLocationsResponse)                                                        \
    X(233, qel__GetSearchLocations)

/// The enumerations: X(identifier, type).
#define VYR_QEL_ENUMERATIONS(X)                                                                    \
    X(46, qel__MAKKeyMode)                                                                         \
    X(47, qel__ConsumerType)                                                                       \
    X(48, qel__SearchLocationType)                                                                 \
    X(49, qel__PermissionAction)                                                                   \
    X(69, qel__MAKPublicKeyAlgorithm)                                                              \
    X(97, qel__VerificationResponseEntry)

/// The lists: X(identifier, list type, item type).
#define VYR_QEL_LISTS(X)                                                                           \
    X(53, std__listTemplateOfstd__string, std::string)                                             \
    X(54, std__listTemplateOfqel__CertificateRequest, qel__CertificateRequest)                     \
    X(55, std__listTemplateOfqel__AttributeValue, qel__AttributeValue)                             \
    X(99, std__listTemplateOfqel__VerificationResponseEntry, qel__VerificationResponseEntry)       \
    X(104, std__listTemplateOfqel__PermissionRule, qel__PermissionRule)                            \
    X(158, std__listTemplateOfqel__MEK, qel__MEK)                                                  \
    X(200, std__listTemplateOfqel__MAK, qel__MAK)                                                  \
    X(207, std__listTemplateOfqel__MEKSeries, qel__MEKSeries)                                      \
    X(216, std__listTemplateOfqel__MSD, qel__MSD)                                                  \
    X(225, std__listTemplateOfqel__Consumer, qel__Consumer)                                        \
    X(230, std__listTemplateOfqel__SearchLocation, qel__SearchLocation)

#define VYR_QEL_LIST_ALIAS(id, list, item) using list = std::vector<item>;
VYR_QEL_LISTS(VYR_QEL_LIST_ALIAS)
#undef VYR_QEL_LIST_ALIAS

using std__string = std::string;

namespace VYR::qel::protocol {

/// Identifiers of the runtime's own types and of the values that have no record of their own.
enum TypeId : int {
    kTypeInt = 1,
    kTypeByte = 3,
    kTypeText = 4,
    kTypeQName = 5,
    kTypeBase64 = 8,
    kTypeUnsignedInt = 9,
    kTypeUnsignedByte = 10,
    kTypePointerToUnsignedByte = 11,
    kTypeChoiceText = 12,
    kTypeString = 13,
    kTypeDateTime = 38,
    kTypeBoolean = 39,
    kTypePointerToBase64 = 138,
    kTypePointerToInt = 199,
    kTypeHeader = 234,
    kTypeFaultCode = 235,
    kTypeFaultDetail = 237,
    kTypeFaultReason = 240,
    kTypeFault = 241,
};

/// A type's name in the schema, "qel:MAK" for `qel__MAK`.
template <std::size_t N>
struct SchemaName {
    char text[N - 1] = {};

    constexpr SchemaName(const char (&name)[N])
    {
        constexpr std::string_view prefix = "qel:";
        constexpr std::size_t cPrefix = 5; // "qel__"
        std::copy(prefix.begin(), prefix.end(), text);
        std::copy(name + cPrefix, name + N, text + prefix.size());
    }
};

/// What the list says of a type: its identifier and its name in the schema.
template <class T>
struct Type;

#define VYR_QEL_TYPE(id, type)                                                                     \
    template <>                                                                                    \
    struct Type<type> {                                                                            \
        static constexpr int kId = id;                                                             \
        static constexpr SchemaName kSchemaName{#type};                                            \
    };
VYR_QEL_RECORDS(VYR_QEL_TYPE)
VYR_QEL_ENUMERATIONS(VYR_QEL_TYPE)
#undef VYR_QEL_TYPE

#define VYR_QEL_TYPE(id, list, item)                                                               \
    template <>                                                                                    \
    struct Type<list> {                                                                            \
        static constexpr int kId = id;                                                             \
    };
VYR_QEL_LISTS(VYR_QEL_TYPE)
#undef VYR_QEL_TYPE

} // namespace VYR::qel::protocol
