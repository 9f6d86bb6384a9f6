// The productions of the header grammar: what they match and the text they stand for.

#include <vyr/mail/mime.h>
#include <vyr/mail/options.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Runs single productions of the header grammar on literal input and checks the bytes they match,
// the text they leave in the token and the error they set. parse() gives each call a fresh token
// and copies it into a Parsed, which stays valid once the token is freed. Other tests drive tokens
// by hand to see appending, error propagation and the recursion limit. That limit is a
// process-wide option, so the last test ends by setting a fixed value.
struct Parsed {
    uint32_t matched;
    std::string text;
    int32_t error;
};

Parsed parse(VYRMIMEProduction production, const std::string& input)
{
    VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
    const uint32_t matched = production(input.data(), static_cast<uint32_t>(input.size()), &token);
    // The text is copied by its length before the token's data is freed below; a null text becomes
    // an empty string.
    Parsed result{matched, token.text ? std::string(token.text, token.length) : "", token.error};
    VYRMIMEParserTokenFreeDataInt(&token);
    return result;
}

struct Case {
    VYRMIMEProduction production;
    const char* input;
    // Counts input bytes, skipped comments and white space included, so it can exceed the length
    // of the text: " (c) atom (d) rest" matches the 14 bytes before "rest" and yields the four of
    // "atom". Zero means no match.
    uint32_t matched;
    const char* text;
};

} // namespace

TEST(Grammar, ProductionsMatchAndYieldTheirText)
{
    // A match may stop short of the input. "en-abcdefghi" matches 11 bytes, the three of "en-" and
    // eight letters, since a subtag holds no more than eight; "en-" matches 2, because a hyphen
    // with no subtag after it is left over. An address is stricter: "bob@" matches nothing, though
    // "bob" alone matches 3.
    const Case cases[] = {
        {VYRMIMEParseFWS, "\r\nx", 0, ""},
        {VYRMIMEParseFWS, "  \r\n\tx", 5, " "},
        {VYRMIMEParseQuotedFWS, " \t\r\n  x", 6, " \t "},
        {VYRMIMEParseCFWS, " (a (nested) comment) x", 22, " "},
        {VYRMIMEParseComment, "(unclosed", 0, ""},
        {VYRMIMEParseQuoted_Pair, "\\\"", 2, "\""},
        {VYRMIMEParseEscaped, "%41", 3, "A"},
        {VYRMIMEParseURI, "http://x/%41?a=b c", 16, "http://x/%41?a=b"},
        {VYRMIMEParseUnstructured, "a  b\r\n\tc \r\nD", 9, "a b c "},
        {VYRMIMEParseField_Name, "Content-Type : x", 12, "Content-Type"},
        {VYRMIMEParseAtom, " (c) atom (d) rest", 14, "atom"},
        {VYRMIMEParseDot_Atom_Text, "a.b.c. d", 5, "a.b.c"},
        {VYRMIMEParseQuoted_String, " \"a\\\"b\r\n c\" x", 12, "a\"b c"},
        {VYRMIMEParseQuoted_String, "\"a \"", 4, "a "},
        {VYRMIMEParseQuoted_String, "\"open", 0, ""},
        {VYRMIMEParseNo_Fold_Quote, "\"x\\\"y\" z", 6, "x\"y"},
        {VYRMIMEParseNo_Fold_Literal, "[1.2.3.4]", 9, "[1.2.3.4]"},
        {VYRMIMEParseDomain_Literal, " [ 1.2 ] ", 9, " [ 1.2 ] "},
        {VYRMIMEParseAddr_Spec, "bob", 3, "bob"},
        {VYRMIMEParseAddr_Spec, "bob@", 0, ""},
        {VYRMIMEParseAddr_Spec, "\"b b\"@x.org", 11, "b b@x.org"},
        {VYRMIMEParseAddr_Spec, " a . b @ x . y", 14, "a.b@x.y"},
        {VYRMIMEParseAngle_Addr, "<@route.example:bob@x.org>", 26, "bob@x.org"},
        {VYRMIMEParseAngle_Addr, "<@a.example, @b.example :bob@x.org>", 35, "bob@x.org"},
        // A route ends inside its angle address: the next mailbox's ':' is not its end.
        {VYRMIMEParseAngle_Addr, "<@relay.example bob@victim.example>, <eve:eve@evil.example>", 0,
         ""},
        {VYRMIMEParseAngle_Addr, "<@[x> <eve@evil.example>, y]:bob@victim.example>", 0, ""},
        {VYRMIMEParseAngle_Addr, "<>", 2, ""},
        {VYRMIMEParseAngle_Addr, "< b@x >", 7, "b@x"},
        {VYRMIMEParsePhrase, "\"Doe\" (c) John", 14, "Doe John"},
        {VYRMIMEParsePhrase, "a . b", 5, "a . b"},
        {VYRMIMEParsePhrase, "Doe, John", 3, "Doe"},
        {VYRMIMEParseComma_Phrase, "Doe, John <j@x>", 10, "Doe, John"},
        {VYRMIMEParsePhrase, "\"Bob \" <b@x>", 7, "Bob "},
        {VYRMIMEParseLanguage_Tag, "abcdefgh", 8, "abcdefgh"},
        {VYRMIMEParseLanguage_Tag, "en-abcdefghi", 11, "en-abcdefgh"},
        {VYRMIMEParseLanguage_Tag, "en-", 2, "en"},
        {VYRMIMEParseID_Left, "\"q\"@x", 3, "q"},
        {VYRMIMEParseID_Right, "[lit]>", 5, "[lit]"},
    };
    for (const auto& [production, input, matched, text] : cases) {
        const Parsed result = parse(production, input);
        EXPECT_EQ(result.matched, matched) << input;
        EXPECT_EQ(result.text, text) << input;
        EXPECT_EQ(result.error, 0) << input;
    }
}

// typeMode ends a token at '/', so "text/plain" gives 4 bytes instead of 10. valueMode lets spaces
// and '=' occur inside: "a b c ==; x" matches the 8 bytes before ';' and keeps the 5 of "a b c".
// Even then a token cannot begin with either, as "=a" and " a" show.
TEST(Grammar, TokensFollowTheirModes)
{
    // A value's trailing spaces and '=' are read but not kept.
    const struct {
        const char* input;
        unsigned char typeMode, valueMode;
        uint32_t matched, kept;
    } cases[] = {
        {"text/plain", 1, 0, 4, 4},  {"text/plain", 0, 0, 10, 10}, {"a b c ==; x", 0, 1, 8, 5},
        {"=a", 0, 1, 0, 0},          {"a=b=", 0, 1, 4, 3},         {"a;b", 0, 0, 1, 1},
        {"caf\xC3\xA9", 0, 0, 3, 3}, {" a", 0, 1, 0, 0},           {"a=b=", 0, 0, 1, 1},
    };
    for (const auto& [input, typeMode, valueMode, matched, kept] : cases) {
        VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
        const std::string data = input;
        EXPECT_EQ(VYRMIMEParseToken(data.data(), static_cast<uint32_t>(data.size()), typeMode,
                                    valueMode, &token),
                  matched)
            << input;
        EXPECT_EQ(token.length, kept) << input;
        VYRMIMEParserTokenFreeDataInt(&token);
    }
}

TEST(Grammar, RepetitionCountsItsMatches)
{
    // One token serves all the calls, and each match is appended to what it holds: "12" from the
    // first and "1234" from the last make "121234". The two calls that return 0 add nothing.
    VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
    EXPECT_EQ(VYRMIMEParseRepetition("123", 3, &token, VYRMIMEParseDIGIT, 1, 2), 2u);
    EXPECT_STREQ(token.text, "12");
    EXPECT_EQ(VYRMIMEParseRepetition("x", 1, &token, VYRMIMEParseDIGIT, 1, UINT32_MAX), 0u);
    EXPECT_EQ(VYRMIMEParseRepetition("123", 3, &token, VYRMIMEParseDIGIT, 0, 0), 0u);
    EXPECT_EQ(VYRMIMEParseRepetition("1234", 4, &token, VYRMIMEParseDIGIT, 0, UINT32_MAX), 4u);
    EXPECT_STREQ(token.text, "121234");
    VYRMIMEParserTokenFreeDataInt(&token);
}

TEST(Grammar, DeepCommentsStopAtTheRecursionLimit)
{
    const std::string deep = std::string(60, '(') + std::string(60, ')');
    VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
    EXPECT_EQ(VYRMIMEParseCFWS(deep.data(), static_cast<uint32_t>(deep.size()), &token), 0u);
    // Running into the limit is reported with the out-of-memory code, and the match is 0 rather
    // than the part read so far.
    EXPECT_EQ(token.error, kVYRError_OutOfMemory);

    const std::string shallow = std::string(20, '(') + std::string(20, ')');
    EXPECT_EQ(VYRMIMEParseCFWS(shallow.data(), static_cast<uint32_t>(shallow.size()), nullptr),
              shallow.size());
    // Without a token the same limit holds, and nothing is reported.
    EXPECT_EQ(VYRMIMEParseComment(deep.data(), static_cast<uint32_t>(deep.size()), nullptr), 0u);
}

TEST(Grammar, AnErrorStopsAppending)
{
    VYRMIMEParserToken source = kVYRMIMEParserTokenInit;
    source.error = kVYRError_OutOfMemory;
    VYRMIMEParserToken destination = kVYRMIMEParserTokenInit;
    // These three bytes are dropped again when the next call takes over the source's error. That
    // leaves a null text, so nothing has to be freed at the end.
    VYRMIMEParserTokenAppendInt("abc", 3, &destination);
    VYRMIMEParserTokenAppendTokenInt(&source, &destination);
    EXPECT_EQ(destination.text, nullptr);
    EXPECT_EQ(destination.error, kVYRError_OutOfMemory);
    VYRMIMEParserTokenAppendInt("abc", 3, &destination);
    EXPECT_EQ(destination.length, 0u);
}

TEST(Grammar, NothingIsReadPastTheLength)
{
    // Each cut of a rich header value is parsed on a heap block of exactly its size, so that a
    // read beyond the length is caught.
    const std::string value =
        "\"Jo \\\"Q\\\" (x)\" (c (n)) <@r.example:jo.q@[1.2 .3]> , a.b@c.d (e), =?x?q?y?=";
    const VYRMIMEProduction productions[] = {
        VYRMIMEParsePhrase,
        VYRMIMEParseComma_Phrase,
        VYRMIMEParseAngle_Addr,
        VYRMIMEParseAddr_Spec,
        VYRMIMEParseDomain_Literal,
        VYRMIMEParseQuoted_String,
        VYRMIMEParseUnstructured,
        VYRMIMEParseCFWS,
        VYRMIMEParseID_Left,
        VYRMIMEParseID_Right,
        VYRMIMEParseURI,
        VYRMIMEParseNo_Fold_Literal,
    };
    // Both ends of the range move, so productions also begin in the middle of strings and
    // comments. A cut of 10, for instance, gives blocks of 10 and 3 bytes, from the starts 0 and
    // 7.
    for (size_t cut = 0; cut <= value.size(); ++cut) {
        for (size_t start = 0; start < value.size(); start += 7) {
            if (start > cut)
                break;
            // At least one byte is asked for, as malloc(0) may return null; the length passed on
            // is still 0 when start equals cut.
            char* block = static_cast<char*>(std::malloc(std::max<size_t>(cut - start, 1)));
            value.copy(block, cut - start, start);
            for (VYRMIMEProduction production : productions) {
                VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
                EXPECT_LE(production(block, static_cast<uint32_t>(cut - start), &token),
                          cut - start);
                VYRMIMEParserTokenFreeDataInt(&token);
            }
            std::free(block);
        }
    }
}

TEST(Grammar, TheRecursionLimitIsAMailOption)
{
    ASSERT_EQ(VYRMailSetEsotericOptions("mime-parser-max-recursion-depth=0"), 0);
    VYRMIMEParserToken token = kVYRMIMEParserTokenInit;
    // A limit of 0 refuses even a production for a single letter.
    EXPECT_EQ(VYRMIMEParseALPHA("a", 1, &token), 0u);
    EXPECT_EQ(token.error, kVYRError_OutOfMemory);

    ASSERT_EQ(VYRMailSetEsotericOptions("mime-parser-max-recursion-depth=400"), 0);
    const std::string deep = std::string(60, '(') + std::string(60, ')');
    EXPECT_EQ(VYRMIMEParseCFWS(deep.data(), static_cast<uint32_t>(deep.size()), nullptr),
              deep.size());
    // The option outlasts this test. With 400 left in force, the 60 nested comments that another
    // test expects to be refused would match whenever it runs later in the same process.
    ASSERT_EQ(VYRMailSetEsotericOptions("mime-parser-max-recursion-depth=100"), 0);
}
