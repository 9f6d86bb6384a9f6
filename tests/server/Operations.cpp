// The table of operations.

#include "tests/server/Operations.h"

#include <algorithm>
#include <array>

namespace VYR::test::keyserver {

namespace {

// Maps the name of a request to the access it needs, its handler and, where it differs from the
// name plus "Response", the element of its answer. The permission operations of the four object
// kinds share two handlers, as the rules are looked up by UUID alone. The rest keeps track of who
// is logged in: a login stores a token both in the shared state and in the peer, and later calls
// on the same socket find their user through it. A new operation needs a row here to be found by
// its name.
constexpr auto kOperations = std::to_array<Operation>({
    {"AuthenticateCookie", Access::Open, serveAuthenticateCookie},
    {"AuthenticatePassphrase", Access::Open, serveAuthenticatePassphrase},
    {"AuthenticateSSL", Access::Open, serveAuthenticateSSL},
    {"GetPublicKeyAuthenticationChallenge", Access::Open, serveGetPublicKeyAuthenticationChallenge},
    {"AuthenticatePublicKeyChallenge", Access::Open, serveAuthenticatePublicKeyChallenge},
    {"GetAuthenticationCookie", Access::LoggedIn, serveGetAuthenticationCookie},
    {"GetVersion", Access::Open, serveGetVersion},
    {"GetCapabilities", Access::Open, serveGetCapabilities},
    {"CreateConsumer", Access::LoggedIn, serveCreateConsumer},
    {"SaveConsumerChanges", Access::LoggedIn, serveSaveConsumerChanges},
    {"GetMAKPermissions", Access::LoggedIn, serveGetPermissions},
    {"SetMAKPermissions", Access::LoggedIn, serveSetPermissions},
    {"GetMEKSeriesPermissions", Access::LoggedIn, serveGetPermissions},
    {"SetMEKSeriesPermissions", Access::LoggedIn, serveSetPermissions},
    {"GetMSDPermissions", Access::LoggedIn, serveGetPermissions},
    {"SetMSDPermissions", Access::LoggedIn, serveSetPermissions},
    {"GetConsumerPermissions", Access::LoggedIn, serveGetPermissions},
    {"SetConsumerPermissions", Access::LoggedIn, serveSetPermissions},
    {"ConsumerSearch", Access::LoggedIn, serveConsumerSearch},
    {"GetSearchLocations", Access::LoggedIn, serveGetSearchLocations},
    {"MAKSearchExternalLocations", Access::LoggedIn, serveMAKSearchExternalLocations,
     "MAKSearchResponse"},
    {"CreateMAK", Access::LoggedIn, serveCreateMAK},
    {"CreateMAKCustom", Access::LoggedIn, serveCreateMAKCustom},
    {"ImportMAK", Access::LoggedIn, serveImportMAK},
    {"SaveMAKChanges", Access::LoggedIn, serveSaveMAKChanges},
    {"RemoveMAK", Access::LoggedIn, serveRemoveMAK},
    {"MAKSearch", Access::LoggedIn, serveMAKSearch},
    {"CreateMSD", Access::LoggedIn, serveCreateMSD},
    {"ImportMSD", Access::LoggedIn, serveImportMSD},
    {"SaveMSDChanges", Access::LoggedIn, serveSaveMSDChanges},
    {"RemoveMSD", Access::LoggedIn, serveRemoveMSD},
    {"MSDSearch", Access::LoggedIn, serveMSDSearch},
    {"CreateMEKSeries", Access::LoggedIn, serveCreateMEKSeries},
    {"SaveMEKSeriesChanges", Access::LoggedIn, serveSaveMEKSeriesChanges},
    {"RemoveMEKSeries", Access::LoggedIn, serveRemoveMEKSeries},
    {"MEKSeriesSearch", Access::LoggedIn, serveMEKSeriesSearch},
    {"CreateMEK", Access::LoggedIn, serveCreateMEK},
    {"ImportMEK", Access::LoggedIn, serveImportMEK},
    {"GetCurrentMEK", Access::LoggedIn, serveGetCurrentMEK},
    {"GetAllMEKs", Access::LoggedIn, serveGetAllMEKs},
    {"GetMEKData", Access::LoggedIn, serveGetMEKData},
    {"SaveMEKData", Access::LoggedIn, serveSaveMEKData},
    {"SaveMEKChanges", Access::LoggedIn, serveSaveMEKChanges},
    {"ResizeMEK", Access::LoggedIn, serveResizeMEK},
    {"MEKSearch", Access::LoggedIn, serveMEKSearch},
    {"GetCertificateSettings", Access::LoggedIn, serveGetCertificateSettings,
     "CertificateSettings"},
    {"VerifyCertificate", Access::LoggedIn, serveVerifyCertificate, "VerificationResponse"},
    {"DecodeESK", Access::LoggedIn, serveDecodeESK},
});

} // namespace

// Compares names exactly, with case, by a linear search over the table. The pointer leads into a
// constant array that lives as long as the program, so it may be kept and must not be freed; a
// name without a row gives null.
const Operation* findOperation(std::string_view name)
{
    const auto found = std::ranges::find(kOperations, name, &Operation::name);
    return found == kOperations.end() ? nullptr : &*found;
}

// The peer holds only a token, and the user's name comes from the shared logins on each call. A
// token that is no longer listed there therefore counts as not logged in, even if the socket still
// carries it.
std::string Call::user() const
{
    const auto login = state.logins.find(peer_.login);
    return login == state.logins.end() ? std::string() : login->second;
}

// Makes the login visible in three places: the call, so that newLogin can give the token to
// whoever builds the answer; the shared logins, so that it names a user; and the peer, so that
// later requests on the socket are logged in. A second login on a socket moves the peer to the new
// token and leaves the entry of the earlier one in place.
void Call::logIn(const std::string& user)
{
    newLogin_ = State::newToken();
    state.logins[newLogin_] = user;
    peer_.login = newLogin_;
}

} // namespace VYR::test::keyserver
