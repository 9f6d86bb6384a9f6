// The public certificate requests and verification results over the core's.

#include "qel/api/Walk.h"
#include "qel/internal/CertificateRequest.h"
#include "qel/internal/KMSManager.h"

#include <vyr/qel/certificates.hpp>
#include <vyr/qel/mak.hpp>

namespace VYR::qel {

namespace {

using Request = CertificateRequestList::CertificateRequest;
using RequestWalk = api::Walk<Request, internal::CertificateRequestListIterator>;

} // namespace

CertificateRequestList::CertificateApprovalOptions::CertificateApprovalOptions()
    : impl(api::translated([] { return new internal::CertificateApprovalOptions(); }))
{}

CertificateRequestList::CertificateApprovalOptions::~CertificateApprovalOptions()
{
    delete impl;
}

void CertificateRequestList::CertificateApprovalOptions::setExpiration(int expiration)
{
    api::translated([&] { impl->setExpiration(expiration); });
}

void CertificateRequestList::CertificateApprovalOptions::setCreation(long creation)
{
    api::translated([&] { impl->setCreation(creation); });
}

String Request::getRequest()
{
    return api::translated([&] { return api::textOut(impl->getRequest()); });
}

bool Request::isApproved()
{
    return api::translated([&] { return impl->isApproved(); });
}

void Request::approve(const MAK& issuer, VYRKeyDBObj* issuerCertificate,
                      const CertificateApprovalOptions& options)
{
    api::translated(
        [&] { impl->approve(*issuer.getImpl(), issuerCertificate, *options.getImpl()); });
}

void Request::reject()
{
    api::translated([&] { impl->reject(); });
}

void Request::importCertificate(const char* certificate)
{
    api::translated([&] { impl->importCertificate(api::textIn(certificate)); });
}

void Request::importCertificate(const unsigned short* certificate)
{
    api::translated([&] { impl->importCertificate(api::textIn(certificate)); });
}

void Request::import()
{
    api::translated([&] { impl->import(); });
}

CertificateRequestList::CertificateRequestListIterator::CertificateRequestListIterator(
    const CertificateRequestList& list)
    : impl(api::iteratorOver<internal::CertificateRequestListIterator>(list))
{}

CertificateRequestList::CertificateRequestListIterator::~CertificateRequestListIterator()
{
    delete impl;
}

bool CertificateRequestList::CertificateRequestListIterator::hasNext()
{
    return RequestWalk::hasNext(impl);
}

bool CertificateRequestList::CertificateRequestListIterator::hasPrevious()
{
    return RequestWalk::hasPrevious(impl);
}

Request* CertificateRequestList::CertificateRequestListIterator::next()
{
    return RequestWalk::next(impl);
}

Request* CertificateRequestList::CertificateRequestListIterator::previous()
{
    return RequestWalk::previous(impl);
}

VerificationResult::~VerificationResult()
{
    if (owns)
        delete impl;
}

bool VerificationResult::wasVerified()
{
    return api::translated([&] { return impl->wasVerified(); });
}

bool VerificationResult::wasTrusted()
{
    return api::translated([&] { return impl->wasTrusted(); });
}

bool VerificationResult::wasExpired()
{
    return api::translated([&] { return impl->wasExpired(); });
}

bool VerificationResult::wasRevoked()
{
    return api::translated([&] { return impl->wasRevoked(); });
}

bool VerificationResult::revocationStatusKnown()
{
    return api::translated([&] { return impl->revocationStatusKnown(); });
}

} // namespace VYR::qel
