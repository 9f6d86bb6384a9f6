// The X.509 certificate requests of a MAK: queued, approved by an issuer, rejected or imported.

#pragma once

#include "qel/internal/Iterator.h"
#include "qel/internal/IteratorListManager.h"
#include "qel/protocol/records.h"

#include <vyr/sdk.h>

#include <boost/noncopyable.hpp>

#include <memory>
#include <string>
#include <vector>

namespace VYR::qel::internal {

class CertificateRequestList;
class MAK;

/// How an approver issues a certificate: its lifetime in days, and its creation time (0: now).
class CertificateApprovalOptions {
public:
    static constexpr int kDefaultExpiration = 365;

    void setExpiration(int days) { expiration_ = days; }
    int getExpiration() const { return expiration_; }
    void setCreation(long time) { creation_ = time; }
    long getCreation() const { return creation_; }

private:
    int expiration_ = kDefaultExpiration;
    long creation_ = 0;
};

/// One request and the certificate issued for it, owned by the list of its MAK. Every change of
/// state marks the MAK changed, so that its next save tells the server.
class CertificateRequest {
public:
    CertificateRequest(CertificateRequestList& list, const std::string& request,
                       const std::string& certificate);

    const std::string& getRequest() const { return request_; }
    const std::string& getCertificate() const { return certificate_; }
    bool isApproved() const { return !certificate_.empty(); }
    /// Whether the next save of the MAK still sends the request.
    bool shouldSendToServer() const { return !imported_ && !rejected_; }

    void reject();
    /// Takes a certificate issued elsewhere; the MAK's key is not touched.
    void importCertificate(const std::string& certificate);

    /// Issues the certificate with the key of `issuer`, under its certificate `issuerCertificate`,
    /// for the key of this request's MAK, as the server's settings say. The request's key must be
    /// that MAK's key or one of its subkeys, and the certificate is never an authority. Throws
    /// VYRException (kVYRError_BadParams for another key, kVYRError_IssuerCertificateNotFound,
    /// the crypto layer's codes) or SoapException; a failure changes nothing.
    void approve(MAK& issuer, VYRKeyDBObj* issuerCertificate,
                 const CertificateApprovalOptions& options);

    /// Joins the certificate to the MAK's key. Throws VYRException: kVYRError_NoCertificate,
    /// kVYRError_KeyLocked, kVYRError_KeyUnavailable for an SKM MAK, kVYRError_BadParams when
    /// the result is not one key; a failure changes nothing.
    void import();

    /// A new template (the caller frees it with VYRFreeX509Template) of the request's subject,
    /// fixed by the settings, with their constraints and key usages. Throws VYRException.
    VYRX509Template* buildX509Template(VYRKeyDBObj* subjectKey,
                                       const qel__CertificateSettings& settings);

private:
    CertificateRequestList& list_;
    std::string request_;
    std::string certificate_;
    bool imported_ = false;
    bool rejected_ = false;
};

/// The requests of one MAK in arrival order; it lends them for its life.
class CertificateRequestList : public IteratorListManager, private boost::noncopyable {
public:
    CertificateRequestList(MAK& parent, const std::vector<qel__CertificateRequest>& records);
    /// A copied MAK's list: the two texts of each request, neither imported nor rejected.
    CertificateRequestList(MAK& parent, const CertificateRequestList& other);

    MAK& parentMAK() const { return parent_; }

    /// Appends a request with no certificate yet.
    void addRequest(const std::string& request);

    /// Appends the records of every request still to be sent, in order.
    void toqel__CertificateRequests(std::vector<qel__CertificateRequest>& records) const;

    size_t size() const { return requests_.size(); }
    /// The request at `index`, which must be below size().
    CertificateRequest* at(size_t index) const { return requests_[index].get(); }

private:
    std::vector<std::unique_ptr<CertificateRequest>> requests_;
    MAK& parent_;
};

class CertificateRequestListIterator
    : public Iterator<CertificateRequestList, CertificateRequest*> {
public:
    using Iterator::Iterator;
};

} // namespace VYR::qel::internal
