// Cutting a decode job's input into its sections.

#include "sdk/jobs/sections.h"
#include "sdk/jobs/packets.h"

#include "common/ascii.h"

#include <algorithm>
#include <cstring>

namespace VYR::sdk {

namespace {

std::string sCharsetOf(const std::vector<ArmorHeader>& headers)
{
    for (const auto& [name, value] : headers)
        if (ascii::iequals(name, "Charset"))
            return value;
    return {};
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
    if (!rules.text && !text.empty() && std::memchr(text.data(), 0, text.size()))
        return sections;
    auto addText = [&](size_t begin, size_t end, bool last) {
        const std::string_view part = text.substr(begin, end - begin);
        if (!rules.passThrough || part.empty() || ((!rules.text || last) && sBlank(part)))
            return;
        sections.push_back({.offset = begin, .text = part});
    };
    size_t at = 0, textBegin = 0;
    ArmorFinder finder(text);
    while (auto block = finder.next(at)) {
        at = block->end;
        Section section{.offset = block->begin};
        if (block->clearSigned) {
            section.clearSigned = true;
            section.signedText = block->signedText;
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
        addText(textBegin, block->begin, false);
        sections.push_back(std::move(section));
        textBegin = block->end;
    }
    addText(textBegin, text.size(), true);
    return sections;
}

} // namespace VYR::sdk
