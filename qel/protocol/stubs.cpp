// The call stubs: each fills its request and runs the one exchange.

#include "qel/protocol/stubs.h"

#include "qel/protocol/exchange.h"

#include <cstring>
#include <utility>

using VYR::qel::protocol::exchange;
using VYR::qel::protocol::exchangeText;

// Session and server.

int soap_call_qel__AuthenticateCookie(soap* soap, const char* endpoint, const char* action,
                                      std::string cookie, qel__AuthenticateCookieResponse& result)
{
    // The request is a named variable, where stubs that wipe nothing pass a temporary, because its
    // cookie must still be reachable after the exchange. Moving a long cookie hands over its heap
    // buffer instead of filling a second one, so the wipe below reaches the very buffer the
    // parameter held.
    qel__AuthenticateCookie request{std::move(cookie)};
    // The code is kept in a variable, not returned at once, because the wipe has to come between
    // the exchange and the return. It runs for an error code just as for 0.
    const int error = exchange(soap, endpoint, action, request, "qel:AuthenticateCookie", result,
                               "qel:AuthenticateCookieResponse");
    // A plain memset could be dropped by the compiler, since the string is destroyed right
    // afterwards and nobody reads the zeros; explicit_bzero is kept. It must follow the exchange,
    // which needs the text for the request. An empty cookie has size 0, so nothing is written.
    explicit_bzero(request.cookie.data(), request.cookie.size());
    return error;
}

// Follows the same steps as the cookie stub above: fill a named request, run the exchange, wipe
// the secret, return the code. The wipe covers the passphrase and leaves the user name as it is.
int soap_call_qel__AuthenticatePassphrase(soap* soap, const char* endpoint, const char* action,
                                          std::string username, std::string passphrase,
                                          qel__AuthenticatePassphraseResponse& result)
{
    // The braces fill the members in the order of their declaration. Both are strings, so
    // exchanging the two arguments would still compile and would send the passphrase as the user
    // name.
    qel__AuthenticatePassphrase request{std::move(username), std::move(passphrase)};
    // The request is passed without std::move on purpose of the wipe: a string that has been moved
    // from may report size 0, and the line below would then overwrite nothing.
    const int error = exchange(soap, endpoint, action, request, "qel:AuthenticatePassphrase",
                               result, "qel:AuthenticatePassphraseResponse");
    explicit_bzero(request.passphrase.data(), request.passphrase.size());
    return error;
}

int soap_call_qel__AuthenticateSSL(soap* soap, const char* endpoint, const char* action,
                                   std::string username, qel__AuthenticateSSLResponse& result)
{
    // The request is a temporary, which lives until the end of the full expression, so it outlasts
    // the whole exchange. The C++ type selects the fields and the type identifier, while the
    // quoted tag names the element; the compiler does not check that the two belong together, so
    // change them as a pair.
    return exchange(soap, endpoint, action, qel__AuthenticateSSL{std::move(username)},
                    "qel:AuthenticateSSL", result, "qel:AuthenticateSSLResponse");
}

// The caller receives one string instead of a response record, so this goes through exchangeText.
// The response type is still needed to read the answer, but it stays out of the stub's signature.
int soap_call_qel__GetPublicKeyAuthenticationChallenge(soap* soap, const char* endpoint,
                                                       const char* action, std::string username,
                                                       std::string& cookie)
{
    // The pointer to member does two jobs: it says which member of the answer is wanted, and its
    // class is the only place in this call where the response type is given. The string to fill
    // comes after it, and the response tag last.
    return exchangeText(soap, endpoint, action,
                        qel__GetPublicKeyAuthenticationChallenge{std::move(username)},
                        "qel:GetPublicKeyAuthenticationChallenge",
                        &qel__GetPublicKeyAuthenticationChallengeResponse::cookie, cookie,
                        "qel:GetPublicKeyAuthenticationChallengeResponse");
}

int soap_call_qel__AuthenticatePublicKeyChallenge(
    soap* soap, const char* endpoint, const char* action, std::string cookie, std::string signature,
    qel__AuthenticatePublicKeyChallengeResponse& result)
{
    // Cookie first, signature second, as the request declares them. Both are strings, so the
    // compiler would accept them the wrong way round.
    return exchange(soap, endpoint, action,
                    qel__AuthenticatePublicKeyChallenge{std::move(cookie), std::move(signature)},
                    "qel:AuthenticatePublicKeyChallenge", result,
                    "qel:AuthenticatePublicKeyChallengeResponse");
}

int soap_call_qel__GetAuthenticationCookie(soap* soap, const char* endpoint, const char* action,
                                           std::string& cookie)
{
    // A call without parameters still needs its own empty request type, because the writer takes
    // the type identifier from the type. With no fields to walk, the element is written without
    // children.
    return exchangeText(soap, endpoint, action, qel__GetAuthenticationCookie{},
                        "qel:GetAuthenticationCookie",
                        &qel__GetAuthenticationCookieResponse::cookie, cookie,
                        "qel:GetAuthenticationCookieResponse");
}

int soap_call_qel__GetVersion(soap* soap, const char* endpoint, const char* action,
                              std::string& version)
{
    return exchangeText(soap, endpoint, action, qel__GetVersion{}, "qel:GetVersion",
                        &qel__GetVersionResponse::version, version, "qel:GetVersionResponse");
}

int soap_call_qel__GetCapabilities(soap* soap, const char* endpoint, const char* action,
                                   qel__GetCapabilitiesResponse& result)
{
    // The whole response record goes back to the caller, so this uses exchange, where the version
    // stub above picks out a single string with exchangeText.
    return exchange(soap, endpoint, action, qel__GetCapabilities{}, "qel:GetCapabilities", result,
                    "qel:GetCapabilitiesResponse");
}

int soap_call_qel__GetCertificateSettings(soap* soap, const char* endpoint, const char* action,
                                          qel__CertificateSettings& result)
{
    // The answer's element is qel:CertificateSettings, not the method's name with Response added.
    // The reader compares the element with the tag it is given, so a tag made up by the usual
    // pattern would end in a mismatch error.
    return exchange(soap, endpoint, action, qel__GetCertificateSettings{},
                    "qel:GetCertificateSettings", result, "qel:CertificateSettings");
}

int soap_call_qel__VerifyCertificate(soap* soap, const char* endpoint, const char* action,
                                     std::string keyblock, qel__VerificationResponse& result)
{
    // Another answer that does not repeat the method's name: the response tag is
    // qel:VerificationResponse, matching the result type and not VerifyCertificate.
    return exchange(soap, endpoint, action, qel__VerifyCertificate{std::move(keyblock)},
                    "qel:VerifyCertificate", result, "qel:VerificationResponse");
}

int soap_call_qel__DecodeESK(soap* soap, const char* endpoint, const char* action,
                             xsd__base64Binary esks, std::vector<std::string> keyid,
                             qel__DecodeESKResponse& result)
{
    // The list is written as one element per entry, all with the same name and with no count or
    // enclosing element. Three key ids give three sibling elements, and an empty list gives none
    // at all.
    return exchange(soap, endpoint, action, qel__DecodeESK{esks, std::move(keyid)}, "qel:DecodeESK",
                    result, "qel:DecodeESKResponse");
}

// MAKs, MSDs and consumers.

int soap_call_qel__CreateMAK(soap* soap, const char* endpoint, const char* action, std::string name,
                             qel__CreateMAKResponse& result)
{
    return exchange(soap, endpoint, action, qel__CreateMAK{std::move(name)}, "qel:CreateMAK",
                    result, "qel:CreateMAKResponse");
}

int soap_call_qel__CreateMAKCustom(soap* soap, const char* endpoint, const char* action,
                                   std::string name, int size, qel__MAKPublicKeyAlgorithm algorithm,
                                   qel__CreateMAKCustomResponse& result)
{
    // Braces refuse narrowing, so if the member for the size were ever declared smaller than int,
    // this line would stop compiling instead of cutting the value short.
    return exchange(soap, endpoint, action, qel__CreateMAKCustom{std::move(name), size, algorithm},
                    "qel:CreateMAKCustom", result, "qel:CreateMAKCustomResponse");
}

int soap_call_qel__ImportMAK(soap* soap, const char* endpoint, const char* action, std::string name,
                             std::string keyblock, qel__ImportMAKResponse& result)
{
    return exchange(soap, endpoint, action, qel__ImportMAK{std::move(name), std::move(keyblock)},
                    "qel:ImportMAK", result, "qel:ImportMAKResponse");
}

// The record is taken by value and moved into the request. A caller that passes a variable keeps
// its own copy unchanged, and one that passes std::move saves the copying.
int soap_call_qel__SaveMAKChanges(soap* soap, const char* endpoint, const char* action,
                                  qel__MAK mak, qel__SaveMAKChangesResponse& result)
{
    // The record writer does not know which members were changed: it walks all the fields and
    // leaves out just null optional values and empty lists. A member still at its default is
    // therefore sent with that default, so start from a fully filled record.
    return exchange(soap, endpoint, action, qel__SaveMAKChanges{std::move(mak)},
                    "qel:SaveMAKChanges", result, "qel:SaveMAKChangesResponse");
}

int soap_call_qel__RemoveMAK(soap* soap, const char* endpoint, const char* action, std::string uuid,
                             qel__RemoveMAKResponse& result)
{
    return exchange(soap, endpoint, action, qel__RemoveMAK{std::move(uuid)}, "qel:RemoveMAK",
                    result, "qel:RemoveMAKResponse");
}

int soap_call_qel__CreateMSD(soap* soap, const char* endpoint, const char* action, std::string name,
                             std::string mak_uuid, qel__CreateMSDResponse& result)
{
    return exchange(soap, endpoint, action, qel__CreateMSD{std::move(name), std::move(mak_uuid)},
                    "qel:CreateMSD", result, "qel:CreateMSDResponse");
}

int soap_call_qel__ImportMSD(soap* soap, const char* endpoint, const char* action, std::string name,
                             std::string mak_uuid, xsd__base64Binary data, int unencrypted_size,
                             bool encrypted_to_mak, qel__ImportMSDResponse& result)
{
    // Name and mak_uuid could be swapped unnoticed, but not the last two values: an int in place
    // of the bool is a narrowing conversion, which braces reject. The data is a value here, not a
    // pointer, so its element is not optional.
    return exchange(soap, endpoint, action,
                    qel__ImportMSD{std::move(name), std::move(mak_uuid), data, unencrypted_size,
                                   encrypted_to_mak},
                    "qel:ImportMSD", result, "qel:ImportMSDResponse");
}

int soap_call_qel__SaveMSDChanges(soap* soap, const char* endpoint, const char* action,
                                  qel__MSD msd, qel__SaveMSDChangesResponse& result)
{
    return exchange(soap, endpoint, action, qel__SaveMSDChanges{std::move(msd)},
                    "qel:SaveMSDChanges", result, "qel:SaveMSDChangesResponse");
}

int soap_call_qel__RemoveMSD(soap* soap, const char* endpoint, const char* action, std::string uuid,
                             qel__RemoveMSDResponse& result)
{
    return exchange(soap, endpoint, action, qel__RemoveMSD{std::move(uuid)}, "qel:RemoveMSD",
                    result, "qel:RemoveMSDResponse");
}

int soap_call_qel__CreateConsumer(soap* soap, const char* endpoint, const char* action,
                                  std::string name, int type, std::vector<std::string> usernames,
                                  std::vector<std::string> emails, std::string authentication_key,
                                  qel__CreateConsumerResponse& result)
{
    // Usernames and emails are neighbouring lists of the same type, so only their order tells them
    // apart. With two usernames and no emails, two username elements are written and nothing
    // stands for the emails.
    return exchange(soap, endpoint, action,
                    qel__CreateConsumer{std::move(name), type, std::move(usernames),
                                        std::move(emails), std::move(authentication_key)},
                    "qel:CreateConsumer", result, "qel:CreateConsumerResponse");
}

int soap_call_qel__SaveConsumerChanges(soap* soap, const char* endpoint, const char* action,
                                       qel__Consumer consumer,
                                       qel__SaveConsumerChangesResponse& result)
{
    return exchange(soap, endpoint, action, qel__SaveConsumerChanges{std::move(consumer)},
                    "qel:SaveConsumerChanges", result, "qel:SaveConsumerChangesResponse");
}

// MEK series and MEKs.

int soap_call_qel__CreateMEKSeries(soap* soap, const char* endpoint, const char* action,
                                   std::string name, std::string mak_uuid,
                                   qel__CreateMEKSeriesResponse& result)
{
    return exchange(soap, endpoint, action,
                    qel__CreateMEKSeries{std::move(name), std::move(mak_uuid)},
                    "qel:CreateMEKSeries", result, "qel:CreateMEKSeriesResponse");
}

int soap_call_qel__SaveMEKSeriesChanges(soap* soap, const char* endpoint, const char* action,
                                        qel__MEKSeries mek_series,
                                        qel__SaveMEKSeriesChangesResponse& result)
{
    return exchange(soap, endpoint, action, qel__SaveMEKSeriesChanges{std::move(mek_series)},
                    "qel:SaveMEKSeriesChanges", result, "qel:SaveMEKSeriesChangesResponse");
}

int soap_call_qel__RemoveMEKSeries(soap* soap, const char* endpoint, const char* action,
                                   std::string uuid, qel__RemoveMEKSeriesResponse& result)
{
    return exchange(soap, endpoint, action, qel__RemoveMEKSeries{std::move(uuid)},
                    "qel:RemoveMEKSeries", result, "qel:RemoveMEKSeriesResponse");
}

int soap_call_qel__CreateMEK(soap* soap, const char* endpoint, const char* action,
                             std::string mek_series_uuid, qel__CreateMEKResponse& result)
{
    return exchange(soap, endpoint, action, qel__CreateMEK{std::move(mek_series_uuid)},
                    "qel:CreateMEK", result, "qel:CreateMEKResponse");
}

// Data is a pointer because it is optional. When it is null, the pointer writer writes no element
// and returns SOAP_OK, so the request goes out without it.
int soap_call_qel__ImportMEK(soap* soap, const char* endpoint, const char* action,
                             std::string mek_series_uuid, xsd__base64Binary* data,
                             int unencrypted_size, qel__ImportMEKResponse& result)
{
    // The request holds the pointer and not the bytes, so what data points to has to stay alive
    // until the exchange returns. Nothing here frees it; it remains the caller's.
    return exchange(soap, endpoint, action,
                    qel__ImportMEK{std::move(mek_series_uuid), data, unencrypted_size},
                    "qel:ImportMEK", result, "qel:ImportMEKResponse");
}

int soap_call_qel__GetCurrentMEK(soap* soap, const char* endpoint, const char* action,
                                 std::string uuid, qel__GetCurrentMEKResponse& result)
{
    return exchange(soap, endpoint, action, qel__GetCurrentMEK{std::move(uuid)},
                    "qel:GetCurrentMEK", result, "qel:GetCurrentMEKResponse");
}

int soap_call_qel__GetAllMEKs(soap* soap, const char* endpoint, const char* action,
                              std::string uuid, qel__GetAllMEKsResponse& result)
{
    // A result may be used again for another call: once the reader has entered the answer's
    // element, it resets the record to its defaults before reading children. Items from an earlier
    // answer are thus dropped, not added to.
    return exchange(soap, endpoint, action, qel__GetAllMEKs{std::move(uuid)}, "qel:GetAllMEKs",
                    result, "qel:GetAllMEKsResponse");
}

int soap_call_qel__GetMEKData(soap* soap, const char* endpoint, const char* action,
                              std::string uuid, qel__GetMEKDataResponse& result)
{
    return exchange(soap, endpoint, action, qel__GetMEKData{std::move(uuid)}, "qel:GetMEKData",
                    result, "qel:GetMEKDataResponse");
}

int soap_call_qel__SaveMEKData(soap* soap, const char* endpoint, const char* action,
                               std::string uuid, int original_data_size, xsd__base64Binary* data,
                               int new_data_size, qel__SaveMEKDataResponse& result)
{
    // The two sizes stand on either side of the data, the original one before it and the new one
    // after it. Both are int, so a swap would compile. As in ImportMEK, a null data pointer leaves
    // its element out.
    return exchange(soap, endpoint, action,
                    qel__SaveMEKData{std::move(uuid), original_data_size, data, new_data_size},
                    "qel:SaveMEKData", result, "qel:SaveMEKDataResponse");
}

int soap_call_qel__SaveMEKChanges(soap* soap, const char* endpoint, const char* action,
                                  qel__MEK mek, qel__SaveMEKChangesResponse& result)
{
    return exchange(soap, endpoint, action, qel__SaveMEKChanges{std::move(mek)},
                    "qel:SaveMEKChanges", result, "qel:SaveMEKChangesResponse");
}

int soap_call_qel__ResizeMEK(soap* soap, const char* endpoint, const char* action, std::string uuid,
                             int new_data_size, qel__ResizeMEKResponse& result)
{
    // Only the new size is sent, unlike SaveMEKData, which sends the original size as well.
    return exchange(soap, endpoint, action, qel__ResizeMEK{std::move(uuid), new_data_size},
                    "qel:ResizeMEK", result, "qel:ResizeMEKResponse");
}

// Permissions: the same two stubs for each kind of object.

#define VYR_QEL_PERMISSION_STUBS(kind)                                                             \
    int soap_call_qel__Get##kind##Permissions(soap* soap, const char* endpoint,                    \
                                              const char* action, std::string uuid,                \
                                              qel__Get##kind##PermissionsResponse& result)         \
    {                                                                                              \
        return exchange(soap, endpoint, action, qel__Get##kind##Permissions{std::move(uuid)},      \
                        "qel:Get" #kind "Permissions", result,                                     \
                        "qel:Get" #kind "PermissionsResponse");                                    \
    }                                                                                              \
    int soap_call_qel__Set##kind##Permissions(                                                     \
        soap* soap, const char* endpoint, const char* action, std::string uuid,                    \
        std::vector<qel__PermissionRule> permission, qel__Set##kind##PermissionsResponse& result)  \
    {                                                                                              \
        return exchange(soap, endpoint, action,                                                    \
                        qel__Set##kind##Permissions{std::move(uuid), std::move(permission)},       \
                        "qel:Set" #kind "Permissions", result,                                     \
                        "qel:Set" #kind "PermissionsResponse");                                    \
    }
// Each line defines a getter and a setter. For MAK, the pasted names give
// soap_call_qel__GetMAKPermissions, and the adjacent literals join into "qel:GetMAKPermissions". A
// new kind needs its four request and response types first, or the expansion will not compile. The
// setter writes one element per rule, so an empty list sends the uuid with no rules.
VYR_QEL_PERMISSION_STUBS(MAK)
VYR_QEL_PERMISSION_STUBS(MEKSeries)
VYR_QEL_PERMISSION_STUBS(MSD)
VYR_QEL_PERMISSION_STUBS(Consumer)

// Searches: the same stub for each kind of record.

#define VYR_QEL_SEARCH_STUB(kind)                                                                  \
    int soap_call_qel__##kind##Search(soap* soap, const char* endpoint, const char* action,        \
                                      std::string filter, int page_size, int page_number,          \
                                      qel__##kind##SearchResponse& result)                         \
    {                                                                                              \
        return exchange(soap, endpoint, action,                                                    \
                        qel__##kind##Search{std::move(filter), page_size, page_number},            \
                        "qel:" #kind "Search", result, "qel:" #kind "SearchResponse");             \
    }
VYR_QEL_SEARCH_STUB(MAK)
VYR_QEL_SEARCH_STUB(MEKSeries)
VYR_QEL_SEARCH_STUB(MEK)
VYR_QEL_SEARCH_STUB(MSD)
VYR_QEL_SEARCH_STUB(Consumer)

int soap_call_qel__MAKSearchExternalLocations(soap* soap, const char* endpoint, const char* action,
                                              std::vector<std::string> locations,
                                              std::string domain, std::string filter, int page_size,
                                              int page_number, qel__MAKSearchResponse& result)
{
    // The answer has the same type and tag as that of the plain MAK search, so callers can treat
    // both results alike. Domain and filter are both strings, and page size and page number both
    // int, so their order here must follow the request's declaration.
    return exchange(soap, endpoint, action,
                    qel__MAKSearchExternalLocations{std::move(locations), std::move(domain),
                                                    std::move(filter), page_size, page_number},
                    "qel:MAKSearchExternalLocations", result, "qel:MAKSearchResponse");
}

int soap_call_qel__GetSearchLocations(soap* soap, const char* endpoint, const char* action,
                                      qel__GetSearchLocationsResponse& result)
{
    // The request is empty, and the locations come back inside the full response record.
    return exchange(soap, endpoint, action, qel__GetSearchLocations{}, "qel:GetSearchLocations",
                    result, "qel:GetSearchLocationsResponse");
}
