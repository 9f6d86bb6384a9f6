// Certificate requests, approval options and verification results in the C interface.

#include "qel/capi/Handles.h"
#include "qel/capi/Objects.h"

#include "qel/internal/KMSManager.h"

#include <vyr/qel/certificates.h>

using namespace VYR::qel;
using namespace VYR::qel::capi;

int32_t VYRqelCertificateRequestGetRequest_UTF8(VYRqelCertificateRequestRef request, char** text)
{
    return guarded([&] { textOut(core(request).getRequest(), text); });
}

int32_t VYRqelCertificateRequestGetRequest_UTF16(VYRqelCertificateRequestRef request,
                                                 unsigned short** text)
{
    return guarded([&] { textOut(core(request).getRequest(), text); });
}

int32_t VYRqelCertificateRequestIsApproved(VYRqelCertificateRequestRef request,
                                           unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(request).isApproved()); });
}

int32_t VYRqelCertificateRequestApprove(VYRqelCertificateRequestRef request, VYRqelMAKRef issuer,
                                        VYRKeyDBObj* issuerCertificate,
                                        VYRqelCertificateApprovalOptionsRef options)
{
    return guarded([&] { core(request).approve(core(issuer), issuerCertificate, core(options)); });
}

int32_t VYRqelCertificateRequestReject(VYRqelCertificateRequestRef request)
{
    return guarded([&] { core(request).reject(); });
}

int32_t VYRqelCertificateRequestImportCertificate_UTF8(VYRqelCertificateRequestRef request,
                                                       const char* text)
{
    return guarded([&] { core(request).importCertificate(textIn(text)); });
}

int32_t VYRqelCertificateRequestImportCertificate_UTF16(VYRqelCertificateRequestRef request,
                                                        const unsigned short* text)
{
    return guarded([&] { core(request).importCertificate(textIn(text)); });
}

int32_t VYRqelCertificateRequestImport(VYRqelCertificateRequestRef request)
{
    return guarded([&] { core(request).import(); });
}

int32_t VYRNewQELCertificateApprovalOptions(VYRqelCertificateApprovalOptionsRef* options)
{
    return guarded(
        [&] { giveNew(options, std::make_unique<internal::CertificateApprovalOptions>()); });
}

int32_t VYRqelCertificateApprovalOptionsSetExpiration(VYRqelCertificateApprovalOptionsRef options,
                                                      int32_t value)
{
    return guarded([&] { core(options).setExpiration(value); });
}

int32_t VYRqelCertificateApprovalOptionsSetCreation(VYRqelCertificateApprovalOptionsRef options,
                                                    int32_t value)
{
    return guarded([&] { core(options).setCreation(value); });
}

int32_t VYRFreeQELCertificateApprovalOptions(VYRqelCertificateApprovalOptionsRef options)
{
    return release(options);
}

int32_t VYRqelVerifyCertificate(VYRqelConnectionRef connection, VYRKeyDBObj* key,
                                VYRqelVerificationResultRef* result)
{
    return guarded([&] {
        given(result);
        internal::KMSManager keys(core(connection));
        giveNew(result, owned(keys.verifyCertificate(key)));
    });
}

int32_t VYRqelVerificationResultWasVerified(VYRqelVerificationResultRef result,
                                            unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(result).wasVerified()); });
}

int32_t VYRqelVerificationResultWasTrusted(VYRqelVerificationResultRef result, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(result).wasTrusted()); });
}

int32_t VYRqelVerificationResultWasExpired(VYRqelVerificationResultRef result, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(result).wasExpired()); });
}

int32_t VYRqelVerificationResultWasRevoked(VYRqelVerificationResultRef result, unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(result).wasRevoked()); });
}

int32_t VYRqelVerificationResultRevocationStatusKnown(VYRqelVerificationResultRef result,
                                                      unsigned char* value)
{
    return guarded([&] { giveFlag(value, core(result).revocationStatusKnown()); });
}

int32_t VYRFreeQELVerificationResult(VYRqelVerificationResultRef result)
{
    return release(result);
}
