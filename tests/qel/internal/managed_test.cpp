// MAKs, MEK series, MEKs and MSDs in each key mode, against the test key server over TLS.

#include "qel/internal/AuthenticationManager.h"
#include "qel/internal/KMSManager.h"
#include "qel/internal/ParentLookup.h"
#include "qel/internal/SoapException.h"
#include "qel/internal/VYRsdkUtil.h"

#include "common/owned.h"
#include "tests/qel/internal/keySession.h"
#include "tests/qel/internal/testKeys.h"
#include "tests/server/KeyServer.h"
#include "tests/support/context.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

using namespace VYR;
using namespace VYR::qel::internal;
using namespace VYR::test;

namespace {

// Copies the bytes out, so that results can be compared by value and outlive the Data they came
// from.
std::vector<unsigned char> bytesOf(const Data& data)
{
    return {data.peekData(), data.peekData() + data.getSize()};
}

std::vector<unsigned char> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

} // namespace

namespace {

/// A MAK of one key mode, with the client key that unlocks it where the mode takes one.
struct ModeCase {
    // The name also serves as the MAK's name on the server and as part of the client key's user
    // ID.
    const char* name;
    int mode;
    // The two flags differ only for SCKM, where the server can read MEKs but not MSDs.
    bool mekOpaque; ///< the server holds MEK bytes it cannot read
    bool msdOpaque;
};

// Tests also index this table by mode constant, as in kModes[kVYRqelKeyMode_CKM], so each row has
// to sit at the position equal to its constant's value.
constexpr ModeCase kModes[] = {
    {"SKM", kVYRqelKeyMode_SKM, false, false},
    {"CKM", kVYRqelKeyMode_CKM, true, true},
    {"GKM", kVYRqelKeyMode_GKM, true, true},
    {"SCKM", kVYRqelKeyMode_SCKM, false, true},
};

/// Makes a MAK of the case's mode on the server, and unlocks any copy of it.
class ModeKeys {
public:
    // SKM gets no client key, because the server makes that MAK itself. GKM is the only mode whose
    // key has a passphrase.
    explicit ModeKeys(const ModeCase& mode) : mode_(mode)
    {
        if (mode_.mode != kVYRqelKeyMode_SKM)
            full_ = makeKey(std::string(mode_.name) + " <key@example.com>",
                            mode_.mode == kVYRqelKeyMode_GKM ? kKeyPassphrase : "");
    }

    // The server receives only what the mode allows, while full_ keeps the complete key for
    // unlocking. The reduced keys are temporaries that live until the end of the full expression,
    // so their pointers hold for the whole importMAK call but not after it.
    std::unique_ptr<MAK> create(KMSManager kms)
    {
        switch (mode_.mode) {
        case kVYRqelKeyMode_CKM:
            return std::unique_ptr<MAK>(kms.importMAK(mode_.name, publicOnly(full_.key).key));
        case kVYRqelKeyMode_GKM:
            return std::unique_ptr<MAK>(kms.importMAK(mode_.name, full_.key));
        case kVYRqelKeyMode_SCKM:
            return std::unique_ptr<MAK>(
                kms.importMAK(mode_.name, withPublicSubkeys(full_.key).key));
        default:
            return std::unique_ptr<MAK>(kms.createMAK(mode_.name));
        }
    }

    // GKM unlocks by passphrase alone, as its MAK was imported with the protected secrets. The
    // other modes are handed the complete client key.
    void unlock(MAK& mak)
    {
        VYRContext* context = sharedContext();
        if (mode_.mode == kVYRqelKeyMode_GKM)
            mak.unlock(VYROPassphrase(context, kKeyPassphrase), nullptr);
        else
            mak.unlock(nullptr, full_.key);
    }

private:
    // Held by reference, so the case must outlive this object; the rows of kModes do, being
    // static.
    const ModeCase& mode_;
    TestKey full_;
};

} // namespace

TEST(ManagedKeys, EachModeKeepsKeysAndDataAsTheModeSays)
{
    Session session;
    const auto document = bytesOf("A document that only its owners may read.");
    const std::vector<unsigned char> given(16, 0x5A);
    for (const auto& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ModeKeys keys(mode);
        const auto mak = keys.create(session.kms());
        ASSERT_EQ(mak->getKeyMode(), mode.mode);
        // Only under CKM does the server hold no private key. Under GKM it holds one that is
        // protected by the passphrase, and under SCKM one whose subkeys are public.
        EXPECT_EQ(contains(session.server.heldKeyblock(mak->getUUID()), "PRIVATE KEY"),
                  mode.mode != kVYRqelKeyMode_CKM);

        const std::unique_ptr<MEKSeries> series(session.kms().createMEKSeries("series", *mak));
        const std::unique_ptr<MEK> mek(series->createMEK());
        // The lock state belongs to a MAK object, and a copy starts out locked. That is why the
        // parent reached from the MEK is unlocked here, and not mak.
        keys.unlock(*mek->peekParentMAK());
        const std::unique_ptr<Data> made(mek->getData());
        ASSERT_EQ(made->getSize(), 32u);
        // Growing from 32 to 48 bytes keeps the first 32 as they were, so that data encrypted
        // under the shorter MEK remains readable with that prefix.
        mek->resize(48);
        const std::unique_ptr<Data> grown(mek->getData());
        ASSERT_EQ(grown->getSize(), 48u);
        EXPECT_TRUE(std::equal(made->peekData(), made->peekData() + 32, grown->peekData()));
        const std::unique_ptr<MEK> imported(series->importMEK(given.data(), given.size()));
        const std::unique_ptr<MSD> msd(
            session.kms().importMSD("doc", *mak, document.data(), document.size()));

        // These are the bytes as the server stores them, read directly from the test server and
        // not through a client that might decrypt them.
        const auto heldMEK = session.server.heldBytes(mek->getUUID());
        const auto heldMSD = session.server.heldBytes(msd->getUUID());
        ASSERT_TRUE(heldMEK && heldMSD);
        EXPECT_EQ(heldMEK->encrypted, mode.mekOpaque);
        // Compares two booleans: stored bytes equal the real key exactly when the server can read
        // them. Under SCKM the MEK bytes match, while the document's text below must not be found
        // in the stored MSD.
        EXPECT_EQ(bytesOf(heldMEK->data) == bytesOf(*grown), !mode.mekOpaque);
        EXPECT_EQ(heldMSD->encrypted, mode.msdOpaque);
        EXPECT_EQ(contains(heldMSD->data, "only its owners"), !mode.msdOpaque);

        // A second client shares no objects with the first, so whatever it reads has come back
        // from the server, and its MAKs start out locked.
        Client other(session.server);
        const auto mek2 = findByUUID<MEK>(other.connection, mek->getUUID());
        const auto imported2 = findByUUID<MEK>(other.connection, imported->getUUID());
        const auto msd2 = findByUUID<MSD>(other.connection, msd->getUUID());
        if (mode.mode != kVYRqelKeyMode_SKM) {
            // getData gives ownership to its caller, hence the unique_ptr around a call that is
            // expected to throw.
            EXPECT_EQ(codeOf([&] { std::unique_ptr<Data>(mek2->getData()); }), kVYRError_KeyLocked);
            EXPECT_EQ(codeOf([&] { msd2->peekData(); }), kVYRError_KeyLocked);
            // Each fetched object reaches a parent MAK of its own, so unlocking one does not help
            // the other two.
            keys.unlock(*mek2->peekParentMAK());
            keys.unlock(*imported2->peekParentMAK());
            keys.unlock(*msd2->peekParentMAK());
        }
        // The temporary Data lasts until the end of the statement, and bytesOf has copied its
        // contents by then.
        EXPECT_EQ(bytesOf(*std::unique_ptr<Data>(mek2->getData())), bytesOf(*grown));
        EXPECT_EQ(bytesOf(*std::unique_ptr<Data>(imported2->getData())), given);
        EXPECT_EQ(bytesOf(*msd2->peekData()), document);
    }
}

TEST(ManagedKeys, ClientMadeMEKsGrowOnlyAndSizesBeyondTheWireAreRefused)
{
    Session session;
    const ModeCase& ckm = kModes[kVYRqelKeyMode_CKM];
    ModeKeys keys(ckm);
    const auto mak = keys.create(session.kms());
    const std::unique_ptr<MEKSeries> series(session.kms().createMEKSeries("series", *mak));
    const std::unique_ptr<MEK> mek(series->createMEK());
    // Resizing needs the current key bytes, so a locked parent stops it with KeyLocked.
    EXPECT_EQ(codeOf([&] { mek->resize(48); }), kVYRError_KeyLocked);
    keys.unlock(*mek->peekParentMAK());
    // Taken before the refused calls, so the later comparison shows that neither of them sent a
    // save.
    const size_t saves = session.count("SaveMEKData");
    // The MEK has 32 bytes already; asking for the same size is no growth and is refused.
    EXPECT_EQ(codeOf([&] { mek->resize(32); }), kVYRError_UnknownError);
    // Cut to 32 bits this size would be 64, which looks like a valid growth from 32. The check
    // must therefore happen on the full value, before it is narrowed for the wire.
    EXPECT_EQ(codeOf([&] { mek->resize((1UL << 32) + 64); }), kVYRError_BadParams);
    EXPECT_EQ(session.count("SaveMEKData"), saves);

    const auto skm = std::unique_ptr<MAK>(session.kms().createMAK("skm"));
    const unsigned char byte = 0;
    const size_t imports = session.count("ImportMSD");
    // The buffer holds one byte while the stated length is 4 GiB, so the size must be refused
    // before any data is read.
    EXPECT_EQ(codeOf([&] { session.kms().importMSD("big", *skm, &byte, 1UL << 32); }),
              kVYRError_BadParams);
    EXPECT_EQ(session.count("ImportMSD"), imports);
    EXPECT_EQ(codeOf([&] { session.kms().createMAKCustom("big", 1UL << 32, 1); }),
              kVYRError_BadParams);
    EXPECT_EQ(session.count("CreateMAKCustom"), 0u);
}

TEST(ManagedKeys, RenamingAnUnreadEncryptedMSDKeepsItsData)
{
    Session session;
    ModeKeys keys(kModes[kVYRqelKeyMode_GKM]);
    const auto mak = keys.create(session.kms());
    const auto document = bytesOf("kept through a rename");
    // The MAK has not been unlocked at this point: importing needs only its public part, while
    // reading the data back needs the secrets.
    const std::unique_ptr<MSD> msd(
        session.kms().importMSD("before", *mak, document.data(), document.size()));

    Client other(session.server);
    const auto unread = findByUUID<MSD>(other.connection, msd->getUUID());
    unread->setName("after");
    // Even a change of name needs the key here, because this client has not read the data yet. The
    // save fails before any request goes out, and the MSD stays dirty so that the same change can
    // be saved after unlocking.
    EXPECT_EQ(codeOf([&] { unread->saveChanges(); }), kVYRError_KeyLocked);
    EXPECT_EQ(session.count("SaveMSDChanges"), 0u);
    EXPECT_TRUE(unread->isDirty());
    keys.unlock(*unread->peekParentMAK());
    unread->saveChanges();
    EXPECT_FALSE(unread->isDirty());
    EXPECT_TRUE(session.server.heldBytes(msd->getUUID())->encrypted);

    // A third client is used because the second holds its own copy; only a new fetch shows what
    // the server kept.
    Client third(session.server);
    const auto renamed = findByUUID<MSD>(third.connection, msd->getUUID());
    EXPECT_EQ(renamed->getName(), "after");
    keys.unlock(*renamed->peekParentMAK());
    EXPECT_EQ(bytesOf(*renamed->peekData()), document);
}

TEST(ManagedKeys, AFailedSaveSendsNoPermissionsAndStaysDirty)
{
    Session session;
    const std::unique_ptr<MAK> mak(session.kms().createMAK("owned"));
    qel__PermissionRule rule;
    std::string consumer = "consumer-1";
    rule.source_choice = 2;
    rule.source.source_consumer_uuid = consumer.data();
    // Only the kind of target is chosen and no UUID is set; the stored rule is later expected to
    // carry the MAK's own UUID.
    rule.target_choice = 1;
    rule.action = kVYRqelPermissionAction_Read;
    mak->setName("renamed");
    mak->setPermissions(PermissionList({rule}));
    // The planned failure covers one answer only, so the second saveChanges further down goes
    // through.
    session.server.plan({.operation = "SaveMAKChanges", .detail = kVYRError_ItemNotFound});
    EXPECT_EQ(codeOf([&] { mak->saveChanges(); }), kVYRError_ItemNotFound);
    EXPECT_TRUE(mak->isDirty());
    // The MAK's own fields are sent before its permissions, and a failure there ends the save. The
    // order keeps the server from holding new rules for a MAK whose other changes were refused.
    EXPECT_EQ(session.count("SetMAKPermissions"), 0u);

    // Since the MAK stayed dirty, repeating the call sends both the new name and the rules without
    // setting them again.
    mak->saveChanges();
    EXPECT_FALSE(mak->isDirty());
    const auto rules = session.server.permissions(mak->getUUID());
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].target, mak->getUUID());
    EXPECT_EQ(rules[0].source, consumer);
    EXPECT_EQ(findByUUID<MAK>(session.client.connection, mak->getUUID())->getName(), "renamed");
}

TEST(ManagedKeys, FailedUnlocksAndKeyChangesLeaveTheMAKAsItWas)
{
    Session session;
    ModeKeys keys(kModes[kVYRqelKeyMode_SCKM]);
    const auto mak = keys.create(session.kms());
    const TestKey stranger = makeKey("stranger");
    VYRContext* context = sharedContext();
    // A key that does not belong to the MAK gives BadParams, whereas the right key with a wrong
    // passphrase gives BadPassphrase, as the GKM part below shows.
    EXPECT_EQ(codeOf([&] { mak->unlock(VYROPassphrase(context, ""), stranger.key); }),
              kVYRError_BadParams);
    EXPECT_TRUE(mak->isLocked());
    keys.unlock(*mak);
    EXPECT_FALSE(mak->isLocked());
    const std::unique_ptr<MAK> copy(new MAK(*mak));
    EXPECT_TRUE(copy->isLocked()) << "a copy holds no client key";

    // setKey compares the new key with the current one before it changes anything, so the MAK is
    // not even marked dirty.
    EXPECT_EQ(codeOf([&] { mak->setKey(stranger.key); }), kVYRError_BadParams);
    EXPECT_FALSE(mak->isDirty());
    const KeyDB held(mak->getKeyDB());
    // The key ID and the key database must still agree after the refusal; a half-done replacement
    // would leave them naming different keys.
    EXPECT_NO_THROW(
        VYRsdkUtil::checkKeyID(mak->getKeyID(), VYRsdkUtil::firstKeyInKeyDB(held.get())));

    ModeKeys gkm(kModes[kVYRqelKeyMode_GKM]);
    const auto guarded = gkm.create(session.kms());
    EXPECT_EQ(codeOf([&] { guarded->unlock(VYROPassphrase(context, "wrong"), nullptr); }),
              kVYRError_BadPassphrase);
    EXPECT_TRUE(guarded->isLocked());
}

TEST(ManagedKeys, CustomKeysTakeTheWireAlgorithmOrNone)
{
    Session session;
    // These four values are refused by the client itself, as the unchanged request count shows.
    for (const int32_t algorithm : {0x7FFFFFFF, -1, 18, 19})
        EXPECT_EQ(codeOf([&] { session.kms().createMAKCustom("x", 1024, algorithm); }),
                  kVYRError_UnsupportedAlgorithm)
            << algorithm;
    EXPECT_EQ(session.count("CreateMAKCustom"), 0u);
    // Only 16 and 17 go out as DSA, and every other number listed goes out as RSA. Note the
    // neighbours: -2 is sent as RSA, while -1 above is refused.
    const struct {
        int32_t algorithm;
        const char* word;
    } sent[] = {{16, "DSA"}, {17, "DSA"}, {1, "RSA"}, {0, "RSA"}, {20, "RSA"}, {-2, "RSA"}};
    for (const auto& [algorithm, word] : sent) {
        // A planned failure lets the request reach the server, where lastRequest can read it,
        // without a MAK being made. It is planned again in each round because it is used up by one
        // call.
        session.server.plan({.operation = "CreateMAKCustom", .detail = kVYRError_ItemNotFound});
        EXPECT_EQ(codeOf([&, algorithm = algorithm] {
                      session.kms().createMAKCustom("x", 1024, algorithm);
                  }),
                  kVYRError_ItemNotFound);
        // The brackets on both sides make the word match the whole text of an element and not a
        // part of a longer one.
        EXPECT_TRUE(contains(session.lastRequest(), std::string(">") + word + "</")) << algorithm;
    }
}

TEST(ManagedKeys, VerificationSendsPublicPartsAndReadsEveryWord)
{
    Session session;
    const TestKey key = makeKey("verified");
    const std::unique_ptr<VerificationResult> result(session.kms().verifyCertificate(key.key));
    // The key passed in has its secrets, so leaving them out is the work of verifyCertificate and
    // not of the caller.
    EXPECT_FALSE(contains(session.lastRequest(), "PRIVATE KEY"));
    EXPECT_TRUE(contains(session.lastRequest(), "PUBLIC KEY"));
    EXPECT_FALSE(result->wasVerified());

    using Entries = std::vector<qel__VerificationResponseEntry>;
    // A certificate counts as verified only with a Trusted entry and no Expired or Revoked one, in
    // whichever order they come. An empty answer or Valid alone is not enough.
    const struct {
        Entries entries;
        bool verified;
    } cases[] = {
        {{}, false},
        {{kVYRqelVerificationResponseEntry_Trusted}, true},
        {{kVYRqelVerificationResponseEntry_Trusted, kVYRqelVerificationResponseEntry_Expired},
         false},
        {{kVYRqelVerificationResponseEntry_Revoked, kVYRqelVerificationResponseEntry_Trusted},
         false},
        {{kVYRqelVerificationResponseEntry_Valid}, false},
    };
    for (const auto& [entries, verified] : cases) {
        const VerificationResult verdict(session.client.connection, {entries});
        EXPECT_EQ(verdict.wasVerified(), verified);
    }
}

TEST(ManagedKeys, CertificateRequestsTravelWithSavesUntilImportedOrRejected)
{
    Session session;
    ModeKeys keys(kModes[kVYRqelKeyMode_CKM]);
    const auto mak = keys.create(session.kms());
    mak->requestCertificate("first request");
    mak->requestCertificate("second request");
    mak->requestCertificate("third request");
    mak->saveChanges();
    // Bound by reference, so that changes to the requests act on the MAK's own list and are seen
    // by its next save.
    CertificateRequestList& requests = *mak->peekCertificateRequests();
    requests.at(0)->reject();
    // Rejecting the first request does not remove it at once: index 1 still means the second
    // request here. It is gone only from the MAK fetched after the save, where the second request
    // has index 0.
    requests.at(1)->importCertificate("issued elsewhere");
    EXPECT_TRUE(mak->isDirty());
    mak->saveChanges();

    const auto fetched = findByUUID<MAK>(session.client.connection, mak->getUUID());
    const CertificateRequestList& held = *fetched->peekCertificateRequests();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held.at(0)->getRequest(), "second request");
    EXPECT_EQ(held.at(0)->getCertificate(), "issued elsewhere");
    EXPECT_TRUE(held.at(0)->isApproved());
    EXPECT_EQ(held.at(1)->getRequest(), "third request");
    EXPECT_FALSE(held.at(1)->isApproved());

    // An import checks for a certificate, then the lock, then the mode, changing nothing.
    EXPECT_EQ(codeOf([&] { held.at(1)->import(); }), kVYRError_NoCertificate);
    EXPECT_EQ(codeOf([&] { held.at(0)->import(); }), kVYRError_KeyLocked);
    const std::unique_ptr<MAK> skm(session.kms().createMAK("skm"));
    skm->requestCertificate("request");
    skm->peekCertificateRequests()->at(0)->importCertificate("certificate");
    EXPECT_EQ(codeOf([&] { skm->peekCertificateRequests()->at(0)->import(); }),
              kVYRError_KeyUnavailable);
    // The request must still be marked for sending after the failed import, or the certificate
    // just added would be left out of the next save.
    EXPECT_TRUE(skm->peekCertificateRequests()->at(0)->shouldSendToServer());
}

TEST(ManagedKeys, ACertificateRequestIsFiledAsItStands)
{
    Session session;
    const std::string request =
        "-----BEGIN CERTIFICATE REQUEST-----\nAAAA\n-----END CERTIFICATE REQUEST-----\n";
    // The refusal ends the call once the request has been recorded; only the text that was sent
    // matters here.
    session.server.plan({.operation = "ImportMAK", .detail = kVYRError_ItemNotFound});
    EXPECT_EQ(codeOf([&] { session.kms().requestCertificate(request); }), kVYRError_ItemNotFound);
    const auto sent = session.lastRequest();
    std::string escaped;
    // Builds the text as it looks on the wire, where each line feed becomes a five-character
    // reference. Finding it between the tags shows that the request was neither trimmed nor
    // rewrapped.
    for (const char c : request)
        escaped += c == '\n' ? std::string("&#xA;") : std::string(1, c);
    EXPECT_TRUE(contains(sent, "<keyblock>" + escaped + "</keyblock>"));
    // Both spellings of an empty element mean the same in XML, so either is accepted.
    EXPECT_TRUE(contains(sent, "<name></name>") || contains(sent, "<name/>"));
}

TEST(ManagedKeys, SeriesAndMEKsSaveTheirOwnFieldsAndFindTheirParentsOnce)
{
    Session session;
    const std::unique_ptr<MAK> mak(session.kms().createMAK("parent"));
    const std::unique_ptr<MEKSeries> series(session.kms().createMEKSeries("series", *mak));
    const std::unique_ptr<MEK> first(series->createMEK());
    const std::unique_ptr<MEK> second(series->createMEK());
    // The current MEK is the one made last. The caller owns this result, unlike the list from
    // getAllMEKs, which the series keeps.
    EXPECT_EQ(std::unique_ptr<MEK>(series->getCurrentMEK())->getUUID(), second->getUUID());
    MEKList* all = series->getAllMEKs();
    EXPECT_EQ(all->getMEKUUIDs(), (std::vector<std::string>{first->getUUID(), second->getUUID()}));
    const size_t asked = session.count("GetAllMEKs");
    // The second call returns the same pointer and sends no request, so the list is fetched once
    // per series object.
    EXPECT_EQ(series->getAllMEKs(), all);
    EXPECT_EQ(session.count("GetAllMEKs"), asked);

    series->setName("renamed");
    series->setEndOfLife(2000000000);
    series->saveChanges();
    const std::string saved = session.lastRequest();
    // A series save carries only its own fields and sends the count and the parent empty. The
    // server must ignore these, which is why a fresh copy still counts two MEKs below.
    EXPECT_TRUE(contains(saved, "<num-meks>0</num-meks>")) << saved;
    EXPECT_TRUE(contains(saved, "<parent-mak-uuid></parent-mak-uuid>")) << saved;
    const auto again = findByUUID<MEKSeries>(session.client.connection, series->getUUID());
    EXPECT_EQ(again->getName(), "renamed");
    EXPECT_EQ(again->getEndOfLife(), 2000000000);
    EXPECT_EQ(again->countMEKs(), 2);

    const size_t saves = session.count("SaveMEKChanges");
    first->saveChanges();
    EXPECT_EQ(session.count("SaveMEKChanges"), saves + 1) << "an unchanged MEK is sent too";
    EXPECT_EQ(first->peekParentMEKSeries()->getUUID(), series->getUUID());
    const size_t searches = session.count("MAKSearch");
    EXPECT_EQ(first->peekParentMAK()->getUUID(), mak->getUUID());
    EXPECT_EQ(first->peekParentMAK(), first->peekParentMAK());
    // Three calls to peekParentMAK cost a single search, as the first one keeps what it found.
    EXPECT_EQ(session.count("MAKSearch"), searches + 1);

    mak->remove();
    const auto orphan = findByUUID<MEK>(session.client.connection, second->getUUID());
    // Asking twice shows that a failed lookup is not remembered as a null parent: the second
    // attempt throws just like the first.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(codeOf([&] { orphan->peekParentMAK(); }), kVYRError_ObjectNotFound);
}
