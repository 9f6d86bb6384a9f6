// The sender of a received message: the one address that its From field names, and nobody when
// the field could show a reader another person; and whom a signature over an embedded message
// matches.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMEModel.h"
#include "support/vyrMailFailure.h"
#include "text/vyrMailEncodings.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <vyr/mail/mime.h>

#include <string>
#include <string_view>
#include <vector>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

using MailboxList = VYR::Owned<VYRMIMEMessageMailbox, VYRMIMEMessageFreeMailboxList>;

/// The at signs that a reader takes for the one of an address: '@', and the full-width and small
/// forms in UTF-8.
constexpr std::string_view kAtSigns[] = {"@", "\xEF\xBC\xA0", "\xEF\xB9\xAB"};

/// The bytes that end an address written inside a display text.
bool sEndsWrittenAddress(char c)
{
    return static_cast<unsigned char>(c) <= ' ' ||
           std::string_view("<>()[]\"',;:").find(c) != std::string_view::npos;
}

/// Whether a display text writes an address other than `address`: every word of it that holds an
/// at sign must be that address.
bool sWritesAnotherAddress(std::string_view text, std::string_view address)
{
    for (const std::string_view at : kAtSigns) {
        for (size_t found = text.find(at); found != std::string_view::npos;
             found = text.find(at, found + at.size())) {
            size_t start = found, end = found + at.size();
            while (start > 0 && !sEndsWrittenAddress(text[start - 1]))
                --start;
            while (end < text.size() && !sEndsWrittenAddress(text[end]))
                ++end;
            if (!iequals(text.substr(start, end - start), address))
                return true;
        }
    }
    return false;
}

/// The texts of the comments of a header value, outermost comments whole, outside quoted strings.
std::vector<std::string> sComments(std::string_view value)
{
    std::vector<std::string> comments;
    bool quoted = false;
    size_t depth = 0;
    for (size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '\\' && (quoted || depth > 0) && at + 1 < value.size()) {
            if (depth > 0)
                comments.back() += value[at + 1];
            ++at;
            continue;
        }
        if (depth == 0 && c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == '(' && depth++ == 0) {
            comments.emplace_back();
            continue;
        }
        if (c == ')' && depth > 0 && --depth == 0)
            continue;
        if (depth > 0)
            comments.back() += c;
    }
    return comments;
}

/// Whether what a reader may show as the name of the mailbox (its display name and the comments
/// of the field, encoded words decoded) writes an address that is not the mailbox's own. The
/// field's value drops the comments before it, so they are read from the field as written.
bool sShowsAnotherAddress(const VYRMailHeader& field, const VYRMIMEMessageMailbox& mailbox)
{
    const std::string written = std::string(field.rawSeparator()) + std::string(field.rawValue());
    std::vector<std::string> shown = sComments(written.empty() ? field.value : written);
    shown.emplace_back(mailbox.displayName ? mailbox.displayName : "");
    for (const std::string& text : shown) {
        if (sWritesAnotherAddress(text, mailbox.address) ||
            sWritesAnotherAddress(decodeRFC2047(text), mailbox.address))
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> VYRMail::firstSenderOf(VYRMailMessage* message)
{
    const VYRMailHeaders* headers = VYRMailPeekMessageHeaders(message);
    if (!headers)
        return std::nullopt;
    // Readers differ in which of several From fields they show.
    const VYRMailHeader* from = nullptr;
    for (const auto& header : headers->items) {
        if (!iequals(header->name, "From"))
            continue;
        if (from)
            return std::nullopt;
        from = header.get();
    }
    if (!from)
        return std::nullopt;
    const std::string_view value = from->value;
    VYRMIMEMessageMailbox* parsed = nullptr;
    if (VYRMIMEMessageParseMailbox_List(value.data(), length32(value.size()), nullptr, 0,
                                        &parsed) != 0)
        return std::nullopt;
    const MailboxList list(parsed);
    // Several authors are no one sender, and a name that writes an address shows a reader that
    // address rather than the mailbox's.
    if (!list || !list->address || list->next || sShowsAnotherAddress(*from, *list))
        return std::nullopt;
    return std::string(list->address);
}

void VYRMail::mismatchForeignEmbeddedSigners(VYRMailPart* top)
{
    std::vector<VYRMailPart*> pending{top};
    while (!pending.empty()) {
        VYRMailPart* at = pending.back();
        pending.pop_back();
        if (!at)
            continue;
        for (const auto& slot : at->children)
            pending.push_back(slot->child.get());
        VYRMailMessage* embedded = VYRMailPeekEmbeddedMessagePartMessage(at);
        if (!embedded)
            continue;
        pending.push_back(VYRMailPeekMessageTopPart(embedded));
        if (!at->embeddedAnnotations)
            continue;
        const std::optional<std::string> sender = firstSenderOf(embedded);
        for (const auto& annotation : at->embeddedAnnotations->annotations) {
            if (!annotation || !annotation->isSigned)
                continue;
            const char* email = annotation->sigEmail.get();
            if (!sender || !email || !VYRMailCompareEmails(email, sender->c_str()))
                annotation->mismatchedKey = true;
        }
    }
}
