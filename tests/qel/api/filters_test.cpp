// Public filters: their factories, combinators, copies and failures. The texts are read from the
// core filter, which the public class keeps out of sight.

#include "qel/internal/Filter.h"

#include "tests/qel/api/session.h"

#include <string>

using namespace VYR;
using namespace VYR::test;
using qel::Filter;

namespace {

// Reads the text through the core object, since the public class offers no way to see it.
std::string textOf(const Filter& filter)
{
    return filter.getImpl()->getFilterString();
}

} // namespace

TEST(PublicFilters, FactoriesRefuseWhatTheCoreRefusesAsUnknown)
{
    const struct {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so each row can hold its
        // own call.
        void (*build)();
    } refused[] = {
        {"operator", [] { Filter::email(static_cast<Filter::Operator>(9), "a@example.org"); }},
        {"algorithm", [] { Filter::keyAlgorithm(static_cast<VYRPublicKeyAlgorithm_>(18)); }},
        {"time", [] { Filter::keyCreation(Filter::kVYRqelFilterOperator_EQ, 400000000000L); }},
    };
    for (const auto& [what, build] : refused) {
        try {
            build();
            // Reached only if the factory returned. The VYRException handler comes before the
            // wider one so that a refusal of that class is reported and not accepted.
            ADD_FAILURE() << what;
        } catch (const qel::VYRException&) {
            ADD_FAILURE() << what << " refused as a VYRException";
        } catch (const qel::Exception& failure) {
            EXPECT_STREQ(failure.what(), "unknown exception") << what;
            EXPECT_EQ(failure.errorCode(), kVYRError_UnknownError) << what;
        }
    }
    EXPECT_EQ(thrown<qel::Exception>([] { Filter::uuid(static_cast<char*>(nullptr)); }),
              kVYRError_UnknownError);

    // These values are accepted, in contrast to the 18 refused above.
    for (const int algorithm : {1, 16, 17})
        EXPECT_FALSE(
            textOf(Filter::keyAlgorithm(static_cast<VYRPublicKeyAlgorithm_>(algorithm))).empty());
    EXPECT_EQ(textOf(Filter::email(Filter::kVYRqelFilterOperator_RE, utf16("a.*").data())),
              textOf(Filter::email(Filter::kVYRqelFilterOperator_RE, "a.*")));
    EXPECT_EQ(textOf(Filter::uuid(static_cast<unsigned short*>(nullptr))),
              textOf(Filter::uuid("")));
    // A mode or usage outside the known values is not refused: the filter is built with nothing
    // after the comma.
    EXPECT_EQ(textOf(Filter::keyMode(static_cast<qel::MAK::KeyMode>(7))), "EQ(KEY_MODE,)");
    EXPECT_EQ(textOf(Filter::keyUsage(5)), "EQ(KEY_USAGE,)");
}

TEST(PublicFilters, CombineInOrderAndCopyDeeply)
{
    const Filter a = Filter::name(Filter::kVYRqelFilterOperator_EQ, "a");
    const Filter b = Filter::uuid("b");
    const Filter c = Filter::fromString("C");
    const Filter d = Filter::isEndOfLife(true);
    const std::string ordered = textOf(Filter::OR4(a, b, c, d));
    EXPECT_LT(ordered.find(textOf(a)), ordered.find(textOf(b)));
    // find stops at the first capital C, so these two checks rely on the texts placed ahead of c
    // containing none.
    EXPECT_LT(ordered.find(textOf(b)), ordered.find('C'));
    EXPECT_LT(ordered.find('C'), ordered.find(textOf(d)));
    EXPECT_EQ(textOf(a), "EQ(NAME,\"a\")");
    // One filter may fill both places, because its text is copied into the result and a itself
    // stays unchanged.
    EXPECT_EQ(textOf(Filter::AND(a, a)), "AND(EQ(NAME,\"a\"),EQ(NAME,\"a\"))");

    Filter target = Filter::uuid("x");
    const Filter& itself = target;
    target = itself;
    EXPECT_EQ(textOf(target), textOf(Filter::uuid("x")));
    {
        // The source is destroyed at the end of this block, so the check after it reads a target
        // that must have its own core filter.
        const Filter source = Filter::NOT(a);
        target = source;
        EXPECT_NE(target.getImpl(), source.getImpl());
    }
    EXPECT_EQ(textOf(target), "NOT(" + textOf(a) + ")");

    // The wrapper made with false only borrows this local object. Assigning to the wrapper must
    // give it a new core: writing through would change the text "kept", and deleting the old core
    // would free a stack object.
    qel::internal::Filter held("kept");
    {
        Filter borrowed(&held, false);
        borrowed = a;
        EXPECT_EQ(textOf(borrowed), textOf(a));
    }
    EXPECT_EQ(held.getFilterString(), "kept");
}
