// Finding the parent of a MEK, MEK series or MSD: a search by UUID with a page of one.

#pragma once

#include "qel/internal/Connection.h"
#include "qel/internal/Exception.h"
#include "qel/internal/Filter.h"
#include "qel/internal/SoapCall.h"
#include "qel/protocol/stubs.h"

#include <vyr/sdk/errors.h>

#include <memory>
#include <string>

namespace VYR::qel::internal {

class MAK;
class MEK;
class MEKSeries;
class MSD;

/// The search that finds one kind of object by UUID: its stub, its answer and the answer's records.
template <class Object>
struct SearchByUUID;

template <>
struct SearchByUUID<MAK> {
    static constexpr auto stub = soap_call_qel__MAKSearch;
    using Response = qel__MAKSearchResponse;
    static const auto& records(const Response& answer) { return answer.mak; }
};

template <>
struct SearchByUUID<MEKSeries> {
    static constexpr auto stub = soap_call_qel__MEKSeriesSearch;
    using Response = qel__MEKSeriesSearchResponse;
    static const auto& records(const Response& answer) { return answer.mek_series; }
};

template <>
struct SearchByUUID<MEK> {
    static constexpr auto stub = soap_call_qel__MEKSearch;
    using Response = qel__MEKSearchResponse;
    static const auto& records(const Response& answer) { return answer.mek; }
};

template <>
struct SearchByUUID<MSD> {
    static constexpr auto stub = soap_call_qel__MSDSearch;
    using Response = qel__MSDSearchResponse;
    static const auto& records(const Response& answer) { return answer.msd; }
};

/// The object whose UUID is `uuid`, as the first page of one hit of a search finds it, bound to
/// the connection; the caller owns it. Throws VYRException(kVYRError_ObjectNotFound) when nothing
/// matches, SoapException, or what the object's constructor throws.
template <class Object>
std::unique_ptr<Object> findByUUID(Connection& connection, const std::string& uuid)
{
    constexpr int kPageSize = 1;
    constexpr int kFirstPage = 0;
    using Search = SearchByUUID<Object>;
    const std::unique_ptr<Filter> filter(Filter::uuid(uuid));
    typename Search::Response answer;
    SoapCall call(connection);
    call(Search::stub, filter->getFilterString(), kPageSize, kFirstPage, answer);
    const auto& records = Search::records(answer);
    if (records.empty())
        throw VYRException(kVYRError_ObjectNotFound);
    return std::make_unique<Object>(connection, records.front());
}

} // namespace VYR::qel::internal
