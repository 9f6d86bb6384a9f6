/*
 * X.509: certificate templates, certificates made from requests, and bundles of a key with its
 * certificates. A certificate lives in a key database as a signature under the first user ID of
 * the key with the same public-key material, or else as a certificate-only key.
 */

#ifndef VYR_SDK_X509_H
#define VYR_SDK_X509_H

#include <vyr/sdk/options.h>

VYR_BEGIN_DECLS

typedef struct VYRX509TemplateName VYRX509TemplateName;

/** Types of the parts of a name. Parts of other types keep their own numbers from 100 on. */
typedef uint32_t VYRX509RDN;
enum {
    kVYRX509RDN_CommonName = 3,
    kVYRX509RDN_Country = 6,
    kVYRX509RDN_Locality = 7,
    kVYRX509RDN_StateOrProvince = 8,
    kVYRX509RDN_Organization = 10,
    kVYRX509RDN_OrganizationalUnit = 11,
    kVYRX509RDN_EmailAddress = 12
};

/** The names of a template. */
enum { kVYRX509Name_Subject = 1, kVYRX509Name_Issuer = 2 };

/** Key usage bits: bit n of the X.509 KeyUsage is the value 2 to the power n. */
enum {
    kVYRX509KeyUsage_DigitalSignature = 0x1,
    kVYRX509KeyUsage_NonRepudiation = 0x2,
    kVYRX509KeyUsage_KeyEncipherment = 0x4,
    kVYRX509KeyUsage_DataEncipherment = 0x8,
    kVYRX509KeyUsage_KeyAgreement = 0x10,
    kVYRX509KeyUsage_KeyCertSign = 0x20,
    kVYRX509KeyUsage_CRLSign = 0x40,
    kVYRX509KeyUsage_EncipherOnly = 0x80,
    kVYRX509KeyUsage_DecipherOnly = 0x100
};

/** Makes an empty template, freed with VYRFreeX509Template. */
VYR_API int32_t VYRNewX509Template(VYRContext* context, VYRX509Template** x509Template);

/** Frees a template; NULL is ignored. */
VYR_API int32_t VYRFreeX509Template(VYRX509Template* x509Template);

/**
 * Takes the subject, the public key and the key usage of a certificate request (PEM or DER)
 * whose signature verifies; no other extension. kVYRError_CorruptData for a request that does not
 * parse or verify.
 */
VYR_API int32_t VYRX509TemplateImportCSR(VYRX509Template* x509Template, const void* request,
                                         size_t length);

/** A copy of one of the template's names, freed with VYRFreeX509TemplateName. */
VYR_API int32_t VYRX509TemplateGetName(VYRX509Template* x509Template, uint32_t which,
                                       VYRX509TemplateName** name);

/** Sets one of the template's names to a copy of `name`. */
VYR_API int32_t VYRX509TemplateSetName(VYRX509Template* x509Template, uint32_t which,
                                       const VYRX509TemplateName* name);

/** Makes an empty name, freed with VYRFreeX509TemplateName. */
VYR_API int32_t VYRNewX509TemplateName(VYRX509TemplateName** name);

/** Frees a name; NULL is ignored. */
VYR_API int32_t VYRFreeX509TemplateName(VYRX509TemplateName* name);

/** The number of parts of a name; 0 for an empty one. */
VYR_API int32_t VYRX509TemplateGetRDNamesCount(const VYRX509TemplateName* name, uint32_t* count);

/**
 * The type and the UTF-8 value of a part, terminated, and the value's length without its
 * terminator; a NULL value buffer asks only for the length. kVYRError_ItemNotFound past the end.
 */
VYR_API int32_t VYRX509TemplateGetRDName(const VYRX509TemplateName* name, uint32_t index,
                                         VYRX509RDN* type, char* value, size_t valueSize,
                                         size_t* length);

/** Removes every part of a name. */
VYR_API int32_t VYRX509TemplateClearRDNames(VYRX509TemplateName* name);

/** Appends a part; a type with no number of its own, or an empty value, is kVYRError_BadParams. */
VYR_API int32_t VYRX509TemplateAddRDName(VYRX509TemplateName* name, VYRX509RDN type,
                                         const char* value);

/**
 * The basic constraints: (0, any) writes CA:FALSE. A certificate made from a request never
 * becomes a certificate authority: (1, any) writes no basic constraints.
 */
VYR_API int32_t VYRX509TemplateSetBasicConstraints(VYRX509Template* x509Template,
                                                   unsigned char isCA, int32_t pathLength);

/** The kVYRX509KeyUsage_ bits that the template holds (from its request, or as set). */
VYR_API int32_t VYRX509TemplateGetKeyUsageFlags(VYRX509Template* x509Template, uint32_t* flags);

/** Sets the key usage bits; 0 writes no key usage. */
VYR_API int32_t VYRX509TemplateSetKeyUsageFlags(VYRX509Template* x509Template, uint32_t flags);

/** Adds an extended key usage by its dotted object identifier. */
VYR_API int32_t VYRX509TemplateAddExtendedKeyUsage(VYRX509Template* x509Template, const char* oid);

/**
 * Issues a certificate for the template's subject and key, signed by the key of
 * `issuerCertificate` with the issuer's name from that certificate. Options: VYROX509Template
 * (required); passphrases, the first of which unlocks the issuer; VYROCreationDate; VYROExpiration
 * in days; VYROSigTrust. The serial number is random; the certificate signing bits are cleared.
 * The issuer's database owns the new certificate, given in `certificate`. A validity past the year
 * 9999, where certificate times end, gives kVYRError_BadParams.
 */
VYR_API int32_t VYRCreateX509CertificateFromRequest(VYRKeyDBObj* issuerCertificate,
                                                    VYRKeyDBObj** certificate, VYROptionList* first,
                                                    ...);

/**
 * Issues a self-signed certificate for a key, with the template's subject (VYROX509Template),
 * the key's passphrase and VYROExpiration in days; the key's database owns it.
 */
VYR_API int32_t VYRCreateSelfSignedX509Certificate(VYRKeyDBObj* key, VYRKeyDBObj** certificate,
                                                   VYROptionList* first, ...);

/**
 * Makes a new database holding a copy of the master key (VYROKeyGenMasterKey) with the
 * certificates of a set joined to it. Each must certify the master key or one of its subkeys,
 * else kVYRError_BadParams.
 */
VYR_API int32_t VYRCreateKeyBundle(VYRKeySet* certificates, VYRKeyDB** bundle, VYROptionList* first,
                                   ...);

/**
 * The e-mail addresses of a certificate (subject and alternative names): their count, and their
 * texts one after another, each terminated, in a block the caller frees with VYRFreeData.
 */
VYR_API int32_t VYRX509GetEmailsPrintable(VYRKeyDBObj* certificate, uint32_t* count, char** texts,
                                          size_t* size);

VYR_END_DECLS

#endif
