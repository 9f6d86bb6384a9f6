// Fuzz target: any bytes as key text, as a PEM certificate and as a certificate request; what
// imports is walked and exported again.

#include "tests/support/context.h"

#include <vyr/sdk.h>

#include <cstdint>

namespace {

// The cap given to the output buffer, 1 << 20 or 1048576 bytes, so one input cannot make the
// export grow without bound.
constexpr size_t kExportLimit = 1 << 20;

// Exports the database's root key set as armored text with private keys included. The status is
// ignored, and the output pointer starts as null so that the release below has a defined value
// even if nothing was written.
void sExport(VYRContext* context, VYRKeyDB* db)
{
    void* output = nullptr;
    size_t size = 0;
    VYRExport(context, VYROExportKeySet(context, VYRPeekKeyDBRootKeySet(db)),
              VYROOutputFormat(context, kVYRFormat_Keys), VYROExportPrivateKeys(context, 1),
              VYROArmorOutput(context, 1),
              VYROAllocatedOutputBuffer(context, &output, kExportLimit, &size),
              VYROLastOption(context));
    VYRFreeData(output);
}

// One iterator serves all the nested loops: for a key it steps through the subkeys, then the user
// IDs, and under each user ID the signatures. Each loop ends at the first nonzero result, which
// covers both the end of the list and an error.
void sWalk(VYRKeyDB* db)
{
    VYRKeyIter* iterator = nullptr;
    if (VYRNewKeyIterFromKeyDB(db, &iterator) != 0)
        return;
    VYRKeyDBObj* key = nullptr;
    while (VYRKeyIterNextKeyDBObj(iterator, kVYRKeyDBObjKind_Key, &key) == 0) {
        char name[256];
        size_t length = 0;
        VYRGetPrimaryUserIDName(key, name, sizeof name, &length);
        VYRKeyDBObj* object = nullptr;
        VYRKeyID id{};
        while (VYRKeyIterNextKeyDBObj(iterator, kVYRKeyDBObjKind_Subkey, &object) == 0)
            VYRGetKeyID(object, &id);
        while (VYRKeyIterNextKeyDBObj(iterator, kVYRKeyDBObjKind_UserID, &object) == 0) {
            VYRKeyDBObj* certificate = nullptr;
            while (VYRKeyIterNextKeyDBObj(iterator, kVYRKeyDBObjKind_Signature, &certificate) ==
                   0) {
                uint32_t count = 0;
                // Declared inside the loop so that every signature starts with a null pointer and
                // no list from the previous one can be freed again.
                char* emails = nullptr;
                if (VYRX509GetEmailsPrintable(certificate, &count, &emails, &length) == 0)
                    VYRFreeData(emails);
            }
        }
    }
    VYRFreeKeyIter(iterator);
}

void sImport(VYRContext* context, const uint8_t* data, size_t size, uint32_t format)
{
    VYRKeyDB* db = nullptr;
    if (VYRImport(context, &db, VYROInputBuffer(context, data, size),
                  VYROInputFormat(context, format), VYROLastOption(context)) != 0)
        return;
    // The walk and the export both borrow the database, so it is freed only after the two have
    // finished.
    sWalk(db);
    sExport(context, db);
    VYRFreeKeyDB(db);
}

void sImportRequest(VYRContext* context, const uint8_t* data, size_t size)
{
    VYRX509Template* request = nullptr;
    if (VYRNewX509Template(context, &request) != 0)
        return;
    // The result is ignored, since a refused request is an ordinary outcome here; the template is
    // freed either way.
    VYRX509TemplateImportCSR(request, data, size);
    VYRFreeX509Template(request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VYRContext* context = VYR::test::sharedContext();
    // All three readers get the same bytes from the start, with no byte set aside to choose
    // between them, so a seed made for one format also exercises the others.
    sImport(context, data, size, kVYRFormat_OpenPGP);
    sImport(context, data, size, kVYRFormat_PEMCertificate);
    sImportRequest(context, data, size);
    return 0;
}
