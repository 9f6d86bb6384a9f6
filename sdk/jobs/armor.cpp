// OpenPGP armor: writing it, and finding armored blocks in text.

#include "sdk/jobs/armor.h"

#include "common/ascii.h"

#include <openssl/evp.h>

#include <algorithm>

namespace VYR::sdk {

namespace {

constexpr size_t kLineLength = 64;
/// OpenSSL's Base64 block coders count in int, so longer runs are coded in pieces of whole groups:
/// three bytes to four characters.
constexpr size_t kGroupsAPiece = size_t{1} << 16;
constexpr size_t kBytesAPiece = 3 * kGroupsAPiece;
constexpr size_t kTextAPiece = 4 * kGroupsAPiece;
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kSignedMessage = "PGP SIGNED MESSAGE";
constexpr std::string_view kSignature = "PGP SIGNATURE";

/// Lines of a text with their offsets; the line end stays out of `text`.
struct Line {
    size_t begin;
    size_t next; ///< after the line end
    std::string_view text;
};

Line sLineAt(std::string_view text, size_t at)
{
    const size_t newline = text.find('\n', at);
    const size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    std::string_view line =
        text.substr(at, (newline == std::string_view::npos ? text.size() : newline) - at);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return {at, next, line};
}

/// The label of an armor line "-----BEGIN label-----", or nothing.
std::optional<std::string_view> sLabel(std::string_view line, std::string_view lead)
{
    line = ascii::trimmedRight(line);
    if (!line.starts_with(lead) || !line.ends_with(kDashes) ||
        line.size() < lead.size() + kDashes.size())
        return std::nullopt;
    return line.substr(lead.size(), line.size() - lead.size() - kDashes.size());
}

std::optional<std::vector<uint8_t>> sDecodeBase64(std::string_view text)
{
    std::string compact;
    for (const char c : text)
        if (!ascii::isSpace(c))
            compact += c;
    if (compact.empty())
        return std::vector<uint8_t>{};
    if (compact.size() % 4)
        return std::nullopt;
    std::vector<uint8_t> data(compact.size() / 4 * 3);
    size_t length = 0;
    for (size_t from = 0; from < compact.size(); from += kTextAPiece) {
        const size_t piece = std::min(kTextAPiece, compact.size() - from);
        const int decoded = EVP_DecodeBlock(
            data.data() + length, reinterpret_cast<const unsigned char*>(compact.data() + from),
            static_cast<int>(piece));
        if (decoded < 0)
            return std::nullopt;
        length += static_cast<size_t>(decoded);
    }
    size_t padding = 0;
    for (size_t i = compact.size(); i > 0 && compact[i - 1] == '='; --i)
        ++padding;
    if (padding > length)
        return std::nullopt;
    data.resize(length - padding);
    return data;
}

/// Whether a line is an armor line, blanks before it allowed.
bool sIsArmorLine(std::string_view line)
{
    const std::string_view content = ascii::trimmed(line);
    return sLabel(content, kBegin) || sLabel(content, kEnd);
}

/// Reads the header lines after an armor line up to the blank line; nothing when malformed. An
/// armor line is never a header line, so that the headers of one block end before the next.
std::optional<std::vector<ArmorHeader>> sHeaders(std::string_view text, size_t& at)
{
    std::vector<ArmorHeader> headers;
    while (at < text.size()) {
        const Line line = sLineAt(text, at);
        at = line.next;
        const std::string_view content = ascii::trimmedRight(line.text);
        if (content.empty())
            return headers;
        if (sIsArmorLine(content))
            return std::nullopt;
        const size_t colon = content.find(": ");
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        headers.push_back(
            {std::string(content.substr(0, colon)), std::string(content.substr(colon + 2))});
    }
    return std::nullopt;
}

/// Reads the body and tail of a block whose header lines were read; `at` ends after the tail.
std::optional<std::vector<uint8_t>> sBody(std::string_view text, std::string_view label, size_t& at)
{
    std::string body;
    while (at < text.size()) {
        const Line line = sLineAt(text, at);
        at = line.next;
        if (const auto tail = sLabel(line.text, kEnd))
            return *tail == label ? sDecodeBase64(body) : std::nullopt;
        const std::string_view content = ascii::trimmed(line.text);
        // The checksum is read past and not compared: a damaged block must reach the decoder,
        // whose integrity check reports it, rather than pass for plain text.
        if (content.starts_with('=') && content.size() == 5) {
            const auto crc = sDecodeBase64(content.substr(1));
            if (!crc || crc->size() != 3)
                return std::nullopt;
            continue;
        }
        if (content.starts_with(kBegin))
            return std::nullopt;
        body += content;
    }
    return std::nullopt;
}

} // namespace

uint32_t crc24(std::span<const uint8_t> data)
{
    constexpr uint32_t kInit = 0xB704CE, kPolynomial = 0x1864CFB, kCarry = 0x1000000;
    uint32_t crc = kInit;
    for (const uint8_t byte : data) {
        crc ^= static_cast<uint32_t>(byte) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            if (crc & kCarry)
                crc ^= kPolynomial;
        }
    }
    return crc & 0xFFFFFF;
}

std::string base64(std::span<const uint8_t> data)
{
    std::string encoded(4 * ((data.size() + 2) / 3), '\0');
    size_t length = 0;
    for (size_t from = 0; from < data.size(); from += kBytesAPiece) {
        const size_t piece = std::min(kBytesAPiece, data.size() - from);
        length += static_cast<size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data() + length),
                            data.data() + from, static_cast<int>(piece)));
    }
    encoded.resize(length);
    return encoded;
}

std::string armor(std::span<const uint8_t> data, std::string_view label,
                  const std::vector<ArmorHeader>& headers, std::string_view lineEnd)
{
    std::string text;
    text.append(kBegin).append(label).append(kDashes).append(lineEnd);
    for (const auto& [name, value] : headers)
        text.append(name).append(": ").append(value).append(lineEnd);
    text.append(lineEnd);
    const std::string encoded = base64(data);
    for (size_t at = 0; at < encoded.size(); at += kLineLength)
        text.append(encoded.substr(at, kLineLength)).append(lineEnd);
    const uint32_t crc = crc24(data);
    const uint8_t crcBytes[] = {static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                                static_cast<uint8_t>(crc)};
    text.append("=").append(base64(crcBytes)).append(lineEnd);
    text.append(kEnd).append(label).append(kDashes).append(lineEnd);
    return text;
}

/// The clear-signed text from after its header lines to the signature's armor line.
std::optional<ArmoredBlock> ArmorFinder::clearSigned(size_t at, ArmoredBlock block)
{
    const std::string_view text = text_;
    std::string signedText;
    // Past the line that ends this text, a later message fails as this one does.
    unreadableClearSigned_ = text.size();
    while (at < text.size()) {
        const Line line = sLineAt(text, at);
        if (sLabel(line.text, kBegin))
            unreadableClearSigned_ = line.begin;
        if (sLabel(line.text, kBegin) == kSignature) {
            size_t after = line.next;
            auto headers = sHeaders(text, after);
            if (!headers)
                return std::nullopt;
            auto data = sBody(text, kSignature, after);
            if (!data)
                return std::nullopt;
            // The line end before the signature's armor line belongs to the armor.
            if (signedText.ends_with("\r\n"))
                signedText.resize(signedText.size() - 2);
            else if (signedText.ends_with('\n'))
                signedText.pop_back();
            block.signedText = std::move(signedText);
            block.signatureHeaders = std::move(*headers);
            block.data = std::move(*data);
            block.end = after;
            unreadableClearSigned_ = 0;
            return block;
        }
        if (sLabel(line.text, kBegin))
            return std::nullopt;
        // White space that ends a line is not signed, so it is not read either; a carriage return
        // there counts as white space, as gpg has it.
        std::string_view content = line.text;
        if (content.starts_with("- "))
            content.remove_prefix(2);
        while (!content.empty() &&
               (content.back() == ' ' || content.back() == '\t' || content.back() == '\r'))
            content.remove_suffix(1);
        const size_t lineEnd = line.begin + line.text.size();
        signedText.append(content).append(text.substr(lineEnd, line.next - lineEnd));
        at = line.next;
    }
    return std::nullopt;
}

std::optional<ArmoredBlock> ArmorFinder::next(size_t from)
{
    const std::string_view text = text_;
    size_t at = from;
    while (at < text.size()) {
        const size_t found = text.find(kBegin, at);
        if (found == std::string_view::npos)
            return std::nullopt;
        // An armor line starts a line, after blanks at most.
        size_t lineStart = found;
        while (lineStart > from && ascii::isBlank(text[lineStart - 1]))
            --lineStart;
        const bool atLineStart = lineStart == 0 || text[lineStart - 1] == '\n' || lineStart == from;
        const Line line = sLineAt(text, found);
        at = line.next;
        const auto label = sLabel(line.text, kBegin);
        if (!atLineStart || !label)
            continue;

        ArmoredBlock block;
        block.begin = lineStart;
        block.label = std::string(*label);
        size_t after = line.next;
        auto headers = sHeaders(text, after);
        if (!headers)
            continue;
        block.headers = std::move(*headers);
        if (block.label == kSignedMessage) {
            if (block.begin < unreadableClearSigned_)
                continue;
            if (auto read = clearSigned(after, std::move(block))) {
                read->clearSigned = true;
                return read;
            }
            continue;
        }
        auto data = sBody(text, block.label, after);
        if (!data)
            continue;
        block.data = std::move(*data);
        block.end = after;
        return block;
    }
    return std::nullopt;
}

std::optional<ArmoredBlock> findArmor(std::string_view text, size_t from)
{
    return ArmorFinder(text).next(from);
}

} // namespace VYR::sdk
