// Cutting a decode job's input into its sections.

#include "sdk/jobs/sections.h"
#include "sdk/jobs/job.h"
#include "sdk/jobs/packets.h"

#include "common/ascii.h"

#include <algorithm>
#include <cstring>

namespace VYR::sdk {

namespace {

// The first "Charset" header wins, whatever its letter case; an empty string comes back when there
// is none.
std::string sCharsetOf(const std::vector<ArmorHeader>& headers)
{
    for (const auto& [name, value] : headers)
        if (ascii::iequals(name, "Charset"))
            return value;
    return {};
}

/// The known hashes that the "Hash" lines name, each a list of names that commas part.
std::optional<std::vector<uint32_t>> sDeclaredHashes(const std::vector<ArmorHeader>& headers)
{
    // Stays unset until a "Hash" line turns up, so that no such line differs from lines that name
    // no known hash, which give an empty list.
    std::optional<std::vector<uint32_t>> hashes;
    for (const auto& [name, value] : headers) {
        if (!ascii::iequals(name, "Hash"))
            continue;
        if (!hashes)
            hashes.emplace();
        std::string_view names = value;
        while (true) {
            // For "SHA256, SHA512" the comma is at 6, so SHA256 is looked up, seven characters go,
            // and " SHA512" is trimmed on the next turn. A name whose number is zero is dropped.
            const size_t comma = names.find(',');
            if (const uint32_t hash = hashNumber(ascii::trimmed(names.substr(0, comma))))
                hashes->push_back(hash);
            if (comma == std::string_view::npos)
                break;
            names.remove_prefix(comma + 1);
        }
    }
    return hashes;
}

bool sBlank(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return ascii::isSpace(c); });
}

} // namespace

std::vector<Section> cutSections(std::span<const uint8_t> input, CutRules rules)
{
    std::vector<Section> sections;
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    // A zero octet marks the input as binary unless the rules call it text.
    if (!rules.text && !text.empty() && std::memchr(text.data(), 0, text.size()))
        return sections;
    auto addText = [&](size_t begin, size_t end, bool last) {
        const std::string_view part = text.substr(begin, end - begin);
        // Blank text between blocks is kept only under rules.text, and blank text at the end is
        // dropped even then.
        if (!rules.passThrough || part.empty() || ((!rules.text || last) && sBlank(part)))
            return;
        sections.push_back({.offset = begin, .text = part});
    };
    // The two positions part when a block is skipped: after one at 10 to 50, the search goes on
    // from 50 while textBegin stays 0, so the skipped block ends up inside the next text section.
    size_t at = 0, textBegin = 0;
    ArmorFinder finder(text);
    while (auto block = finder.next(at)) {
        at = block->end;
        Section section{.offset = block->begin};
        if (block->clearSigned) {
            section.clearSigned = true;
            section.signedText = block->signedText;
            section.declaredHashes = sDeclaredHashes(block->headers);
            section.packets = block->data;
            section.charset = sCharsetOf(block->signatureHeaders);
        } else if (block->label == kArmoredMessage || block->label == kArmoredSignature) {
            const bool readable = messageKindOf(block->data).has_value();
            // A message that does not read as one is damaged, and never passes for text.
            if (!readable && block->label != kArmoredMessage)
                continue;
            section.damaged = !readable;
            section.packets = block->data;
            section.armorHeaders = block->headers;
            section.armoredMessage = block->label == kArmoredMessage;
            section.charset = sCharsetOf(block->headers);
        } else {
            continue; // key blocks and other armor are text
        }
        // The text before the block goes in first, which keeps the sections in input order.
        addText(textBegin, block->begin, false);
        sections.push_back(std::move(section));
        textBegin = block->end;
    }
    addText(textBegin, text.size(), true);
    return sections;
}

} // namespace VYR::sdk
