/*
 * Certificate requests of MAKs, their approval, and the server's verification of certificates.
 */

#ifndef VYR_QEL_CERTIFICATES_H
#define VYR_QEL_CERTIFICATES_H

#include <vyr/export.h>
#include <vyr/qel/handles.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** The request text, in a new block that the caller frees with VYRFreeData. */
VYR_API int32_t VYRqelCertificateRequestGetRequest_UTF8(VYRqelCertificateRequestRef request,
                                                        char** text);
VYR_API int32_t VYRqelCertificateRequestGetRequest_UTF16(VYRqelCertificateRequestRef request,
                                                         unsigned short** text);
/** 1 when the request holds a certificate, else 0. */
VYR_API int32_t VYRqelCertificateRequestIsApproved(VYRqelCertificateRequestRef request,
                                                   unsigned char* value);
/** Issues the certificate with an issuer MAK and its certificate, and keeps it in the request;
 * the owning MAK counts as changed. */
VYR_API int32_t VYRqelCertificateRequestApprove(VYRqelCertificateRequestRef request,
                                                VYRqelMAKRef issuer, VYRKeyDBObj* issuerCertificate,
                                                VYRqelCertificateApprovalOptionsRef options);
/** Marks the request rejected; the owning MAK counts as changed. */
VYR_API int32_t VYRqelCertificateRequestReject(VYRqelCertificateRequestRef request);
/** Replaces the request's certificate text; the owning MAK counts as changed. */
VYR_API int32_t VYRqelCertificateRequestImportCertificate_UTF8(VYRqelCertificateRequestRef request,
                                                               const char* text);
VYR_API int32_t VYRqelCertificateRequestImportCertificate_UTF16(VYRqelCertificateRequestRef request,
                                                                const unsigned short* text);
/** Binds the request's certificate to the owning MAK's key. */
VYR_API int32_t VYRqelCertificateRequestImport(VYRqelCertificateRequestRef request);
/** New approval options: a certificate for 365 days, made now; freed with
 * VYRFreeQELCertificateApprovalOptions. */
VYR_API int32_t VYRNewQELCertificateApprovalOptions(VYRqelCertificateApprovalOptionsRef* options);
/** How many days the certificate holds. */
VYR_API int32_t VYRqelCertificateApprovalOptionsSetExpiration(
    VYRqelCertificateApprovalOptionsRef options, int32_t value);
/** When the certificate starts, in seconds since 1970 UTC; 0 for now. */
VYR_API int32_t VYRqelCertificateApprovalOptionsSetCreation(
    VYRqelCertificateApprovalOptionsRef options, int32_t value);
/** Frees approval options. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELCertificateApprovalOptions(VYRqelCertificateApprovalOptionsRef options);
/** Has the server check a key's certificate; the new result is freed with
 * VYRFreeQELVerificationResult. */
VYR_API int32_t VYRqelVerifyCertificate(VYRqelConnectionRef connection, VYRKeyDBObj* key,
                                        VYRqelVerificationResultRef* result);
/** 1 when the certificate is trusted and neither expired nor revoked. */
VYR_API int32_t VYRqelVerificationResultWasVerified(VYRqelVerificationResultRef result,
                                                    unsigned char* value);
/** 1 when the certificate is trusted. */
VYR_API int32_t VYRqelVerificationResultWasTrusted(VYRqelVerificationResultRef result,
                                                   unsigned char* value);
/** 1 when the certificate has expired. */
VYR_API int32_t VYRqelVerificationResultWasExpired(VYRqelVerificationResultRef result,
                                                   unsigned char* value);
/** 1 when the certificate is revoked. */
VYR_API int32_t VYRqelVerificationResultWasRevoked(VYRqelVerificationResultRef result,
                                                   unsigned char* value);
/** 1 when the server knows whether the certificate is revoked. */
VYR_API int32_t VYRqelVerificationResultRevocationStatusKnown(VYRqelVerificationResultRef result,
                                                              unsigned char* value);
/** Frees a verification result. NULL does nothing. Returns 0. */
VYR_API int32_t VYRFreeQELVerificationResult(VYRqelVerificationResultRef result);

VYR_END_DECLS

#endif
