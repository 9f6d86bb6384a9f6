// One page of a search over a store of the test server.

#pragma once

#include "tests/server/Filter.h"
#include "tests/server/Operations.h"
#include "tests/server/Store.h"

#include <algorithm>
#include <string_view>

namespace VYR::test::keyserver {

/// Answers a search request over `store`, whose objects are `Searchable` and `write` the
/// children of their record: approx-num-responses (every match), then the page's records in
/// the store's order under `element`. A page past the end is empty. A page size below 1 or a page
/// number below 0 is a bad request, as is a malformed filter.
template <class T>
void serveSearchOf(Call& call, const Store<T>& store, std::string_view element)
{
    const Filter filter(call.request.text("filter"));
    const int64_t size = call.request.integer("page-size");
    const int64_t number = call.request.integer("page-number");
    if (size < 1 || number < 0)
        throw xml::Fault(kKeyServerFault_BadRequest, "No such page");
    std::vector<const T*> matches;
    for (const auto& object : store.all()) {
        if (filter.matches(*object))
            matches.push_back(object.get());
    }
    call.answer.integer("approx-num-responses", static_cast<int64_t>(matches.size()));
    const auto first = static_cast<size_t>(std::min<int64_t>(size * number, matches.size()));
    const auto last = static_cast<size_t>(std::min<int64_t>(first + size, matches.size()));
    for (size_t i = first; i < last; ++i)
        writeRecord(call.answer, element, *matches[i]);
}

/// Answers a search of named external locations over `store`: every name must be a location the
/// server tells of (else kKeyServerFault_NotFound), and the domain is not looked at.
template <class T>
void serveExternalSearchOf(Call& call, const Store<T>& store, std::string_view element)
{
    for (const auto& name : call.request.texts("locations")) {
        if (std::ranges::find(call.state.searchLocations, name, &SearchLocation::name) ==
            call.state.searchLocations.end())
            throw xml::Fault(kKeyServerFault_NotFound, "No search location " + name);
    }
    serveSearchOf(call, store, element);
}

} // namespace VYR::test::keyserver
