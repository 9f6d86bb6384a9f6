// Public MAKs made by the KMS manager: their fields, attributes, views, permissions and saves.

#include "tests/qel/api/session.h"
#include "tests/qel/faces.h"
#include "tests/qel/internal/testKeys.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

static_assert(!std::is_copy_constructible_v<qel::MAK>);
static_assert(std::is_same_v<std::underlying_type_t<qel::MAK::KeyMode>, int>);

/// A logged-in connection and a KMS manager over it.
struct Kms : Served {
    // The comma expression logs in first and then passes the connection on as one argument. The
    // Served base is complete by then, so the connection exists.
    Kms() : kms((logIn(), *connection)) {}

    std::unique_ptr<qel::MAK> create(const std::string& name)
    {
        // createMAK returns a raw pointer that the caller owns, so it is wrapped at once.
        return std::unique_ptr<qel::MAK>(kms.createMAK(name.c_str()));
    }

    // As a member of the derived struct, the manager is destroyed before the connection in the
    // base that it uses.
    qel::KMSManager kms;
};

/// The names and values of an attribute list, walked once.
std::vector<std::string> walked(qel::AttributeValueList& list)
{
    std::vector<std::string> found;
    qel::AttributeValueList::AttributeValueListIterator at(list);
    while (at.hasNext()) {
        qel::AttributeValue* attribute = at.next();
        found.push_back(text(attribute->getAttribute()) + "=" + text(attribute->getValue()));
    }
    return found;
}

} // namespace

TEST(PublicMAK, IsMadeRenamedSavedAndRemoved)
{
    Kms session;
    const std::unique_ptr<qel::MAK> mak(session.kms.createMAK(utf16("first").data()));
    EXPECT_EQ(text(mak->getName()), "first");
    EXPECT_EQ(mak->getKeyMode(), qel::MAK::kVYRqelKeyMode_SKM);
    const std::string uuid = text(mak->getUUID());
    ASSERT_FALSE(uuid.empty());
    EXPECT_FALSE(mak->isDirty());

    // The new name stays local and only marks the MAK as changed until saveChanges sends it.
    mak->setName("renamed");
    EXPECT_TRUE(mak->isDirty());
    mak->saveChanges();
    EXPECT_FALSE(mak->isDirty());
    EXPECT_EQ(session.count("SaveMAKChanges"), 1u);
    // Saving a MAK without changes sends nothing, so the count stays at 1.
    mak->saveChanges();
    EXPECT_EQ(session.count("SaveMAKChanges"), 1u);

    mak->remove();
    // The wrapper stays readable after the removal. The second remove still goes to the server,
    // which no longer knows the MAK.
    EXPECT_EQ(text(mak->getUUID()), uuid);
    EXPECT_EQ(thrown<qel::SoapException>([&] { mak->remove(); }), kKeyServerFault_NotFound);
}

TEST(PublicMAK, CreatorsRefuseBeforeSending)
{
    Kms session;
    // The login has already been recorded, so the refusals are measured against this count and not
    // against zero.
    const size_t before = session.server.requests().size();
    for (const int algorithm : faces::kRefusedAlgorithms)
        EXPECT_EQ(thrown<qel::VYRException>([&] {
                      session.kms.createMAKCustom("x", 1024,
                                                  static_cast<VYRPublicKeyAlgorithm_>(algorithm));
                  }),
                  kVYRError_UnsupportedAlgorithm)
            << algorithm;
    EXPECT_EQ(thrown<qel::Exception>([&] { session.kms.createMAK(static_cast<char*>(nullptr)); }),
              kVYRError_UnknownError);
    EXPECT_EQ(session.server.requests().size(), before);

    // A null UTF-16 name counts as an empty one and is accepted, while the null UTF-8 name above
    // is refused before anything is sent.
    const std::unique_ptr<qel::MAK> unnamed(
        session.kms.createMAK(static_cast<unsigned short*>(nullptr)));
    EXPECT_EQ(text(unnamed->getName()), "");
    const std::unique_ptr<qel::MAK> other(session.kms.createMAK("other"));
    EXPECT_NE(text(other->getUUID()), text(unnamed->getUUID()));
}

TEST(PublicMAK, AttributesAreAddedRemovedAndWalkedBothWays)
{
    Kms session;
    const auto mak = session.create("attributed");
    mak->addAttribute("colour", "red");
    mak->addAttribute(utf16("size").data(), utf16("large").data());
    // Names differ by case, so "Colour" stands beside "colour". Adding an existing name throws and
    // keeps the old value, "red".
    mak->addAttribute("Colour", "blue");
    EXPECT_EQ(thrown<qel::VYRException>([&] { mak->addAttribute("colour", "green"); }),
              kVYRError_ItemAlreadyExists);
    EXPECT_EQ(thrown<qel::VYRException>([&] { mak->addAttribute("", "green"); }),
              kVYRError_BadParams);
    // Null UTF-8 text fails during its conversion with the unknown error. Null UTF-16 text becomes
    // an empty name, which then fails as a bad parameter.
    EXPECT_EQ(thrown<qel::Exception>([&] { mak->removeAttribute(static_cast<char*>(nullptr)); }),
              kVYRError_UnknownError);
    EXPECT_EQ(thrown<qel::VYRException>(
                  [&] { mak->removeAttribute(static_cast<unsigned short*>(nullptr)); }),
              kVYRError_BadParams);
    EXPECT_EQ(thrown<qel::VYRException>([&] { mak->removeAttribute("absent"); }),
              kVYRError_ItemNotFound);

    qel::AttributeValueList* list = mak->peekAttributes();
    EXPECT_EQ(mak->peekAttributes(), list);
    const std::vector<std::string> all = {"colour=red", "size=large", "Colour=blue"};
    EXPECT_EQ(walked(*list), all);
    // The second walk repeats the first because the position belongs to the iterator and not to
    // the list.
    EXPECT_EQ(walked(*list), all);

    // Held by pointer so that it can be destroyed midway, while the attribute it returned is still
    // in use.
    auto first = std::make_unique<qel::AttributeValueList::AttributeValueListIterator>(*list);
    EXPECT_FALSE(first->hasPrevious());
    qel::AttributeValue* red = first->next();
    first->next();
    first->next();
    EXPECT_FALSE(first->hasNext());
    EXPECT_EQ(thrown<qel::VYRException>([&] { first->next(); }), kVYRError_EndOfIteration);
    // The failed next() left the iterator on the third entry, so stepping back gives "size" and
    // then "colour".
    EXPECT_EQ(text(first->previous()->getAttribute()), "size");
    EXPECT_EQ(text(first->previous()->getAttribute()), "colour");
    EXPECT_EQ(thrown<qel::VYRException>([&] { first->previous(); }), kVYRError_EndOfIteration);
    first.reset();

    qel::AttributeValueList::AttributeValueListIterator second(*list);
    qel::AttributeValue* again = second.next();
    // The two iterators return separate objects for the same entry. A value set through one is
    // seen through the other, and red stays usable after its iterator is gone.
    EXPECT_NE(again, red);
    red->setValue(utf16("crimson").data());
    EXPECT_EQ(text(again->getValue()), "crimson");

    mak->removeAttribute(utf16("size").data());
    // The list lent before the changes follows them without a new peek: both the new value and the
    // removal show.
    EXPECT_EQ(walked(*list), (std::vector<std::string>{"colour=crimson", "Colour=blue"}));
    EXPECT_TRUE(mak->isDirty());
    mak->saveChanges();
    EXPECT_FALSE(mak->isDirty());
}

TEST(PublicMAK, PermissionsAreFetchedOnceAndFollowEverySet)
{
    Kms session;
    const auto source = session.create("source");
    const auto target = session.create("target");
    const std::string sourceUUID = text(source->getUUID());
    const std::string targetUUID = text(target->getUUID());
    // The rule is placed on the server directly, so the source's first peek has something to
    // fetch.
    session.server.setPermissions(sourceUUID, {{"source-consumer-uuid", "consumer-1",
                                                "target-mak-uuid", sourceUUID, "read"}});

    // A second wrapper over the same MAK, as handed out by lists and parents.
    qel::MAK sameTarget(target->getImpl(), false);
    // Peeked before target is given any rules, so the checks below can tell whether this older
    // view keeps up.
    qel::PermissionList* stale = sameTarget.peekPermissions();
    EXPECT_EQ(sameTarget.peekPermissions(), stale);

    qel::PermissionList* rules = source->peekPermissions();
    EXPECT_EQ(source->peekPermissions(), rules);
    // Four peeks over two MAKs make two fetches. The result is kept with the MAK, so a second
    // wrapper over it does not ask again.
    EXPECT_EQ(session.count("GetMAKPermissions"), 2u);

    target->setPermissions(*rules);
    // The view that the other wrapper lent stays valid, and shows the copy.
    source->setPermissions(*stale);
    EXPECT_EQ(sameTarget.peekPermissions(), stale);
    // Setting a MAK's permissions from its own view must not empty the list while it is being
    // copied. None of the sets causes another fetch.
    source->setPermissions(*source->peekPermissions());
    EXPECT_EQ(session.count("GetMAKPermissions"), 2u);

    target->saveChanges();
    const auto saved = session.server.permissions(targetUUID);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].source, "consumer-1");
    // The rule was copied from source with sourceUUID as its target. On the save it names the MAK
    // it now belongs to, while its consumer, "consumer-1", is unchanged.
    EXPECT_EQ(saved[0].target, targetUUID);
    EXPECT_FALSE(target->isDirty());
}

TEST(PublicMAK, AFailedFirstPeekAsksAgain)
{
    Kms session;
    const auto mak = session.create("fetched");
    // The fault is used up by the first peek. A failure must not be remembered as an empty list,
    // so the second peek asks again and both requests are counted.
    session.server.plan({.operation = "GetMAKPermissions", .detail = kVYRError_ItemNotFound});
    EXPECT_EQ(thrown<qel::SoapException>([&] { mak->peekPermissions(); }), kVYRError_ItemNotFound);
    EXPECT_NE(mak->peekPermissions(), nullptr);
    EXPECT_EQ(session.count("GetMAKPermissions"), 2u);
}

TEST(PublicMAK, ARequestIsApprovedByAnIssuerAndBoundToTheKey)
{
    Kms session;
    session.server.setCertificateSettings(
        {.organization = "Example Org", .enabled = {"digitalsignature", "email-protection"}});
    const TestKey owner = makeKey("Owner <owner@example.org>");
    // Only the public half is imported, which is why the import of the certificate below needs the
    // owner's key to unlock the MAK.
    const std::unique_ptr<qel::MAK> mak(
        session.kms.importMAK("subject", publicOnly(owner.key).key));
    const ScratchFolder folder;
    // The openssl tool signs the request itself, so it needs the private key in a file; the
    // scratch folder holds it for the length of the test.
    const std::string keyFile = folder.write("key.pem", rsaPrivateKeyPem(owner.key));
    mak->requestCertificate(
        outputOf({"openssl", "req", "-new", "-key", keyFile, "-subj", "/CN=Owner"}).c_str());
    // Saving here leaves the MAK clean, so the change seen after the approval can only come from
    // the approval.
    mak->saveChanges();

    VYRContext* context = sharedContext();
    const TestKey issuing = makeKey("Issuing Authority <ca@example.org>");
    VYRKeyDBObj* anchor = nullptr;
    // The certificate is added to the issuing key before that key is imported, so that the issuer
    // MAK includes it.
    ASSERT_EQ(VYRCreateSelfSignedX509Certificate(issuing.key, &anchor, VYROExpiration(context, 30),
                                                 VYROLastOption(context)),
              0);
    const std::unique_ptr<qel::MAK> issuer(session.kms.importMAK("issuer", issuing.key));
    // A valid certificate that belongs to another key, used to show that approve checks it against
    // the issuer.
    const TestKey stranger = makeKey("Stranger <stranger@example.org>");
    VYRKeyDBObj* foreign = nullptr;
    ASSERT_EQ(VYRCreateSelfSignedX509Certificate(
                  stranger.key, &foreign, VYROExpiration(context, 30), VYROLastOption(context)),
              0);

    qel::CertificateRequestList::CertificateRequestListIterator at(*mak->peekCertificateRequests());
    qel::CertificateRequestList::CertificateRequest* request = at.next();
    const qel::CertificateRequestList::CertificateApprovalOptions options;
    EXPECT_EQ(thrown<qel::VYRException>([&] { request->approve(*issuer, foreign, options); }),
              kVYRError_IssuerCertificateNotFound);
    // The refused approval must leave the request open, so that the right certificate can still be
    // used on the next line.
    EXPECT_FALSE(request->isApproved());
    request->approve(*issuer, anchor, options);
    EXPECT_TRUE(request->isApproved());
    EXPECT_TRUE(mak->isDirty());
    // Approval only attaches the certificate to the request. Binding it to the key takes the
    // unlocked private key, so the import fails until unlock has been called.
    EXPECT_EQ(thrown<qel::VYRException>([&] { request->import(); }), kVYRError_KeyLocked);
    mak->unlock(nullptr, owner.key);
    request->import();
    mak->saveChanges();

    // The key now carries the certificate, issued by the authority.
    const KeyDB held(mak->getKeyDB());
    Owned<VYRKeyIter, VYRFreeKeyIter> walk;
    ASSERT_EQ(VYRNewKeyIterFromKeyDB(held.get(), out(walk)), 0);
    VYRKeyDBObj* object = nullptr;
    // One iterator goes down from the key to its user ID and then to a signature. It keeps its
    // position between calls, so their order decides which signature is read.
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Key, &object), 0);
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_UserID, &object), 0);
    VYRKeyDBObj* certificate = nullptr;
    ASSERT_EQ(VYRKeyIterNextKeyDBObj(walk.get(), kVYRKeyDBObjKind_Signature, &certificate), 0);
    char issuerText[512] = {};
    size_t size = 0;
    // At most 511 bytes are written into a zeroed array of 512, so the text stays terminated when
    // it is printed on failure.
    ASSERT_EQ(VYRGetKeyDBObjDataProperty(certificate, kVYRCertificateProperty_IssuerText,
                                         issuerText, sizeof issuerText - 1, &size),
              0);
    EXPECT_NE(std::string(issuerText, size).find("Issuing Authority"), std::string::npos)
        << issuerText;
}

TEST(PublicMAK, CertificateRequestsAreQueuedWalkedAndRejected)
{
    Kms session;
    const auto mak = session.create("requesting");
    // The request text is queued as given and not parsed here, so any words will do.
    mak->requestCertificate("first request");
    mak->requestCertificate(utf16("second request").data());
    EXPECT_TRUE(mak->isDirty());

    qel::CertificateRequestList* requests = mak->peekCertificateRequests();
    EXPECT_EQ(mak->peekCertificateRequests(), requests);
    qel::CertificateRequestList::CertificateRequestListIterator at(*requests);
    qel::CertificateRequestList::CertificateRequest* first = at.next();
    EXPECT_EQ(text(first->getRequest()), "first request");
    EXPECT_FALSE(first->isApproved());
    EXPECT_EQ(thrown<qel::VYRException>([&] { first->import(); }), kVYRError_NoCertificate);
    // A request counts as approved while it holds a certificate text, whatever the text says;
    // setting an empty one takes the approval back.
    first->importCertificate("a certificate");
    EXPECT_TRUE(first->isApproved());
    first->importCertificate(utf16("").data());
    EXPECT_FALSE(first->isApproved());
    // The request is rejected while the iterator stands on it, and the iterator must remain usable
    // afterwards.
    at.next()->reject();
    EXPECT_FALSE(at.hasNext());

    qel::CertificateRequestList::CertificateApprovalOptions options;
    options.setExpiration(30);
    options.setCreation(0);
    mak->saveChanges();
    EXPECT_FALSE(mak->isDirty());
}
