// Certificates for managed keys, requested, approved and imported through the client.

#include "tests/qel/internal/certifiedKeys.h"

#include "qel/internal/ParentLookup.h"
#include "qel/internal/VYRsdkUtil.h"

#include "tests/support/files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>

namespace VYR::test {

using qel::internal::CertificateApprovalOptions;
using qel::internal::MAK;
using qel::internal::VYRsdkUtil;

namespace {

// Goes into the expiration option of the issuer's own certificate alone. The certificates it
// grants take their terms from the default CertificateApprovalOptions in certifiedMAK.
constexpr uint32_t kIssuerDays = 30;

} // namespace

std::string requestFor(VYRKeyDBObj* key, const std::string& subject,
                       const std::vector<std::string>& extensions)
{
    // Has to live until outputOf returns, because openssl reads the key file by its path only when
    // the command runs.
    const ScratchFolder folder;
    const std::string keyFile = folder.write("key.pem", rsaPrivateKeyPem(key));
    std::vector<std::string> command = {"openssl", "req",   "-new", "-key",
                                        keyFile,   "-subj", subject};
    // Gives each extension an option of its own: {"a", "b"} ends the command with -addext a
    // -addext b. An empty list, as certifiedMAK passes it, adds nothing.
    for (const auto& extension : extensions) {
        command.push_back("-addext");
        command.push_back(extension);
    }
    return outputOf(command);
}

CertificateSettings mailCertificateSettings()
{
    CertificateSettings settings;
    settings.country = "DE";
    settings.organization = "Example Org";
    settings.organizationUnits = {"X", "Y"};
    settings.enabled = {"basic-constraint", "digitalsignature", "keyencipherment",
                        "email-protection"};
    return settings;
}

Issuer::Issuer(Session& session) : key(makeKey("Issuing Authority <ca@example.org>"))
{
    VYRContext* context = sharedContext();
    EXPECT_EQ(VYRCreateSelfSignedX509Certificate(key.key, &certificate,
                                                 VYROExpiration(context, kIssuerDays),
                                                 VYROLastOption(context)),
              kVYRError_NoErr);
    mak.reset(session.kms().importMAK("issuer", key.key));
}

CertifiedMAK certifiedMAK(Session& session, const Issuer& issuer, const std::string& userID,
                          const std::string& subject)
{
    CertifiedMAK made{makeKey(userID), nullptr, {}};
    // Imports the public part alone, so the secret key has to be lent to the MAK with unlock
    // further down.
    const std::unique_ptr<MAK> requested(
        session.kms().importMAK(userID, publicOnly(made.own.key).key));
    requested->requestCertificate(requestFor(made.own.key, subject, {}));
    requested->saveChanges();

    // Found anew by UUID, so that the approval works on the request as the server stored it and
    // not on the object that made it. The key is new, hence its one request is at index 0.
    const auto pending =
        qel::internal::findByUUID<MAK>(session.client.connection, requested->getUUID());
    pending->peekCertificateRequests()->at(0)->approve(*issuer.mak, issuer.certificate,
                                                       CertificateApprovalOptions());
    pending->saveChanges();

    // The approval was saved through another object, so the MAK is read again before its
    // certificate is imported.
    made.mak = qel::internal::findByUUID<MAK>(session.client.connection, requested->getUUID());
    made.mak->unlock(nullptr, made.own.key);
    made.mak->peekCertificateRequests()->at(0)->import();
    made.mak->saveChanges();
    // This fresh object replaces the unlocked one, which is why unlock is called once more before
    // the return.
    made.mak = qel::internal::findByUUID<MAK>(session.client.connection, requested->getUUID());

    // The client keeps its own copy of the key: the certificate joins its secret key there.
    const KeyDB issued(made.mak->getKeyDB());
    EXPECT_EQ(VYRCopyKeys(VYRPeekKeyDBRootKeySet(issued.get()), made.own.db.get(), nullptr),
              kVYRError_NoErr);
    // Looks the key up again after the copy, so that the certificate is sought on the key as the
    // database now holds it.
    made.own.key = VYRsdkUtil::firstKeyInKeyDB(made.own.db.get());
    VYRKeyDBObj* certificate = VYRsdkUtil::firstCertificate(made.own.key);
    EXPECT_NE(certificate, nullptr);
    // EXPECT_NE lets the function go on, so a missing certificate must not reach the export. The
    // PEM text then stays empty, which callers can test.
    if (certificate)
        made.certificatePem = VYRsdkUtil::exportCertificate(certificate);
    made.mak->unlock(nullptr, made.own.key);
    return made;
}

} // namespace VYR::test
