// Header parameters in RFC 2231 segments or RFC 2047 words: decoding them into UTF-8, writing them
// back, and setting a part's file name.

#include "common/ascii.h"
#include "model/vyrMailMIMECodecs.h"
#include "model/vyrMailMIMEHeaders.h"
#include "model/vyrMailMIMEWriters.h"
#include "support/vyrMailFailure.h"
#include "text/vyrMailEncodings.h"

#include <vyr/mail/mime.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

using VYR::ascii::iequals;
using namespace VYRMail;

namespace {

constexpr std::string_view kSpecials = "*'%()<>@,;:\\/[]?";
constexpr size_t kPlainLineRoom = 76;
constexpr size_t kPlainOverhead = 8;
constexpr int64_t kSegmentRoom = 66;
constexpr size_t kShortestSegment = 30;

/// A parameter name that is a numbered RFC 2231 segment: "name*3", or "name*3*" when extended.
struct NumberedName {
    std::string_view base;
    size_t number;
    bool extended;
};

std::optional<NumberedName> sNumberedName(std::string_view name)
{
    constexpr size_t kLongestNumber = 9;
    const bool extended = name.ends_with('*');
    if (extended)
        name.remove_suffix(1);
    const size_t star = name.rfind('*');
    if (star == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = name.substr(star + 1);
    if (digits.empty() || digits.size() > kLongestNumber ||
        !std::ranges::all_of(digits, VYR::ascii::isDigit) ||
        (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    size_t number = 0;
    for (const char digit : digits)
        number = number * 10 + static_cast<size_t>(digit - '0');
    return NumberedName{name.substr(0, star), number, extended};
}

struct Segment {
    std::string_view text;
    bool extended;
};

/// The parameters of a list or chain by lower-case name, the first of each name. The numbered
/// segments of a name stand in a table by number, so that reading them in order takes no look-up
/// of a name for each. The index refers to the texts of the list and chain.
class ParameterIndex {
public:
    ParameterIndex(const VYRMailHeaderParameters* list, const VYRMIMEHeaderFieldParameter* chain)
    {
        std::vector<std::pair<std::string_view, std::string_view>> parameters;
        if (list) {
            for (const auto& parameter : list->items)
                parameters.emplace_back(parameter->name, parameter->value);
        }
        for (; chain; chain = chain->next) {
            if (chain->name)
                parameters.emplace_back(chain->name, chain->value ? chain->value : "");
        }
        // A segment numbered past the count of its name's segments cannot be reached in order;
        // it is still found by its whole name.
        std::unordered_map<std::string, size_t> counts;
        for (const auto& [name, value] : parameters) {
            if (const auto numbered = sNumberedName(name))
                ++counts[VYR::ascii::lowered(numbered->base)];
        }
        for (const auto& [name, value] : parameters) {
            const auto numbered = sNumberedName(name);
            if (!numbered) {
                values_.try_emplace(VYR::ascii::lowered(name), value);
                continue;
            }
            const std::string base = VYR::ascii::lowered(numbered->base);
            const size_t count = counts[base];
            if (numbered->number >= count) {
                strays_.try_emplace(VYR::ascii::lowered(name), value);
                continue;
            }
            auto& table = segments_[base];
            table.resize(count);
            auto& slot = numbered->extended ? table[numbered->number].extended
                                            : table[numbered->number].plain;
            if (!slot)
                slot = value;
        }
    }

    std::optional<std::string_view> find(std::string_view name) const
    {
        if (const auto numbered = sNumberedName(name)) {
            if (const Numbered* found = numberedAt(numbered->base, numbered->number))
                return numbered->extended ? found->extended : found->plain;
            const auto stray = strays_.find(VYR::ascii::lowered(name));
            return stray == strays_.end() ? std::nullopt : std::optional(stray->second);
        }
        const auto found = values_.find(VYR::ascii::lowered(name));
        return found == values_.end() ? std::nullopt : std::optional(found->second);
    }

    /// Segment `number` of a name: "name*N", else "name*N*", and for 0 also "name*".
    std::optional<Segment> segment(std::string_view base, size_t number) const
    {
        if (const Numbered* found = numberedAt(base, number)) {
            if (found->plain)
                return Segment{*found->plain, false};
            if (found->extended)
                return Segment{*found->extended, true};
        }
        if (number == 0) {
            if (const auto text = find(std::string(base) + "*"))
                return Segment{*text, true};
        }
        return std::nullopt;
    }

private:
    struct Numbered {
        std::optional<std::string_view> plain;
        std::optional<std::string_view> extended;
    };

    const Numbered* numberedAt(std::string_view base, size_t number) const
    {
        const auto table = segments_.find(VYR::ascii::lowered(base));
        if (table == segments_.end() || number >= table->second.size())
            return nullptr;
        return &table->second[number];
    }

    std::unordered_map<std::string, std::string_view> values_;
    std::unordered_map<std::string, std::vector<Numbered>> segments_;
    std::unordered_map<std::string, std::string_view> strays_; ///< segments past their count
};

void sAppendExtended(std::string& out, std::string_view text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '%' && at + 2 < text.size()) {
            const int high = VYR::ascii::hexValue(text[at + 1]);
            const int low = VYR::ascii::hexValue(text[at + 2]);
            if (high >= 0 && low >= 0)
                out += static_cast<char>(high * 16 + low);
            at += 2;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || byte < 0x20 || byte >= 0x80 || kSpecials.find(c) != std::string_view::npos)
            continue;
        out += c;
    }
}

struct Decoded {
    std::optional<std::string> value;
    std::optional<std::string> language;
};

Decoded sDecodeSegments(const ParameterIndex& index, const std::string& name)
{
    Decoded result;
    std::string bytes;
    std::optional<std::string> charset;
    size_t number = 0;
    for (auto segment = index.segment(name, 0); segment; segment = index.segment(name, ++number)) {
        std::string_view text = segment->text;
        if (!segment->extended) {
            for (const char c : text) {
                if (c != '"')
                    bytes += c;
            }
            continue;
        }
        if (number == 0) {
            const size_t first = text.find('\'');
            const size_t second =
                first == std::string_view::npos ? first : text.find('\'', first + 1);
            if (second != std::string_view::npos) {
                charset = std::string(text.substr(0, first));
                result.language = std::string(text.substr(first + 1, second - first - 1));
                text.remove_prefix(second + 1);
            }
        }
        sAppendExtended(bytes, text);
    }
    if (number == 0 && !index.segment(name, 0))
        return {};
    if (!charset || iequals(*charset, "us-ascii") || iequals(*charset, "utf-8")) {
        result.value = std::move(bytes);
    } else {
        try {
            result.value = codecs::convert(*charset, "utf-8", bytes, true);
        } catch (const VYRException& exception) {
            if (exception.code() != kVYRError_CharsetConversionFailed)
                throw;
            result.value = std::string();
        }
    }
    if (!charset || (result.language && result.language->empty()))
        result.language.reset();
    return result;
}

/// The length of the UTF-8 sequence at the start of `bytes`, or 0 when it is malformed: cut,
/// overlong, a surrogate or past U+10FFFF. `valid` receives the count of its leading bytes that
/// could still begin a sequence, so that each malformed run becomes one replacement character.
size_t sSequence(std::string_view bytes, size_t& valid)
{
    const auto at = [&](size_t index) { return static_cast<unsigned char>(bytes[index]); };
    const unsigned char lead = at(0);
    valid = 1;
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (size_t index = 1; index < length; ++index) {
        const unsigned char least = index == 1 ? low : 0x80, most = index == 1 ? high : 0xBF;
        if (index >= bytes.size() || at(index) < least || at(index) > most)
            return 0;
        valid = index + 1;
    }
    return length;
}

/// A decoded value as the UTF-8 text that it promises: a zero byte, which would cut it, and every
/// malformed sequence become U+FFFD, so that no reader sees less of it, or other bytes, than
/// another.
std::string sAsUTF8(std::string_view bytes)
{
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        size_t valid = 0;
        const size_t sequence = sSequence(bytes, valid);
        const size_t length = bytes.front() == '\0' ? 0 : sequence;
        text += length ? bytes.substr(0, length) : kReplacement;
        bytes.remove_prefix(length ? length : valid);
    }
    return text;
}

/// An extended value (RFC 2231) wins over a plain one of the same name, since a sender writes
/// the plain one for readers that know no other; either is decoded to UTF-8.
Decoded sDecode(const VYRMailHeaderParameters* list, const VYRMIMEHeaderFieldParameter* chain,
                const std::string& name)
{
    const ParameterIndex index(list, chain);
    Decoded decoded = sDecodeSegments(index, name);
    if (!decoded.value) {
        if (const auto exact = index.find(name))
            decoded = {decodeRFC2047(*exact), std::nullopt};
    }
    if (decoded.value)
        decoded.value = sAsUTF8(*decoded.value);
    return decoded;
}

VYR::Malloced<char> sDuplicate(const std::optional<std::string>& text)
{
    if (!text)
        return nullptr;
    VYR::Malloced<char> copy(strdup(text->c_str()));
    if (!copy)
        fail(kVYRError_OutOfMemory, "text not copied");
    return copy;
}

/// A charset or language name as it may stand in a parameter.
bool sIsNameToken(std::string_view name, std::string_view alsoAllowed)
{
    return std::ranges::all_of(name, [&](char c) {
        return VYR::ascii::isAlnum(c) || alsoAllowed.find(c) != std::string_view::npos;
    });
}

struct RFC2231Form {
    bool encoded = false;
    std::optional<std::string> charset;
    std::optional<std::string> language;
};

/// Whether the part's first header of that name holds RFC 2231 segment 0 of the parameter.
RFC2231Form sRFC2231Form(const VYRMailPart* part, const char* header, const std::string& name)
{
    RFC2231Form form;
    const VYRMailHeader* field = VYRMailPeekHeader(part->headers.get(), header, 0, nullptr);
    if (!field)
        return form;
    const ParameterIndex index(field->parameters.get(), nullptr);
    const auto segment = index.segment(name, 0);
    if (!segment)
        return form;
    form.encoded = true;
    const std::string_view text = segment->text;
    const size_t first = text.find('\'');
    const size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
    if (segment->extended && second != std::string_view::npos) {
        form.charset = std::string(text.substr(0, first));
        form.language = std::string(text.substr(first + 1, second - first - 1));
    }
    return form;
}

void sRFC2231Encode(VYRMailHeader* header, const char* name, const char* charset,
                    const char* language, const char* value)
{
    require(header && name && charset && value);
    JournalNode::add("VYRMailRFC2231Encode")
        .text("name", name)
        .charset("charset", charset)
        .text("value", value);
    require(sIsNameToken(charset, "-_.:+"), "not a charset name");
    // A language that is not a plain tag could end the parameter; it is left out.
    const std::string tag = language && sIsNameToken(language, "-") ? language : "";
    const std::string bytes = iequals(charset, "UTF-8")
                                  ? std::string(value)
                                  : codecs::convert("UTF-8", charset, value, false);
    const std::string_view base(name);
    if (iequals(charset, "US-ASCII") && tag.empty() &&
        base.size() + kPlainOverhead + bytes.size() <= kPlainLineRoom) {
        check(VYRMailSetHeaderParameter(header, name, bytes.c_str(), 0, 1));
        return;
    }
    const std::string prefix = std::string(charset) + "'" + tag + "'";
    const size_t limit = static_cast<size_t>(
        std::max<int64_t>(kSegmentRoom - static_cast<int64_t>(base.size()),
                          static_cast<int64_t>(std::max(prefix.size(), kShortestSegment))));
    std::vector<std::string> segments{prefix};
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        if (segments.back().size() + 3 > limit)
            segments.emplace_back();
        const auto byte = static_cast<unsigned char>(c);
        segments.back() += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    // The part learns of the name once, when every segment stands: told of each, it would read
    // all segments so far again each time.
    for (size_t number = 0; number < segments.size(); ++number) {
        const std::string segmentName = std::string(base) + "*" + std::to_string(number) + "*";
        setHeaderParameterUntold(header, segmentName.c_str(), segments[number].c_str(), number > 0,
                                 false);
    }
    check(headerParametersChanged(header));
}

void sJournalName(const char* label, const std::string& name, const std::string& charset,
                  bool force)
{
    JournalNode::add(label)
        .text("name", name.c_str())
        .charset("charset", charset.c_str())
        .boolean("force", force);
}

bool sHasParameter(const VYRMailPart* part, const char* header, const char* name)
{
    return VYRMailPeekPartHeaderParameter(part, header, name) != nullptr;
}

void sSetNameParameter(VYRContext* context, VYRMailPart* part, const std::string& name,
                       const std::string& charset, const std::optional<std::string>& preEncoded,
                       bool force)
{
    sJournalName("VYRMailSetPartContentTypeNameParameter", name, charset, force);
    const std::string encoded =
        preEncoded ? *preEncoded : codecs::encodeWords(name, charset.c_str());
    if (!part->attachment && !force && !sHasParameter(part, "Content-Type", "name"))
        return;
    VYRMailHeader* header = contentTypeHeader(context, part);
    const RFC2231Form form = sRFC2231Form(part, "Content-Type", "name");
    if (form.encoded) {
        sRFC2231Encode(header, "name", charset.c_str(),
                       form.language ? form.language->c_str() : nullptr, name.c_str());
    } else {
        check(VYRMailSetHeaderParameter(header, "name", encoded.c_str(), 0, 1));
    }
}

std::optional<std::string> sOptional(const char* text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

int32_t VYRMailDecodeHeaderParameter(const VYRMailHeaderParameters* list,
                                     const VYRMIMEHeaderFieldParameter* chain, const char* name,
                                     char** value, char** language)
{
    if (value)
        *value = nullptr;
    if (language)
        *language = nullptr;
    return guarded([&] {
        require((list == nullptr) != (chain == nullptr) && name && value);
        const Decoded decoded = sDecode(list, chain, name);
        JournalNode::add("VYRMailDecodeHeaderParameter")
            .text("name", name)
            .text("value", decoded.value ? decoded.value->c_str() : nullptr);
        VYR::Malloced<char> valueCopy = sDuplicate(decoded.value);
        VYR::Malloced<char> languageCopy = language ? sDuplicate(decoded.language) : nullptr;
        *value = valueCopy.release();
        if (language)
            *language = languageCopy.release();
    });
}

int32_t VYRMailDecodePartHeaderParameter(const VYRMailHeaderParameters* list, const char* name,
                                         char** value, char** language)
{
    if (value)
        *value = nullptr;
    if (language)
        *language = nullptr;
    // A list without parameters decodes to nothing.
    if (list && list->items.empty())
        return name && value ? kVYRError_NoErr : kVYRError_BadParams;
    return VYRMailDecodeHeaderParameter(list, nullptr, name, value, language);
}

int32_t VYRMailRFC2231Encode(VYRMailHeader* header, const char* name, const char* charset,
                             const char* language, const char* value)
{
    return guarded([&] {
        // Copies first: the texts may be the header's own.
        const auto nameCopy = sOptional(name), charsetCopy = sOptional(charset),
                   languageCopy = sOptional(language), valueCopy = sOptional(value);
        require(nameCopy && charsetCopy && valueCopy);
        sRFC2231Encode(header, nameCopy->c_str(), charsetCopy->c_str(),
                       languageCopy ? languageCopy->c_str() : nullptr, valueCopy->c_str());
    });
}

int32_t VYRMailSetPartContentTypeNameParameter(VYRContext* context, VYRMailPart* part,
                                               const char* name, const char* charset,
                                               const char* preEncoded, unsigned char force)
{
    if (!part)
        return kVYRError_NoErr;
    return guarded([&] {
        require(name);
        const std::string nameCopy(name), charsetCopy(charset ? charset : "UTF-8");
        sSetNameParameter(context, part, nameCopy, charsetCopy, sOptional(preEncoded), force);
    });
}

int32_t VYRMailSetPartFileName(VYRContext* context, VYRMailPart* part, const char* name,
                               const char* charset, unsigned char force)
{
    if (!part)
        return kVYRError_NoErr;
    return guarded([&] {
        require(name);
        const std::string nameCopy(name), charsetCopy(charset ? charset : "UTF-8");
        sJournalName("VYRMailSetPartFileName", nameCopy, charsetCopy, force);
        const std::string encoded = codecs::encodeWords(nameCopy, charsetCopy.c_str());
        const int32_t disposition = guarded([&] {
            if (!part->attachment && !force &&
                !sHasParameter(part, "Content-Disposition", "filename"))
                return;
            VYRMailHeader* header = contentDispositionHeader(context, part, true);
            const RFC2231Form form = sRFC2231Form(part, "Content-Disposition", "filename");
            if (form.encoded) {
                sRFC2231Encode(header, "filename", charsetCopy.c_str(),
                               form.language ? form.language->c_str() : nullptr, nameCopy.c_str());
            } else {
                check(VYRMailSetHeaderParameter(header, "filename", encoded.c_str(), 0, 1));
            }
        });
        const int32_t type = guarded(
            [&] { sSetNameParameter(context, part, nameCopy, charsetCopy, encoded, force); });
        check(disposition != kVYRError_NoErr ? disposition : type);
    });
}

namespace VYRMail {

std::optional<std::string> rfc2231Charset(const VYRMailPart* part, const char* header,
                                          const char* name)
{
    return sRFC2231Form(part, header, name).charset;
}

} // namespace VYRMail
