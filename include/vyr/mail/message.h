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
#include <vyr/mail/iovec.h>
#include <vyr/mail/mime.h>
#include <vyr/sdk/context.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

VYR_BEGIN_DECLS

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
enum { kVYRMailPartData_Raw = 0, kVYRMailPartData_Decoded = 1, kVYRMailPartData_DecodedUTF8 = 3 };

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

/**
 * A walk's callback; a result other than 0 stops the walk and is returned. An exception that it
 * lets out is its failure: kVYRError_OutOfMemory for exhausted memory, kVYRError_UnknownError for
 * any other, as for every callback that the engine calls.
 */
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

/* --- Building --------------------------------------------------------------------------------- */

/**
 * Reads a message from text, which is only read: *message is a new message that the caller frees
 * with VYRMailDeleteMessage, or NULL on failure. With copy 0 the message refers to `data`, which
 * must outlive it. A clone of `annotation` (optional) goes to the top part. Nesting deeper than
 * 100 levels gives kVYRError_MIMERecursionLimit, two Content-Type fields in one part
 * kVYRError_MIMEStructure, a multipart without boundary kVYRError_MIMEParameterNotFound.
 */
VYR_API int32_t VYRMailNewMessageFromData(VYRContext* context, const char* data, uint32_t length,
                                          const VYRMailAnnotation* annotation, unsigned char copy,
                                          VYRMailMessage** message);
/** The same over the top part of a parse tree that the caller owns. */
VYR_API int32_t VYRMailNewMessageFromVYRMIMEMessageRef(VYRContext* context, VYRMIMEMessage* tree,
                                                       const VYRMailAnnotation* annotation,
                                                       unsigned char copy,
                                                       VYRMailMessage** message);
/** A new detached part from text, keeping all its headers; NULL when the text has no part. */
VYR_API int32_t VYRMailNewPartFromData(VYRContext* context, const char* data, uint32_t length,
                                       const VYRMailAnnotation* annotation, unsigned char copy,
                                       VYRMailPart** part);
/** A new detached part from a parse-tree part; NULL gives an empty text/plain leaf. */
VYR_API int32_t VYRMailNewPart(VYRMIMEPart* from, unsigned char copy,
                               const VYRMailAnnotation* annotation, VYRMailPart** part);
/** A new empty multipart (subtype NULL: "mixed") with a random boundary. */
VYR_API int32_t VYRMailNewMultipart(VYRContext* context, const char* subtype,
                                    const VYRMailAnnotation* annotation, VYRMailPart** part);
/**
 * A new embedded-message part holding a copy of the message, with the header lines given
 * (normally "Content-Type: message/rfc822" and more, each ending in CRLF).
 */
VYR_API int32_t VYRMailNewEmbeddedMessagePartFromMessage(
    VYRContext* context, const VYRMailAnnotation* annotation, const char* headerText,
    uint32_t headerLength, VYRMailMessage* message, VYRMailPart** part);
/**
 * A new message with the given header lines (their Content-* lines are dropped) whose top part is
 * `root`, taken from wherever it was.
 */
VYR_API int32_t VYRMailNewMessageWithRootPart(VYRContext* context, const char* headerText,
                                              uint32_t headerLength, VYRMailPart* root,
                                              VYRMailMessage** message);
/** An independent copy of a message, without annotations. */
VYR_API int32_t VYRMailCloneMessage(VYRContext* context, const VYRMailMessage* message,
                                    VYRMailMessage** clone);
/** An independent detached copy of a part, without annotations. */
VYR_API int32_t VYRMailClonePart(VYRContext* context, VYRMailPart* part, VYRMailPart** clone);

/* --- Header lists ---------------------------------------------------------------------------- */

/** The first header at or after `start` named `name` (ignoring case), and its index; or NULL. */
VYR_API VYRMailHeader* VYRMailPeekHeader(const VYRMailHeaders* headers, const char* name,
                                         uint32_t start, uint32_t* index);
/** The value of the first header of that name, or NULL. */
VYR_API const char* VYRMailPeekHeaderValue(const VYRMailHeaders* headers, const char* name);
/**
 * The first parameter at or after `start` named `name`; for "filename" and "name" also their
 * RFC 2231 forms ("filename*", "filename*0*", ...) when the plain one is missing.
 */
VYR_API VYRMailHeaderParameter* VYRMailPeekHeaderParameter(const VYRMailHeaderParameters* list,
                                                           const char* name, uint32_t start,
                                                           uint32_t* index);
/** That parameter of the part's first header of that name, or NULL. */
VYR_API VYRMailHeaderParameter*
VYRMailPeekPartHeaderParameter(const VYRMailPart* part, const char* header, const char* name);
/**
 * Reads a header block (CRLF lines ended by an empty line) and adds each field: appended, or in
 * place of the first of its name, later ones deleted. `data` is only read. kVYRError_BadParams for
 * a NULL context or list; kVYRError_MIMEHeaderSyntax for a malformed field when malformed fields
 * are not dropped.
 */
VYR_API int32_t VYRMailAddHeadersFromData(VYRContext* context, VYRMailHeaders* headers,
                                          const char* data, uint32_t length, unsigned char append,
                                          unsigned char copy);
/**
 * Adds "name: value" as given (no encoding). A value holding CR or LF other than as a fold
 * gives kVYRError_BadParams.
 */
VYR_API int32_t VYRMailSetHeaderValue(VYRContext* context, VYRMailHeaders* headers,
                                      const char* name, const char* value, unsigned char append);
/** Deletes the header at `index`; out of range does nothing. */
VYR_API void VYRMailDeleteHeaderAtIndex(VYRMailHeaders* headers, uint32_t index);
/** Deletes every header of that name; 1 when one was deleted. */
VYR_API unsigned char VYRMailDeleteHeader(VYRMailHeaders* headers, const char* name);
VYR_API void VYRMailDeleteHeaderParameterAtIndex(VYRMailHeaderParameters* parameters,
                                                 uint32_t index);
/** Re-derives the part's fields from its headers after a change of `name` (NULL: all). */
VYR_API int32_t VYRMailPartHeaderChanged(VYRMailPart* part, const char* name);
/**
 * Parses a Content-Type header (NULL: none) of the part into new strings that the caller frees;
 * each output is optional. Without a header, text/plain in US-ASCII. A multipart without boundary
 * gives kVYRError_MIMEParameterNotFound. On failure every output given is NULL.
 */
VYR_API int32_t VYRMailParsePartContentTypeHeader(const VYRMailPart* part,
                                                  const VYRMailHeader* header, char** type,
                                                  char** subtype, char** charset, char** name,
                                                  char** boundary);
VYR_API int32_t VYRMailParsePartContentType(const VYRMailPart* part, char** type, char** subtype,
                                            char** charset, char** name, char** boundary);
/** Whether the part's disposition and names make it an attachment. */
VYR_API unsigned char VYRMailIsPartAttachment(const VYRMailPart* part);
/** Removes the part's names and its Content-Disposition. The part must not be NULL. */
VYR_API int32_t VYRMailMakePartInline(VYRMailPart* part);

/* --- Header writers ----------------------------------------------------------------------------
 */

/*
 * Each writer composes the field and reads it back, so it has the raw pieces of a read field.
 * Values go in double quotes; a value or name with a CR or LF that is not part of a fold gives
 * kVYRError_BadParams, since it could add header lines.
 */

/** Replaces the part's Content-Type; charset, name (encoded when needed) and boundary optional. */
VYR_API int32_t VYRMailSetPartContentTypeHeader(VYRContext* context, VYRMailPart* part,
                                                const char* type, const char* subtype,
                                                const char* charset, const char* name,
                                                const char* boundary);
/** Replaces the Content-Transfer-Encoding (NULL: removes it, and the part is "7bit"). */
VYR_API int32_t VYRMailSetPartTransferEncodingHeader(VYRContext* context, VYRMailPart* part,
                                                     const char* encoding);
/** The part's first Content-Type header, made from the part's fields when missing. */
VYR_API int32_t VYRMailPeekPartContentTypeHeader(VYRContext* context, VYRMailPart* part,
                                                 VYRMailHeader** header);
/** Sets the charset parameter of the part's Content-Type (made when missing). */
VYR_API int32_t VYRMailSetPartCharsetHeader(VYRContext* context, VYRMailPart* part,
                                            const char* charset);
/**
 * Sets a parameter: in place of every parameter of that name (a segment name such as
 * "filename*0*" stands for its base name), or appended. With `escape` the value is written as a
 * quoted string, else as given.
 */
VYR_API int32_t VYRMailSetHeaderParameter(VYRMailHeader* header, const char* name,
                                          const char* value, unsigned char append,
                                          unsigned char escape);

/**
 * Adds or replaces a header whose UTF-8 value is written as encoded words in `charset`, or
 * without one in the charset the message already uses (its Subject's, a part's, else UTF-8),
 * falling back to UTF-8 when the value does not fit. `headers` is the message's own list or a
 * part's.
 */
VYR_API int32_t VYRMailSetHeaderValueUTF8(VYRContext* context, VYRMailMessage* message,
                                          VYRMailHeaders* headers, const char* name,
                                          const char* value, unsigned char append,
                                          const char* charset);

/* --- Parameters and file names --------------------------------------------------------------- */

/**
 * Decodes the parameter `name` of a model list or (exactly one of them) of a parse-tree chain
 * into UTF-8, from RFC 2047 words or RFC 2231 segments: *value is a new string, NULL when the
 * parameter is absent; *language (optional) the language of RFC 2231 text, or NULL. The caller
 * frees both. A charset that cannot be converted gives an empty value.
 */
VYR_API int32_t VYRMailDecodeHeaderParameter(const VYRMailHeaderParameters* list,
                                             const VYRMIMEHeaderFieldParameter* chain,
                                             const char* name, char** value, char** language);
VYR_API int32_t VYRMailDecodePartHeaderParameter(const VYRMailHeaderParameters* list,
                                                 const char* name, char** value, char** language);
/**
 * Writes the parameter into the header: a quoted string for short US-ASCII text without a
 * language, else RFC 2231 segments in `charset`. The value is UTF-8.
 */
VYR_API int32_t VYRMailRFC2231Encode(VYRMailHeader* header, const char* name, const char* charset,
                                     const char* language, const char* value);
/**
 * Sets the name parameter of the part's Content-Type to a UTF-8 name (encoded in `charset`, NULL
 * for UTF-8; or `preEncoded` as given) when the part is an attachment, `force` is set or it has
 * a name already.
 */
VYR_API int32_t VYRMailSetPartContentTypeNameParameter(VYRContext* context, VYRMailPart* part,
                                                       const char* name, const char* charset,
                                                       const char* preEncoded, unsigned char force);
/** Sets the filename of the part's Content-Disposition and the name of its Content-Type. */
VYR_API int32_t VYRMailSetPartFileName(VYRContext* context, VYRMailPart* part, const char* name,
                                       const char* charset, unsigned char force);

/* --- Output and caches ------------------------------------------------------------------------ */

/**
 * Appends the message's text to a byte list: with copy 1 as one owned copy, with copy 0 as
 * references valid until the message changes. `flags` must be 0. The list gets all or nothing.
 */
VYR_API int32_t VYRMailAppendMessageToIOVec(VYRIOVec* iov, VYRMailMessage* message, uint32_t flags,
                                            unsigned char copy);
/** Appends a part's complete text, as VYRMailAppendMessageToIOVec does. */
VYR_API int32_t VYRMailAppendPartToIOVec(VYRIOVec* iov, VYRMailPart* part, unsigned char copy);
VYR_API int32_t VYRMailCopyPartFullCache(VYRMailPart* part, VYRIOVec* iov, unsigned char copy);
/** The part's complete text as one block that the part keeps (each output optional). */
VYR_API int32_t VYRMailPeekPartFullCache(VYRMailPart* part, const char** data, uint32_t* length);
VYR_API int32_t VYRMailCreatePartFullPartCache(VYRMailPart* part);
/** The message's text as one block that the message keeps. */
VYR_API int32_t VYRMailPeekMessageData(VYRMailMessage* message, const char** data,
                                       uint32_t* length);
VYR_API int32_t VYRMailCreatePartBodyCache(VYRMailPart* part, VYRMailPartDataForm form);
/**
 * The part's body in a form, which the part keeps: raw, without its transfer encoding, or also
 * converted to UTF-8 (leaves only; a multipart has only form 0, an embedded message gives its
 * message's text). Reading a body drops the part's other forms and the caches above it.
 */
VYR_API int32_t VYRMailPeekPartData(VYRMailPart* part, VYRMailPartDataForm form, const char** data,
                                    uint32_t* length);
/** Appends section `index` of a leaf in a form, as an owned copy. */
VYR_API int32_t VYRMailAppendLeafPartSegmentToIOVec(VYRMailPart* part, VYRIOVec* iov,
                                                    VYRMailPartDataForm form, uint32_t index);
VYR_API int32_t VYRMailAppendAllLeafPartSegmentsToIOVec(VYRMailPart* part, VYRIOVec* iov,
                                                        VYRMailPartDataForm form, uint32_t unused);
/** Drops the caches of a part, of its ancestors and of the messages that hold them. */
VYR_API void VYRMailInvalidatePartCache(VYRMailPart* part);
VYR_API void VYRMailInvalidateMessageCache(VYRMailMessage* message);
VYR_API int32_t VYRMailAppendHeaderToIOVec(VYRIOVec* iov, const VYRMailHeader* header,
                                           unsigned char copy);
VYR_API int32_t VYRMailAppendHeadersToIOVec(VYRIOVec* iov, const VYRMailHeaders* headers,
                                            unsigned char copy);
VYR_API int32_t VYRMailAppendHeaderParametersToIOVec(VYRIOVec* iov,
                                                     const VYRMailHeaderParameters* parameters,
                                                     unsigned char copy);
/** *result = 1 when the decoded section holds at least one byte and only white space. */
VYR_API int32_t VYRMailIsLeafPartSectionAllWhitespace(VYRMailPart* part, uint32_t index,
                                                      unsigned char* result);
/** *result = 1 for a text leaf whose decoded body is white space only, or empty. */
VYR_API int32_t VYRMailIsPartAllWhitespace(VYRMailPart* part, unsigned char* result);
/** Whether the message is one text/plain body that begins as uuencoded data does. */
VYR_API unsigned char VYRMailIsMessageUUEncoded(VYRMailMessage* message);

/* --- Charsets --------------------------------------------------------------------------------- */

/**
 * Converts the sections of a text leaf into one charset: `target`, or with NULL the part's own,
 * falling back to the first of US-ASCII, ISO-8859-1, ISO-8859-15, ISO-8859-2, ISO-2022-JP and
 * UTF-8 that fits. *changed is 1 when anything changed. Any other part is left alone.
 */
VYR_API int32_t VYRMailConvertPartCharset(VYRContext* context, VYRMailPart* part,
                                          const char* target, unsigned char* changed);
/** Converts the parts that match `flags`, and the Subject, into `target` (NULL: the first fit). */
VYR_API int32_t VYRMailConvertMessageCharset(VYRContext* context, VYRMailMessage* message,
                                             const char* target, unsigned char* changed,
                                             VYRMailVisitMailMIMEPartsFlags flags);
/** Gives the inline text of a message one charset, UTF-8 when another does not fit. */
VYR_API int32_t VYRMailHomogenizeMessageCharsets(VYRContext* context, VYRMailMessage* message);
/** Relabels text declared US-ASCII that holds 8-bit bytes: UTF-8 when it is, else WINDOWS-1252. */
VYR_API int32_t VYRMailFixPartCharsetAssumeWindows1252(VYRContext* context, VYRMailPart* part);

/* --- Transport -------------------------------------------------------------------------------- */

/**
 * Gives every leaf of the message the transfer encoding that suits its bytes (7bit,
 * quoted-printable or base64), and clears every annotation. With `strict` the 7-bit test is strict
 * and text prefers quoted-printable; with `fixCharset` pure 7-bit text in 7bit is relabelled
 * US-ASCII. A message that is not MIME loses its MIME-Version. `allow8bit` is not consulted.
 */
VYR_API int32_t VYRMailEncodeMessageForInternet(VYRContext* context, VYRMailMessage* message,
                                                unsigned char allow8bit, unsigned char strict,
                                                unsigned char fixCharset);
VYR_API int32_t VYRMailEncodePartForInternet(VYRContext* context, VYRMailPart* part,
                                             unsigned char allow8bit, unsigned char strict,
                                             unsigned char fixCharset);
/** Removes the transfer encoding of a text leaf: its body becomes one section, in BINARY. */
VYR_API int32_t VYRMailDecodeLeafPart(VYRContext* context, VYRMailPart* part);

/* --- Addresses ------------------------------------------------------------------------------- */

/**
 * The mailboxes of the message's first header of that name, which the caller frees with
 * VYRMIMEMessageFreeMailboxList; NULL when the header is absent.
 */
VYR_API int32_t VYRMailGetMessageAddresses(VYRMailMessage* message, const char* header,
                                           VYRMIMEMessageMailbox** list);
/** Whether a mailbox of that header has the address, ignoring case; 0 on any error. */
VYR_API unsigned char VYRMailMessageAddressContains(VYRMailMessage* message, const char* header,
                                                    const char* address);
/** Whether two addresses are the same, directory-style names ("CN=x/O=y") included. */
VYR_API unsigned char VYRMailCompareEmails(const char* a, const char* b);
/**
 * Makes the From line name the key: left alone when it does, else the Sender line when that
 * does, else the key's first address in angle brackets (unless it holds 8-bit bytes).
 */
VYR_API int32_t VYRMailSetMessageFromLineToKey(VYRContext* context, VYRMailMessage* message,
                                               VYRKeyDBObj* keyObject, unsigned char useX509);

/* --- Walks and iterators ------------------------------------------------------------------- */

/**
 * Calls `callback` for the part and then, depth first, for every part below it inside
 * multiparts. The callback may remove the part it is given. A tree deeper than `depth` levels
 * gives kVYRError_DepthLimitExceeded; a NULL callback kVYRError_BadParams; a NULL part 0.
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
VYR_API int32_t VYRMailReplaceEmbeddedMessagePartMessage(VYRMailPart* part, VYRMailMessage* message,
                                                         unsigned char move);

/* Sections of a leaf: kVYRError_BadParams for a part that is not a leaf. */

/** A new empty section at `index` (0 to the count), which the part owns. */
VYR_API int32_t VYRMailInsertNewLeafPartSection(VYRContext* context, VYRMailPart* part,
                                                uint32_t index, const VYRMailAnnotation* annotation,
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
                                              const void* data, uint32_t length, int32_t ownership,
                                              const char* charset,
                                              const VYRMailAnnotation* annotation,
                                              unsigned char copy);
/** As VYRMailAppendLeafPartDataCopy, replacing every section. */
VYR_API int32_t VYRMailSetLeafPartDataCopy(VYRContext* context, VYRMailPart* part, const void* data,
                                           uint32_t length, int32_t ownership, const char* charset,
                                           const VYRMailAnnotation* annotation, unsigned char copy);

/** Appends the content of a byte list as a new section: a copy, or references to its pieces
    (copy 0), which must then outlive the part. An empty list adds nothing. */
VYR_API int32_t VYRMailAppendLeafPartIOVecCopy(VYRContext* context, VYRMailPart* part,
                                               const VYRIOVec* iov, const char* charset,
                                               const VYRMailAnnotation* annotation,
                                               unsigned char copy);
/** As VYRMailAppendLeafPartIOVecCopy, replacing every section. */
VYR_API int32_t VYRMailSetLeafPartIOVecCopy(VYRContext* context, VYRMailPart* part,
                                            const VYRIOVec* iov, const char* charset,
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
