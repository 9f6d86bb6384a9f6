// Reading requests with pugixml and writing answers as text, with the key service's text forms.

#include "tests/server/Xml.h"

#include "common/ascii.h"
#include "tests/server/KeyServer.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <ctime>

namespace VYR::test::keyserver::xml {

namespace {

// Reads SOAP requests into Envelope and Element, and builds answers as text through Writer and the
// two envelope functions. Envelope checks the namespaces of the envelope and the request element;
// below that, Element finds children by local name alone. Text carries one byte per character in
// both directions: sBytesOfCharacters undoes on reading what sAppendText does on writing. Bad
// input ends in sMalformed, whose Fault the service turns into an answer. An absent child reads as
// empty, zero or false.
constexpr std::string_view kServiceNamespace = VYR_QEL_NAMESPACE;
constexpr std::string_view kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// Starts with a space because it is appended directly to the open tag's name.
constexpr std::string_view kDeclarations =
    R"( xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/")"
    R"( xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/")"
    R"( xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance")"
    R"( xmlns:xsd="http://www.w3.org/2001/XMLSchema")";

// Its data() goes to strftime as a C string, which works because the view covers a whole literal
// with its terminating null.
constexpr std::string_view kTimeFormat = "%Y-%m-%dT%H:%M:%SZ";
constexpr int kSecondsPerDay = 86400;

[[noreturn]] void sMalformed(const std::string& what)
{
    throw Fault(kKeyServerFault_BadRequest, "Malformed request: " + what);
}

// "qel:Item" gives "Item". The view points into the argument's text.
std::string_view sLocalName(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::string_view sPrefix(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
}

/// The namespace an element's prefix is bound to, by the nearest declaration around it.
std::string_view sNamespaceOf(pugi::xml_node node)
{
    const auto prefix = sPrefix(node.name());
    const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    // Starts at the node itself, since an element may declare its own prefix, and the nearest
    // declaration wins. An attribute counts even when its value is empty, so xmlns="" ends the
    // search. An undeclared prefix gives an empty namespace.
    for (auto scope = node; scope; scope = scope.parent()) {
        if (const auto declaration = scope.attribute(attribute.c_str()))
            return declaration.value();
    }
    return {};
}

// A null node has another type, so an empty document fails here without a check of its own.
bool sIs(pugi::xml_node node, std::string_view name, std::string_view space)
{
    return node.type() == pugi::node_element && sLocalName(node.name()) == name &&
           sNamespaceOf(node) == space;
}

// Steps over the whitespace text that the parse options keep. A null parent gives a null child,
// which is how a missing Body gets noticed.
pugi::xml_node sFirstElement(pugi::xml_node parent)
{
    auto child = parent.first_child();
    while (child && child.type() != pugi::node_element)
        child = child.next_sibling();
    return child;
}

/// Each character of UTF-8 text as the byte of its low eight bits.
std::string sBytesOfCharacters(std::string_view utf8)
{
    std::string bytes;
    bytes.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Refuses stray continuation bytes, the leads 0xC0 and 0xC1 that could just encode ASCII
        // in two bytes, leads beyond Unicode's range, and a sequence cut off by the end of the
        // text. The last test keeps the loop below within bounds.
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || at + length > utf8.size())
            sMalformed("text is not UTF-8");
        // The mask drops the length marker from the lead: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        uint32_t character = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int follow = 1; follow < length; ++follow) {
            const auto byte = static_cast<unsigned char>(utf8[at + follow]);
            if ((byte & 0xC0) != 0x80)
                sMalformed("text is not UTF-8");
            // For C3 A9, the lead leaves 3, and 3 << 6 | 0x29 makes 0xE9, a single byte.
            character = character << 6 | (byte & 0x3F);
        }
        bytes += static_cast<char>(character & 0xFF);
        at += length;
    }
    return bytes;
}

/// Element text for bytes: each byte one character, with the markup characters escaped.
void sAppendText(std::string& xml, std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&')
            xml += "&amp;";
        else if (c == '<')
            xml += "&lt;";
        else if (c == '>')
            xml += "&gt;";
        else if (byte < 0x20 && c != '\t') {
            // Line breaks are written as references because an XML parser would otherwise turn a
            // carriage return into a newline. 0x0A becomes "&#xA;", without a leading zero, and
            // 0x1F becomes "&#x1F;".
            constexpr std::string_view kDigits = "0123456789ABCDEF";
            xml += "&#x";
            if (byte >= 0x10)
                xml += kDigits[byte >> 4];
            xml += kDigits[byte & 0xF];
            xml += ';';
        } else if (byte >= 0x80) {
            // Two bytes are enough for characters up to 0xFF: 0xE9 becomes C3 A9.
            xml += static_cast<char>(0xC0 | byte >> 6);
            xml += static_cast<char>(0x80 | (byte & 0x3F));
        } else
            xml += c;
    }
}

// Blank text counts as 0 before the limits are looked at. Overflow, trailing characters as in
// "12x", and values outside the limits are refused.
int64_t sNumber(std::string_view text, int64_t lowest, int64_t highest)
{
    text = ascii::trimmed(text);
    if (text.empty())
        return 0;
    // from_chars accepts a minus sign but no plus.
    if (text.front() == '+')
        text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest)
        sMalformed("not a number: " + std::string(text));
    return value;
}

/// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t sDaysSince1970(int64_t year, int64_t month, int64_t day)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01 the year becomes 1969.
    year -= month <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down;
    // yearOfEra then lies between 0 and 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // The fraction 153 / 5 spreads the 31 and 30 day months from March on: March starts at day 0,
    // April at 31, May at 61.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 this gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

/// An xsd:dateTime, as YYYY-MM-DDThh:mm:ss with an optional fraction and zone; no zone is UTC.
int64_t sTime(std::string_view text)
{
    text = ascii::trimmed(text);
    size_t at = 0;
    // Reads the next digits, moves at beyond them and, unless after is 0, requires and skips that
    // separator.
    const auto field = [&](size_t digits, char after) {
        if (at + digits > text.size())
            sMalformed("not a time: " + std::string(text));
        const auto value = sNumber(text.substr(at, digits), 0, 9999);
        at += digits;
        if (after) {
            if (at >= text.size() || text[at] != after)
                sMalformed("not a time: " + std::string(text));
            ++at;
        }
        return value;
    };
    // Each call advances at, so the fields must be read in the order in which they stand in the
    // text.
    const auto year = field(4, '-'), month = field(2, '-'), day = field(2, 'T');
    const auto hour = field(2, ':'), minute = field(2, ':'), second = field(2, 0);
    // The fraction is skipped, which cuts the time to whole seconds.
    if (at < text.size() && text[at] == '.') {
        do
            ++at;
        while (at < text.size() && ascii::isDigit(text[at]));
    }
    int64_t offset = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int64_t sign = text[at++] == '-' ? -1 : 1;
        const auto hours = field(2, 0);
        if (at < text.size() && text[at] == ':')
            ++at;
        // The colon is optional, so "+0200" and "+02:00" both give 7200. The offset is subtracted
        // at the end: 12:00:00+02:00 is 10:00:00 UTC.
        offset = sign * (hours * 3600 + field(2, 0) * 60);
    } else if (at < text.size() && text[at] == 'Z')
        ++at;
    if (at != text.size() || month < 1 || month > 12 || day < 1 || day > 31)
        sMalformed("not a time: " + std::string(text));
    return sDaysSince1970(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second -
           offset;
}

std::string sBase64Decoded(std::string_view text)
{
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        if (ascii::isSpace(c))
            continue;
        const auto value = kAlphabet.find(c);
        if (value == std::string_view::npos)
            sMalformed("not base64");
        // Six bits come in per character and a byte goes out once eight are there. "TWE=" collects
        // 18 bits, writes "Ma" and drops the two left over. Older bits shifted out at the top have
        // already been written.
        bits = bits << 6 | static_cast<uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return bytes;
}

} // namespace

// The view points into the parsed document and is valid as long as that document is.
std::string_view Element::name() const
{
    return sLocalName(node_.name());
}

std::optional<Element> Element::child(std::string_view name) const
{
    for (auto child : node_.children()) {
        if (child.type() == pugi::node_element && sLocalName(child.name()) == name)
            return Element(child);
    }
    return std::nullopt;
}

std::vector<Element> Element::children(std::string_view name) const
{
    std::vector<Element> found;
    for (auto child : node_.children()) {
        if (child.type() == pugi::node_element && sLocalName(child.name()) == name)
            found.emplace_back(child);
    }
    return found;
}

// A CDATA section can split text into several nodes, so the pieces are joined before decoding.
// Text inside child elements is left out.
std::string Element::text() const
{
    std::string utf8;
    for (auto child : node_.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            utf8 += child.value();
    }
    return sBytesOfCharacters(utf8);
}

// A missing child and an empty one both give empty text; use child to tell them apart.
std::string Element::text(std::string_view name) const
{
    const auto found = child(name);
    return found ? found->text() : std::string();
}

std::vector<std::string> Element::texts(std::string_view name) const
{
    std::vector<std::string> items;
    for (const auto& item : children(name))
        items.push_back(item.text());
    return items;
}

int32_t Element::integer(std::string_view name) const
{
    // The limits passed to sNumber make the cast lossless.
    return static_cast<int32_t>(sNumber(text(name), INT32_MIN, INT32_MAX));
}

bool Element::boolean(std::string_view name) const
{
    // Kept in a variable because value is a view into it and would dangle over a temporary.
    const auto held = text(name);
    const auto value = ascii::trimmed(held);
    if (value == "true" || value == "1")
        return true;
    if (value == "false" || value == "0" || value.empty())
        return false;
    sMalformed("not a truth value: " + std::string(value));
}

int64_t Element::time(std::string_view name) const
{
    const auto value = text(name);
    // Absent or empty means 0, whereas text of nothing but spaces goes on to sTime and is refused.
    return value.empty() ? 0 : sTime(value);
}

std::string Element::bytes(std::string_view name) const
{
    return sBase64Decoded(text(name));
}

Envelope::Envelope(std::string_view xml)
{
    // Keeps text that is all whitespace, such as a value of a few spaces, which pugixml drops by
    // default. The price is whitespace nodes between elements.
    constexpr unsigned kOptions = pugi::parse_default | pugi::parse_ws_pcdata;
    // pugixml parses its own copy of the buffer, so the caller's text need not outlive the
    // envelope.
    const auto parsed =
        document_.load_buffer(xml.data(), xml.size(), kOptions, pugi::encoding_utf8);
    if (!parsed)
        sMalformed(parsed.description());
    const auto envelope = document_.document_element();
    if (!sIs(envelope, "Envelope", kEnvelopeNamespace))
        sMalformed("no SOAP 1.1 envelope");
    pugi::xml_node body;
    // If there are several Body elements, the last one counts.
    for (auto child : envelope.children()) {
        if (sIs(child, "Body", kEnvelopeNamespace))
            body = child;
    }
    body_ = sFirstElement(body);
    if (!body_ || sNamespaceOf(body_) != kServiceNamespace)
        sMalformed("the Body holds no request of the key service");
}

// Names are written as given, without escaping, so callers must pass valid XML names and close
// with the same one.
void Writer::open(std::string_view name)
{
    xml_ += '<';
    xml_ += name;
    xml_ += '>';
}

void Writer::close(std::string_view name)
{
    xml_ += "</";
    xml_ += name;
    xml_ += '>';
}

void Writer::text(std::string_view name, std::string_view bytes)
{
    open(name);
    sAppendText(xml_, bytes);
    close(name);
}

// Writes one element per item, as Element::texts reads them; an empty list writes nothing.
void Writer::texts(std::string_view name, const std::vector<std::string>& items)
{
    for (const auto& item : items)
        text(name, item);
}

void Writer::integer(std::string_view name, int64_t value)
{
    text(name, std::to_string(value));
}

void Writer::boolean(std::string_view name, bool value)
{
    text(name, value ? "true" : "false");
}

void Writer::time(std::string_view name, int64_t secondsSince1970)
{
    const auto seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm utc{};
    std::array<char, 32> written{};
    // The result needs 20 characters for a four-digit year, and strftime returns 0 if it does not
    // fit. The exception is no Fault, so Service::answer reports it as an unknown error.
    if (!gmtime_r(&seconds, &utc) ||
        !std::strftime(written.data(), written.size(), kTimeFormat.data(), &utc))
        throw std::range_error("a time beyond the calendar");
    text(name, written.data());
}

void Writer::bytes(std::string_view name, std::string_view data)
{
    // Base64 takes four characters for every three bytes begun, and EVP_EncodeBlock adds a null.
    // Four bytes need 8 + 1 = 9; the returned length of 8 leaves out the null, which the resize
    // drops.
    std::string encoded(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<int>(data.size()));
    encoded.resize(static_cast<size_t>(length));
    text(name, encoded);
}

// The children are inserted as they are, so they must be finished XML, as Writer makes it. The qel
// prefix is declared here for the answer element.
std::string answerEnvelope(std::string_view element, std::string_view children)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope";
    xml += kDeclarations;
    xml += " xmlns:qel=\"";
    xml += kServiceNamespace;
    xml += "\"><SOAP-ENV:Body><qel:";
    xml += element;
    xml += '>';
    xml += children;
    xml += "</qel:";
    xml += element;
    xml += "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return xml;
}

std::string faultEnvelope(const Fault& fault)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope";
    xml += kDeclarations;
    xml += "><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>";
    xml += fault.code;
    xml += "</faultcode><faultstring>";
    // The message may hold text from the request, so it is escaped; the code is inserted unchanged
    // and must need no escaping.
    sAppendText(xml, fault.what());
    xml += "</faultstring><detail>";
    xml += std::to_string(fault.detail);
    xml += "</detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return xml;
}

} // namespace VYR::test::keyserver::xml
