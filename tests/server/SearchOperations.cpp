// Searches, and the search locations that the server tells of.

#include "tests/server/Consumers.h"
#include "tests/server/Managed.h"
#include "tests/server/Search.h"

namespace VYR::test::keyserver {

// Answers searches by handing the matching store and record element to the shared paging code, and
// lists the search locations held in the server's state. The location names told here are the ones
// that an external search accepts.
void serveConsumerSearch(Call& call)
{
    serveSearchOf(call, call.state.consumers, "consumer");
}

void serveMAKSearchExternalLocations(Call& call)
{
    // The named locations are only checked; the matches come from the server's own MAKs.
    serveExternalSearchOf(call, call.state.maks, "mak");
}

void serveGetSearchLocations(Call& call)
{
    for (const auto& location : call.state.searchLocations) {
        call.answer.record("locations", [&](xml::Writer& record) {
            record.text("name", location.name);
            record.text("host", location.host);
            record.integer("port", location.port);
            record.boolean("isSSL", location.ssl);
            record.boolean("trusted", location.trusted);
            record.boolean("auth-required", location.authRequired);
            record.text("basedn", location.baseDN);
            record.text("type", location.type);
        });
    }
}

} // namespace VYR::test::keyserver
