// A small reader for the JSON that RNP describes keys and packets with.

#include "sdk/rnp/json.h"

#include "sdk/base/failure.h"
#include "sdk/base/secret.h"

#include <charconv>

namespace VYR::sdk::rnp {

namespace {

// Turns JSON text into a tree of Json values by recursive descent and lets callers walk that tree
// without checking each step. Json::parse() runs a JsonParser, whose methods share one cursor,
// at_, and move it forward over a borrowed text; bad input ends in fail(), so no partial tree is
// returned. The finished tree owns copies of its texts and no longer needs the input. Lookups that
// find nothing give a shared missing value, and each Json wipes its own text when it is destroyed.
constexpr size_t kMaxDepth = 64;

} // namespace

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    Json document()
    {
        // `this->` is needed because the local variable hides the method of the same name.
        Json value = this->value(0);
        skipBlanks();
        // Only blanks may follow the outermost value: "{} x" is rejected here, with at_ still on
        // the x.
        if (at_ != text_.size())
            fail(kVYRError_CorruptData);
        return value;
    }

private:
    // Chooses the type from the first character after blanks and leaves at_ just past the value,
    // which is what the loops for objects and arrays rely on when they look for a comma or a
    // closing bracket.
    Json value(size_t depth)
    {
        // Bounds the recursion, and so the stack, on deeply nested input. The outermost value has
        // depth 0, so a number inside 64 nested arrays is at depth 64 and passes, and inside 65 it
        // fails.
        if (depth > kMaxDepth)
            fail(kVYRError_CorruptData);
        skipBlanks();
        Json json;
        const char first = peek();
        if (first == '{') {
            json.type_ = Json::Type::Object;
            ++at_;
            // A comma is demanded only once a member is stored. After "{" a "}" ends an empty
            // object, and in {"a":1,} the comma is taken, then string() fails on the "}" because
            // it needs a quote.
            while (!take('}')) {
                if (!json.members_.empty())
                    expect(',');
                skipBlanks();
                std::string name = string();
                expect(':');
                // When a name occurs twice, the later value replaces the earlier one.
                json.members_.insert_or_assign(std::move(name), value(depth + 1));
            }
        } else if (first == '[') {
            json.type_ = Json::Type::Array;
            ++at_;
            while (!take(']')) {
                if (!json.elements_.empty())
                    expect(',');
                json.elements_.push_back(value(depth + 1));
            }
        } else if (first == '"') {
            json.type_ = Json::Type::String;
            json.text_ = string();
        } else if (word("true") || word("false")) {
            json.type_ = Json::Type::Boolean;
            // word() has already moved at_ past the match, so the last two letters tell which it
            // was: "true" ends in u, e and "false" in s, e.
            json.boolean_ = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
        } else if (word("null")) {
            json.type_ = Json::Type::Null;
        } else {
            // Whatever matched nothing above is tried as a number. This also catches the end of
            // the text, where peek() gives '\0' and from_chars finds no digits and reports an
            // error.
            json.type_ = Json::Type::Number;
            const auto [end, error] =
                std::from_chars(text_.data() + at_, text_.data() + text_.size(), json.number_);
            if (error != std::errc())
                fail(kVYRError_CorruptData);
            at_ = end - text_.data();
        }
        return json;
    }

    std::string string()
    {
        expect('"');
        // Grown in a buffer that is wiped as it grows, since the text may be a secret number.
        std::vector<char, WipingAllocator<char>> text;
        for (;;) {
            // next() keeps blanks, unlike take(), so spaces inside a string survive; it also fails
            // if the text ends before the closing quote.
            const char c = next();
            if (c == '"')
                return {text.begin(), text.end()};
            if (c != '\\') {
                text.push_back(c);
                continue;
            }
            const char escaped = next();
            switch (escaped) {
            case 'n':
                text.push_back('\n');
                break;
            case 't':
                text.push_back('\t');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case 'b':
                text.push_back('\b');
                break;
            case 'f':
                text.push_back('\f');
                break;
            case 'u': {
                const std::string utf8 = unicode();
                text.insert(text.end(), utf8.begin(), utf8.end());
                break;
            }
            default:
                // A quote, backslash or slash after a backslash stands for itself, and so does any
                // other character not listed above.
                text.push_back(escaped);
                break;
            }
        }
    }

    std::string unicode()
    {
        if (at_ + 4 > text_.size())
            fail(kVYRError_CorruptData);
        unsigned point = 0;
        const auto [end, error] =
            std::from_chars(text_.data() + at_, text_.data() + at_ + 4, point, 16);
        // from_chars stops quietly at the first character that is no hex digit: "12G4" gives 0x12
        // without an error, and only the comparison of `end` shows that four digits were not read.
        if (error != std::errc() || end != text_.data() + at_ + 4)
            fail(kVYRError_CorruptData);
        at_ += 4;
        std::string utf8;
        if (point < 0x80) {
            utf8 += static_cast<char>(point);
        } else if (point < 0x800) {
            utf8 += static_cast<char>(0xC0 | point >> 6);
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | point >> 12);
            utf8 += static_cast<char>(0x80 | (point >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (point & 0x3F));
        }
        return utf8;
    }

    void skipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    char next()
    {
        if (at_ >= text_.size())
            fail(kVYRError_CorruptData);
        return text_[at_++];
    }
    // Consumes `c` if it is the next character after blanks. On a mismatch the blanks stay skipped
    // but the character remains, so the caller can try something else.
    bool take(char c)
    {
        skipBlanks();
        if (peek() != c)
            return false;
        ++at_;
        return true;
    }
    void expect(char c)
    {
        if (!take(c))
            fail(kVYRError_CorruptData);
    }
    bool word(std::string_view word)
    {
        // substr() shortens its result near the end of the text, so a cut-off word compares
        // unequal instead of reading past the end. at_ moves only on a full match, which lets
        // value() try one word after another.
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

Json::~Json()
{
    // The capacity is wiped rather than the size, since characters of an earlier, longer text may
    // lie beyond the current end. Nested values are wiped by their own destructors.
    OPENSSL_cleanse(text_.data(), text_.capacity());
}

Json Json::objectOfTexts(std::vector<std::pair<std::string, std::string>>&& members)
{
    Json object;
    object.type_ = Type::Object;
    for (auto& [name, text] : members) {
        // operator[] creates the member or finds an existing one, so for a repeated name the last
        // text stays.
        Json& member = object.members_[name];
        member.type_ = Type::String;
        member.text_ = std::move(text);
    }
    return object;
}

Json Json::parse(std::string_view text)
{
    return JsonParser(text).document();
}

const Json& Json::operator[](std::string_view name) const
{
    // One static value serves all failed lookups, so the returned reference stays valid and a
    // chain such as a["x"]["y"] works even when "x" is absent.
    static const Json kMissing;
    const auto found = members_.find(name);
    return found == members_.end() ? kMissing : found->second;
}

const Json& Json::operator[](size_t index) const
{
    static const Json kMissing;
    return index < elements_.size() ? elements_[index] : kMissing;
}

} // namespace VYR::sdk::rnp
