/*
 * The message model: the editable form of one e-mail message.
 *
 * A message is read once into a tree of parts. Every part keeps the raw text it was made from next
 * to the values derived from it, so a part that is not changed is written back byte for byte, and
 * a changed part is written from its changed pieces. Only CRLF ends a line: mail with bare LF line
 * ends is not understood.
 *
 * Builders take a copy flag: 1 keeps copies of the input, 0 refers to the caller's bytes, which
 * must then outlive the message. Every change to a part drops the caches of the part, of its
 * ancestors and of the outermost message, so earlier Peek results of those caches become invalid.
 */

#ifndef VYR_MAIL_MESSAGE_H
#define VYR_MAIL_MESSAGE_H

#include <vyr/export.h>
#include <vyr/mail/annotations.h>
#include <vyr/sdk/context.h>

#include <stdint.h>

VYR_BEGIN_DECLS

struct VYRIOVec;
struct VYRMIMEMessage;
struct VYRMIMEPart;

typedef struct VYRMailMessage VYRMailMessage;
typedef struct VYRMailPart VYRMailPart;
typedef struct VYRMailHeaders VYRMailHeaders;
typedef struct VYRMailHeader VYRMailHeader;
typedef struct VYRMailHeaderParameters VYRMailHeaderParameters;
typedef struct VYRMailHeaderParameter VYRMailHeaderParameter;
typedef struct VYRMailLeafPartSection VYRMailLeafPartSection;
typedef struct VYRMailMultipartSection VYRMailMultipartSection;
typedef struct VYRMailPartIter VYRMailPartIter;

/** What a part is: a leaf, a multipart or an embedded message (0 only while it is built). */
typedef uint32_t VYRMailPartKind;
enum {
    kVYRMailPartKind_Leaf = 'L',
    kVYRMailPartKind_Multipart = 'M',
    kVYRMailPartKind_RFC822Message = 'E'
};

/** A form of a body: bit 1 removes the transfer encoding, bit 2 converts the text to UTF-8. */
typedef uint32_t VYRMailPartDataForm;
enum {
    kVYRMailPartData_Raw = 0,
    kVYRMailPartData_Decoded = 1,
    kVYRMailPartData_DecodedUTF8 = 3
};

/** Which parts a walk offers: a part matches when no set bit excludes it. */
typedef uint32_t VYRMailVisitMailMIMEPartsFlags;
enum {
    kVYRMailVisit_SkipAttachments = 1,
    kVYRMailVisit_SkipInlineLeaves = 2,
    kVYRMailVisit_SkipRFC822Messages = 4,
    kVYRMailVisit_SkipMultiparts = 8,
    /** Only embedded messages and the text a reader sees: text/plain unless a text/html
        alternative stands beside it, and text/html inside multipart/alternative. */
    kVYRMailVisit_BodyTextOnly = 16,
    kVYRMailVisit_MatchNone = 32,
    kVYRMailVisit_SkipLeaves = 64
};

/** The content of a part, as VYRMailGetPartContentType tells it. */
typedef uint32_t VYRMailContentType;
enum {
    kVYRMailContentType_Other = 0,
    kVYRMailContentType_Binary = 1,
    kVYRMailContentType_TextPlain = 2,
    kVYRMailContentType_TextHTML = 3,
    kVYRMailContentType_RichText = 4,
    kVYRMailContentType_TextEnriched = 5
};

/** A walk's callback; a result other than 0 stops the walk and is returned. */
typedef int32_t (*VYRMailPartProc)(VYRMailPart* part, void* data);

/* --- Records --------------------------------------------------------------------------------- */

/** Frees a message with its headers, parts and caches; NULL is ignored. */
VYR_API void VYRMailDeleteMessage(VYRMailMessage* message);

/** Frees a part and everything below it. It must be detached (VYRMailDeletePart detaches first). */
VYR_API void VYRMailFreePart(VYRMailPart* part);

/* Accessors: what they return belongs to the record; NULL (or 0) for a NULL argument. */
VYR_API VYRMailHeaders* VYRMailPeekMessageHeaders(const VYRMailMessage* message);
VYR_API VYRMailPart* VYRMailPeekMessageTopPart(const VYRMailMessage* message);

/**
 * Makes `part` the message's top part and sets the message throughout its subtree. The previous
 * top part is neither freed nor detached, and no cache is dropped; a NULL message does nothing.
 */
VYR_API void VYRMailSetMessageTopPart(VYRMailMessage* message, VYRMailPart* part);

/** Sets the message of a part and of its children, but not inside embedded messages. */
VYR_API void VYRMailSetPartMessage(VYRMailPart* part, VYRMailMessage* message);

VYR_API VYRMailMessage* VYRMailPeekPartMessage(const VYRMailPart* part);
VYR_API VYRMailPart* VYRMailPeekPartParent(const VYRMailPart* part);
VYR_API const char* VYRMailPeekPartType(const VYRMailPart* part);
VYR_API const char* VYRMailPeekPartSubtype(const VYRMailPart* part);
VYR_API const char* VYRMailPeekPartTransferEncoding(const VYRMailPart* part);
VYR_API unsigned char VYRMailGetPartIsAttachmentFlag(const VYRMailPart* part);
VYR_API const char* VYRMailPeekPartFilenameUTF8(const VYRMailPart* part);
VYR_API VYRMailHeaders* VYRMailPeekPartHeaders(const VYRMailPart* part);
VYR_API VYRMailPartKind VYRMailGetPartKind(const VYRMailPart* part);
VYR_API VYRMailMessage* VYRMailPeekEmbeddedMessagePartMessage(const VYRMailPart* part);
VYR_API uint32_t VYRMailGetPartMultipartCount(const VYRMailPart* part);
VYR_API VYRMailPart* VYRMailPeekPartMultipartSubPart(const VYRMailPart* part, uint32_t index);
/** The charset of a text leaf; NULL for any other part. */
VYR_API const char* VYRMailPeekPartCharset(const VYRMailPart* part);
VYR_API VYRMailAnnoList* VYRMailPeekEmbeddedMessageAnnoList(const VYRMailPart* part);
VYR_API VYRMailAnnoList* VYRMailPeekMultipartAnnoList(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartDoomed(const VYRMailPart* part);
/** Marks a part for VYRMailDeleteDoomedParts; kVYRError_BadParams for NULL. */
VYR_API int32_t VYRMailDoomPart(VYRMailPart* part, unsigned char flag);
VYR_API const char* VYRMailPeekHeaderName(const VYRMailHeader* header);
/** A header's value without its parameters, unfolded; encoded words stay encoded. */
VYR_API const char* VYRMailPeekHeaderValue_VYRMailHeaderRef(const VYRMailHeader* header);
VYR_API const char* VYRMailPeekPartHeaderValue(const VYRMailHeader* header);
VYR_API const char* VYRMailPeekPartHeaderParameterValue(const VYRMailHeaderParameter* parameter);

/* Predicates: 1 or 0. Where a part "must not be NULL" the caller guarantees it. */
VYR_API unsigned char VYRMailIsPartLeaf(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartMultipart(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartRFC822Message(const VYRMailPart* part);
/** Type and subtype equal, ignoring case; a NULL argument matches anything. */
VYR_API unsigned char VYRMailIsPartOfType(const VYRMailPart* part, const char* type,
                                          const char* subtype);
VYR_API unsigned char VYRMailIsPartTransferEncoded(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartMultipartMixed(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartMultipartAlternative(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartMultipartRelated(const VYRMailPart* part);
/**
 * Whether the part is a text leaf. *subtype (optional) always receives the part's subtype;
 * *charset (optional) the charset of a text leaf, else NULL. The part must not be NULL.
 */
VYR_API unsigned char VYRMailIsPartText(const VYRMailPart* part, const char** subtype,
                                        const char** charset);
VYR_API unsigned char VYRMailIsPartTextPlain(const VYRMailPart* part, const char** charset);
VYR_API unsigned char VYRMailIsPartTextHTML(const VYRMailPart* part, const char** charset);
VYR_API unsigned char VYRMailIsPartTextRTF(const VYRMailPart* part, const char** charset);
VYR_API unsigned char VYRMailIsPartTextEnriched(const VYRMailPart* part, const char** charset);
VYR_API unsigned char VYRMailIsPartBinary(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartAppNotesRt(const VYRMailPart* part);
VYR_API VYRMailContentType VYRMailGetPartContentType(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsContentTypeInline(VYRMailContentType code);
/** A leaf whose sections hold no byte, or a multipart without children; never an embedded one. */
VYR_API unsigned char VYRMailIsPartEmpty(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsPartMIME(const VYRMailPart* part);
VYR_API unsigned char VYRMailIsMessageMIME(const VYRMailMessage* message);
/** Whether the part itself (not below it) holds an annotation. The part must not be NULL. */
VYR_API unsigned char VYRMailIsPartAnnotated(const VYRMailPart* part);

/** The first part, depth first without entering embedded messages, with that file name. */
VYR_API VYRMailPart* VYRMailFindPartByFileName(VYRMailPart* part, const char* name);
/** The first part, embedded messages included, whose Content-ID equals `id` ignoring case. */
VYR_API VYRMailPart* VYRMailFindPartByContentID(VYRMailPart* part, const char* id);

/* --- Walks and iterators ------------------------------------------------------------------- */

/**
 * Calls `callback` for the part and then, depth first, for every part below it inside
 * multiparts. The callback may remove the part it is given. A tree deeper than `depth` levels
 * gives kVYRError_DepthLimitExceeded; a NULL part gives 0.
 */
VYR_API int32_t VYRMailIterateParts(VYRMailPart* part, VYRMailPartProc callback, void* data,
                                    int32_t depth);

/** As VYRMailIterateParts, calling the callback only for the parts that match `flags`. */
VYR_API int32_t VYRMailVisitParts(VYRMailPart* part, VYRMailVisitMailMIMEPartsFlags flags,
                                  VYRMailPartProc callback, void* data, int32_t depth);

/** A new iterator over the root and every part below it inside multiparts, in pre-order. */
VYR_API int32_t VYRMailNewPartIter(VYRMailPart* root, VYRMailVisitMailMIMEPartsFlags flags,
                                   VYRMailPartIter** iter);

/** A new iterator over the direct children of a multipart; kVYRError_BadParams for a leaf. */
VYR_API int32_t VYRMailNewPartIterFromMultipart(VYRMailPart* multipart, VYRMailPartIter** iter);

/**
 * The next matching part; kVYRError_EndOfIteration (and *part NULL) at the end, and again until
 * a rewind. kVYRError_DepthLimitExceeded at 30 levels, leaving the iterator as it was.
 */
VYR_API int32_t VYRMailPartIterNext(VYRMailPartIter* iter, VYRMailPart** part);
VYR_API int32_t VYRMailPartIterRewind(VYRMailPartIter* iter);
/** The current part's index among its parent's children; -1 at the root or without one. */
VYR_API int32_t VYRMailPartIterIndex(const VYRMailPartIter* iter);
/**
 * Detaches the current part, which the caller then owns, and moves on so that the part after it
 * comes next. kVYRError_BadParams without a current part or at the root.
 */
VYR_API int32_t VYRMailPartIterRemovePart(VYRMailPartIter* iter);
VYR_API void VYRMailFreePartIter(VYRMailPartIter* iter);

/* --- Tree editing ---------------------------------------------------------------------------- */

/** Detaches a part from its parent and message; the caller then owns it. NULL is ignored. */
VYR_API void VYRMailRemovePart(VYRMailPart* part);
/** Detaches and frees a part. NULL is ignored. */
VYR_API void VYRMailDeletePart(VYRMailPart* part);
/** Deletes every doomed part at or below `part`; kVYRError_BadParams for NULL. */
VYR_API int32_t VYRMailDeleteDoomedParts(VYRMailPart* part);
/**
 * Inserts `child` (detached from wherever it was) as child `index` of a multipart; an index past
 * the count appends. With `flatten`, a multipart/mixed child of a multipart/mixed is dissolved
 * into its children. kVYRError_BadParams when the parent is not a multipart.
 */
VYR_API int32_t VYRMailInsertChildPart(VYRMailPart* multipart, uint32_t index, VYRMailPart* child,
                                       unsigned char flatten);
VYR_API int32_t VYRMailAppendChildPart(VYRMailPart* multipart, VYRMailPart* child,
                                       unsigned char flatten);
/**
 * Puts `newPart` where `oldPart` is; the caller then owns the old part. A multipart/mixed that
 * replaces a child of a multipart/mixed is dissolved into it (*flattened = 1, optional).
 */
VYR_API int32_t VYRMailReplacePartWithPart(VYRMailPart* oldPart, VYRMailPart* newPart,
                                           unsigned char* flattened);
/** Replaces *part by its only child when *part is a multipart with exactly one child. */
VYR_API void VYRMailReplaceMultipartWithOnlyChild(VYRMailPart** part);
/**
 * Gives an embedded-message part a new message, which the part then owns; the old one is freed.
 * With `move`, the annotations that stand for the new top part move to the part.
 */
VYR_API int32_t VYRMailReplaceEmbeddedMessagePartMessage(VYRMailPart* part,
                                                         VYRMailMessage* message,
                                                         unsigned char move);

/* Sections of a leaf: kVYRError_BadParams for a part that is not a leaf. */

/** A new empty section at `index` (0 to the count), which the part owns. */
VYR_API int32_t VYRMailInsertNewLeafPartSection(VYRContext* context, VYRMailPart* part,
                                                uint32_t index,
                                                const VYRMailAnnotation* annotation,
                                                const char* charset,
                                                VYRMailLeafPartSection** section);
VYR_API int32_t VYRMailAppendNewLeafPartSection(VYRContext* context, VYRMailPart* part,
                                                const VYRMailAnnotation* annotation,
                                                const char* charset,
                                                VYRMailLeafPartSection** section);
/**
 * Appends bytes as a new section: with copy 1 a copy (the caller keeps its bytes), with copy 0
 * the bytes themselves, which the part then releases by `ownership` (0 borrowed, 1 `free`,
 * -1 VYRFreeData). Length 0 adds nothing, and releases the bytes only with copy 0.
 */
VYR_API int32_t VYRMailAppendLeafPartDataCopy(VYRContext* context, VYRMailPart* part,
                                              const void* data, uint32_t length,
                                              int32_t ownership, const char* charset,
                                              const VYRMailAnnotation* annotation,
                                              unsigned char copy);
/** As VYRMailAppendLeafPartDataCopy, replacing every section. */
VYR_API int32_t VYRMailSetLeafPartDataCopy(VYRContext* context, VYRMailPart* part,
                                           const void* data, uint32_t length, int32_t ownership,
                                           const char* charset,
                                           const VYRMailAnnotation* annotation,
                                           unsigned char copy);

/* Annotations of a part: kVYRError_BadParams for NULL. */
VYR_API int32_t VYRMailAddPartAnnotation(VYRMailPart* part, const VYRMailAnnotation* annotation);
VYR_API int32_t VYRMailSetPartAnnotation(VYRMailPart* part, const VYRMailAnnotation* annotation);
VYR_API int32_t VYRMailAddPartAnnoList(VYRMailPart* part, const VYRMailAnnoList* list);
VYR_API void VYRMailClearPartAnnotations(VYRMailPart* part, unsigned char recursive);
/** The one list that stands for a whole part, or NULL for a leaf of zero or several sections. */
VYR_API VYRMailAnnoList* VYRMailPeekPartAnnoListIfSingle(const VYRMailPart* part);

VYR_END_DECLS

#endif
