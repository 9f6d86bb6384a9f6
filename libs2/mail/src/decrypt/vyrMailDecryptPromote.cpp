// Promoting a decrypted viewer message: the protected message that a wrapper carried takes the
// wrapper's place, with the wrapper kept beside it when another sender sent it.

#include "decrypt/vyrMailDecrypt.h"
#include "model/vyrMailMIMETree.h"
#include "support/vyrMailFailure.h"

#include "common/ascii.h"
#include "common/owned.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace VYRMail;
using VYR::ascii::iequals;

namespace {

constexpr std::string_view kEmbeddedHeader = "Content-Type: message/rfc822\r\n\r\n";
constexpr const char* kOriginalName = "Original.eml";

using IterOwner = VYR::Owned<VYRMailPartIter, VYRMailFreePartIter>;
using IOVecOwner = VYR::Owned<VYRIOVec, VYRFreeIOVec>;

struct Protection {
    bool secured = false;
    bool viewer = false;
};

void sNote(Protection& protection, const VYRMailAnnoList* list, bool viewerCounts)
{
    if (!list)
        return;
    for (const auto& annotation : list->annotations) {
        if (!annotation)
            continue;
        protection.secured = protection.secured || annotation->encrypted || annotation->isSigned;
        protection.viewer = protection.viewer || (viewerCounts && annotation->encodingFormat ==
                                                                      kVYRMailSecurityFormat_EML);
    }
}

Protection sProtectionOf(VYRMailPart* part)
{
    Protection protection;
    if (const VYRMailAnnoList* single = VYRMailPeekPartAnnoListIfSingle(part)) {
        sNote(protection, single, true);
    } else if (VYRMailIsPartLeaf(part)) {
        for (const auto& section : part->sections)
            sNote(protection, section->annotations.get(), false);
    }
    return protection;
}

/// The one viewer message of the tree, when nothing else in it is protected; or null.
VYRMailPart* sCandidate(VYRMailMessage* message)
{
    VYRMailPartIter* made = nullptr;
    check(VYRMailNewPartIter(VYRMailPeekMessageTopPart(message), 0, &made));
    const IterOwner iter(made);
    VYRMailPart* candidate = nullptr;
    for (;;) {
        VYRMailPart* part = nullptr;
        const int32_t code = VYRMailPartIterNext(iter.get(), &part);
        if (code == kVYRError_EndOfIteration)
            break;
        check(code);
        const Protection protection = sProtectionOf(part);
        if (VYRMailIsPartRFC822Message(part)) {
            if (!protection.viewer || candidate)
                return nullptr;
            candidate = part;
        } else if (protection.secured) {
            return nullptr;
        }
    }
    return candidate;
}

/// When the wrapper's sender is not the protected message's, a signature is trusted only when
/// it names the protected message's own sender.
void sMarkForeignSigners(VYRMailPart* part, const std::optional<std::string>& inner)
{
    const auto mark = [&](const AnnoListOwner& list) {
        if (!list)
            return;
        for (const auto& annotation : list->annotations) {
            if (!annotation || !annotation->isSigned)
                continue;
            const char* email = annotation->sigEmail.get();
            if (!inner || !email || !VYRMailCompareEmails(email, inner->c_str()))
                annotation->mismatchedKey = true;
        }
    };
    std::vector<VYRMailPart*> pending{part};
    while (!pending.empty()) {
        VYRMailPart* at = pending.back();
        pending.pop_back();
        forEachAnnoList(at, mark);
        for (const auto& slot : at->children)
            pending.push_back(slot->child.get());
    }
}

std::string sHeaderText(const VYRMailHeader* header)
{
    IOVecOwner iov(VYRNewIOVec());
    if (!iov)
        fail(kVYRError_OutOfMemory, "no byte list");
    check(VYRMailAppendHeaderToIOVec(iov.get(), header, 1));
    check(VYRIOVecAppendDataCopy(iov.get(), "\r\n", 2, 1));
    const void* data = nullptr;
    uint32_t length = 0;
    check(VYRIOVecPeekData(iov.get(), &data, &length));
    return std::string(static_cast<const char*>(data), length);
}

std::string sLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = VYR::ascii::toLower(c);
    return lower;
}

/// The headers parsed from one header's text, appended to a list that no message owns.
void sParseInto(DecryptContext& walk, VYRMailHeaders& list, const std::string& text)
{
    check(VYRMailAddHeadersFromData(walk.context, &list, text.data(), length32(text.size()), 1, 1));
}

/// Gives the message the protected message's headers: each name replaced by its first inner
/// header and the others of that name appended, and the Received lines it lacks. The list is
/// rebuilt in one pass, so the merge takes time in proportion to the two lists.
void sMergeHeaders(DecryptContext& walk, VYRMailMessage* message, VYRMailMessage* inner)
{
    VYRMailHeaders* outer = VYRMailPeekMessageHeaders(message);
    VYRMailHeaders* innerHeaders = VYRMailPeekMessageHeaders(inner);
    require(outer && innerHeaders, "a message without a header list");
    std::unordered_set<std::string> received;
    for (const auto& header : outer->items) {
        if (iequals(header->name, "Received"))
            received.insert(sHeaderText(header.get()).substr(header->name.size()));
    }
    // Each inner header, parsed, with whether it is the first of its name.
    VYRMailHeaders incoming;
    std::vector<bool> firstOfName;
    std::unordered_set<std::string> named;
    VYRMailHeaders newReceived;
    for (const auto& header : innerHeaders->items) {
        const std::string text = sHeaderText(header.get());
        if (iequals(header->name, "Message-ID"))
            continue;
        if (iequals(header->name, "Received")) {
            if (!received.contains(text.substr(header->name.size())))
                sParseInto(walk, newReceived, text);
            continue;
        }
        const bool first = named.insert(sLower(header->name)).second;
        sParseInto(walk, incoming, text);
        firstOfName.resize(incoming.items.size(), false);
        if (first && !incoming.items.empty())
            firstOfName.back() = true;
    }
    // A first header takes the place of the first outer header of its name, which drops the
    // later ones; a name the message lacks, and every further header, goes to the end.
    std::unordered_map<std::string, size_t> replacing;
    for (size_t i = 0; i < incoming.items.size(); ++i) {
        if (firstOfName[i])
            replacing.emplace(sLower(incoming.items[i]->name), i);
    }
    std::vector<bool> placed(incoming.items.size(), false);
    std::vector<std::unique_ptr<VYRMailHeader>> merged;
    for (auto& header : outer->items) {
        const auto replacement = replacing.find(sLower(header->name));
        if (replacement == replacing.end()) {
            merged.push_back(std::move(header));
        } else if (!placed[replacement->second]) {
            placed[replacement->second] = true;
            merged.push_back(std::move(incoming.items[replacement->second]));
        }
    }
    for (size_t i = 0; i < incoming.items.size(); ++i) {
        if (!placed[i])
            merged.push_back(std::move(incoming.items[i]));
    }
    for (auto& header : newReceived.items)
        merged.push_back(std::move(header));
    for (auto& header : merged)
        header->owner = outer;
    outer->items = std::move(merged);
    invalidateMessageCache(message);
}

/// Detaches an embedded message's top part, which the caller then owns.
PartOwner sTakeTopPart(VYRMailMessage* message)
{
    PartOwner top(message->topPart.release());
    if (top) {
        VYRMailSetPartMessage(top.get(), nullptr);
        top->parent = nullptr;
    }
    return top;
}

void sKeepWrapper(DecryptContext& walk, VYRMailMessage* message, VYRMailPart* candidate,
                  PartOwner innerTop)
{
    VYRMailPart* made = nullptr;
    check(VYRMailNewPartFromData(walk.context, kEmbeddedHeader.data(),
                                 length32(kEmbeddedHeader.size()), nullptr, 0, &made));
    PartOwner original(made);
    if (VYRMailMessage* empty = VYRMailPeekEmbeddedMessagePartMessage(made))
        (void)sTakeTopPart(empty);
    check(VYRMailSetPartFileName(walk.context, made, kOriginalName, "utf-8", 1));
    check(VYRMailAddPartAnnoList(innerTop.get(), VYRMailPeekPartAnnoListIfSingle(candidate)));
    VYRMailPart* wrapperTop = VYRMailPeekMessageTopPart(message);
    check(VYRMailAddPartAnnoList(innerTop.get(), VYRMailPeekPartAnnoListIfSingle(wrapperTop)));
    VYRMailReplaceMultipartWithOnlyChild(&wrapperTop);
    PartOwner wrapper = sTakeTopPart(message);
    VYRMailMessage* originalMessage = VYRMailPeekEmbeddedMessagePartMessage(made);
    require(originalMessage != nullptr, "no message in the wrapper's part");
    VYRMailPart* wrapperPart = wrapper.release();
    VYRMailSetMessageTopPart(originalMessage, wrapperPart);
    wrapperPart->parent = made;
    IOVecOwner headers(VYRNewIOVec());
    if (!headers)
        fail(kVYRError_OutOfMemory, "no byte list");
    check(VYRMailAppendHeadersToIOVec(headers.get(), VYRMailPeekMessageHeaders(message), 1));
    check(VYRIOVecAppendDataCopy(headers.get(), "\r\n", 2, 1));
    const void* data = nullptr;
    uint32_t length = 0;
    check(VYRIOVecPeekData(headers.get(), &data, &length));
    (void)VYRMailAddHeadersFromData(walk.context, VYRMailPeekMessageHeaders(originalMessage),
                                    static_cast<const char*>(data), length, 1, 1);
    VYRMailPart* mixed = nullptr;
    check(VYRMailNewMultipart(walk.context, "mixed", nullptr, &mixed));
    PartOwner container(mixed);
    check(VYRMailAppendChildPart(mixed, innerTop.get(), 0));
    (void)innerTop.release();
    check(VYRMailAppendChildPart(mixed, original.get(), 0));
    (void)original.release();
    VYRMailSetMessageTopPart(message, container.release());
}

void sPromoteSimply(VYRMailMessage* message, VYRMailPart* candidate, PartOwner innerTop)
{
    check(VYRMailAddPartAnnoList(innerTop.get(), VYRMailPeekPartAnnoListIfSingle(candidate)));
    check(VYRMailAddPartAnnoList(
        innerTop.get(), VYRMailPeekPartAnnoListIfSingle(VYRMailPeekMessageTopPart(message))));
    (void)sTakeTopPart(message);
    VYRMailSetMessageTopPart(message, innerTop.release());
}

void sPromote(DecryptContext& walk, VYRMailMessage* message, const char* sender)
{
    VYRMailPart* found = sCandidate(message);
    if (!found)
        return;
    VYRMailMessage* inner = VYRMailPeekEmbeddedMessagePartMessage(found);
    if (!inner || !inner->topPart)
        return;
    const std::optional<std::string> outerSender =
        sender ? std::optional<std::string>(sender) : firstSenderOf(message);
    const std::optional<std::string> innerSender = firstSenderOf(inner);
    const bool wasTop = VYRMailPeekMessageTopPart(message) == found;
    VYRMailRemovePart(found);
    // The candidate was the top part or a child: either way it is detached and owned here now.
    const PartOwner candidate(found);
    const bool sameSender = !outerSender || !innerSender ||
                            VYRMailCompareEmails(outerSender->c_str(), innerSender->c_str());
    PartOwner innerTop = sTakeTopPart(inner);
    VYRMailPart* promoted = innerTop.get();
    if (!sameSender && !wasTop)
        sKeepWrapper(walk, message, found, std::move(innerTop));
    else
        sPromoteSimply(message, found, std::move(innerTop));
    // The signer was checked against the wrapper's sender, and the reader sees the inner one.
    if (outerSender && (!innerSender || !sameSender))
        sMarkForeignSigners(promoted, innerSender);
    sMergeHeaders(walk, message, inner);
    VYRMailInvalidateMessageCache(message);
}

} // namespace

int32_t VYRMail::promoteViewerParts(DecryptContext& walk, VYRMailMessage* message,
                                    const char* sender)
{
    return guarded([&] { sPromote(walk, message, sender); });
}
