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
class MEKSeries;

/// The object whose UUID is `uuid`, as the first page of one hit of a search finds it, bound to
/// the connection; the caller owns it. Throws VYRException(kVYRError_ObjectNotFound) when nothing
/// matches, SoapException, or what the object's constructor throws.
template <class Object>
std::unique_ptr<Object> findByUUID(Connection& connection, const std::string& uuid)
{
    constexpr int kPageSize = 1;
    constexpr int kFirstPage = 0;
    const std::unique_ptr<Filter> filter(Filter::uuid(uuid));
    SoapCall call(connection);
    if constexpr (std::is_same_v<Object, MAK>) {
        qel__MAKSearchResponse answer;
        call(soap_call_qel__MAKSearch, filter->getFilterString(), kPageSize, kFirstPage, answer);
        if (answer.mak.empty())
            throw VYRException(kVYRError_ObjectNotFound);
        return std::make_unique<Object>(connection, answer.mak.front());
    } else {
        qel__MEKSeriesSearchResponse answer;
        call(soap_call_qel__MEKSeriesSearch, filter->getFilterString(), kPageSize, kFirstPage,
             answer);
        if (answer.mek_series.empty())
            throw VYRException(kVYRError_ObjectNotFound);
        return std::make_unique<Object>(connection, answer.mek_series.front());
    }
}

} // namespace VYR::qel::internal
