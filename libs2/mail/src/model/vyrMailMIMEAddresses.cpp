// The addresses of a message: its mailboxes, comparing addresses (directory-style names too), and
// matching an address against the user IDs of a key.

#include "model/vyrMailMIMEAddresses.h"
#include "common/ascii.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include <vyr/sdk/memory.h>
#include <vyr/sdk/x509.h>

#include <cstring>
#include <vector>

using VYR::ascii::iequals;
using VYR::ascii::isAlnum;
using VYR::ascii::istartsWith;
using namespace VYRMail;

namespace {

constexpr std::string_view kCanonicalPrefix = "CN=";

using MailboxList = VYR::Owned<VYRMIMEMessageMailbox, VYRMIMEMessageFreeMailboxList>;
using KeySet = VYR::Owned<VYRKeySet, VYRFreeKeySet>;
using KeyIter = VYR::Owned<VYRKeyIter, VYRFreeKeyIter>;

void sFreeSDKData(void* data)
{
    if (data)
        VYRFreeData(data);
}

using SDKData = VYR::Owned<char, sFreeSDKData>;

/// The domain of an address: after its first '@', from the first letter or digit; nothing
/// without '@'; empty when no letter or digit follows it.
std::optional<std::string_view> sDomain(std::string_view address)
{
    const size_t at = address.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view domain = address.substr(at + 1);
    while (!domain.empty() && !isAlnum(domain.front()))
        domain.remove_prefix(1);
    return domain;
}

/// The name of an address: without "CN=", up to the last letter or digit before its '@'.
std::string_view sName(std::string_view address)
{
    if (istartsWith(address, kCanonicalPrefix))
        address.remove_prefix(kCanonicalPrefix.size());
    const size_t at = address.find('@');
    if (at == std::string_view::npos)
        return address;
    std::string_view name = address.substr(0, at);
    while (!name.empty() && !isAlnum(name.back()))
        name.remove_suffix(1);
    return name;
}

/// A canonical name without the type of each later component: "x/O=y" becomes "x/y".
std::optional<std::string> sAbbreviated(std::string_view name)
{
    std::string result;
    size_t slash = name.find('/');
    result += name.substr(0, slash);
    while (slash != std::string_view::npos) {
        const size_t next = name.find('/', slash + 1);
        const std::string_view component = name.substr(slash + 1, next - slash - 1);
        const size_t equals = component.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        result += '/';
        result += component.substr(equals + 1);
        slash = next;
    }
    return result;
}

bool sIsDirectoryStyle(std::string_view address)
{
    return address.find('/') != std::string_view::npos || istartsWith(address, kCanonicalPrefix);
}

/// Whether an address may begin at `at` in a text: at its start, or after '<' or a blank.
bool sStartsAnAddress(std::string_view text, size_t at)
{
    return at == 0 || text[at - 1] == '<' || VYR::ascii::isBlank(text[at - 1]);
}

/// The texts of a user ID that may name an address: the e-mails of its next certificate, or its
/// bare address.
std::vector<std::string> sCandidates(VYRKeyIter* iterator, VYRKeyDBObj* userID, bool useX509)
{
    std::vector<std::string> texts;
    if (useX509) {
        VYRKeyDBObj* certificate = nullptr;
        if (VYRKeyIterNextKeyDBObj(iterator, kVYRKeyDBObjKind_Signature, &certificate) != 0)
            return texts;
        uint32_t count = 0;
        char* block = nullptr;
        size_t size = 0;
        if (VYRX509GetEmailsPrintable(certificate, &count, &block, &size) != 0)
            return texts;
        const SDKData owner(block);
        for (std::string_view rest(block, size); !rest.empty();) {
            const size_t end = rest.find('\0');
            texts.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        // An e-mail that holds a NUL reads as two texts, and then no text can be told from the
        // pieces of another.
        if (texts.size() != count)
            texts.clear();
        return texts;
    }
    void* data = nullptr;
    size_t size = 0;
    if (VYRGetKeyDBObjAllocatedDataProperty(userID, kVYRUserIDProperty_Address, &data, &size) ==
        0) {
        const SDKData owner(static_cast<char*>(data));
        texts.emplace_back(static_cast<const char*>(data), size);
    }
    return texts;
}

/// Compares an address with a candidate text backwards: the length of the tail they share.
size_t sSharedTail(std::string_view address, std::string_view text)
{
    size_t shared = 0;
    while (shared < address.size() && shared < text.size() &&
           VYR::ascii::sameLetter(address[address.size() - 1 - shared],
                                  text[text.size() - 1 - shared]))
        ++shared;
    return shared;
}

} // namespace

namespace VYRMail {

bool sameNotesAddress(std::string_view a, std::string_view b)
{
    if (iequals(a, b))
        return true;
    // Only directory-style names are compared by their parts.
    if (!sIsDirectoryStyle(a) && !sIsDirectoryStyle(b))
        return false;
    const auto domainA = sDomain(a), domainB = sDomain(b);
    if ((domainA && domainA->empty()) || (domainB && domainB->empty()))
        return false;
    if (domainA && domainB && !iequals(*domainA, *domainB))
        return false;
    // A name without a domain says nothing of where its person is: "CN=bob" is not bob at any
    // domain, so it matches only a name without one.
    if (domainA.has_value() != domainB.has_value())
        return false;
    const bool canonicalA = istartsWith(a, kCanonicalPrefix);
    const bool canonicalB = istartsWith(b, kCanonicalPrefix);
    if (canonicalA == canonicalB)
        return (domainA || domainB) && iequals(sName(a), sName(b));
    const auto reduced = sAbbreviated(canonicalA ? sName(a) : sName(b));
    return reduced && iequals(*reduced, canonicalA ? sName(b) : sName(a));
}

KeyMatch matchEmailToKey(std::string_view address, VYRKeyDBObj* keyObject, bool useX509)
{
    require(keyObject);
    KeyMatch match;
    size_t separator = address.rfind('.');
    const bool byDomain = separator != std::string_view::npos;
    if (!byDomain)
        separator = address.find('/');
    if (separator == std::string_view::npos)
        return match;

    VYRKeyDBObj* key = VYRPeekKeyDBObjKey(keyObject);
    KeySet set;
    KeyIter iterator;
    // Each owner takes its handle at the end of its statement.
    if (VYRNewOneKeySet(key ? key : keyObject, VYR::out(set)) != 0)
        return match;
    if (VYRNewKeyIterFromKeySet(set.get(), VYR::out(iterator)) != 0)
        return match;
    set.reset();

    VYRKeyDBObj* found = nullptr;
    while (!match.matched &&
           VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &found) == 0) {
        VYRKeyDBObj* userID = nullptr;
        while (!match.matched &&
               VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_UserID, &userID) == 0) {
            for (const std::string& text : sCandidates(iterator.get(), userID, useX509)) {
                // An address that holds a NUL is not the address that its first piece spells.
                if (text.find('\0') != std::string::npos)
                    continue;
                match.text = text;
                if (byDomain) {
                    const size_t shared = sSharedTail(address, text);
                    const size_t tailStart = address.size() - shared;
                    if (tailStart < separator) {
                        match.partial = true;
                        match.userID = userID;
                        separator = tailStart;
                    }
                    // A whole address matches only where an address begins in the text, and
                    // what matched is that address alone, not the words before it.
                    match.matched =
                        shared == address.size() && sStartsAnAddress(text, text.size() - shared);
                    if (match.matched)
                        match.text = text.substr(text.size() - shared);
                }
                if (!match.matched && sameNotesAddress(address, text))
                    match.matched = match.partial = true;
                if (match.matched) {
                    // The signer is named by the user ID that matched, not by one that only
                    // came close ("evilbob@" for "bob@").
                    match.userID = userID;
                    break;
                }
            }
        }
    }
    return match;
}

} // namespace VYRMail

namespace {

std::optional<std::string> sFirstAddress(VYRMailMessage* message, const char* header)
{
    VYRMIMEMessageMailbox* list = nullptr;
    check(VYRMailGetMessageAddresses(message, header, &list));
    const MailboxList owner(list);
    if (!list || !list->address)
        return std::nullopt;
    return std::string(list->address);
}

/// The first address text of the key's first user ID that has one.
std::optional<std::string> sFirstKeyAddress(VYRKeyDBObj* keyObject, bool useX509)
{
    VYRKeyDBObj* key = VYRPeekKeyDBObjKey(keyObject);
    KeySet set;
    KeyIter iterator;
    check(VYRNewOneKeySet(key ? key : keyObject, VYR::out(set)));
    check(VYRNewKeyIterFromKeySet(set.get(), VYR::out(iterator)));
    VYRKeyDBObj* found = nullptr;
    while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_Key, &found) == 0) {
        VYRKeyDBObj* userID = nullptr;
        while (VYRKeyIterNextKeyDBObj(iterator.get(), kVYRKeyDBObjKind_UserID, &userID) == 0) {
            const auto texts = sCandidates(iterator.get(), userID, useX509);
            if (!texts.empty())
                return texts.front();
        }
    }
    return std::nullopt;
}

void sSetFromLine(VYRContext* context, VYRMailMessage* message, VYRKeyDBObj* keyObject,
                  bool useX509)
{
    const auto matches = [&](const std::optional<std::string>& address) {
        return address && matchEmailToKey(*address, keyObject, useX509).matched;
    };
    if (matches(sFirstAddress(message, "From")))
        return;
    if (matches(sFirstAddress(message, "Sender"))) {
        const std::string sender = VYRMailPeekHeaderValue(message->headers.get(), "Sender");
        check(VYRMailSetHeaderValue(context, message->headers.get(), "From", sender.c_str(), 0));
        invalidateMessageCache(message);
        return;
    }
    const auto address = sFirstKeyAddress(keyObject, useX509);
    const bool clean = address && std::ranges::none_of(*address, [](char c) {
                           return static_cast<unsigned char>(c) >= 0x80;
                       });
    if (!clean)
        return;
    const std::string from = "<" + *address + ">";
    check(VYRMailSetHeaderValue(context, message->headers.get(), "From", from.c_str(), 0));
    invalidateMessageCache(message);
}

} // namespace

int32_t VYRMailGetMessageAddresses(VYRMailMessage* message, const char* header,
                                   VYRMIMEMessageMailbox** list)
{
    return guarded([&] {
        require(message && header && list && message->headers);
        *list = nullptr;
        const char* value = VYRMailPeekHeaderValue(message->headers.get(), header);
        if (!value)
            return;
        uint32_t consumed = 0;
        check(VYRMIMEMessageParseMailbox_List(value, length32(std::strlen(value)), &consumed, 1,
                                              list));
    });
}

unsigned char VYRMailMessageAddressContains(VYRMailMessage* message, const char* header,
                                            const char* address)
{
    VYRMIMEMessageMailbox* list = nullptr;
    if (!address || VYRMailGetMessageAddresses(message, header, &list) != kVYRError_NoErr)
        return 0;
    const MailboxList owner(list);
    for (const VYRMIMEMessageMailbox* at = list; at; at = at->next) {
        if (at->address && iequals(at->address, address))
            return 1;
    }
    return 0;
}

unsigned char VYRMailCompareEmails(const char* a, const char* b)
{
    return a && b && sameNotesAddress(a, b);
}

int32_t VYRMailSetMessageFromLineToKey(VYRContext* context, VYRMailMessage* message,
                                       VYRKeyDBObj* keyObject, unsigned char useX509)
{
    return guarded([&] {
        require(message && keyObject);
        sSetFromLine(context, message, keyObject, useX509);
    });
}
