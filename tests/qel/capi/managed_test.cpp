// MEK series, MEKs, MSDs and certificate verification through the C interface.

#include "tests/qel/capi/served.h"
#include "tests/qel/faces.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <string>

using namespace VYR;
using namespace VYR::test;

namespace {

using MAK = Owned<VYRqelMAK, VYRFreeQELMAK>;
using MEK = Owned<VYRqelMEK, VYRFreeQELMEK>;
using MEKSeries = Owned<VYRqelMEKSeries, VYRFreeQELMEKSeries>;
using MSD = Owned<VYRqelMSD, VYRFreeQELMSD>;
using Data = Owned<VYRqelData, VYRFreeQELData>;
using Filter = Owned<VYRqelFilter, VYRFreeQELFilter>;

// Copies the bytes out, so a result can still be compared after the data object has changed. The
// checks are EXPECT, since ASSERT leaves with a bare return and won't compile in a function that
// returns a string.
std::string bytesOf(VYRqelDataRef data)
{
    // With these starting values, a call that fails without writing anything leads to an empty
    // string, not to a read through an unset pointer.
    uint32_t size = 0;
    const unsigned char* bytes = nullptr;
    EXPECT_EQ(VYRqelDataGetSize(data, &size), 0);
    EXPECT_EQ(VYRqelDataPeekData(data, &bytes), 0);
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
}

/// A key server and a client logged in to it, for each test.
class CManagedObjects : public ::testing::Test {
protected:
    // Must stay declared before the connection: members are built in this order and destroyed in
    // reverse, so the server is there when the login runs and outlives the connection made from
    // it.
    Served served;
    const Connection connection = served.loggedIn();
};

} // namespace

// Follows one MEK through its series: import, bytes, parent, a saved change, and the series' view
// of its current MEK.
TEST_F(CManagedObjects, SeriesHandOutMEKsWithTheBytesTheyWereGiven)
{
    MAK mak;
    ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "parent", out(mak)), 0);
    MEKSeries series;
    // U+1F511 lies beyond the 16-bit range and takes two UTF-16 units, D83D DD11, so the name is
    // three units long. Comparing units below shows that neither half of the pair is lost on the
    // way to the server's object and back.
    ASSERT_EQ(VYRqelCreateMEKSeries_UTF16(connection.get(), utf16(u"s\U0001F511"), mak.get(),
                                          out(series)),
              0);
    Block<unsigned short> name;
    ASSERT_EQ(VYRqelMEKSeriesGetName_UTF16(series.get(), &name), 0);
    EXPECT_EQ(unitsOf(name.units), u"s\U0001F511");

    const std::string key(32, '\x5A');
    MEK imported;
    ASSERT_EQ(VYRqelMEKSeriesImportMEK(series.get(),
                                       reinterpret_cast<const unsigned char*>(key.data()),
                                       static_cast<uint32_t>(key.size()), out(imported)),
              0);
    Data bytes;
    ASSERT_EQ(VYRqelMEKGetData(imported.get(), out(bytes)), 0);
    EXPECT_EQ(bytesOf(bytes.get()), key);

    // A peeked reference is borrowed: it goes into a plain variable, not an Owned, and must not be
    // freed here. Asking twice has to give the same pointer.
    VYRqelMEKSeriesRef parentSeries = nullptr;
    ASSERT_EQ(VYRqelMEKPeekParentMEKSeries(imported.get(), &parentSeries), 0);
    VYRqelMEKSeriesRef again = nullptr;
    ASSERT_EQ(VYRqelMEKPeekParentMEKSeries(imported.get(), &again), 0);
    EXPECT_EQ(again, parentSeries);
    // The peeked parent may be another handle than the one the test created, so the two series are
    // matched by UUID, not by pointer.
    Block<char> seriesUUID;
    Block<char> parentUUID;
    ASSERT_EQ(VYRqelMEKSeriesGetUUID_UTF8(series.get(), &seriesUUID), 0);
    ASSERT_EQ(VYRqelMEKSeriesGetUUID_UTF8(parentSeries, &parentUUID), 0);
    EXPECT_STREQ(parentUUID.units, seriesUUID.units);

    // Setting the value marks the MEK dirty until the changes are saved. The number is below
    // 2147483647, so it also fits where long has 32 bits.
    ASSERT_EQ(VYRqelMEKSetValidBefore(imported.get(), 2000000000), 0);
    // Starts at 0, so the 1 expected below can only come from the call.
    unsigned char dirty = 0;
    EXPECT_EQ(VYRqelMEKIsDirty(imported.get(), &dirty), 0);
    EXPECT_EQ(dirty, 1);
    EXPECT_EQ(VYRqelMEKSaveChanges(imported.get()), 0);
    long validBefore = 0;
    EXPECT_EQ(VYRqelMEKGetValidBefore(imported.get(), &validBefore), 0);
    EXPECT_EQ(validBefore, 2000000000);

    // The imported MEK is the only one this test puts into the series, so it has to be the current
    // one. This call hands out an owned handle of its own, hence the comparison by UUID.
    MEK current;
    ASSERT_EQ(VYRqelMEKSeriesGetCurrentMEK(series.get(), out(current)), 0);
    Block<char> currentUUID;
    Block<char> importedUUID;
    ASSERT_EQ(VYRqelMEKGetUUID_UTF8(current.get(), &currentUUID), 0);
    ASSERT_EQ(VYRqelMEKGetUUID_UTF8(imported.get(), &importedUUID), 0);
    EXPECT_STREQ(currentUUID.units, importedUUID.units);
}

// Writes an MSD through one connection, then finds, reads and removes it through another.
TEST_F(CManagedObjects, MSDsKeepTheirDataAndAreFoundAgain)
{
    MAK mak;
    ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "parent", out(mak)), 0);
    const std::string document = "for its owners only";
    MSD msd;
    ASSERT_EQ(VYRqelImportMSD_UTF8(connection.get(), "note", mak.get(),
                                   reinterpret_cast<const unsigned char*>(document.data()),
                                   document.size(), out(msd)),
              0);
    VYRqelDataRef data = nullptr;
    ASSERT_EQ(VYRqelMSDPeekData(msd.get(), &data), 0);
    EXPECT_EQ(bytesOf(data), document);
    // The MIME type is read back below from a handle found by a search, so the save has to carry
    // it to the server; a value kept only in this handle would not show up there.
    ASSERT_EQ(VYRqelMSDSetMIMEType_UTF8(msd.get(), "text/plain"), 0);
    ASSERT_EQ(VYRqelMSDAddAttribute_UTF16(msd.get(), utf16(u"kind"), utf16(u"note")), 0);
    ASSERT_EQ(VYRqelMSDSaveChanges(msd.get()), 0);
    Block<char> uuid;
    ASSERT_EQ(VYRqelMSDGetUUID_UTF8(msd.get(), &uuid), 0);

    // A separate login, so that the search starts from a connection that did not create the MSD.
    const Connection second = served.loggedIn();
    Filter byUUID;
    ASSERT_EQ(VYRqelFilterUuid_UTF8(uuid.units, out(byUUID)), 0);
    Owned<VYRqelMSDSearchResult, VYRFreeQELMSDSearchResult> result;
    ASSERT_EQ(VYRqelMSDSearch(second.get(), byUUID.get(), 5, out(result)), 0);
    Owned<VYRqelMSDSearchResultIterator, VYRFreeQELMSDSearchResultIterator> walk;
    ASSERT_EQ(VYRNewQELMSDSearchResultIterator(result.get(), out(walk)), 0);
    // The entry is borrowed from the search result and is not freed; the MSD taken from it is a
    // new handle that the caller owns.
    VYRqelMSDSearchEntryRef entry = nullptr;
    ASSERT_EQ(VYRqelMSDSearchResultIteratorNext(walk.get(), &entry), 0);
    MSD found;
    ASSERT_EQ(VYRqelMSDSearchEntryGetMSD(entry, out(found)), 0);
    Block<char> type;
    ASSERT_EQ(VYRqelMSDGetMIMEType_UTF8(found.get(), &type), 0);
    EXPECT_STREQ(type.units, "text/plain");
    VYRqelDataRef foundData = nullptr;
    ASSERT_EQ(VYRqelMSDPeekData(found.get(), &foundData), 0);
    EXPECT_EQ(bytesOf(foundData), document);
    VYRqelMAKRef parent = nullptr;
    ASSERT_EQ(VYRqelMSDPeekParentMAK(found.get(), &parent), 0);
    EXPECT_NE(parent, nullptr);

    // Removal goes through the found handle, not the one that imported the MSD. The server's own
    // store is then asked for the UUID, which shows that the object is gone there and not just
    // detached from this handle.
    EXPECT_EQ(VYRqelMSDRemove(found.get()), 0);
    EXPECT_FALSE(served.server.heldBytes(uuid.units).has_value());
}

// Runs a table of steps on a single MSD. Encoding and decoding replace the content of its data
// object while the object itself stays the same.
TEST_F(CManagedObjects, MSDsAreEncodedAndDecodedInPlace)
{
    MAK mak;
    ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "owner", out(mak)), 0);
    MSD msd;
    ASSERT_EQ(VYRqelCreateMSD_UTF8(connection.get(), "figures", mak.get(), out(msd)), 0);
    const std::string document = "Quarterly figures, for the board's eyes only.\n";
    ASSERT_EQ(VYRqelMSDSetData(msd.get(), reinterpret_cast<const unsigned char*>(document.data()),
                               static_cast<uint32_t>(document.size())),
              0);
    // Taken once, before the first step, and read again after each one. It would go stale if a
    // step swapped the data object instead of changing its content.
    VYRqelDataRef view = nullptr;
    ASSERT_EQ(VYRqelMSDPeekData(msd.get(), &view), 0);

    // Two sets of encode options: this one signs with the MAK and keeps the signature apart from
    // the data, the other only encrypts to the MAK.
    Owned<VYRqelEncodeOptions, VYRFreeQELEncodeOptions> detached;
    ASSERT_EQ(VYRNewQELEncodeOptions(out(detached)), 0);
    ASSERT_EQ(VYRqelEncodeOptionsSetSignatureCreationMAK(detached.get(), mak.get()), 0);
    ASSERT_EQ(VYRqelEncodeOptionsSetDetachedSignature(detached.get(), 1), 0);
    Owned<VYRqelEncodeOptions, VYRFreeQELEncodeOptions> sealing;
    ASSERT_EQ(VYRNewQELEncodeOptions(out(sealing)), 0);
    ASSERT_EQ(VYRqelEncodeOptionsAddEncryptionMAK(sealing.get(), mak.get()), 0);
    Owned<VYRqelDecodeOptions, VYRFreeQELDecodeOptions> opening;
    ASSERT_EQ(VYRNewQELDecodeOptions(out(opening)), 0);
    ASSERT_EQ(VYRqelDecodeOptionsAddDecryptionMAK(opening.get(), mak.get()), 0);
    // Turns a step of the table into the matching call and returns its code, so that the loop
    // below can compare it with the code the table expects.
    const auto run = [&](faces::MSDStep step) -> int32_t {
        switch (step) {
        case faces::MSDStep::SignDetached:
            return VYRqelEncodeMSD(connection.get(), detached.get(), msd.get());
        case faces::MSDStep::Seal:
            return VYRqelEncodeMSD(connection.get(), sealing.get(), msd.get());
        // Both steps make the same call. They differ in what the MSD holds when they run, and so
        // in the code that the table lists for them.
        case faces::MSDStep::Open:
        case faces::MSDStep::OpenPlain:
            return VYRqelDecodeMSD(connection.get(), opening.get(), msd.get());
        }
        // Reached only by a step value that has no case above.
        return kVYRError_UnknownError;
    };
    // The order of the table counts, because each step works on the bytes that the one before it
    // left in the MSD.
    for (const auto& [step, code] : faces::kMSDSteps) {
        // Has to be a copy: the view shows the new bytes once the step has run.
        const std::string before = bytesOf(view);
        EXPECT_EQ(run(step), code) << static_cast<int>(step);
        VYRqelDataRef again = nullptr;
        ASSERT_EQ(VYRqelMSDPeekData(msd.get(), &again), 0);
        EXPECT_EQ(again, view);
        // Sealed bytes can't be predicted, so it is enough that the document no longer appears in
        // them. After other steps the data is the document if the expected code is 0, and exactly
        // what it was before if the step is expected to fail. A detached signature thus leaves the
        // document as it is.
        if (step == faces::MSDStep::Seal)
            EXPECT_EQ(bytesOf(view).find(document), std::string::npos);
        else
            EXPECT_EQ(bytesOf(view), code == 0 ? document : before);
    }
}

// Covers a null pointer with a count above zero, and a count that is too large.
TEST_F(CManagedObjects, BytesThatCannotBeSentAreRefusedBeforeTheServerHearsOfThem)
{
    MAK mak;
    ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "parent", out(mak)), 0);
    MEKSeries series;
    ASSERT_EQ(VYRqelCreateMEKSeries_UTF8(connection.get(), "series", mak.get(), out(series)), 0);
    // Taken after the setup, which sends requests of its own. The same number at the end proves
    // that the refused calls sent none.
    const std::size_t asked = served.server.requests().size();
    MEK mek;
    EXPECT_EQ(VYRqelMEKSeriesImportMEK(series.get(), nullptr, 16, out(mek)), kVYRError_BadParams);
    MSD msd;
    EXPECT_EQ(VYRqelImportMSD_UTF8(connection.get(), "note", mak.get(), nullptr, 16, out(msd)),
              kVYRError_BadParams);
    EXPECT_EQ(
        VYRqelImportMSD_UTF16(connection.get(), utf16(u"note"), mak.get(), nullptr, 16, out(msd)),
        kVYRError_BadParams);
    // More bytes than the wire's count can carry: none of them is read, since a page that cannot
    // be read stands for them.
    void* unreadable = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, not with null. Past this point any read of the page
    // would end the process, so merely reaching the end of the test is part of the proof.
    ASSERT_NE(unreadable, MAP_FAILED);
    // 2^31 is 2147483648, one more than the largest signed 32-bit number, yet it still fits the
    // uint32_t parameter.
    EXPECT_EQ(VYRqelMEKSeriesImportMEK(series.get(), static_cast<const unsigned char*>(unreadable),
                                       uint32_t{1} << 31, out(mek)),
              kVYRError_BadParams);
    munmap(unreadable, 4096);
    EXPECT_EQ(served.server.requests().size(), asked);
    // Both handles began as null, so the refused calls have left their out parameters alone.
    EXPECT_EQ(mek.get(), nullptr);
    EXPECT_EQ(msd.get(), nullptr);
}

// A null pointer is accepted when the count is 0, in contrast to the refused null with a count of
// 16. Decoding such empty input still fails, as corrupt data, both for an MSD and for plain bytes.
TEST_F(CManagedObjects, NoBytesAtAllDecodeToNoEntryAndAreNeverRead)
{
    MAK mak;
    ASSERT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "owner", out(mak)), 0);
    MSD msd;
    ASSERT_EQ(VYRqelImportMSD_UTF8(connection.get(), "empty", mak.get(), nullptr, 0, out(msd)), 0);
    Owned<VYRqelDecodeOptions, VYRFreeQELDecodeOptions> opening;
    ASSERT_EQ(VYRNewQELDecodeOptions(out(opening)), 0);
    ASSERT_EQ(VYRqelDecodeOptionsAddDecryptionMAK(opening.get(), mak.get()), 0);
    EXPECT_EQ(VYRqelDecodeMSD(connection.get(), opening.get(), msd.get()), kVYRError_CorruptData);
    Owned<VYRqelDecodeResult, VYRFreeQELDecodeResult> result;
    EXPECT_EQ(VYRqelDecodeData(connection.get(), opening.get(), nullptr, 0, out(result)),
              kVYRError_CorruptData);
}

TEST_F(CManagedObjects, VerificationResultsTellWhatTheServerFound)
{
    const HeldKey key = generatedKey("Vera <vera@example.org>", "");
    Owned<VYRqelVerificationResult, VYRFreeQELVerificationResult> result;
    ASSERT_EQ(VYRqelVerifyCertificate(connection.get(), key.key, out(result)), 0);
    unsigned char verified = 7;
    unsigned char trusted = 7;
    EXPECT_EQ(VYRqelVerificationResultWasVerified(result.get(), &verified), 0);
    EXPECT_EQ(VYRqelVerificationResultWasTrusted(result.get(), &trusted), 0);
    EXPECT_LE(verified, trusted);
    // Freeing null counts as success, so a caller may free a handle that was never filled.
    EXPECT_EQ(VYRFreeQELVerificationResult(nullptr), 0);

    Owned<VYRqelCertificateApprovalOptions, VYRFreeQELCertificateApprovalOptions> options;
    ASSERT_EQ(VYRNewQELCertificateApprovalOptions(out(options)), 0);
    EXPECT_EQ(VYRqelCertificateApprovalOptionsSetExpiration(options.get(), 30), 0);
}
