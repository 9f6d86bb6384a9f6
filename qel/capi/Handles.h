// Which object of the client each handle of the C interface stands for.

#pragma once

#include "qel/capi/Frame.h"

#include "qel/internal/AttributeValueList.h"
#include "qel/internal/CertificateRequest.h"
#include "qel/internal/Connection.h"
#include "qel/internal/Consumer.h"
#include "qel/internal/CreateConsumerOptions.h"
#include "qel/internal/Data.h"
#include "qel/internal/DecodeOptions.h"
#include "qel/internal/DecodeResult.h"
#include "qel/internal/EncodeOptions.h"
#include "qel/internal/EncodeResult.h"
#include "qel/internal/Filter.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/KeyIDList.h"
#include "qel/internal/MAK.h"
#include "qel/internal/MEKSeries.h"
#include "qel/internal/MSD.h"
#include "qel/internal/PermissionList.h"
#include "qel/internal/SearchLocation.h"
#include "qel/internal/SearchResults.h"
#include "qel/internal/ServerInfoManager.h"
#include "qel/internal/StringList.h"

#include <vyr/qel/handles.h>

namespace VYR::qel::capi {

template <class Object>
struct Stands {
    using type = Object;
};

template <>
struct Core<VYRqelConnectionRef> : Stands<internal::Connection> {};
template <>
struct Core<VYRqelServerCapabilitiesRef> : Stands<internal::ServerCapabilities> {};
template <>
struct Core<VYRqelDataRef> : Stands<internal::Data> {};
template <>
struct Core<VYRqelMAKRef> : Stands<internal::MAK> {};
template <>
struct Core<VYRqelMAKListRef> : Stands<internal::MAKList> {};
template <>
struct Core<VYRqelMAKListIteratorRef> : Stands<internal::MAKListIterator> {};
template <>
struct Core<VYRqelAttributeValueRef> : Stands<internal::AttributeValue> {};
template <>
struct Core<VYRqelAttributeValueListRef> : Stands<internal::AttributeValueList> {};
template <>
struct Core<VYRqelAttributeValueListIteratorRef> : Stands<internal::AttributeValueListIterator> {};
template <>
struct Core<VYRqelCertificateRequestRef> : Stands<internal::CertificateRequest> {};
template <>
struct Core<VYRqelCertificateRequestListRef> : Stands<internal::CertificateRequestList> {};
template <>
struct Core<VYRqelCertificateRequestListIteratorRef>
    : Stands<internal::CertificateRequestListIterator> {};
template <>
struct Core<VYRqelPermissionListRef> : Stands<internal::PermissionList> {};
template <>
struct Core<VYRqelCertificateApprovalOptionsRef> : Stands<internal::CertificateApprovalOptions> {};
template <>
struct Core<VYRqelVerificationResultRef> : Stands<internal::VerificationResult> {};
template <>
struct Core<VYRqelKeyIDListRef> : Stands<internal::KeyIDList> {};
template <>
struct Core<VYRqelKeyIDListIteratorRef>
    : Stands<internal::Iterator<internal::KeyIDList, VYRKeyID*>> {};
template <>
struct Core<VYRqelStringListRef> : Stands<internal::StringList> {};
template <>
struct Core<VYRqelStringListIteratorRef> : Stands<internal::StringListIterator> {};
template <>
struct Core<VYRqelCreateConsumerOptionsRef> : Stands<internal::CreateConsumerOptions> {};
template <>
struct Core<VYRqelEncodeOptionsRef> : Stands<internal::EncodeOptions> {};
template <>
struct Core<VYRqelDecodeOptionsRef> : Stands<internal::DecodeOptions> {};
template <>
struct Core<VYRqelEncodeResultRef> : Stands<internal::EncodeResult> {};
template <>
struct Core<VYRqelDecodeResultRef> : Stands<internal::DecodeResult> {};
template <>
struct Core<VYRqelEncodeResultIteratorRef> : Stands<internal::EncodeResultIterator> {};
template <>
struct Core<VYRqelDecodeResultIteratorRef> : Stands<internal::DecodeResultIterator> {};
template <>
struct Core<VYRqelEncodeEntryRef> : Stands<internal::EncodeEntry> {};
template <>
struct Core<VYRqelDecodeEntryRef> : Stands<internal::DecodeEntry> {};
template <>
struct Core<VYRqelFilterRef> : Stands<internal::Filter> {};
template <>
struct Core<VYRqelMEKRef> : Stands<internal::MEK> {};
template <>
struct Core<VYRqelMEKListRef> : Stands<internal::MEKList> {};
template <>
struct Core<VYRqelMEKSeriesRef> : Stands<internal::MEKSeries> {};
template <>
struct Core<VYRqelMSDRef> : Stands<internal::MSD> {};
template <>
struct Core<VYRqelConsumerRef> : Stands<internal::Consumer> {};

template <>
struct Core<VYRqelMAKSearchResultRef> : Stands<internal::MAKSearchResult> {};
template <>
struct Core<VYRqelMAKSearchResultIteratorRef> : Stands<internal::MAKSearchResultIterator> {};
template <>
struct Core<VYRqelMAKSearchEntryRef> : Stands<internal::MAKSearchEntry> {};
template <>
struct Core<VYRqelMEKSearchResultRef> : Stands<internal::MEKSearchResult> {};
template <>
struct Core<VYRqelMEKSearchResultIteratorRef> : Stands<internal::MEKSearchResultIterator> {};
template <>
struct Core<VYRqelMEKSearchEntryRef> : Stands<internal::MEKSearchEntry> {};
template <>
struct Core<VYRqelMEKSeriesSearchResultRef> : Stands<internal::MEKSeriesSearchResult> {};
template <>
struct Core<VYRqelMEKSeriesSearchResultIteratorRef>
    : Stands<internal::MEKSeriesSearchResultIterator> {};
template <>
struct Core<VYRqelMEKSeriesSearchEntryRef> : Stands<internal::MEKSeriesSearchEntry> {};
template <>
struct Core<VYRqelMSDSearchResultRef> : Stands<internal::MSDSearchResult> {};
template <>
struct Core<VYRqelMSDSearchResultIteratorRef> : Stands<internal::MSDSearchResultIterator> {};
template <>
struct Core<VYRqelMSDSearchEntryRef> : Stands<internal::MSDSearchEntry> {};
template <>
struct Core<VYRqelConsumerSearchResultRef> : Stands<internal::ConsumerSearchResult> {};
template <>
struct Core<VYRqelConsumerSearchResultIteratorRef>
    : Stands<internal::ConsumerSearchResultIterator> {};
template <>
struct Core<VYRqelConsumerSearchEntryRef> : Stands<internal::ConsumerSearchEntry> {};
template <>
struct Core<VYRqelSearchLocationRef> : Stands<internal::SearchLocation> {};
template <>
struct Core<VYRqelSearchLocationListRef> : Stands<internal::SearchLocationList> {};
template <>
struct Core<VYRqelSearchLocationListIteratorRef> : Stands<internal::SearchLocationListIterator> {};
template <>
struct Core<VYRqelSearchLocationNamesListRef> : Stands<internal::SearchLocationNamesList> {};

} // namespace VYR::qel::capi
