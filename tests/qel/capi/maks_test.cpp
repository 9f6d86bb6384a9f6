// MAKs and the lists they lend, through the C interface against the test server.

#include "tests/qel/capi/maks.h"
#include "tests/qel/capi/served.h"
#include "tests/qel/faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VYR;
using namespace VYR::test;

namespace {

using MAK = Owned<VYRqelMAK, VYRFreeQELMAK>;
using AttributeIterator =
    Owned<VYRqelAttributeValueListIterator, VYRFreeQELAttributeValueListIterator>;

MAK createdMAK(VYRqelConnectionRef connection, const char* name)
{
    MAK made;
    EXPECT_EQ(VYRqelCreateMAK_UTF8(connection, name, out(made)), 0);
    return made;
}

/// A text as the wire carries it: each byte as the character of that number.
std::string onTheWire(const std::string& text)
{
    constexpr unsigned char kFirstTwoByteCharacter = 0x80;
    std::string wire;
    for (const unsigned char byte : text) {
        if (byte < kFirstTwoByteCharacter) {
            wire += static_cast<char>(byte);
        } else {
            wire += static_cast<char>(0xC0 | (byte >> 6));
            wire += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return wire;
}

bool anyRequestHolds(const KeyServer& server, const std::string& text)
{
    const auto requests = server.requests();
    return std::ranges::any_of(requests, [&](const std::string& request) {
        return request.find(text) != std::string::npos;
    });
}

} // namespace

TEST(CMAKs, AreMadeChangedAndSavedFromCWithNamesBeyondTheBasicPlane)
{
    Served served;
    const Connection connection = served.loggedIn();
    Block<char> uuid;
    ASSERT_EQ(
        makeMAKFromC(connection.get(), utf16(u"key \U0001F511"), utf16(u"lock \U0001F512"), &uuid),
        0);
    EXPECT_TRUE(anyRequestHolds(served.server, onTheWire("<name>key \xF0\x9F\x94\x91<")));
    EXPECT_TRUE(anyRequestHolds(served.server, onTheWire("<name>lock \xF0\x9F\x94\x92<")));
    EXPECT_TRUE(anyRequestHolds(served.server, "<value>C</value>"));
    EXPECT_FALSE(served.server.heldKeyblock(uuid.units).empty());

    const Connection second = served.loggedIn();
    EXPECT_EQ(findMAKFromC(second.get(), uuid.units, utf16(u"lock \U0001F512")), 0);
    EXPECT_EQ(findMAKFromC(second.get(), "no such UUID", utf16(u"")), kVYRError_ObjectNotFound);
}

TEST(CMAKs, EncodeAndDecodeFromC)
{
    Served served;
    const Connection connection = served.loggedIn();
    const MAK mak = createdMAK(connection.get(), "coder");
    const std::string secret = "the plans, in full";
    EXPECT_EQ(roundTripFromC(connection.get(), mak.get(),
                             reinterpret_cast<const unsigned char*>(secret.data()), secret.size()),
              0);

    // Options with nothing to do are refused and leave the out-parameter alone.
    Owned<VYRqelEncodeOptions, VYRFreeQELEncodeOptions> nothing;
    ASSERT_EQ(VYRNewQELEncodeOptions(out(nothing)), 0);
    VYRqelEncodeResultRef untouched = nullptr;
    EXPECT_EQ(VYRqelEncodeData(connection.get(), nothing.get(),
                               reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                               &untouched),
              kVYRError_BadParams);
    EXPECT_EQ(untouched, nullptr);

    // An output format without a name succeeds with no entries.
    ASSERT_EQ(VYRqelEncodeOptionsSetSignatureCreationMAK(nothing.get(), mak.get()), 0);
    ASSERT_EQ(VYRqelEncodeOptionsSetEncodeOutputFormat(nothing.get(), 2), 0);
    Owned<VYRqelEncodeResult, VYRFreeQELEncodeResult> empty;
    ASSERT_EQ(VYRqelEncodeData(connection.get(), nothing.get(),
                               reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                               out(empty)),
              0);
    Owned<VYRqelEncodeResultIterator, VYRFreeQELEncodeResultIterator> walk;
    ASSERT_EQ(VYRNewQELEncodeResultIterator(empty.get(), out(walk)), 0);
    unsigned char more = 7;
    EXPECT_EQ(VYRqelEncodeResultIteratorHasNext(walk.get(), &more), 0);
    EXPECT_EQ(more, 0);
    // The iterator may outlive its result.
    empty.reset();
}

TEST(CMAKs, RefuseWhatCannotBeSentBeforeSendingIt)
{
    Served served;
    const Connection connection = served.loggedIn();
    const size_t before = served.server.requests().size();
    VYRqelMAKRef none = nullptr;
    EXPECT_EQ(VYRqelCreateMAK_UTF8(connection.get(), nullptr, &none), kVYRError_UnknownError);
    for (const int algorithm : faces::kRefusedAlgorithms)
        EXPECT_EQ(VYRqelCreateMAKCustom_UTF8(connection.get(), "x", 1024, algorithm, &none),
                  kVYRError_UnsupportedAlgorithm)
            << algorithm;
    EXPECT_EQ(VYRqelCreateMAK_UTF8(connection.get(), "x", nullptr), kVYRError_BadParams);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(served.server.requests().size(), before);

    // A NULL UTF-16 name is the empty one, and is sent.
    MAK unnamed;
    ASSERT_EQ(VYRqelCreateMAK_UTF16(connection.get(), nullptr, out(unnamed)), 0);
    Block<char> narrow;
    ASSERT_EQ(VYRqelMAKGetName_UTF8(unnamed.get(), &narrow), 0);
    EXPECT_STREQ(narrow.units, "");
    Block<unsigned short> wide;
    ASSERT_EQ(VYRqelMAKGetName_UTF16(unnamed.get(), &wide), 0);
    EXPECT_EQ(wide.units[0], 0);
}

TEST(CMAKs, AttributesWalkBothWaysAndRefusalsChangeNothing)
{
    Served served;
    const Connection connection = served.loggedIn();
    const MAK mak = createdMAK(connection.get(), "walked");
    VYRqelAttributeValueListRef list = nullptr;
    ASSERT_EQ(VYRqelMAKPeekAttributes(mak.get(), &list), 0);
    VYRqelAttributeValueListRef again = nullptr;
    ASSERT_EQ(VYRqelMAKPeekAttributes(mak.get(), &again), 0);
    EXPECT_EQ(again, list);

    AttributeIterator empty;
    ASSERT_EQ(VYRNewQELAttributeValueListIterator(list, out(empty)), 0);
    unsigned char flag = 7;
    EXPECT_EQ(VYRqelAttributeValueListIteratorHasNext(empty.get(), &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(VYRqelAttributeValueListIteratorHasPrevious(empty.get(), &flag), 0);
    EXPECT_EQ(flag, 0);
    VYRqelAttributeValueRef element = nullptr;
    EXPECT_EQ(VYRqelAttributeValueListIteratorNext(empty.get(), &element),
              kVYRError_EndOfIteration);
    EXPECT_EQ(element, nullptr);

    for (const char* name : {"A", "B", "C"})
        ASSERT_EQ(VYRqelMAKAddAttribute_UTF8(mak.get(), name, "v"), 0);
    ASSERT_EQ(VYRqelMAKSaveChanges(mak.get()), 0);
    EXPECT_EQ(VYRqelMAKAddAttribute_UTF8(mak.get(), "A", "w"), kVYRError_ItemAlreadyExists);
    EXPECT_EQ(VYRqelMAKRemoveAttribute_UTF8(mak.get(), "D"), kVYRError_ItemNotFound);
    EXPECT_EQ(VYRqelMAKRemoveAttribute_UTF8(mak.get(), ""), kVYRError_BadParams);
    EXPECT_EQ(VYRqelMAKIsDirty(mak.get(), &flag), 0);
    EXPECT_EQ(flag, 0);

    // Over A, B, C the steps give each element as the cursor says.
    AttributeIterator walk;
    ASSERT_EQ(VYRNewQELAttributeValueListIterator(list, out(walk)), 0);
    std::vector<VYRqelAttributeValueRef> seen;
    const auto step = [&](auto move) {
        VYRqelAttributeValueRef got = nullptr;
        EXPECT_EQ(move(walk.get(), &got), 0);
        seen.push_back(got);
    };
    const auto next = VYRqelAttributeValueListIteratorNext;
    const auto previous = VYRqelAttributeValueListIteratorPrevious;
    step(next);     // A
    step(next);     // B
    step(previous); // A
    step(next);     // B
    step(next);     // C
    EXPECT_EQ(VYRqelAttributeValueListIteratorHasNext(walk.get(), &flag), 0);
    EXPECT_EQ(flag, 0);
    step(previous); // B
    step(previous); // A
    EXPECT_EQ(VYRqelAttributeValueListIteratorHasPrevious(walk.get(), &flag), 0);
    EXPECT_EQ(flag, 0);
    const std::vector expected = {seen[0], seen[1], seen[0], seen[1], seen[4], seen[1], seen[0]};
    EXPECT_EQ(seen, expected);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[4]);
}

TEST(CMAKs, LendPermissionsOnceAndTakeCopies)
{
    Served served;
    const Connection connection = served.loggedIn();
    const MAK mak = createdMAK(connection.get(), "guarded");
    VYRqelPermissionListRef first = nullptr;
    ASSERT_EQ(VYRqelMAKPeekPermissions(mak.get(), &first), 0);
    const size_t asked = served.server.requests().size();
    VYRqelPermissionListRef second = nullptr;
    ASSERT_EQ(VYRqelMAKPeekPermissions(mak.get(), &second), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(served.server.requests().size(), asked);

    // Its own lent list serves: the copy is made before the old one dies.
    ASSERT_EQ(VYRqelMAKSetPermissions(mak.get(), first), 0);
    unsigned char dirty = 0;
    EXPECT_EQ(VYRqelMAKIsDirty(mak.get(), &dirty), 0);
    EXPECT_EQ(dirty, 1);
    EXPECT_EQ(VYRqelMAKSaveChanges(mak.get()), 0);
    EXPECT_EQ(VYRqelMAKIsDirty(mak.get(), &dirty), 0);
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(VYRFreeQELPermissionList(nullptr), 0);
}

TEST(CMAKs, LendKeysAndTellTheirLockState)
{
    Served served;
    const Connection connection = served.loggedIn();
    const MAK mak = createdMAK(connection.get(), "keyed");
    KeyDB one;
    KeyDB two;
    ASSERT_EQ(VYRqelMAKGetKeyDB(mak.get(), out(one)), 0);
    ASSERT_EQ(VYRqelMAKGetKeyDB(mak.get(), out(two)), 0);
    EXPECT_NE(one.get(), two.get());
    int mode = -1;
    EXPECT_EQ(VYRqelMAKGetKeyMode(mak.get(), &mode), 0);
    EXPECT_EQ(mode, kVYRqelKeyMode_SKM);
    EXPECT_EQ(VYRqelMAKLock(mak.get()), 0);
    EXPECT_EQ(VYRqelMAKLock(mak.get()), 0);
    unsigned char locked = 7;
    EXPECT_EQ(VYRqelMAKIsLocked(mak.get(), &locked), 0);
    EXPECT_LE(locked, 1);
    EXPECT_EQ(VYRqelMAKChangeKeyMode(mak.get(), 7, nullptr), kVYRError_BadParams);

    // A request filed on the MAK comes last in the list it lends.
    VYRqelCertificateRequestListRef requests = nullptr;
    ASSERT_EQ(VYRqelMAKPeekCertificateRequests(mak.get(), &requests), 0);
    ASSERT_EQ(VYRqelMAKRequestCertificate_UTF8(mak.get(), "a request"), 0);
    Owned<VYRqelCertificateRequestListIterator, VYRFreeQELCertificateRequestListIterator> walk;
    ASSERT_EQ(VYRNewQELCertificateRequestListIterator(requests, out(walk)), 0);
    VYRqelCertificateRequestRef request = nullptr;
    EXPECT_EQ(VYRqelCertificateRequestListIteratorNext(walk.get(), &request), 0);
    EXPECT_NE(request, nullptr);
    EXPECT_EQ(VYRqelCertificateRequestListIteratorNext(walk.get(), &request),
              kVYRError_EndOfIteration);

    EXPECT_EQ(VYRqelMAKRemove(mak.get()), 0);
    Block<char> uuid;
    EXPECT_EQ(VYRqelMAKGetUUID_UTF8(mak.get(), &uuid), 0);
    EXPECT_NE(uuid.units[0], 0);
    EXPECT_EQ(VYRFreeQELMAK(nullptr), 0);
}

TEST(CMAKs, ANameWithAnEncodedSurrogateHasNoUTF16Form)
{
    Served served;
    const Connection connection = served.loggedIn();
    const MAK mak = createdMAK(connection.get(), "x");
    ASSERT_EQ(VYRqelMAKSetName_UTF8(mak.get(), "k\xED\xA0\x80"), 0);
    Block<unsigned short> wide;
    EXPECT_EQ(VYRqelMAKGetName_UTF16(mak.get(), &wide), kVYRError_BadUTF8);
}
