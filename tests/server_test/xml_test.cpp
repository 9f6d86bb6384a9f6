// The server's own text forms, which the operations that later take numbers, times and bytes use.

#include "tests/server/Xml.h"

#include <gtest/gtest.h>

namespace VYR::test::keyserver::xml {
namespace {

/// The request element of an envelope whose Body holds `qel:Op` with these children.
struct Request {
    // Uses the prefixes e and q where the server writes SOAP-ENV and qel, so reading must go by
    // namespace and not by prefix.
    explicit Request(const std::string& children)
        : envelope("<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "xmlns:q=\"urn:vyr:qel\"><e:Body><q:Op>" +
                   children + "</q:Op></e:Body></e:Envelope>")
    {}

    Element body() const { return envelope.body(); }

    Envelope envelope;
};

TEST(KeyServerXml, ChildrenAreReadInTheirTextForms)
{
    // The number has blanks around it and the base64 text is broken by a line feed and a space;
    // both must be read as if these were not there.
    const Request request("<n> -42 </n><yes>1</yes><no>false</no>"
                          "<t>2009-03-01T10:00:00.250+01:00</t><day>1970-01-02T00:00:00Z</day>"
                          "<b>aGVs\n bG8=</b><s>a</s><x:s xmlns:x=\"urn:x\">b</x:s>");
    const auto body = request.body();

    EXPECT_EQ(body.name(), "Op");
    EXPECT_EQ(body.integer("n"), -42);
    // A missing child reads as 0 instead of being a fault.
    EXPECT_EQ(body.integer("absent"), 0);
    EXPECT_TRUE(body.boolean("yes"));
    EXPECT_FALSE(body.boolean("no"));
    // 10:00 at +01:00 is 09:00 UTC, and the quarter of a second is dropped: 1235865600 for
    // midnight plus 32400 gives 1235898000.
    EXPECT_EQ(body.time("t"), 1235898000);
    EXPECT_EQ(body.time("day"), 86400);
    EXPECT_EQ(body.bytes("b"), "hello");
    // The second s is in another namespace and still counts: children are found by local name and
    // kept in document order.
    EXPECT_EQ(body.texts("s"), (std::vector<std::string>{"a", "b"}));
}

TEST(KeyServerXml, MalformedValuesAreFaults)
{
    // 2147483648 is one more than an int32_t holds, the time lacks its T and zone, and the
    // asterisk is outside the base64 alphabet.
    const struct {
        const char* children;
        // Lambdas without captures convert to this pointer type. The casts to int32_t give readers
        // of different types one signature.
        int32_t (*read)(const Element&);
    } cases[] = {
        {"<v>2147483648</v>", [](const Element& e) { return e.integer("v"); }},
        {"<v>3x</v>", [](const Element& e) { return e.integer("v"); }},
        {"<v>yes</v>", [](const Element& e) { return int32_t(e.boolean("v")); }},
        {"<v>2009-03-01 10:00</v>", [](const Element& e) { return int32_t(e.time("v")); }},
        {"<v>aGVs*bG8=</v>", [](const Element& e) { return int32_t(e.bytes("v").size()); }},
    };
    for (const auto& [children, read] : cases) {
        // The request is built outside EXPECT_THROW, so the envelope itself must parse and only
        // reading the value may throw.
        const Request request(children);
        EXPECT_THROW(read(request.body()), Fault) << children;
    }
}

TEST(KeyServerXml, AnswersAreWrittenInTheirTextForms)
{
    Writer answer;
    // The tab goes out as it is, but CR and LF as references, since an XML parser would turn a
    // bare CR into LF. The byte E9 becomes the UTF-8 pair C3 A9.
    answer.text("s", "a&<>\t\r\n\xE9");
    answer.integer("n", -7);
    answer.boolean("b", true);
    answer.time("t", 0);
    answer.bytes("d", "hello");
    answer.record("r", [](Writer& record) { record.texts("i", {"1", "2"}); });

    EXPECT_EQ(answer.xml(), "<s>a&amp;&lt;&gt;\t&#xD;&#xA;\xC3\xA9</s><n>-7</n><b>true</b>"
                            "<t>1970-01-01T00:00:00Z</t><d>aGVsbG8=</d><r><i>1</i><i>2</i></r>");
}

} // namespace
} // namespace VYR::test::keyserver::xml
