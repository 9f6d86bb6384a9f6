// Which object of the client each handle of the C interface stands for.

#pragma once

#include "qel/capi/Frame.h"

#include "qel/internal/AttributeValueList.h"
#include "qel/internal/CertificateRequest.h"
#include "qel/internal/Connection.h"
#include "qel/internal/Data.h"
#include "qel/internal/MAK.h"
#include "qel/internal/PermissionList.h"
#include "qel/internal/ServerInfoManager.h"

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

} // namespace VYR::qel::capi
