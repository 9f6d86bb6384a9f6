// The call stubs of the key service: one per operation, each a complete SOAP exchange over the
// connection's context.
//
// Every stub writes its request as a `qel:` element in a SOAP 1.1 envelope, posts it to the
// endpoint with the given SOAPAction (null sends an empty one), and reads the answer into the
// caller's result, which it first resets to its defaults. It returns 0, or the runtime's code with
// the fault left in the context: a received fault, a tag mismatch (3, also for an empty Body), a
// type error (4), an HTTP status, or a transport failure. It throws nothing but an exhausted
// allocation. Whatever the answer allocates (texts, byte blocks, records) lives in the context's
// memory until the caller releases it; a null endpoint posts to a placeholder on the local host.

#pragma once

#include "qel/protocol/records.h"

#include <stdsoap2.h>

#include <string>
#include <vector>

// Session and server.

int soap_call_qel__AuthenticateCookie(soap* soap, const char* endpoint, const char* action,
                                      std::string cookie, qel__AuthenticateCookieResponse& result);
int soap_call_qel__AuthenticatePassphrase(soap* soap, const char* endpoint, const char* action,
                                          std::string username, std::string passphrase,
                                          qel__AuthenticatePassphraseResponse& result);
int soap_call_qel__AuthenticateSSL(soap* soap, const char* endpoint, const char* action,
                                   std::string username, qel__AuthenticateSSLResponse& result);
/// Hands back the challenge alone; `cookie` is emptied first and filled only from a whole answer.
int soap_call_qel__GetPublicKeyAuthenticationChallenge(soap* soap, const char* endpoint,
                                                       const char* action, std::string username,
                                                       std::string& cookie);
int soap_call_qel__AuthenticatePublicKeyChallenge(
    soap* soap, const char* endpoint, const char* action, std::string cookie, std::string signature,
    qel__AuthenticatePublicKeyChallengeResponse& result);
/// Hands back the cookie alone, as the challenge stub does.
int soap_call_qel__GetAuthenticationCookie(soap* soap, const char* endpoint, const char* action,
                                           std::string& cookie);
/// Hands back the version alone, as the challenge stub does.
int soap_call_qel__GetVersion(soap* soap, const char* endpoint, const char* action,
                              std::string& version);
int soap_call_qel__GetCapabilities(soap* soap, const char* endpoint, const char* action,
                                   qel__GetCapabilitiesResponse& result);
/// Answered by the element `qel:CertificateSettings` itself.
int soap_call_qel__GetCertificateSettings(soap* soap, const char* endpoint, const char* action,
                                          qel__CertificateSettings& result);
/// Answered by the element `qel:VerificationResponse` itself.
int soap_call_qel__VerifyCertificate(soap* soap, const char* endpoint, const char* action,
                                     std::string keyblock, qel__VerificationResponse& result);
/// `esks` lends its bytes for the call.
int soap_call_qel__DecodeESK(soap* soap, const char* endpoint, const char* action,
                             xsd__base64Binary esks, std::vector<std::string> keyid,
                             qel__DecodeESKResponse& result);

// MAKs, MSDs and consumers.

int soap_call_qel__CreateMAK(soap* soap, const char* endpoint, const char* action, std::string name,
                             qel__CreateMAKResponse& result);
int soap_call_qel__CreateMAKCustom(soap* soap, const char* endpoint, const char* action,
                                   std::string name, int size, qel__MAKPublicKeyAlgorithm algorithm,
                                   qel__CreateMAKCustomResponse& result);
int soap_call_qel__ImportMAK(soap* soap, const char* endpoint, const char* action, std::string name,
                             std::string keyblock, qel__ImportMAKResponse& result);
int soap_call_qel__SaveMAKChanges(soap* soap, const char* endpoint, const char* action,
                                  qel__MAK mak, qel__SaveMAKChangesResponse& result);
int soap_call_qel__RemoveMAK(soap* soap, const char* endpoint, const char* action, std::string uuid,
                             qel__RemoveMAKResponse& result);
int soap_call_qel__CreateMSD(soap* soap, const char* endpoint, const char* action, std::string name,
                             std::string mak_uuid, qel__CreateMSDResponse& result);
/// `data` lends its bytes for the call.
int soap_call_qel__ImportMSD(soap* soap, const char* endpoint, const char* action, std::string name,
                             std::string mak_uuid, xsd__base64Binary data, int unencrypted_size,
                             bool encrypted_to_mak, qel__ImportMSDResponse& result);
int soap_call_qel__SaveMSDChanges(soap* soap, const char* endpoint, const char* action,
                                  qel__MSD msd, qel__SaveMSDChangesResponse& result);
int soap_call_qel__RemoveMSD(soap* soap, const char* endpoint, const char* action, std::string uuid,
                             qel__RemoveMSDResponse& result);
/// `type` is a code of `qel__ConsumerType`, sent as a number.
int soap_call_qel__CreateConsumer(soap* soap, const char* endpoint, const char* action,
                                  std::string name, int type, std::vector<std::string> usernames,
                                  std::vector<std::string> emails, std::string authentication_key,
                                  qel__CreateConsumerResponse& result);
int soap_call_qel__SaveConsumerChanges(soap* soap, const char* endpoint, const char* action,
                                       qel__Consumer consumer,
                                       qel__SaveConsumerChangesResponse& result);

// MEK series and MEKs.

int soap_call_qel__CreateMEKSeries(soap* soap, const char* endpoint, const char* action,
                                   std::string name, std::string mak_uuid,
                                   qel__CreateMEKSeriesResponse& result);
int soap_call_qel__SaveMEKSeriesChanges(soap* soap, const char* endpoint, const char* action,
                                        qel__MEKSeries mek_series,
                                        qel__SaveMEKSeriesChangesResponse& result);
int soap_call_qel__RemoveMEKSeries(soap* soap, const char* endpoint, const char* action,
                                   std::string uuid, qel__RemoveMEKSeriesResponse& result);
int soap_call_qel__CreateMEK(soap* soap, const char* endpoint, const char* action,
                             std::string mek_series_uuid, qel__CreateMEKResponse& result);
/// `data` lends its bytes for the call; null sends none.
int soap_call_qel__ImportMEK(soap* soap, const char* endpoint, const char* action,
                             std::string mek_series_uuid, xsd__base64Binary* data,
                             int unencrypted_size, qel__ImportMEKResponse& result);
int soap_call_qel__GetCurrentMEK(soap* soap, const char* endpoint, const char* action,
                                 std::string uuid, qel__GetCurrentMEKResponse& result);
int soap_call_qel__GetAllMEKs(soap* soap, const char* endpoint, const char* action,
                              std::string uuid, qel__GetAllMEKsResponse& result);
int soap_call_qel__GetMEKData(soap* soap, const char* endpoint, const char* action,
                              std::string uuid, qel__GetMEKDataResponse& result);
/// `data` lends its bytes for the call; null sends none.
int soap_call_qel__SaveMEKData(soap* soap, const char* endpoint, const char* action,
                               std::string uuid, int original_data_size, xsd__base64Binary* data,
                               int new_data_size, qel__SaveMEKDataResponse& result);
int soap_call_qel__SaveMEKChanges(soap* soap, const char* endpoint, const char* action,
                                  qel__MEK mek, qel__SaveMEKChangesResponse& result);
int soap_call_qel__ResizeMEK(soap* soap, const char* endpoint, const char* action, std::string uuid,
                             int new_data_size, qel__ResizeMEKResponse& result);

// Permissions. The texts of the rules' choices stay the caller's; those read belong to the
// context's memory.

int soap_call_qel__GetMAKPermissions(soap* soap, const char* endpoint, const char* action,
                                     std::string uuid, qel__GetMAKPermissionsResponse& result);
int soap_call_qel__SetMAKPermissions(soap* soap, const char* endpoint, const char* action,
                                     std::string uuid, std::vector<qel__PermissionRule> permission,
                                     qel__SetMAKPermissionsResponse& result);
int soap_call_qel__GetMEKSeriesPermissions(soap* soap, const char* endpoint, const char* action,
                                           std::string uuid,
                                           qel__GetMEKSeriesPermissionsResponse& result);
int soap_call_qel__SetMEKSeriesPermissions(soap* soap, const char* endpoint, const char* action,
                                           std::string uuid,
                                           std::vector<qel__PermissionRule> permission,
                                           qel__SetMEKSeriesPermissionsResponse& result);
int soap_call_qel__GetMSDPermissions(soap* soap, const char* endpoint, const char* action,
                                     std::string uuid, qel__GetMSDPermissionsResponse& result);
int soap_call_qel__SetMSDPermissions(soap* soap, const char* endpoint, const char* action,
                                     std::string uuid, std::vector<qel__PermissionRule> permission,
                                     qel__SetMSDPermissionsResponse& result);
int soap_call_qel__GetConsumerPermissions(soap* soap, const char* endpoint, const char* action,
                                          std::string uuid,
                                          qel__GetConsumerPermissionsResponse& result);
int soap_call_qel__SetConsumerPermissions(soap* soap, const char* endpoint, const char* action,
                                          std::string uuid,
                                          std::vector<qel__PermissionRule> permission,
                                          qel__SetConsumerPermissionsResponse& result);

// Searches, one page per call; pages count from 0.

int soap_call_qel__MAKSearch(soap* soap, const char* endpoint, const char* action,
                             std::string filter, int page_size, int page_number,
                             qel__MAKSearchResponse& result);
int soap_call_qel__MEKSeriesSearch(soap* soap, const char* endpoint, const char* action,
                                   std::string filter, int page_size, int page_number,
                                   qel__MEKSeriesSearchResponse& result);
int soap_call_qel__MEKSearch(soap* soap, const char* endpoint, const char* action,
                             std::string filter, int page_size, int page_number,
                             qel__MEKSearchResponse& result);
int soap_call_qel__MSDSearch(soap* soap, const char* endpoint, const char* action,
                             std::string filter, int page_size, int page_number,
                             qel__MSDSearchResponse& result);
int soap_call_qel__ConsumerSearch(soap* soap, const char* endpoint, const char* action,
                                  std::string filter, int page_size, int page_number,
                                  qel__ConsumerSearchResponse& result);
/// Answered by `qel:MAKSearchResponse`, as a MAK search is.
int soap_call_qel__MAKSearchExternalLocations(soap* soap, const char* endpoint, const char* action,
                                              std::vector<std::string> locations,
                                              std::string domain, std::string filter, int page_size,
                                              int page_number, qel__MAKSearchResponse& result);
int soap_call_qel__GetSearchLocations(soap* soap, const char* endpoint, const char* action,
                                      qel__GetSearchLocationsResponse& result);
