// The mail options and the host type, and the parser of the options text.

#include "support/vyrMailOptions.h"

#include "common/ascii.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/jobs.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

using namespace VYRMail;

intptr_t gVYRMailEsotericOptions[kVYRMailEsotericOptionCount] = {1, 0, 0,   0,   0,  1, 0,
                                                                 0, 0, 100, 100, 50, 0};
int32_t gVYRMailHostType = 0;

namespace {

enum class Kind { Signed, Unsigned, Charset };

struct Option {
    const char* key;
    Kind kind;
};

// In the order of the table's entries.
constexpr Option kOptions[kVYRMailEsotericOptionCount] = {
    {"delete-malformed-headers", Kind::Signed},
    {"preserve-encoded", Kind::Signed},
    {"preserve-part-names", Kind::Signed},
    {"preserve-smime", Kind::Signed},
    {"preserve-winmail", Kind::Signed},
    {"span-annotations", Kind::Signed},
    {"default-charset", Kind::Charset},
    {"span-html-annotations", Kind::Signed},
    {"modified-qp-decoding-for-utf8", Kind::Signed},
    {"infinite-loop-guard", Kind::Signed},
    {"mime-parser-max-recursion-depth", Kind::Unsigned},
    {"decryption-recursion-guard", Kind::Signed},
    {"max-decompression-size", Kind::Unsigned},
};

constexpr int32_t kHostTypeCount = 2;
constexpr char kCharsetQuote = '\'';

/// Cuts the text before the first `delimiter` off `rest`, with the delimiter; all of it when
/// there is none.
std::string_view sCut(std::string_view& rest, char delimiter)
{
    const size_t end = std::min(rest.find(delimiter), rest.size());
    const std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return piece;
}

/// A decimal number after white space and a sign, as the C library reads one; digits stop at
/// the first other byte, and a value without digits is 0. The magnitude saturates.
struct Number {
    bool negative = false;
    uint64_t magnitude = 0;
};

constexpr uint64_t kMagnitudeCap = uint64_t{1} << 33;

Number sNumber(std::string_view value)
{
    value = VYR::ascii::trimmedLeft(value);
    Number number;
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
        number.negative = value[0] == '-';
        value.remove_prefix(1);
    }
    for (const char c : value) {
        if (!VYR::ascii::isDigit(c))
            break;
        number.magnitude = std::min(number.magnitude * 10 + (c - '0'), kMagnitudeCap);
    }
    return number;
}

int32_t sSigned(std::string_view value)
{
    const Number number = sNumber(value);
    const auto magnitude = static_cast<int64_t>(number.magnitude);
    return static_cast<int32_t>(
        std::clamp<int64_t>(number.negative ? -magnitude : magnitude, INT32_MIN, INT32_MAX));
}

/// A negative value wraps round as it does in the C library, and so saturates too.
uint32_t sUnsigned(std::string_view value)
{
    const Number number = sNumber(value);
    if (number.negative && number.magnitude > 0)
        return UINT32_MAX;
    return static_cast<uint32_t>(std::min<uint64_t>(number.magnitude, UINT32_MAX));
}

/// The text between apostrophes, or null for a value that does not begin with one.
char* sCharset(std::string_view value)
{
    if (value.empty() || value[0] != kCharsetQuote)
        return nullptr;
    value.remove_prefix(1);
    std::string_view rest = value;
    const std::string_view charset = sCut(rest, kCharsetQuote);
    return strndup(charset.data(), charset.size());
}

void sSetOption(int index, std::string_view value)
{
    intptr_t& entry = gVYRMailEsotericOptions[index];
    switch (kOptions[index].kind) {
    case Kind::Signed:
        entry = sSigned(value);
        break;
    case Kind::Unsigned:
        entry = sUnsigned(value);
        // The crypto layer applies the cap; its answer changes nothing here.
        if (index == kVYRMailEsotericOption_MaxDecompressionSize)
            VYRSetDecompressionMaxSize(static_cast<uint32_t>(entry));
        break;
    case Kind::Charset:
        std::free(reinterpret_cast<char*>(std::exchange(entry, 0)));
        entry = reinterpret_cast<intptr_t>(sCharset(value));
        break;
    }
}

/// Sets the option that a pair names. A key without '=' changes nothing, known or not.
void sSetPair(std::string_view pair)
{
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view key = VYR::ascii::trimmedLeft(pair.substr(0, equals));
    const auto known = std::ranges::find_if(
        kOptions, [key](const Option& option) { return VYR::ascii::iequals(key, option.key); });
    if (known != std::end(kOptions))
        sSetOption(static_cast<int>(known - kOptions), pair.substr(equals + 1));
}

void sJournal()
{
    JournalNode::add("mail-options")
        .integer("preserve-encoded", mailOption(kVYRMailEsotericOption_PreserveEncoded))
        .integer("preserve-part-names", mailOption(kVYRMailEsotericOption_PreservePartNames))
        .integer("preserve-smime", mailOption(kVYRMailEsotericOption_PreserveSMIME))
        .integer("span-annotations", mailOption(kVYRMailEsotericOption_SpanAnnotations));
}

void sSetOptions(std::string_view text)
{
    while (!text.empty())
        sSetPair(sCut(text, ';'));
    sJournal();
}

} // namespace

int32_t VYRMailSetEsotericOptions(const char* text)
{
    return guarded([&] { sSetOptions(text ? text : ""); });
}

int32_t VYRMailSetHostType(int32_t type)
{
    return guarded([&] {
        require(static_cast<uint32_t>(type) < kHostTypeCount, "unknown host type");
        gVYRMailHostType = type;
    });
}

int32_t VYRMailGetHostType()
{
    return gVYRMailHostType;
}

void VYRMailFree(void* buffer)
{
    std::free(buffer);
}
