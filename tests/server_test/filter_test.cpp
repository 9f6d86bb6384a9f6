// The server's reading of the filter language: what each operator holds for, and what it refuses.

#include "tests/server/Filter.h"

#include "tests/server/KeyServer.h"
#include "tests/server/Xml.h"

#include <gtest/gtest.h>

#include <map>

namespace VYR::test::keyserver {
namespace {

// Tries Filter from both sides: one test matches parsed texts against an object, the other expects
// the constructor to refuse malformed texts with a Fault. Object is a Searchable that keeps its
// fields in a map from keyword to values, and a keyword that the map lacks gives an empty list, so
// that EQ on it does not hold. The function sample fills the object that the table of operators
// runs on, with the attribute Dept kept apart from the fields.
struct Object : Searchable {
    std::map<std::string, std::vector<std::string>, std::less<>> fields;

    std::vector<std::string> values(std::string_view keyword) const override
    {
        const auto found = fields.find(keyword);
        return found == fields.end() ? std::vector<std::string>() : found->second;
    }
};

Object sample()
{
    Object object;
    object.fields["NAME"] = {"Key \"One\"\\"};
    object.fields["EMAIL"] = {"a@example.com", "b@Example.org"};
    object.fields["KEY_SIZE"] = {"2048"};
    object.fields["KEY_CREATION"] = {"2009-03-02T13:20:00Z"};
    object.fields["KEY_REVOKED"] = {"FALSE"};
    object.fields["KEY_USAGE"] = {""};
    object.attributes = {{"Dept", "Sales"}};
    return object;
}

TEST(KeyServerFilter, OperatorsHoldAsTheLanguageSays)
{
    const Object object = sample();
    // As text "2048" would sort before "999", so the GT case holds only for a numeric comparison,
    // which also makes 02048 equal to 2048.
    const struct {
        const char* text;
        bool holds;
    } cases[] = {
        {"", true},
        {"GT(KEY_SIZE,999)", true}, // numbers compare as numbers, not as text
        {"LT(KEY_SIZE,10000)", true},
        {"GE(KEY_SIZE,02048)", true},
        {"LE(KEY_SIZE,2047)", false},
        {"GE(KEY_CREATION,2009-03-02T13:20:00Z)", true},
        {"LT(KEY_CREATION,2009-03-02T13:19:59Z)", false},
        {"EQ(KEY_REVOKED,FALSE)", true},
        {"EQ(KEY_USAGE,)", true},
        {"EQ(EMAIL,\"b@Example.org\")", true}, // any value of a field
        {"CI(EMAIL,\"B@EXAMPLE.ORG\")", true},
        {"SS(EMAIL,\"example.\")", true},
        {"SS(EMAIL,\"EXAMPLE\")", false},
        {"SI(EMAIL,\"EXAMPLE\")", true},
        {"RE(EMAIL,\"^[ab]@example\\.(com|net)$\")", true},
        {"RE(EMAIL,\"^c\")", false},
        {"EQ(NAME,\"Key \")", false}, // the quote ends the value
        {"EQ(\"Dept\",\"Sales\")", true},
        {"EQ(\"dept\",\"Sales\")", false},
        {"EQ(USERNAME,\"x\")", false}, // a field the object lacks
        {"AND(GT(KEY_SIZE,1),EQ(KEY_REVOKED,FALSE),NOT(EQ(\"Dept\",\"Ops\")))", true},
        {"OR(EQ(KEY_SIZE,1),EQ(KEY_SIZE,2),EQ(KEY_SIZE,3),EQ(KEY_SIZE,4))", false},
        {"NOT(NOT(EQ(KEY_SIZE,2048)))", true},
    };
    for (const auto& [text, holds] : cases)
        EXPECT_EQ(Filter(text).matches(object), holds) << text;

    Object backslash;
    backslash.fields["NAME"] = {"ends\\"};
    EXPECT_TRUE(Filter("EQ(NAME,\"ends\\\")").matches(backslash));
}

TEST(KeyServerFilter, MalformedTextsAreBadRequests)
{
    // A parser that recursed once for each NOT( without a limit could exhaust its stack on 100000
    // levels. This text has to end in a Fault like the short ones.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "NOT(";
    const std::string texts[] = {
        "EQ(NAME,\"x\"",
        "EQ(NAME,\"x)",
        "XX(NAME,\"x\")",
        "EQ(NOT_A_FIELD,1)",
        "AND(EQ(NAME,\"x\"))",
        "EQ(NAME,\"x\")EQ(NAME,\"y\")",
        "eq(NAME,\"x\")",
        "RE(NAME,\"(\")",
        "NOT()",
        deep,
        "RE(NAME,\"" + std::string(100000, '(') + "\")",
    };
    for (const auto& text : texts) {
        try {
            // Parsing happens in the constructor, so getting past this line means that the text
            // was accepted. An exception of another type, such as a std::regex_error for the
            // pattern "(", is not caught here and fails the test too.
            Filter filter(text);
            ADD_FAILURE() << text.substr(0, 40);
        } catch (const xml::Fault& fault) {
            EXPECT_EQ(fault.detail, kKeyServerFault_BadRequest) << text.substr(0, 40);
        }
    }
}

} // namespace
} // namespace VYR::test::keyserver
