// A recursive reader of the filter language, with a bound on its depth, and its evaluation.

#include "tests/server/Filter.h"

#include "common/ascii.h"
#include "tests/server/KeyServer.h"
#include "tests/server/Xml.h"

#include <regex.h>

#include <algorithm>
#include <array>
#include <functional>

namespace VYR::test::keyserver {

namespace {

/// Deeper nesting is refused, so that no text can exhaust the server's stack.
constexpr int kMaxDepth = 64;

enum class Op { EQ, LT, LE, GT, GE, CI, RE, SS, SI };

// Maps the operator's token to its value. A new operator needs an entry here, with the array's
// size raised, and a case in `Node::passes()`.
constexpr std::array<std::pair<std::string_view, Op>, 9> kOperators{{
    {"EQ", Op::EQ},
    {"LT", Op::LT},
    {"LE", Op::LE},
    {"GT", Op::GT},
    {"GE", Op::GE},
    {"CI", Op::CI},
    {"RE", Op::RE},
    {"SS", Op::SS},
    {"SI", Op::SI},
}};

// The keywords that the reader accepts; others are refused as malformed. Being listed does not
// mean that an object has such a value: where `values()` returns nothing, the test simply does not
// match.
constexpr auto kKeywords = std::to_array<std::string_view>({
    "VALID_AFTER",
    "VALID_BEFORE",
    "END_OF_LIFE_TIME",
    "CERT_EXPIRATION",
    "CERT_CREATION",
    "SUBKEY_EXPIRATION",
    "SUBKEY_CREATION",
    "KEY_EXPIRATION",
    "KEY_CREATION",
    "IS_END_OF_LIFE",
    "CERT_EXPIRED",
    "SUBKEY_REVOKED",
    "SUBKEY_EXPIRED",
    "KEY_HAS_PENDING_CERT_REQUEST",
    "KEY_HAS_CERT",
    "KEY_HAS_KRB",
    "KEY_HAS_ADK",
    "KEY_HAS_REVOKER",
    "KEY_REVOKED",
    "KEY_EXPIRED",
    "IS_POLICY_ADK_KEY",
    "IS_MEMBER_GROUP_KEY",
    "IS_ORG_KEY",
    "DATA_SIZE",
    "SUBKEY_SIZE",
    "KEY_SIZE",
    "CERT_SUBJECT",
    "CERT_SERIAL",
    "CERT_ISSUER",
    "SUBKEY_CUSTOM_USAGE",
    "KEY_CUSTOM_USAGE",
    "USER_ID",
    "EMAIL",
    "COMMON_NAME",
    "USERNAME",
    "NAME",
    "CERT_IASN",
    "UUID",
    "OWNER_UUID",
    "PARENT_MEK_SERIES_UUID",
    "PARENT_MAK_UUID",
    "SUBKEY_USAGE",
    "KEY_USAGE",
    "KEY_MODE",
    "SUBKEY_ALGORITHM",
    "KEY_ALGORITHM",
    "SUBKEY_IS_REVOKED_BY",
    "SUBKEY_ID",
    "KEY_IS_SIGNED_BY",
    "KEY_HAS_ADK_KEY_ID",
    "KEY_HAS_REVOKER_KEY_ID",
    "KEY_IS_REVOKED_BY",
    "KEY_ID",
});

[[noreturn]] void sMalformed(const std::string& what)
{
    throw xml::Fault(kKeyServerFault_BadRequest, "Malformed filter: " + what);
}

// Owns one compiled POSIX expression. Copying is disabled because two copies would free the same
// compiled data.
struct Expression {
    Expression(const std::string& pattern, bool ignoreCase)
    {
        // The C library's compiler recurses once for each group, so deep groups are refused.
        int depth = 0, deepest = 0;
        // Tracks the open groups and remembers the highest count: "((a)(b))" goes 1, 2, 1, 2, 1,
        // 0, so its depth is 2.
        for (const char c : pattern) {
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            deepest = std::max(deepest, depth);
        }
        if (deepest > kMaxDepth)
            sMalformed("the expression is nested too deep");
        // On failure the constructor throws, so the destructor does not run and `regfree()` never
        // sees an expression that was not compiled. `REG_NOSUB` is enough because only a yes or no
        // is asked for.
        if (const int result = regcomp(&compiled, pattern.c_str(),
                                       REG_EXTENDED | REG_NOSUB | (ignoreCase ? REG_ICASE : 0)))
            sMalformed("the expression does not compile (" + std::to_string(result) + ")");
    }
    ~Expression() { regfree(&compiled); }
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;

    // The match may lie anywhere in the text: "ann" is found in "joanna". A pattern that must
    // cover the whole value needs ^ and $.
    bool found(const std::string& text) const
    {
        return regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    }

    regex_t compiled;
};

bool sDigits(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, ascii::isDigit);
}

/// -1, 0 or 1: digit strings as numbers of any length, everything else byte for byte.
int sCompare(std::string_view a, std::string_view b)
{
    // Without leading zeros the longer number is the greater: "007" against "12" becomes "7"
    // against "12" and gives -1. Numbers of equal length are ordered correctly by the byte
    // comparison below. For all zeros the search finds nothing and `min` removes the whole text,
    // so "000" equals "0".
    if (sDigits(a) && sDigits(b)) {
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    // Reduces whatever sign `compare` returns to -1, 0 or 1.
    return (order > 0) - (order < 0);
}

} // namespace

// One node of the parsed tree. Tests use `op`, `keyword` and `value`; And, Or and Not use only
// `operands`. A node left at its defaults passes every object, which is how an empty filter works.
struct Filter::Node {
    enum class Kind { Everything, Field, Attribute, And, Or, Not };

    Kind kind = Kind::Everything;
    Op op = Op::EQ;
    std::string keyword; ///< Field: the keyword; Attribute: the attribute's name
    std::string value;
    std::unique_ptr<Expression> expression; ///< RE
    std::vector<std::unique_ptr<Node>> operands;

    // EQ compares bytes while the ordering operators compare numbers, so "007" is not EQ to "7"
    // although it passes both LE and GE.
    bool passes(const std::string& candidate) const
    {
        switch (op) {
        case Op::EQ:
            return candidate == value;
        case Op::LT:
            return sCompare(candidate, value) < 0;
        case Op::LE:
            return sCompare(candidate, value) <= 0;
        case Op::GT:
            return sCompare(candidate, value) > 0;
        case Op::GE:
            return sCompare(candidate, value) >= 0;
        case Op::CI:
            return ascii::iequals(candidate, value);
        case Op::RE:
            // The reader sets the expression for each RE node, so it is not null here.
            return expression->found(candidate);
        case Op::SS:
            return candidate.find(value) != std::string::npos;
        case Op::SI:
            return ascii::ifind(candidate, value) != std::string_view::npos;
        }
        return false;
    }

    // Walks the tree recursively; the reader's limit on nesting bounds this recursion too.
    bool matches(const Searchable& object) const
    {
        const auto operand = [&](const auto& node) { return node->matches(object); };
        switch (kind) {
        case Kind::Everything:
            return true;
        case Kind::Field:
            // One matching value is enough, and an object without values fails. NOT(EQ(EMAIL,"a"))
            // therefore passes a consumer that has no email at all.
            return std::ranges::any_of(object.values(keyword),
                                       [&](const std::string& v) { return passes(v); });
        case Kind::Attribute:
            return std::ranges::any_of(object.attributes, [&](const Attribute& attribute) {
                return attribute.name == keyword && passes(attribute.value);
            });
        case Kind::And:
            return std::ranges::all_of(operands, operand);
        case Kind::Or:
            return std::ranges::any_of(operands, operand);
        case Kind::Not:
            // The reader gives a Not node exactly one operand, so `front()` is valid.
            return !operand(operands.front());
        }
        return false;
    }
};

namespace {

using Node = Filter::Node;

// A recursive descent reader. `text_` is the part not yet read, and each method removes what it
// accepts from its front. It only views the caller's text, which must outlive the reader; the
// nodes keep their own copies.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::unique_ptr<Node> whole()
    {
        auto node = std::make_unique<Node>();
        if (!text_.empty())
            node = filter(0);
        // A complete filter must use up the text: "EQ(NAME,a)b" leaves "b" and is refused.
        if (!text_.empty())
            sMalformed("text after the end");
        return node;
    }

private:
    std::unique_ptr<Node> filter(int depth)
    {
        // The outermost filter has depth 0, so up to 64 combinations may enclose a test; depth 65
        // is refused before reading further.
        if (depth > kMaxDepth)
            sMalformed("nested too deep");
        const auto name = word();
        expect('(');
        auto node = std::make_unique<Node>();
        if (name == "AND" || name == "OR") {
            node->kind = name == "AND" ? Node::Kind::And : Node::Kind::Or;
            node->operands.push_back(filter(depth + 1));
            while (take(','))
                node->operands.push_back(filter(depth + 1));
            // "AND(EQ(NAME,a))" parses up to here and is refused, so And and Or nodes have at
            // least two operands.
            if (node->operands.size() < 2)
                sMalformed(std::string(name) + " of one operand");
        } else if (name == "NOT") {
            node->kind = Node::Kind::Not;
            node->operands.push_back(filter(depth + 1));
        } else {
            // Any other word is taken for an operator, and `test()` refuses it if the table has no
            // such token.
            test(name, *node);
        }
        expect(')');
        return node;
    }

    void test(std::string_view token, Node& node)
    {
        const auto op =
            std::ranges::find(kOperators, token, &std::pair<std::string_view, Op>::first);
        if (op == kOperators.end())
            sMalformed("no operator " + std::string(token));
        node.op = op->second;
        // The quote tells the two forms apart: EQ("room","12") tests an attribute named room,
        // EQ(NAME,"12") the field NAME. An attribute's value must be quoted, while a field's value
        // may also be bare.
        if (peek('"')) {
            node.kind = Node::Kind::Attribute;
            node.keyword = quoted();
            expect(',');
            node.value = quoted();
        } else {
            node.kind = Node::Kind::Field;
            node.keyword = word();
            if (std::ranges::find(kKeywords, node.keyword) == kKeywords.end())
                sMalformed("no keyword " + node.keyword);
            expect(',');
            node.value = peek('"') ? quoted() : bare();
        }
        // Compiling here reports a bad expression while the filter is read, before any object is
        // matched, and compiles it once for all objects.
        if (node.op == Op::RE)
            // User IDs hold mail addresses, which are matched without regard to case.
            node.expression = std::make_unique<Expression>(node.value, node.keyword == "USER_ID");
    }

    /// Capital letters and underscores.
    std::string_view word()
    {
        // When the rest holds nothing but word characters the search returns `npos`, which `min`
        // turns into the length of the rest.
        const auto end =
            std::min(text_.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), text_.size());
        if (end == 0)
            sMalformed("a word expected");
        const auto found = text_.substr(0, end);
        text_.remove_prefix(end);
        return found;
    }

    /// Everything up to the next double quote: the language has no escape.
    std::string quoted()
    {
        expect('"');
        const auto end = text_.find('"');
        if (end == std::string_view::npos)
            sMalformed("an unclosed quote");
        std::string found(text_.substr(0, end));
        // Also skips the closing quote.
        text_.remove_prefix(end + 1);
        return found;
    }

    /// An unquoted value: a time, number, truth value, word or key ID; up to the closing
    /// parenthesis.
    std::string bare()
    {
        // Stops at the delimiter and leaves it for the caller, whose `expect(')')` refuses
        // anything but the closing parenthesis. The value may be empty, as in "EQ(NAME,)".
        const auto end = text_.find_first_of("(),\"");
        if (end == std::string_view::npos)
            sMalformed("an unclosed test");
        std::string found(text_.substr(0, end));
        text_.remove_prefix(end);
        return found;
    }

    bool peek(char c) const { return !text_.empty() && text_.front() == c; }

    // Consumes the character only when it is next, so a failed attempt leaves the text unchanged
    // and serves as a test for an optional comma.
    bool take(char c)
    {
        if (!peek(c))
            return false;
        text_.remove_prefix(1);
        return true;
    }

    void expect(char c)
    {
        if (!take(c))
            sMalformed(std::string("'") + c + "' expected");
    }

    std::string_view text_;
};

} // namespace

// Malformed text makes the constructor throw, so an existing filter has a complete tree.
Filter::Filter(std::string_view text) : root_(Reader(text).whole()) {}

// Defined here, where `Node` is complete, because destroying the tree needs its full definition.
Filter::~Filter() = default;

bool Filter::matches(const Searchable& object) const
{
    return root_->matches(object);
}

} // namespace VYR::test::keyserver
