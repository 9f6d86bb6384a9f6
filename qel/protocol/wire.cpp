// The text forms of the XML types on the wire, and the steps that every writer and reader of an
// element shares.

#include "qel/protocol/wire.h"

#include "qel/protocol/serializers.h"

#include "common/ascii.h"

#include <array>
#include <charconv>
#include <cstring>

namespace VYR::qel::protocol {

namespace {

// Turns values into the text of XML elements and back, on top of the gSOAP runtime. Writers open
// an element, send escaped text or an enumeration's word, and close it; readers open it, fetch its
// text, trim it and parse it. Parsers that return an optional give nothing for bad text, while
// functions that can fail on a `soap` context leave the code in `soap->error` and tell the caller
// by their result to stop. The last few steer a loop over child elements: whether the children
// ended, and whether an unwanted one may be skipped.
constexpr time_t kUnparsableTime = -1;
constexpr const char* kUnconvertibleTime = "1969-12-31T23:59:59Z";
constexpr int kFirstYear = 1970;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

/// A cursor over dateTime text.
class TimeText {
public:
    explicit TimeText(std::string_view text) : text_(text) {}

    // Reads exactly `count` digits and moves past them. On false the cursor has not moved, though
    // `value` may hold part of a number. `count` must be nine or less for the number to fit an
    // int.
    bool digits(std::size_t count, int& value)
    {
        if (text_.size() < count)
            return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!ascii::isDigit(text_[i]))
                return false;
            value = value * 10 + (text_[i] - '0');
        }
        text_.remove_prefix(count);
        return true;
    }

    bool take(char c)
    {
        if (text_.empty() || text_.front() != c)
            return false;
        text_.remove_prefix(1);
        return true;
    }

    void skipDigits()
    {
        while (!text_.empty() && ascii::isDigit(text_.front()))
            text_.remove_prefix(1);
    }

    bool atEnd() const { return text_.empty(); }

private:
    std::string_view text_;
};

/// Reads the date and the time of day; a date with its dashes has a time with its colons.
bool sDateAndTime(TimeText& text, std::tm& fields)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!text.digits(4, year))
        return false;
    // The first dash settles the form: "2024-01-02T03:04:05" needs all its separators,
    // "20240102T030405" has none, and colons may still follow a date without dashes.
    const bool dashed = text.take('-');
    if (!text.digits(2, month) || (dashed && !text.take('-')) || !text.digits(2, day) ||
        !text.take('T') || !text.digits(2, hour))
        return false;
    const bool colons = text.take(':');
    if (dashed && !colons)
        return false;
    if (!text.digits(2, minute) || (colons && !text.take(':')) || !text.digits(2, second))
        return false;
    fields.tm_year = (year == 1 ? kFirstYear : year) - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return true;
}

/// Reads the zone as its offset east of UTC in seconds; nothing for local time.
bool sZone(TimeText& text, std::optional<long>& offset)
{
    if (text.take('Z')) {
        offset = 0;
        return true;
    }
    const bool east = text.take('+');
    if (!east && !text.take('-'))
        return text.atEnd();
    int hours = 0, minutes = 0;
    if (!text.digits(2, hours))
        return false;
    text.take(':');
    if (!text.digits(2, minutes))
        return false;
    // The colon is optional, so "+05:30" and "+0530" both give 5 * 3600 + 30 * 60 = 19800, and
    // "-05:30" gives -19800.
    const long seconds = hours * kSecondsPerHour + minutes * kSecondsPerMinute;
    offset = east ? seconds : -seconds;
    return true;
}

} // namespace

// The first row with the code wins. A number's text points into `scratch`, so it lasts only while
// the caller keeps that string alive and unchanged; a word comes from the table itself.
const char* wordOf(std::span<const Word> table, int32_t code, std::string& scratch)
{
    for (const auto& row : table)
        if (row.code == code)
            return row.word;
    scratch = std::to_string(code);
    return scratch.c_str();
}

std::optional<int32_t> codeOf(std::span<const Word> table, std::string_view text)
{
    for (const auto& row : table)
        if (text == row.word)
            return row.code;
    return parseInt(text);
}

int beginOut(soap* soap, const char* tag, const void* value, int typeId, const char* type)
{
    return soap_element_begin_out(soap, tag, soap_embedded_id(soap, -1, value, typeId), type);
}

int sendText(soap* soap, std::string_view text)
{
    // The text goes in runs straight into the runtime's buffer, which is wiped after the call: no
    // copy of it (a passphrase, a key) is left in memory that is freed unwiped.
    std::size_t run = 0; // where the bytes begin that go as they are
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        char wide[2] = {};
        std::string_view escape;
        switch (text[at]) {
        case '&':
            escape = "&amp;";
            break;
        case '<':
            escape = "&lt;";
            break;
        case '>':
            escape = "&gt;";
            break;
        case '\n':
            escape = "&#xA;";
            break;
        case '\r':
            escape = "&#xD;";
            break;
        default:
            if (byte < 0x80)
                continue;
            // The byte is taken as a code point from 0x80 to 0xFF, two bytes in UTF-8: 0xE9
            // becomes 0xC3 0xA9. Text that is UTF-8 already would be encoded twice.
            wide[0] = static_cast<char>(0xC0 | (byte >> 6));
            wide[1] = static_cast<char>(0x80 | (byte & 0x3F));
            escape = std::string_view(wide, sizeof wide);
        }
        // From `run` to `at` lies the pending stretch of plain bytes. For "a<b" this sends "a" and
        // "&lt;" and `run` becomes 2; the call after the loop sends "b".
        if (soap_send_raw(soap, text.data() + run, at - run) ||
            soap_send_raw(soap, escape.data(), escape.size()))
            return soap->error;
        run = at + 1;
    }
    return soap_send_raw(soap, text.data() + run, text.size() - run);
}

int writeWord(soap* soap, const char* tag, std::span<const Word> table, int32_t code,
              const char* type)
{
    // Has to outlive the soap_send call, since `word` may point into it. soap_send does not
    // escape, so the words of a table must not hold markup characters.
    std::string scratch;
    const char* word = wordOf(table, code, scratch);
    if (soap_element_begin_out(soap, tag, -1, type) || soap_send(soap, word))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

bool readWord(soap* soap, const char* tag, std::span<const Word> table, int32_t& code,
              const char* type)
{
    if (soap_element_begin_in(soap, tag, 0, type))
        return false;
    if (!soap->body)
        return true;
    const char* text = elementText(soap);
    if (!text)
        return false;
    // Text that is neither a word nor a number leaves `code` as it was and fails with the type
    // error.
    const auto value = codeOf(table, trimmed(text));
    if (!value) {
        soap->error = SOAP_TYPE;
        return false;
    }
    code = *value;
    return soap_element_end_in(soap, tag) == SOAP_OK;
}

const char* elementText(soap* soap)
{
    if (!soap->body)
        return "";
    return soap_string_in(soap, 1, -1, -1, nullptr);
}

std::string formatTime(time_t time)
{
    std::tm fields{};
    std::array<char, 32> text{};
    // gmtime_r gives null when the year does not fit its int, and strftime gives 0 when the text
    // does not fit the array. The fallback is the second before 1970, which parseTime reads as -1.
    if (!gmtime_r(&time, &fields) ||
        !std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &fields))
        return kUnconvertibleTime;
    return text.data();
}

time_t parseTime(std::string_view value)
{
    TimeText text(trimmed(value));
    std::tm fields{};
    if (!sDateAndTime(text, fields))
        return kUnparsableTime;
    if (text.take('.'))
        text.skipDigits();
    std::optional<long> offset;
    if (!sZone(text, offset) || !text.atEnd())
        return kUnparsableTime;
    if (!offset) {
        // With -1 mktime works out whether summer time applies on that date; 0 would claim
        // standard time.
        fields.tm_isdst = -1;
        return mktime(&fields);
    }
    // The offset is taken away to reach UTC: "2024-01-01T12:00:00+02:00" has the offset 7200 and
    // gives 10:00 UTC.
    return timegm(&fields) - *offset;
}

std::optional<int32_t> parseInt(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return 0;
    // from_chars accepts a minus but no plus. The plus goes only when a digit follows, so "+-5"
    // stays whole and fails.
    if (text.front() == '+' && text.size() > 1 && ascii::isDigit(text[1]))
        text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<bool> parseBool(std::string_view text)
{
    text = trimmed(text);
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}

bool decodeBase64(soap* soap, std::string_view text, xsd__base64Binary& bytes)
{
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Four characters give three bytes, so this is enough whatever share of the text is white
    // space; the extra byte keeps the size above zero for empty text.
    auto* out = static_cast<unsigned char*>(soap_malloc(soap, text.size() * 3 / 4 + 1));
    if (!out) {
        soap->error = SOAP_EOM;
        return false;
    }
    int32_t size = 0;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        if (ascii::isSpace(c))
            continue;
        const auto value = kAlphabet.find(c);
        if (value == std::string_view::npos) {
            soap->error = SOAP_TYPE;
            return false;
        }
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            out[size++] = static_cast<unsigned char>(bits >> 16);
            out[size++] = static_cast<unsigned char>(bits >> 8);
            out[size++] = static_cast<unsigned char>(bits);
            bits = 0;
            count = 0;
        }
    }
    // Two characters left over hold 12 bits, one byte and 4 spare; three hold 18, two bytes and 2
    // spare. "TWE=" ends with `count` 3 and `bits` 79236: shifted by 10 that is 77, "M", and the
    // low byte after a shift by 2 is 97, "a".
    if (count >= 2)
        out[size++] = static_cast<unsigned char>(bits >> (count == 2 ? 4 : 10));
    if (count == 3)
        out[size++] = static_cast<unsigned char>(bits >> 2);
    bytes.__ptr = out;
    bytes.__size = size;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    // The cast matters where char is signed: without it bytes from 0x80 up would be negative and
    // trimmed as blanks.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view localName(const char* tag)
{
    const char* colon = std::strrchr(tag, ':');
    return colon ? colon + 1 : tag;
}

bool isReference(const soap* soap)
{
    return soap->href[0] == '#';
}

bool endOfChildren(soap* soap)
{
    // Only the missing tag means the end; any other error stays set for the caller to fail with.
    if (soap->error != SOAP_NO_TAG)
        return false;
    soap->error = SOAP_OK;
    return true;
}

bool isEnvelopeElement(soap* soap)
{
    if (soap_match_tag(soap, soap->tag, "SOAP-ENV:"))
        return false;
    soap->error = SOAP_TAG_MISMATCH;
    return true;
}

bool skip(soap* soap)
{
    // An element that the sender marks as one that must be understood may not be passed over
    // silently, so this check comes before any skipping.
    const char* mustUnderstand = soap_attr_value(soap, "SOAP-ENV:mustUnderstand", 0, 0);
    if (soap->mustUnderstand || (mustUnderstand && (!std::strcmp(mustUnderstand, "1") ||
                                                    !std::strcmp(mustUnderstand, "true")))) {
        soap->error = SOAP_MUSTUNDERSTAND;
        return false;
    }
    if (isEnvelopeElement(soap))
        return false;
    // An element with an id is read all the same, so that a later reference can find it. Once
    // its reading began, a failure fails the whole read: the rest of it cannot be skipped.
    int type = 0;
    if (*soap->id && namesType(soap))
        return soap_getelement(soap, nullptr, &type) != nullptr;
    // Marks the peeked start tag as consumed, so that soap_ignore goes on with the content; an
    // empty tag has none and is done.
    soap->peeked = 0;
    return !(soap->body && soap_ignore(soap));
}

} // namespace VYR::qel::protocol
