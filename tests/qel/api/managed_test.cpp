// Public MEK series, MEKs and MSDs under MAKs of the key modes where the server or the client
// holds the key, made through the KMS manager.

#include "tests/qel/api/session.h"
#include "tests/qel/internal/testKeys.h"

#include <memory>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

// Protects the generated GKM key and later unlocks each copy of the MAK, so both uses must keep
// the same text.
constexpr char kKeyPassphrase[] = "key passphrase";

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Copies the bytes out, so the vector stays valid after the Data is freed or its owner is given
// new content.
std::vector<unsigned char> bytesOf(qel::Data& data)
{
    return {data.peekData(), data.peekData() + data.getSize()};
}

/// A logged-in connection with a KMS manager, and a MAK of one mode: made by the server (SKM) or
/// imported with its passphrase-protected secret key (GKM).
struct Keys : Served {
    // The comma expression logs in before the manager is built from the connection. The Served
    // base is complete by then, so the connection already exists.
    explicit Keys(qel::MAK::KeyMode mode) : kms((logIn(), *connection)), mode(mode)
    {
        if (mode == qel::MAK::kVYRqelKeyMode_GKM) {
            key = makeKey("owner@example.org", kKeyPassphrase);
            mak.reset(kms.importMAK("gkm", key.key));
        } else {
            mak.reset(kms.createMAK("skm"));
        }
    }

    /// Unlocks a copy of the MAK, as a MEK or MSD holds it.
    void unlock(qel::MAK& copy)
    {
        // Does nothing for SKM, so the tests can call it in both modes without a branch of their
        // own.
        if (mode == qel::MAK::kVYRqelKeyMode_GKM)
            copy.unlock(VYROPassphrase(sharedContext(), kKeyPassphrase), nullptr);
    }

    // Members go in reverse order: the MAK first, then the key and the manager, and after them the
    // connection, TLS context and server of the base.
    qel::KMSManager kms;
    qel::MAK::KeyMode mode;
    TestKey key;
    std::unique_ptr<qel::MAK> mak;
};

constexpr qel::MAK::KeyMode kModes[] = {qel::MAK::kVYRqelKeyMode_SKM, qel::MAK::kVYRqelKeyMode_GKM};

} // namespace

TEST(PublicManaged, MEKsAreMadeImportedReadAndGrownInEachMode)
{
    // At 16 bytes this differs from the 32 bytes of a made MEK, so the import has to keep the
    // length it was given.
    const std::vector<unsigned char> given(16, 0x5A);
    for (const auto mode : kModes) {
        SCOPED_TRACE(mode);
        Keys keys(mode);
        ASSERT_EQ(keys.mak->getKeyMode(), mode);
        auto series = std::unique_ptr<qel::MEKSeries>(
            keys.kms.createMEKSeries(utf16("series").data(), *keys.mak));
        EXPECT_EQ(text(series->getName()), "series");
        // Taken before a MEK is made. The series must still answer with this figure afterwards, so
        // createMEK does not refresh the count.
        const int32_t count = series->countMEKs();

        const std::unique_ptr<qel::MEK> made(series->createMEK());
        EXPECT_EQ(series->countMEKs(), count);
        // The parent is the MEK's own copy of the MAK, kept between calls: both peeks give the
        // same pointer, which is not freed here.
        qel::MAK* parent = made->peekParentMAK();
        EXPECT_EQ(made->peekParentMAK(), parent);
        if (mode == qel::MAK::kVYRqelKeyMode_GKM) {
            EXPECT_TRUE(parent->isLocked());
            // The unique_ptr in the lambda would free the Data if the call wrongly succeeded, so a
            // failure here does not leak as well.
            EXPECT_EQ(
                thrown<qel::VYRException>([&] { std::unique_ptr<qel::Data>(made->getData()); }),
                kVYRError_KeyLocked);
        }
        keys.unlock(*parent);
        const std::unique_ptr<qel::Data> key(made->getData());
        EXPECT_EQ(key->getSize(), 32u);
        // getData makes a new object on each call and the caller frees it. Both are alive here, so
        // unequal addresses really mean two objects with equal bytes.
        const std::unique_ptr<qel::Data> again(made->getData());
        EXPECT_NE(again.get(), key.get());
        EXPECT_EQ(bytesOf(*again), bytesOf(*key));

        const std::unique_ptr<qel::MEK> imported(series->importMEK(given.data(), given.size()));
        // An imported MEK brings its own parent copy, which is unlocked apart from the one that
        // belongs to the made MEK.
        keys.unlock(*imported->peekParentMAK());
        EXPECT_EQ(bytesOf(*std::unique_ptr<qel::Data>(imported->getData())), given);

        qel::MEKSeries* ofMEK = made->peekParentMEKSeries();
        EXPECT_EQ(made->peekParentMEKSeries(), ofMEK);
        EXPECT_EQ(text(ofMEK->getUUID()), text(series->getUUID()));

        // Two requests for the current MEK give two separate objects for the same key, compared
        // below by UUID.
        std::unique_ptr<qel::MEK> current(series->getCurrentMEK());
        std::unique_ptr<qel::MEK> current2(series->getCurrentMEK());
        EXPECT_NE(current.get(), current2.get());
        // Frees the series while its MEKs live on: everything below, saving included, must work
        // without it.
        series.reset();
        EXPECT_EQ(text(current->getUUID()), text(current2->getUUID()));
        EXPECT_FALSE(current->isDirty());
        // Setters change the local object and mark it dirty. saveChanges clears the mark and
        // leaves the new value readable.
        current->setValidBefore(2000000000);
        current->addAttribute("purpose", "tests");
        EXPECT_TRUE(current->isDirty());
        current->saveChanges();
        EXPECT_FALSE(current->isDirty());
        EXPECT_EQ(current->getValidBefore(), 2000000000);
    }
}

TEST(PublicManaged, ClientMadeMEKsOnlyGrow)
{
    Keys keys(qel::MAK::kVYRqelKeyMode_GKM);
    const std::unique_ptr<qel::MEKSeries> series(keys.kms.createMEKSeries("series", *keys.mak));
    const std::unique_ptr<qel::MEK> mek(series->createMEK());
    // The lock is checked first: 48 would be an acceptable size, yet a locked parent gives
    // KeyLocked.
    EXPECT_EQ(thrown<qel::VYRException>([&] { mek->resize(48); }), kVYRError_KeyLocked);
    keys.unlock(*mek->peekParentMAK());
    // A made MEK already has 32 bytes, and a resize must be strictly larger: 32 is refused, 48 is
    // accepted and getData then returns 48 bytes.
    EXPECT_EQ(thrown<qel::Exception>([&] { mek->resize(32); }), kVYRError_UnknownError);
    mek->resize(48);
    EXPECT_EQ(std::unique_ptr<qel::Data>(mek->getData())->getSize(), 48u);
}

TEST(PublicManaged, SeriesViewsAreKeptAndFailedSavesStayDirty)
{
    Keys keys(qel::MAK::kVYRqelKeyMode_SKM);
    const std::unique_ptr<qel::MEKSeries> series(keys.kms.createMEKSeries("series", *keys.mak));
    // The list is fetched once and then kept by the series: two calls give one pointer and a
    // single GetAllMEKs request.
    qel::MEKList* meks = series->getAllMEKs();
    EXPECT_EQ(series->getAllMEKs(), meks);
    EXPECT_EQ(keys.count("GetAllMEKs"), 1u);
    qel::MAK* parent = series->peekParentMAK();
    EXPECT_EQ(series->peekParentMAK(), parent);
    EXPECT_EQ(text(parent->getUUID()), text(keys.mak->getUUID()));
    // Both peeks at the parent together cost one MAKSearch, so the second is answered from the
    // kept copy.
    EXPECT_EQ(keys.count("MAKSearch"), 1u);
    EXPECT_EQ(series->peekAttributes(), series->peekAttributes());

    EXPECT_FALSE(series->isDirty());
    series->setEndOfLife(1900000000);
    series->setValidityDuration(86400);
    // The plan spoils one save. The second saveChanges below meets no fault, which lets the same
    // object show both failure and retry.
    keys.server.plan({.operation = "SaveMEKSeriesChanges", .detail = kVYRError_ItemNotFound});
    EXPECT_EQ(thrown<qel::SoapException>([&] { series->saveChanges(); }), kVYRError_ItemNotFound);
    // A refused save must not clear the mark, or the two changed fields would be taken as stored
    // and lost.
    EXPECT_TRUE(series->isDirty());
    series->setPermissions(*keys.mak->peekPermissions());
    series->saveChanges();
    EXPECT_FALSE(series->isDirty());
    // Permissions travel in a request of their own, and it has been sent exactly once even though
    // saveChanges ran twice.
    EXPECT_EQ(keys.count("SetMEKSeriesPermissions"), 1u);

    EXPECT_EQ(thrown<qel::Exception>([&] { series->setName(static_cast<char*>(nullptr)); }),
              kVYRError_UnknownError);
    series->remove();
    // Removing the series on the server leaves the local object readable.
    EXPECT_EQ(text(series->getName()), "series");
}

TEST(PublicManaged, MSDsKeepTheirDataPlainHereAndAsTheModeSaysThere)
{
    const std::string document = "A document that only its owners may read.";
    for (const auto mode : kModes) {
        SCOPED_TRACE(mode);
        Keys keys(mode);
        const auto bytes = bytesOf(document);
        const std::unique_ptr<qel::MSD> msd(
            keys.kms.importMSD(utf16("doc").data(), *keys.mak, bytes.data(), bytes.size()));
        // Looks at the server's own copy, to tell what was really sent apart from what the client
        // shows.
        const auto held = keys.server.heldBytes(text(msd->getUUID()));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->encrypted, mode != qel::MAK::kVYRqelKeyMode_SKM);
        // Under SKM the phrase is found, so both sides are false. Under GKM the stored bytes are
        // ciphertext without it, so both are true.
        EXPECT_EQ(held->data.find("only its owners") == std::string::npos,
                  mode != qel::MAK::kVYRqelKeyMode_SKM);

        if (mode != qel::MAK::kVYRqelKeyMode_SKM) {
            EXPECT_EQ(thrown<qel::VYRException>([&] { msd->peekData(); }), kVYRError_KeyLocked);
            // Unlocking the MAK that the import was given does not help, because the MSD holds its
            // own locked copy. That copy has to be unlocked through peekParentMAK.
            keys.unlock(*keys.mak);
            EXPECT_EQ(thrown<qel::VYRException>([&] { msd->peekData(); }), kVYRError_KeyLocked);
        }
        keys.unlock(*msd->peekParentMAK());
        qel::Data* data = msd->peekData();
        EXPECT_EQ(msd->peekData(), data);
        EXPECT_EQ(bytesOf(*data), bytes);
        // The source is the MSD's own buffer, so setData must cope with input that overlaps what
        // it replaces. Equal content still marks the MSD dirty.
        msd->setData(data->peekData(), data->getSize());
        EXPECT_TRUE(msd->isDirty());
        const auto changed = bytesOf("changed");
        msd->setData(changed.data(), changed.size());
        // The pointer was peeked before setData and shows the new bytes, so the content is
        // replaced inside the same Data object.
        EXPECT_EQ(bytesOf(*data), changed);
        // The cast picks the UTF-16 overload, which a bare nullptr could not. A null MIME type
        // becomes empty text, while a null series name is refused.
        msd->setMIMEType(static_cast<unsigned short*>(nullptr));
        EXPECT_EQ(text(msd->getMIMEType()), "");
        msd->setMIMEType("text/plain");
        msd->saveChanges();
        EXPECT_FALSE(msd->isDirty());
        const auto saved = keys.server.heldBytes(text(msd->getUUID()));
        ASSERT_TRUE(saved);
        // The save encrypts anew under GKM, so the server sees the word itself only under SKM.
        EXPECT_EQ(saved->data == "changed", mode == qel::MAK::kVYRqelKeyMode_SKM);

        const std::unique_ptr<qel::MSD> empty(keys.kms.createMSD("empty", *keys.mak));
        // An empty MSD can be read without unlocking its parent copy, in GKM too.
        EXPECT_EQ(empty->peekData()->getSize(), 0u);
        empty->remove();
        EXPECT_EQ(text(empty->getName()), "empty");
    }
}
