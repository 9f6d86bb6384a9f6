// Calls that are declared and not built yet.

#include <vyr/sdk/jobs.h>
#include <vyr/sdk/x509.h>

#pragma GCC diagnostic ignored "-Wunused-parameter"

int32_t VYRNewKeyDB(VYRContext* context, VYRKeyDB** db)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFreeKeyDB(VYRKeyDB* db)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRIncKeyDBRefCount(VYRKeyDB* db)
{
    return kVYRError_FeatureNotAvailable;
}

VYRKeySet* VYRPeekKeyDBRootKeySet(VYRKeyDB* db)
{
    return nullptr;
}

VYRContext* VYRPeekKeyDBContext(VYRKeyDB* db)
{
    return nullptr;
}

int32_t VYRCountKeysInKeyDB(VYRKeyDB* db, uint32_t* count)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCopyKeyDBObj(VYRKeyDBObj* object, VYRKeyDB* target, VYRKeyDBObj** copy)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCopyKeys(VYRKeySet* keys, VYRKeyDB* target, VYRKeySet** copies)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCopyPublicKeys(VYRKeySet* keys, VYRKeyDB* target, VYRKeySet** copies)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFindKeyByKeyID(VYRKeyDB* db, const VYRKeyID* id, VYRKeyDBObj** object)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRDeleteKeyDBObj(VYRKeyDBObj* object)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGenerateKey(VYRKeyDB* db, VYRKeyDBObj** key, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

VYRKeyDBObj* VYRPeekKeyDBObjKey(VYRKeyDBObj* object)
{
    return nullptr;
}

VYRKeyDB* VYRPeekKeyDBObjKeyDB(VYRKeyDBObj* object)
{
    return nullptr;
}

VYRContext* VYRPeekKeyDBObjContext(VYRKeyDBObj* object)
{
    return nullptr;
}

uint32_t VYRGetKeyDBObjKind(VYRKeyDBObj* object)
{
    return 0;
}

int32_t VYRGetKeyDBObjBooleanProperty(VYRKeyDBObj* object, uint32_t property, unsigned char* value)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetKeyDBObjNumericProperty(VYRKeyDBObj* object, uint32_t property, int32_t* value)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetKeyDBObjDataProperty(VYRKeyDBObj* object, uint32_t property, void* buffer,
                                   size_t bufferSize, size_t* size)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetKeyDBObjAllocatedDataProperty(VYRKeyDBObj* object, uint32_t property, void** data,
                                            size_t* size)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetPrimaryUserIDName(VYRKeyDBObj* object, char* buffer, size_t bufferSize, size_t* size)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetKeyForUsage(VYRKeyDBObj* key, uint32_t usage, VYRKeyDBObj** object)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetAdditionalRecipientRequests(VYRKeyDBObj* key, VYRKeySet* set)
{
    return kVYRError_FeatureNotAvailable;
}

unsigned char VYRPassphraseIsValid(VYRKeyDBObj* object, VYROptionList* first, ...)
{
    return 0;
}

int32_t VYRChangePassphrase(VYRKeyDBObj* object, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCheckKeyRingSigs(VYRKeySet* keys, VYRKeySet* signers, unsigned char all, void* handler,
                            void* userValue)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRNewKeySet(VYRKeyDB* db, VYRKeySet** set)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRNewOneKeySet(VYRKeyDBObj* object, VYRKeySet** set)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRNewEmptyInclusiveKeySet(VYRKeyDB* db, VYRKeySet** set)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRAddKey(VYRKeyDBObj* object, VYRKeySet* set)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCountKeys(VYRKeySet* set, uint32_t* count)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFreeKeySet(VYRKeySet* set)
{
    return kVYRError_FeatureNotAvailable;
}

VYRKeyDB* VYRPeekKeySetKeyDB(VYRKeySet* set)
{
    return nullptr;
}

VYRContext* VYRPeekKeySetContext(VYRKeySet* set)
{
    return nullptr;
}

int32_t VYRNewKeyIterFromKeySet(VYRKeySet* set, VYRKeyIter** iterator)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRNewKeyIterFromKeyDB(VYRKeyDB* db, VYRKeyIter** iterator)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRKeyIterNextKeyDBObj(VYRKeyIter* iterator, uint32_t kind, VYRKeyDBObj** object)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRKeyIterSeek(VYRKeyIter* iterator, VYRKeyDBObj* key)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFreeKeyIter(VYRKeyIter* iterator)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetKeyID(VYRKeyDBObj* object, VYRKeyID* id)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRGetKeyIDString(const VYRKeyID* id, uint32_t form, char* buffer)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRNewKeyIDFromString(const char* text, size_t length, VYRKeyID* id)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCompareKeyIDs(const VYRKeyID* a, const VYRKeyID* b)
{
    return kVYRError_FeatureNotAvailable;
}

time_t VYRGetStdTimeFromVYRTime(VYRTime time)
{
    return static_cast<time_t>(time);
}

int32_t VYRNewOptionList(VYRContext* context, VYROptionList** list)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRBuildOptionList(VYRContext* context, VYROptionList** list, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRAppendOptionList(VYROptionList* list, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRCopyOptionList(VYROptionList* list, VYROptionList** copy)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFreeOptionList(VYROptionList* list)
{
    return kVYRError_FeatureNotAvailable;
}

VYROptionList* VYROLastOption(VYRContext* context)
{
    return nullptr;
}

VYROptionList* VYRONullOption(VYRContext* context)
{
    return nullptr;
}

VYROptionList* VYROInputBuffer(VYRContext* context, const void* data, size_t size)
{
    return nullptr;
}

VYROptionList* VYROAllocatedOutputBuffer(VYRContext* context, void** buffer, size_t maxSize,
                                         size_t* size)
{
    return nullptr;
}

VYROptionList* VYROInputFormat(VYRContext* context, uint32_t format)
{
    return nullptr;
}

VYROptionList* VYROOutputFormat(VYRContext* context, uint32_t format)
{
    return nullptr;
}

VYROptionList* VYROArmorOutput(VYRContext* context, unsigned char armor)
{
    return nullptr;
}

VYROptionList* VYROOutputLineEndType(VYRContext* context, uint32_t type)
{
    return nullptr;
}

VYROptionList* VYRODataIsASCII(VYRContext* context, unsigned char isText)
{
    return nullptr;
}

VYROptionList* VYROCharsetString(VYRContext* context, const char* charset)
{
    return nullptr;
}

VYROptionList* VYROFileNameString(VYRContext* context, const char* name)
{
    return nullptr;
}

VYROptionList* VYROArmorHeaderString(VYRContext* context, uint32_t kind, const char* value)
{
    return nullptr;
}

VYROptionList* VYROEventHandler(VYRContext* context, VYREventHandler handler, void* userValue)
{
    return nullptr;
}

VYROptionList* VYROKeyDBRef(VYRContext* context, VYRKeyDB* db)
{
    return nullptr;
}

VYROptionList* VYROPassphrase(VYRContext* context, const char* passphrase)
{
    return nullptr;
}

VYROptionList* VYROPassphraseBuffer(VYRContext* context, const void* bytes, size_t size)
{
    return nullptr;
}

VYROptionList* VYROSessionKey(VYRContext* context, const void* bytes, size_t size)
{
    return nullptr;
}

VYROptionList* VYROEncryptToKeySet(VYRContext* context, VYRKeySet* set)
{
    return nullptr;
}

VYROptionList* VYROEncryptToKeyDBObj(VYRContext* context, VYRKeyDBObj* object)
{
    return nullptr;
}

VYROptionList* VYROKeyFlags(VYRContext* context, uint32_t usage)
{
    return nullptr;
}

VYROptionList* VYROSignWithKey(VYRContext* context, VYRKeyDBObj* key, VYROptionList* first, ...)
{
    return nullptr;
}

VYROptionList* VYROSMIMESigner(VYRContext* context, VYRKeyDBObj* certificate)
{
    return nullptr;
}

VYROptionList* VYROConventionalEncrypt(VYRContext* context, VYROptionList* first, ...)
{
    return nullptr;
}

VYROptionList* VYROClearSign(VYRContext* context, unsigned char clearSign)
{
    return nullptr;
}

VYROptionList* VYRODetachedSig(VYRContext* context, VYROptionList* first, ...)
{
    return nullptr;
}

VYROptionList* VYROCipherAlgorithm(VYRContext* context, VYRCipherAlgorithm_ cipher)
{
    return nullptr;
}

VYROptionList* VYROHashAlgorithm(VYRContext* context, VYRHashAlgorithm_ hash)
{
    return nullptr;
}

VYROptionList* VYROCompression(VYRContext* context, uint32_t algorithm)
{
    return nullptr;
}

VYROptionList* VYROPassThroughIfUnrecognized(VYRContext* context, unsigned char pass)
{
    return nullptr;
}

VYROptionList* VYROSendEventIfKeyFound(VYRContext* context, unsigned char send)
{
    return nullptr;
}

VYROptionList* VYROAllowBareESKs(VYRContext* context, unsigned char allow)
{
    return nullptr;
}

VYROptionList* VYROSMIMEMatchCriterion(VYRContext* context, uint32_t criterion)
{
    return nullptr;
}

VYROptionList* VYROExportKeyDBObj(VYRContext* context, VYRKeyDBObj* object)
{
    return nullptr;
}

VYROptionList* VYROExportKeySet(VYRContext* context, VYRKeySet* set)
{
    return nullptr;
}

VYROptionList* VYROExportPrivateKeys(VYRContext* context, unsigned char exportPrivate)
{
    return nullptr;
}

VYROptionList* VYROKeyGenType(VYRContext* context, uint32_t kind, uint32_t bits)
{
    return nullptr;
}

VYROptionList* VYROUserID(VYRContext* context, const char* userID)
{
    return nullptr;
}

VYROptionList* VYROKeyGenMasterKey(VYRContext* context, VYRKeyDBObj* key)
{
    return nullptr;
}

VYROptionList* VYROX509Template(VYRContext* context, VYRX509Template* x509Template)
{
    return nullptr;
}

VYROptionList* VYROCreationDate(VYRContext* context, VYRTime time)
{
    return nullptr;
}

VYROptionList* VYROExpiration(VYRContext* context, uint32_t days)
{
    return nullptr;
}

VYROptionList* VYROSigTrust(VYRContext* context, uint32_t level, uint32_t amount)
{
    return nullptr;
}

int32_t VYREncode(VYRContext* context, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRDecode(VYRContext* context, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRAddJobOptions(VYRJob* job, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRImport(VYRContext* context, VYRKeyDB** db, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRExport(VYRContext* context, VYROptionList* first, ...)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRSetDecompressionMaxSize(size_t size)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRNewX509Template(VYRContext* context, VYRX509Template** x509Template)
{
    return kVYRError_FeatureNotAvailable;
}

int32_t VYRFreeX509Template(VYRX509Template* x509Template)
{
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
