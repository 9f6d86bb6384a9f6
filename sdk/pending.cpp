// Calls that are declared and not built yet.

#include <vyr/sdk/jobs.h>
#include <vyr/sdk/keys.h>
#include <vyr/sdk/x509.h>

#pragma GCC diagnostic ignored "-Wunused-parameter"

// Answers calls of the SDK's interface with kVYRError_FeatureNotAvailable and does no other work.
// The functions with C-style names return the code, while the two CMS functions in VYR::sdk raise
// it through fail(), which throws, so a caller meets the same error by two routes. No argument is
// read, no output is written and no state is kept, so the calls have no required order.
int32_t VYRNewX509Template(VYRContext* context, VYRX509Template** x509Template)
{
    // *x509Template keeps whatever the caller had in it, so the result must be checked before the
    // pointer is used.
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFreeX509Template(VYRX509Template* x509Template)
{
    // Null gets the same error as any other pointer, so cleanup code that checks results sees a
    // failure even when there was nothing to free.
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateImportCSR(VYRX509Template* x509Template, const void* request, size_t length)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateGetName(VYRX509Template* x509Template, uint32_t which,
                               VYRX509TemplateName** name)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateSetName(VYRX509Template* x509Template, uint32_t which,
                               const VYRX509TemplateName* name)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRNewX509TemplateName(VYRX509TemplateName** name)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFreeX509TemplateName(VYRX509TemplateName* name)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateGetRDNamesCount(const VYRX509TemplateName* name, uint32_t* count)
{
    // *count is not set to zero here; a loop bounded by it must look at the result first.
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateGetRDName(const VYRX509TemplateName* name, uint32_t index, VYRX509RDN* type,
                                 char* value, size_t valueSize, size_t* length)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateClearRDNames(VYRX509TemplateName* name)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateAddRDName(VYRX509TemplateName* name, VYRX509RDN type, const char* value)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateSetBasicConstraints(VYRX509Template* x509Template, unsigned char isCA,
                                           int32_t pathLength)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateGetKeyUsageFlags(VYRX509Template* x509Template, uint32_t* flags)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateSetKeyUsageFlags(VYRX509Template* x509Template, uint32_t flags)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509TemplateAddExtendedKeyUsage(VYRX509Template* x509Template, const char* oid)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCreateX509CertificateFromRequest(VYRKeyDBObj* issuerCertificate,
                                            VYRKeyDBObj** certificate, VYROptionList* first, ...)
{
    // The arguments after `first` are not fetched: there is no va_start, so the option list has no
    // effect on the result.
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCreateSelfSignedX509Certificate(VYRKeyDBObj* key, VYRKeyDBObj** certificate,
                                           VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCreateKeyBundle(VYRKeySet* certificates, VYRKeyDB** bundle, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRX509GetEmailsPrintable(VYRKeyDBObj* certificate, uint32_t* count, char** texts,
                                  size_t* size)
{
    return kVYRError_FeatureNotAvailable;
}

#include "sdk/base/failure.h"
#include "sdk/jobs/encode.h"

void VYR::sdk::encodeCMS(VYRJob&, const OptionArguments&)
{
    // With no return value to carry the code, the exception is the only way to tell the caller.
    fail(kVYRError_FeatureNotAvailable);
}

#include "sdk/jobs/decode.h"

int32_t VYR::sdk::decodeCMS(VYRJob&, std::span<const uint8_t>, const CMSCallbacks&)
{
    // No return statement is needed after this, because fail() throws and control does not come
    // back.
    fail(kVYRError_FeatureNotAvailable);
}

int32_t VYRCheckKeyRingSigs(VYRKeySet* keys, VYRKeySet* signers, unsigned char all, void* handler,
                            void* userValue)
{
    // `handler` is not called, so a caller that gathers its results there gets none and has only
    // this code to go by.
    return kVYRError_FeatureNotAvailable;
}
