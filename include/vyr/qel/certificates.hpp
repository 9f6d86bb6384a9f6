// The X.509 certificate requests that a MAK carries, and the server's verdict on a certificate.

#pragma once

#include <vyr/qel/base.hpp>
#include <vyr/sdk.h>

namespace VYR::qel {

namespace internal {
class CertificateApprovalOptions;
class CertificateRequest;
class CertificateRequestList;
class CertificateRequestListIterator;
class VerificationResult;
} // namespace internal

class MAK;

/// The requests of one MAK in arrival order, lent by it. Changes to a request reach the server
/// with the MAK's next save.
class VYR_API CertificateRequestList {
public:
    /// How an approval issues its certificate: lifetime (365 when made) and creation time (0:
    /// none given).
    class VYR_API CertificateApprovalOptions {
    public:
        CertificateApprovalOptions();
        CertificateApprovalOptions(const CertificateApprovalOptions&) = delete;
        CertificateApprovalOptions& operator=(const CertificateApprovalOptions&) = delete;
        ~CertificateApprovalOptions();

        void setExpiration(int expiration);
        void setCreation(long creation);

        internal::CertificateApprovalOptions* getImpl() const { return impl; }

    private:
        internal::CertificateApprovalOptions* impl;
    };

    /// One request, owned by its list.
    class VYR_API CertificateRequest {
    public:
        CertificateRequest(internal::CertificateRequest* impl, bool owns) : impl(impl), owns(owns)
        {}
        CertificateRequest(const CertificateRequest&) = delete;
        CertificateRequest& operator=(const CertificateRequest&) = delete;

        /// The certificate signing request's text.
        String getRequest();
        /// Whether the request holds a certificate text.
        bool isApproved();
        /// Issues the certificate with the key of `issuer` under its certificate
        /// `issuerCertificate`. Throws VYRException (kVYRError_IssuerCertificateNotFound, the
        /// crypto layer's codes) or SoapException; a failure changes nothing.
        void approve(const MAK& issuer, VYRKeyDBObj* issuerCertificate,
                     const CertificateApprovalOptions& options);
        void reject();
        /// Takes a certificate text issued elsewhere; the MAK's key is not touched.
        void importCertificate(const char* certificate);
        void importCertificate(const unsigned short* certificate);
        /// Joins the certificate to the MAK's key. Throws VYRException: kVYRError_NoCertificate,
        /// kVYRError_KeyLocked, kVYRError_KeyUnavailable, kVYRError_BadParams.
        void import();

        internal::CertificateRequest* getImpl() const { return impl; }

    private:
        internal::CertificateRequest* impl;
        [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
    };

    /// Walks the list; next() and previous() throw VYRException (kVYRError_EndOfIteration) past
    /// either end.
    class VYR_API CertificateRequestListIterator {
    public:
        explicit CertificateRequestListIterator(const CertificateRequestList& list);
        CertificateRequestListIterator(const CertificateRequestListIterator&) = delete;
        CertificateRequestListIterator& operator=(const CertificateRequestListIterator&) = delete;
        ~CertificateRequestListIterator();

        bool hasNext();
        bool hasPrevious();
        /// A new wrapper over the request, owned by the list.
        CertificateRequest* next();
        CertificateRequest* previous();

        internal::CertificateRequestListIterator* getImpl() const { return impl; }

    private:
        internal::CertificateRequestListIterator* impl;
    };

    CertificateRequestList(internal::CertificateRequestList* impl, bool owns)
        : impl(impl), owns(owns)
    {}
    CertificateRequestList(const CertificateRequestList&) = delete;
    CertificateRequestList& operator=(const CertificateRequestList&) = delete;

    internal::CertificateRequestList* getImpl() const { return impl; }

private:
    internal::CertificateRequestList* impl;
    [[maybe_unused]] bool owns; ///< of the layout: this view never owns its core object
};

/// The server's verdict on a certificate.
class VYR_API VerificationResult {
public:
    VerificationResult(internal::VerificationResult* impl, bool owns) : impl(impl), owns(owns) {}
    VerificationResult(const VerificationResult&) = delete;
    VerificationResult& operator=(const VerificationResult&) = delete;
    ~VerificationResult();

    /// Trusted, and neither expired nor revoked.
    bool wasVerified();
    bool wasTrusted();
    bool wasExpired();
    bool wasRevoked();
    bool revocationStatusKnown();

    internal::VerificationResult* getImpl() const { return impl; }

private:
    internal::VerificationResult* impl;
    bool owns;
};

} // namespace VYR::qel
