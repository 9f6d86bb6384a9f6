// The filter texts that the builders write, and what they refuse.

#include "qel/internal/Connection.h"
#include "qel/internal/Consumer.h"
#include "qel/internal/Filter.h"

#include "tests/support/context.h"
#include "tests/support/trust.h"

#include <vyr/sdk/errors.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

using namespace VYR::qel::internal;

namespace {

// Takes ownership of the raw pointer that a builder returns: the filter is deleted on return,
// after its text has been fetched. A pointer may therefore be passed here once and not used
// afterwards.
std::string textOf(Filter* filter)
{
    const std::unique_ptr<Filter> owned(filter);
    return owned->getFilterString();
}

// The defaults describe a build that threw nothing, so a filter accepted by mistake shows up as a
// wrong code.
struct Refusal {
    int32_t code = kVYRError_NoErr;
    std::string message;
};

// The builder comes as a callable so that it runs inside the try block. An exception of another
// type than Exception escapes and fails the test.
Refusal refusalOf(const std::function<Filter*()>& build)
{
    try {
        // A filter that was built after all is freed here, so an unexpected success does not leak.
        delete build();
    } catch (const Exception& failure) {
        return {failure.err(), failure.what()};
    }
    return {};
}

} // namespace

TEST(FilterTexts, BuildersWriteTheirKeywordOperatorAndValueForm)
{
    VYRKeyID id{};
    // The ID is expected in the order of its bytes: 0x01 at index 0 gives the leading digits of
    // 0x0123456789ABCDEF.
    const uint8_t low[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::copy(std::begin(low), std::end(low), id.bytes);
    // The filters are built while the table is initialised, and the loop hands each to textOf()
    // once, which frees it. Usages 5 and 768 and mode -1 have no keyword and give an empty value
    // instead of an exception, unlike the unknown algorithm in the refusal test. A backslash is
    // written as it stands, and fromString() takes text that is no filter.
    const struct {
        Filter* filter;
        const char* text;
    } cases[] = {
        {Filter::validAfter(kVYRqelFilterOperator_GE, 1236000000),
         "GE(VALID_AFTER,2009-03-02T13:20:00Z)"},
        {Filter::keyCreation(kVYRqelFilterOperator_LT, 0), "LT(KEY_CREATION,1970-01-01T00:00:00Z)"},
        {Filter::certExpiration(kVYRqelFilterOperator_EQ, -1),
         "EQ(CERT_EXPIRATION,1969-12-31T23:59:59Z)"},
        {Filter::endOfLifeTime(kVYRqelFilterOperator_LE, 2147483647),
         "LE(END_OF_LIFE_TIME,2038-01-19T03:14:07Z)"},
        {Filter::subkeyCreation(kVYRqelFilterOperator_GT, -62135596800),
         "GT(SUBKEY_CREATION,0001-01-01T00:00:00Z)"},
        {Filter::keySize(kVYRqelFilterOperator_GT, 2048), "GT(KEY_SIZE,2048)"},
        {Filter::dataSize(kVYRqelFilterOperator_EQ, 0), "EQ(DATA_SIZE,0)"},
        {Filter::dataSize(kVYRqelFilterOperator_EQ, ULONG_MAX),
         "EQ(DATA_SIZE,18446744073709551615)"},
        {Filter::keyIsRevoked(false), "EQ(KEY_REVOKED,FALSE)"},
        {Filter::keyHasPendingCertificateRequest(true), "EQ(KEY_HAS_PENDING_CERT_REQUEST,TRUE)"},
        {Filter::keyUsage(3), "EQ(KEY_USAGE,SIGN)"},
        {Filter::subkeyUsage(3840), "EQ(SUBKEY_USAGE,PRODUCT_ALL)"},
        {Filter::keyUsage(5), "EQ(KEY_USAGE,)"},
        {Filter::keyUsage(768), "EQ(KEY_USAGE,)"},
        {Filter::keyMode(3), "EQ(KEY_MODE,SCKM)"},
        {Filter::keyMode(-1), "EQ(KEY_MODE,)"},
        {Filter::keyAlgorithm(16), "EQ(KEY_ALGORITHM,ELG)"},
        {Filter::name(kVYRqelFilterOperator_EQ, ""), "EQ(NAME,\"\")"},
        {Filter::email(kVYRqelFilterOperator_SI, "a,(b)"), "SI(EMAIL,\"a,(b)\")"},
        {Filter::username(kVYRqelFilterOperator_RE, "x\\"), "RE(USERNAME,\"x\\\")"},
        {Filter::uuid("u-1"), "EQ(UUID,\"u-1\")"},
        {Filter::attribute("Dept", kVYRqelFilterOperator_CI, "Sales"), "CI(\"Dept\",\"Sales\")"},
        {Filter::keyID(id), "EQ(KEY_ID,0x0123456789ABCDEF)"},
        {Filter::fromString("not (a) filter"), "not (a) filter"},
        {Filter::fromString(""), ""},
    };
    for (const auto& [filter, text] : cases)
        EXPECT_EQ(textOf(filter), text);
}

TEST(FilterTexts, CombinatorsCopyTheirOperandsVerbatim)
{
    // The operands stay owned here, because textOf() frees the combined filter alone.
    const std::unique_ptr<Filter> a(Filter::keySize(kVYRqelFilterOperator_GT, 2048));
    const std::unique_ptr<Filter> b(Filter::keyIsRevoked(false));
    const std::unique_ptr<Filter> c(Filter::fromString("X"));
    EXPECT_EQ(textOf(Filter::AND(*a, *b)), "AND(GT(KEY_SIZE,2048),EQ(KEY_REVOKED,FALSE))");
    EXPECT_EQ(textOf(Filter::AND3(*a, *b, *c)), "AND(GT(KEY_SIZE,2048),EQ(KEY_REVOKED,FALSE),X)");
    EXPECT_EQ(textOf(Filter::OR4(*c, *c, *c, *c)), "OR(X,X,X,X)");
    // One object may stand for both operands, which works because the combination holds copies of
    // their text.
    EXPECT_EQ(textOf(Filter::AND(*c, *c)), "AND(X,X)");
    // The inner NOT is a filter of its own and needs an owner while the outer one is built from
    // it.
    const std::unique_ptr<Filter> notC(Filter::NOT(*c));
    EXPECT_EQ(textOf(Filter::NOT(*notC)), "NOT(NOT(X))");
    // The operand still has its own text after serving in all the combinations above.
    EXPECT_EQ(c->getFilterString(), "X");
}

TEST(FilterTexts, BadArgumentsAreRefusedInTheirOrder)
{
    constexpr int kBadOperator = 9;
    // Where a row has two bad arguments, the expected message shows which check comes first. The
    // attribute with quotes in name and value and a bad operator reports the operator, so quotes
    // are checked after it.
    const struct {
        // Deferred, since a throwing builder called in the initialiser would end the test before
        // the loop.
        std::function<Filter*()> build;
        int32_t code;
        // Null where the row pins the code alone.
        const char* message;
    } cases[] = {
        {[] { return Filter::validAfter(kBadOperator, 0); }, kVYRError_UnknownError,
         "invalid filter operator"},
        {[] { return Filter::name(-1, "x"); }, kVYRError_UnknownError, "invalid filter operator"},
        {[] { return Filter::keySize(kBadOperator, 1); }, kVYRError_UnknownError,
         "invalid filter operator"},
        {[] { return Filter::attribute("a\"", kBadOperator, "\""); }, kVYRError_UnknownError,
         "invalid filter operator"},
        {[] { return Filter::keyAlgorithm(2); }, kVYRError_UnknownError,
         "invalid public key algorithm"},
        // The year 10000, and the year -1: a time is checked before the operator.
        {[] { return Filter::keyExpiration(kBadOperator, 253402300800); }, kVYRError_UnknownError,
         "error creating time filter"},
        {[] { return Filter::keyExpiration(0, -62198755200); }, kVYRError_UnknownError,
         "error creating time filter"},
        {[] { return Filter::keyExpiration(0, LONG_MAX); }, kVYRError_UnknownError,
         "error creating time filter"},
        {[] { return Filter::name(0, "say \"hi\""); }, kVYRError_BadParams, nullptr},
        {[] { return Filter::attribute("a\"b", 0, "v"); }, kVYRError_BadParams, nullptr},
        {[] { return Filter::attribute("a", 0, "\""); }, kVYRError_BadParams, nullptr},
        {[] { return Filter::uuid("\""); }, kVYRError_BadParams, nullptr},
    };
    for (const auto& [build, code, message] : cases) {
        const Refusal refusal = refusalOf(build);
        EXPECT_EQ(refusal.code, code) << refusal.message;
        // Comparing a std::string with a null pointer is undefined, so rows without a message must
        // skip this.
        if (message) {
            EXPECT_EQ(refusal.message, message);
        }
    }
}

TEST(FilterTexts, ObjectsAreNamedByTheirUUID)
{
    VYR::test::TlsContext tls;
    ASSERT_EQ(VYRNewTLSContext(VYR::test::sharedContext(), VYR::out(tls)), 0);
    // The consumer needs a connection to be constructed with, but the test makes no call over it.
    Connection connection(VYR::test::sharedContext(), tls.get(), "localhost", 1);
    qel__Consumer record;
    record.uuid = "consumer-uuid";
    const Consumer consumer(connection, record);
    EXPECT_EQ(textOf(Filter::owner(consumer)), "EQ(OWNER_UUID,\"consumer-uuid\")");
    // The first consumer has been checked by now; the next line builds a second one from the
    // changed record. A quote in a UUID taken from an object is refused with the same code as one
    // passed as text.
    record.uuid = "bad\"uuid";
    EXPECT_EQ(refusalOf([&] { return Filter::owner(Consumer(connection, record)); }).code,
              kVYRError_BadParams);
}
