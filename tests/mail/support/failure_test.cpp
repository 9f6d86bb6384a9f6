// The engine's exceptions, and the journal that its failure sites write.

#include "support/vyrMailFailure.h"
#include "tests/support/journal.h"

#include <gmock/gmock.h>

#include <optional>
#include <typeinfo>

using namespace VYR::test;
using namespace VYRMail;

namespace {

// An exception thrown by `require` leaves through `scope`, which closes its node, and `guarded`
// then turns it into the returned code.
int32_t refuseNull(const void* argument)
{
    return guarded([&] {
        const VYRDBG_JournalNode scope("Operation");
        require(argument, "null argument");
    });
}

} // namespace

TEST(Exceptions, TheCodeChoosesTheClass)
{
    // Codes at the ends of a range stand next to their outer neighbours: -11100 and -11085 give
    // the network class, -11101 and -11084 the plain one. Codes with a class of their own, such as
    // -11097, win over the range they lie in.
    const struct {
        int32_t code;
        const std::type_info& type;
    } cases[] = {
        {-11999, typeid(VYROutOfMemoryException)},
        {-11974, typeid(VYRMatchNotFoundException)},
        {-11097, typeid(VYRSocketsNotConnectedException)},
        {-11100, typeid(VYRNetworkException)},
        {-11085, typeid(VYRNetworkException)},
        {-11049, typeid(VYRNetworkException)},
        {-11098, typeid(VYRNetworkException)},
        {-11086, typeid(VYRSocketsTimedOutException)},
        {-11050, typeid(VYRNetworkException)},
        {-11969, typeid(VYRNotConnectedException)},
        {-11987, typeid(VYRUserAbortException)},
        {-11989, typeid(VYRWriteFailedException)},
        {-11990, typeid(VYRReadFailedException)},
        {-11101, typeid(VYRException)},
        {-11084, typeid(VYRException)},
        {0, typeid(VYRException)},
        {5, typeid(VYRException)},
    };
    for (const auto& [code, type] : cases) {
        try {
            fail(code, "on purpose");
        } catch (const VYRException& exception) {
            // The catch takes derived classes too, so the exact type is compared through the
            // reference.
            EXPECT_EQ(typeid(exception), type) << code;
            EXPECT_EQ(exception.code(), code);
        }
    }
}

TEST(Exceptions, CarryATextAndATrace)
{
    VYRException exception("Read", 232, -11998, VYRException::GetStringForError(-11998));
    exception.AddTrace("Outer", 12);
    EXPECT_STREQ(exception.what(), "VYR Error -11998.");
    // The place of the throw comes first, and each added trace goes on a line of its own below it.
    EXPECT_STREQ(exception.loc(), "Read:232\nOuter:12");
}

TEST(DebugLibrary, StaysUnloadedWhenMissingOrUnwilling)
{
    Recording recording{.initResult = -5};
    EXPECT_EQ(VYRDBG_Init(&recording), kVYRError_FeatureNotAvailable);

    const auto library = provideDebugLibrary();
    // The library is found now, and its own refusal comes back unchanged. It must not stay in use:
    // the failure below still returns its code but leaves no entry.
    EXPECT_EQ(VYRDBG_Init(&recording), -5);
    EXPECT_EQ(refuseNull(nullptr), kVYRError_BadParams);
    EXPECT_TRUE(recording.named("here").empty());
}

TEST(DebugLibrary, IsUnloadedByItsLastUser)
{
    const auto library = provideDebugLibrary();
    Recording recording;
    // Each successful init counts as one user, so the first cleanup keeps the procedures and the
    // second drops them. The library's own cleanup runs once.
    ASSERT_EQ(VYRDBG_Init(&recording), 0);
    ASSERT_EQ(VYRDBG_Init(&recording), 0);
    VYRDBG_Cleanup();
    EXPECT_NE(gVYRDBG_DyndebugProcs, nullptr);
    VYRDBG_Cleanup();
    EXPECT_EQ(gVYRDBG_DyndebugProcs, nullptr);
    EXPECT_EQ(recording.cleanups, 1);
}

TEST(DebugLibrary, ReceivesAFailureInsideBalancedScopes)
{
    const Journal journal;
    ASSERT_EQ(refuseNull(nullptr), kVYRError_BadParams);

    const auto entries = journal.named("here");
    ASSERT_EQ(entries.size(), 1u);
    using testing::Pair;
    EXPECT_THAT(entries[0].values,
                testing::ElementsAre(Pair("file", testing::EndsWith("failure_test.cpp")),
                                     Pair("label", "refuseNull null argument"),
                                     Pair("line", testing::Ne("0")), Pair("vyr-err", "-12000")));
    // The entry hangs under the scope that was open at the failure, and the unwinding has closed
    // that scope.
    EXPECT_EQ(journal.nodes[entries[0].parent].name, "Operation");
    EXPECT_TRUE(journal.nodes[entries[0].parent].closed);
    EXPECT_EQ(journal.openScopes.size(), 1u);
}

TEST(Exceptions, OfTheNetworkAreCaughtAsOneFamily)
{
    // The class for this code is a more specific one, so this shows inheritance where the table
    // above shows exact types.
    EXPECT_THROW(fail(kVYRError_SocketsNotConnected, "on purpose"), VYRNetworkException);
    EXPECT_THROW(fail(kVYRError_ReadFailed, "on purpose"), VYRNetworkException);
}

TEST(DebugLibrary, KeepsScopesBalancedWhenLoadedInsideOne)
{
    // An optional lets the scope open before the journal exists and end while the journal is still
    // alive. Its end must not close a scope that the library never saw opened, so the count stays
    // at 1.
    std::optional<VYRDBG_JournalNode> scope(std::in_place, "Before");
    const Journal journal;
    scope.reset();
    EXPECT_EQ(journal.openScopes.size(), 1u);
}
