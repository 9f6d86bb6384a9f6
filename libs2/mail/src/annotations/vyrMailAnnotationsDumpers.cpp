// Dumpers: messages, parts, headers, annotations, key IDs, crypto events and annotation summaries
// written whole into the debug journal.

#include "annotations/vyrMailAnnotationsSummary.h"
#include "model/vyrMailMIMEModel.h"
#include "model/vyrMailMIMEOutput.h"
#include "support/vyrMailJournal.h"

#include <vyr/mail/iovec.h>
#include <vyr/mail/journal.h>

using namespace VYRMail;

namespace {

constexpr size_t kKeyIDTextSize = 128;
// Passed as the second argument of VYRGetKeyIDString to pick the form of the text. VYRDBG_VYRKeyID
// asks for both forms and stores them as "abbr" and "full".
constexpr uint32_t kKeyIDAbbreviated = 1;
constexpr uint32_t kKeyIDFull = 2;

/// A node under the parent, or none when there is no parent or no record.
JournalNode sNode(VYRDBG_Node parent, const void* record, const char* name)
{
    // Handle 0 stands for no node. The record is only tested for null here. Callers check handle()
    // and return 0 before they read a field, so that check must stay ahead of the first access.
    return JournalNode(parent && record ? JournalNode(parent).child(name).handle() : 0);
}

struct EventName {
    uint32_t type;
    const char* name;
};

// Looked up by value, so the order of the entries is free, but if a type were entered twice the
// first entry would win.
constexpr EventName kEventNames[] = {
    {kVYREventType_Initial, "InitialEvent"},
    {kVYREventType_Final, "FinalEvent"},
    {7, "InsertKeyEvent"},
    {kVYREventType_Analyze, "AnalyzeEvent"},
    {kVYREventType_Recipients, "RecipientsEvent"},
    {kVYREventType_Output, "OutputEvent"},
    {kVYREventType_Signature, "SignatureEvent"},
    {kVYREventType_BeginLex, "BeginLexEvent"},
    {kVYREventType_EndLex, "EndLexEvent"},
    {15, "RecursionEvent"},
    {kVYREventType_DetachedSignature, "DetachedSignatureEvent"},
};

// Null for a type outside the table, for example when no entry matches, while 7 gives
// "InsertKeyEvent". VYRDBG_VYREvent relies on that null to choose a general node name and to write
// the number.
const char* sEventName(uint32_t type)
{
    for (const auto& entry : kEventNames) {
        if (entry.type == type)
            return entry.name;
    }
    return nullptr;
}

// Writes one "leaf-section" node for each section whose raw bytes could be gathered. A section
// that yields none leaves no node, so the position of a node among its siblings is not necessarily
// the section's index.
void sDumpSections(const JournalNode& node, VYRMailPart* part)
{
    for (size_t i = 0; i < part->sections.size(); ++i) {
        // A new vector for each section keeps the bytes of earlier sections out of this one's
        // node.
        VYRIOVec* iov = VYRNewIOVec();
        if (iov && VYRMailAppendLeafPartSegmentToIOVec(part, iov, kVYRMailPartData_Raw,
                                                       static_cast<uint32_t>(i)) == 0) {
            const auto& section = *part->sections[i];
            const JournalNode sectionNode =
                node.child("leaf-section")
                    .text("charset", section.charset ? section.charset->c_str() : nullptr);
            // The bytes must reach the journal before the vector is freed below.
            VYRDBG_VYRIOVec(iov, sectionNode.handle());
            VYRDBG_VYRMailAnnoList(sectionNode.handle(), section.annotations.get());
        }
        // Outside the condition on purpose of cleanup: a vector that was created but could not be
        // filled is released too.
        VYRFreeIOVec(iov);
    }
    // This charset belongs to the part as a whole and goes on the part's own node, beside the
    // charset that each section node carries.
    const char* charset = nullptr;
    if (VYRMailIsPartText(part, nullptr, &charset))
        node.text("charset", charset);
}

} // namespace

// Writes the parsed message first (headers, then the tree under the top part) and after it the
// source bytes, if the caller has them. Returns 0 when there is no node to write to.
VYRDBG_Node VYRDBG_VYRMailMIMEMessage(VYRDBG_Node parent, VYRMailMessage* message, const void* data,
                                      uint32_t length)
{
    const JournalNode node = sNode(parent, message, "mime-message");
    if (!node.handle())
        return 0;
    VYRDBG_VYRMailMIMEHeaders(node.handle(), message->headers.get());
    VYRDBG_VYRMailMIMEPart(node.handle(), message->topPart.get());
    // The source is optional: null data leaves out the whole "rfc822" branch, whatever the length
    // says. Otherwise length is both written as "len" and used to bound the bytes, so data must
    // hold at least that many and needs no terminator.
    if (data)
        node.child("rfc822")
            .child("buff")
            .integer("len", length)
            .bytes({static_cast<const char*>(data), length});
    return node.handle();
}

// Calls itself for the children of a multipart and for the top part of an embedded message, so one
// call writes the whole subtree, and the recursion goes as deep as the parts are nested.
VYRDBG_Node VYRDBG_VYRMailMIMEPart(VYRDBG_Node parent, VYRMailPart* part)
{
    const JournalNode node = sNode(parent, part, "mime-part");
    if (!node.handle())
        return 0;
    // Made before the name is looked at, so a part without a file name shows an empty "filename"
    // node, while a name of zero length shows a "buff" with len 0.
    const JournalNode fileName = node.child("filename");
    node.text("type", part->type.c_str())
        .text("subtype", part->subtype.c_str())
        .text("encoding", part->transferEncoding.c_str())
        .integer("isAttachment", part->attachment)
        .boolean("doomed", part->doomed);
    if (part->fileName)
        fileName.child("buff").integer("len", part->fileName->size()).bytes(*part->fileName);
    VYRDBG_VYRMailMIMEHeaders(node.handle(), part->headers.get());
    // The kind decides where annotations are kept: one list for a multipart, one for an embedded
    // message, and one per section for a leaf.
    switch (part->kind) {
    case kVYRMailPartKind_Multipart:
        VYRDBG_VYRMailAnnoList(node.handle(), part->multipartAnnotations.get());
        node.text("boundary", part->boundary.c_str());
        for (const auto& child : part->children)
            VYRDBG_VYRMailMIMEPart(node.handle(), child->child.get());
        break;
    case kVYRMailPartKind_RFC822Message:
        VYRDBG_VYRMailAnnoList(node.handle(), part->embeddedAnnotations.get());
        // Only the embedded top part is written, without a "mime-message" node or the headers held
        // by the embedded message object.
        if (part->embedded)
            VYRDBG_VYRMailMIMEPart(node.handle(), part->embedded->topPart.get());
        break;
    // Every other kind is treated as a leaf, whose content is in its sections.
    default:
        sDumpSections(node, part);
        break;
    }
    return node.handle();
}

// Adds no node for the list itself: the headers become direct children of the parent. The result
// is the handle of the last one, so three headers give the third handle and an empty list gives 0.
VYRDBG_Node VYRDBG_VYRMailMIMEHeaders(VYRDBG_Node parent, const VYRMailHeaders* headers)
{
    if (!parent || !headers)
        return 0;
    VYRDBG_Node last = 0;
    for (const auto& header : headers->items)
        last = VYRDBG_VYRMailMIMEHeader(parent, header.get());
    return last;
}

VYRDBG_Node VYRDBG_VYRMailMIMEHeader(VYRDBG_Node parent, const VYRMailHeader* header)
{
    const JournalNode node = sNode(parent, header, "mime-header");
    if (!node.handle())
        return 0;
    // The temporary strings supply terminated text and live until the end of this statement, so
    // the pointers hold for the whole chain. Splitting the chain would need named copies.
    node.text("name", std::string(header->rawName()).c_str())
        .content(std::string(header->rawValue()).c_str());
    // Parameters are written in addition to the raw value above, as children of this header's
    // node.
    VYRDBG_VYRMailMIMEHeaderParameters(node.handle(), header->parameters.get());
    return node.handle();
}

VYRDBG_Node VYRDBG_VYRMailMIMEHeaderParameters(VYRDBG_Node parent,
                                               const VYRMailHeaderParameters* parameters)
{
    if (!parent || !parameters)
        return 0;
    // As with headers, the result is the last parameter's handle, or 0 when there are none.
    VYRDBG_Node last = 0;
    for (const auto& parameter : parameters->items) {
        last = JournalNode(parent)
                   .child("header-param")
                   .text("name", parameter->rawName.joined().c_str())
                   .content(parameter->rawValue.joined().c_str())
                   .handle();
    }
    return last;
}

// A null list leaves no node, whereas an empty list leaves an "anno-list" without children, so the
// journal tells the two apart.
VYRDBG_Node VYRDBG_VYRMailAnnoList(VYRDBG_Node parent, const VYRMailAnnoList* list)
{
    const JournalNode node = sNode(parent, list, "anno-list");
    if (!node.handle())
        return 0;
    for (const auto& annotation : list->annotations)
        VYRDBG_VYRMailAnnotationData(node.handle(), annotation.get());
    return node.handle();
}

VYRDBG_Node VYRDBG_VYRMailAnnotationData(VYRDBG_Node parent, const VYRMailAnnotation* annotation)
{
    const JournalNode node = sNode(parent, annotation, "annotation");
    if (!node.handle())
        return 0;
    const VYRMailAnnotation& a = *annotation;
    node.boolean("encrypted", a.encrypted).integer("encoding", a.encodingFormat);
    // The remaining fields describe a signature. An annotation without one ends here, and it is
    // the absence of "signed" that shows this, as the field is never written as false.
    if (!a.isSigned)
        return node.handle();
    // The validity fields are reduced to zero or nonzero, so a keyValidity of 1 and one of 3 look
    // alike here. VYRDBG_VYREvent writes such values as numbers.
    node.boolean("signed", a.isSigned)
        .boolean("mismatched-key", a.mismatchedKey)
        .boolean("known-key", a.knownKey)
        .boolean("sig-skipped", a.sigSkipped)
        .text("user-id", a.sigUserIDName.get())
        .text("issuer", a.issuer.get())
        .text("email", a.sigEmail.get())
        .text("abbr", a.keyIDString)
        .text("full", a.fullKeyIDString)
        .integer("version", a.version)
        .integer("algorithm", a.algorithm)
        .integer("hash-algorithm", a.hashAlgorithm)
        .boolean("checked", a.checked)
        .boolean("verified", a.verified)
        .boolean("revoked", a.keyRevoked)
        .boolean("disabled", a.keyDisabled)
        .boolean("expired", a.keyExpired)
        .boolean("keyMeetsValidityThreshold", a.keyMeetsValidityThreshold != 0)
        .boolean("keyValidity", a.keyValidity != 0)
        .integer("creationTime", a.creationTime)
        .integer("expirationPeriod", a.expirationPeriod);
    return node.handle();
}

VYRDBG_Node VYRDBG_VYRKeyID(VYRDBG_Node parent, const VYRKeyID* keyID)
{
    // Checking the journal first spares the formatting of both texts when nothing would be
    // written.
    if (!parent || !keyID || !isJournaling())
        return 0;
    char abbreviated[kKeyIDTextSize] = "";
    char full[kKeyIDTextSize] = "";
    // Both forms are needed: if either fails, no node is made, so a "keyid" node never has just
    // one of them.
    if (VYRGetKeyIDString(keyID, kKeyIDAbbreviated, abbreviated) != 0 ||
        VYRGetKeyIDString(keyID, kKeyIDFull, full) != 0)
        return 0;
    return JournalNode(parent).child("keyid").text("abbr", abbreviated).text("full", full).handle();
}

VYRDBG_Node VYRDBG_VYREvent(VYRDBG_Node parent, const VYREvent* event)
{
    if (!parent || !event)
        return 0;
    const char* name = sEventName(event->type);
    // The name is chosen before the node is made, because it is the node's name; types outside the
    // table share "sdk-event".
    const JournalNode node = JournalNode(parent).child(name ? name : "sdk-event");
    if (!node.handle())
        return 0;
    switch (event->type) {
    case kVYREventType_Analyze:
        node.integer("sectionType", event->data.analyze.sectionType);
        break;
    case kVYREventType_Recipients: {
        const auto& recipients = event->data.recipients;
        node.integer("conventionalPassphraseCount", recipients.conventionalPassphraseCount)
            .integer("keyCount", recipients.keyIDCount);
        // The count above comes from the event and not from the nodes below it: with keyIDs null
        // and keyIDCount 3, "keyCount" reads 3 and no key ID follows.
        for (uint32_t i = 0; recipients.keyIDs && i < recipients.keyIDCount; ++i)
            VYRDBG_VYRKeyID(node.handle(), &recipients.keyIDs[i]);
        break;
    }
    case kVYREventType_Output:
        node.text("filename", event->data.output.fileName);
        break;
    case kVYREventType_Signature: {
        const auto& s = event->data.signature;
        node.integer("checked", s.checked)
            .integer("verified", s.verified)
            .integer("keyRevoked", s.keyRevoked)
            .integer("keyDisabled", s.keyDisabled)
            .integer("keyExpired", s.keyExpired)
            .integer("keyMeetsValidityThreshold", s.keyMeetsValidityThreshold)
            .integer("keyValidity", s.keyValidity)
            .integer("creationTime", s.creationTime)
            .integer("expirationPeriod", s.expirationPeriod);
        VYRDBG_VYRKeyID(node.handle(), &s.signingKeyID);
        break;
    }
    case kVYREventType_BeginLex:
        node.integer("sectionOffset", event->data.beginLex.sectionOffset);
        break;
    // Known types without details also land here, and their node name says enough. An unknown type
    // needs its number, since "sdk-event" does not tell which it was.
    default:
        if (!name)
            node.integer("type", event->type);
        break;
    }
    return node.handle();
}

// Writes the groups first, then the visible sets with their runs. Each reference to a part writes
// that part's whole subtree again, so a part in two groups and in one run's section appears three
// times, and the output can far exceed the message.
VYRDBG_Node VYRDBG_VYRMailAnnotationSummary(VYRDBG_Node parent, const VYRMailAnnoSummary* summary)
{
    const JournalNode node = sNode(parent, summary, "anno-summary");
    if (!node.handle())
        return 0;
    node.integer("groups", summary->groups.size())
        .integer("imperfect", summary->imperfect)
        .integer("misleading", summary->misleading);
    for (size_t i = 0; i < summary->groups.size(); ++i) {
        const AnnoSummaryGroup& group = *summary->groups[i];
        const JournalNode groupNode = node.child("anno-group");
        VYRDBG_VYRMailAnnoList(groupNode.handle(), &group.annotations);
        // An empty marker that the group has parts. The "grouped-part" nodes are its siblings
        // under the group node, not its children.
        if (!group.groupedParts.empty())
            groupNode.child("anno-grouped-parts");
        for (const auto& groupedPart : group.groupedParts) {
            const JournalNode partNode = groupNode.child("grouped-part");
            VYRDBG_VYRMailMIMEPart(partNode.handle(), groupedPart.part);
            partNode.integer("visible", groupedPart.visible);
        }
        // This "group" is the position in summary->groups. A run below writes run->group, which
        // AnnoNoticeIndex matches against a group's index, so the two numbers agree only where a
        // group's index equals its position.
        groupNode.integer("attachments", group.attachments)
            .integer("whitespace", group.whitespace)
            .integer("group", i);
    }
    for (size_t i = 0; i < summary->visibleSets.size(); ++i) {
        const AnnoVisibleSet& set = *summary->visibleSets[i];
        const JournalNode setNode = node.child("visible-set").integer("type", set.contentType);
        for (const auto& run : set.runs) {
            const JournalNode runNode = setNode.child("uniform-run")
                                            .integer("group", run->group)
                                            .integer("whitespace", run->allWhitespace)
                                            .integer("closed", run->closed);
            for (const auto& section : run->sections) {
                const JournalNode sectionNode =
                    runNode.child("section-id").integer("section", section.section);
                // The whole part is written here, not just the one section. The "section" number
                // on the node tells which of its sections the run covers.
                VYRDBG_VYRMailMIMEPart(sectionNode.handle(), section.part);
            }
        }
        setNode.integer("index", i);
    }
    return node.handle();
}

VYRDBG_Node VYRDBG_VYRMIMEMessage(VYRDBG_Node, const VYRMIMEMessage*)
{
    return 0;
}
