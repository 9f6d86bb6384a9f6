/*
 * The MIME parse tree: a read-only view of one mail message that lies in the caller's buffer.
 *
 * Nothing is copied and nothing is parsed ahead of need. A message starts with no parts; a part
 * is split into header block and body when one of them is asked for; the children of a multipart
 * are found one at a time; header fields and their parameters are found by the look-ups. What has
 * been found is kept in the tree, so each question is answered once. Every Peek result belongs to
 * the tree and stays valid until VYRMIMEMessageFreeCache or VYRMIMEFreeMessage.
 *
 * Only CRLF ends a line: a message whose lines end in LF alone has no header block and fails
 * to split with kVYRError_MIMEStructure.
 *
 * The buffer belongs to the caller and must stay valid, and writable, while the message lives:
 * when a header field object is made, the field's bytes with the high bit set are replaced by '?'
 * in the buffer itself, except that the fields of mailboxes (From, Sender, Reply-To, To, Cc, Bcc)
 * keep the bytes of well-formed UTF-8 characters, in which internationalized addresses are
 * written.
 *
 * Counts and lengths are 32 bits. Strings are NUL-terminated; those that a caller owns come from
 * malloc and are released with free. Out-parameters are optional unless a function says
 * otherwise; on failure each one given is set to NULL or 0. The tree belongs to one thread at a
 * time: even the Peek functions store what they find.
 */

#ifndef VYR_MAIL_MIME_H
#define VYR_MAIL_MIME_H

#include <vyr/sdk/context.h>
#include <vyr/sdk/errors.h>

#include <stdint.h>

VYR_BEGIN_DECLS

typedef struct VYRMIMEPart VYRMIMEPart;
typedef struct VYRMIMEHeaderField VYRMIMEHeaderField;
typedef struct VYRMIMEHeaderFieldParameter VYRMIMEHeaderFieldParameter;
typedef struct VYRMIMEMessageMailbox VYRMIMEMessageMailbox;
typedef struct VYRMIMEMessageAddress VYRMIMEMessageAddress;

/* ---- Messages and parts ---------------------------------------------------------------------- */

/** One message over the caller's buffer, with what has been found of it so far. */
typedef struct VYRMIMEMessage {
    VYRContext* context;           /**< given at creation; not owned */
    char* data;                    /**< the caller's buffer */
    uint32_t length;               /**< bytes of the message */
    double mimeVersion;            /**< 0.0 until the MIME-Version field has been read */
    char* messageID;               /**< owned; NULL until read */
    VYRMIMEMessageMailbox* sender; /**< owned; NULL until read */
    VYRMIMEMessageMailbox* from;   /**< owned list; NULL until read */
    VYRMIMEPart* topPart;          /**< owned; NULL until asked for */
} VYRMIMEMessage;

/** One entity (header block, blank line and body) of a message. */
struct VYRMIMEPart {
    VYRMIMEMessage* message;              /**< the message whose buffer holds the part */
    char* data;                           /**< the first byte of the entity */
    uint32_t length;                      /**< bytes of the entity */
    char* headerData;                     /**< NULL until the part has been split */
    uint32_t headerLength;                /**< through the CRLF of the last field */
    VYRMIMEHeaderField* firstHeaderField; /**< owned list of the fields found, in text order */
    char* bodyData;
    uint32_t bodyLength;
    VYRMIMEPart* firstChild;      /**< owned, with its later siblings; multiparts only */
    char* type;                   /**< owned; set by the Content-Type parse */
    char* subtype;                /**< owned; set by the Content-Type parse */
    char* transferEncoding;       /**< owned; the Content-Transfer-Encoding token as written */
    char* delimiter;              /**< owned; "\r\n--" and the boundary, once children are sought */
    char* disposition;            /**< owned; set by the Content-Disposition parse */
    VYRMIMEPart* parent;          /**< not owned; NULL for a top part or a free-standing part */
    VYRMIMEPart* previousSibling; /**< not owned */
    VYRMIMEPart* nextSibling;     /**< not owned (the parent owns it); NULL until found */
};

/**
 * Makes a message over (data, length), which the caller frees with VYRMIMEFreeMessage. The
 * out-parameter is required. A NULL context, or NULL data with a non-zero length, gives
 * kVYRError_BadParams; NULL data with length 0 is accepted, but has no top part.
 */
VYR_API int32_t VYRMIMENewMessage(VYRContext* context, char* data, uint32_t length,
                                  VYRMIMEMessage** message);

/** Frees a message and its tree, but not its buffer. NULL is ignored. */
VYR_API void VYRMIMEFreeMessage(VYRMIMEMessage* message);

/**
 * Frees the tree and the Message-ID, Sender and From that were read; they are found again on
 * demand. The MIME version stays. NULL is ignored.
 */
VYR_API void VYRMIMEMessageFreeCache(VYRMIMEMessage* message);

/** The message's context; NULL for a NULL message. */
VYR_API VYRContext* VYRMIMEMessagePeekContext(const VYRMIMEMessage* message);

VYR_API int32_t VYRMIMEMessagePeekData(VYRMIMEMessage* message, char** data, uint32_t* length);

/**
 * The part that covers the whole message, made on the first call. A message made over NULL data
 * gives kVYRError_BadParams.
 */
VYR_API int32_t VYRMIMEMessagePeekTopPart(VYRMIMEMessage* message, VYRMIMEPart** part);

/**
 * Makes a free-standing part over (data, length) inside the message's buffer, which the caller
 * frees with VYRMIMEFreePart unless it is stored in a tree. All arguments are required.
 */
VYR_API int32_t VYRMIMENewPartFromMessage(VYRMIMEMessage* message, char* data, uint32_t length,
                                          VYRMIMEPart** part);

/**
 * Frees a part with its fields and children and unlinks it from its siblings and its parent.
 * A freed top part is made again when its message is asked for it. NULL is ignored.
 */
VYR_API void VYRMIMEFreePart(VYRMIMEPart* part);

/** The context of the part's message; NULL for a NULL part. */
VYR_API VYRContext* VYRMIMEPartPeekContext(const VYRMIMEPart* part);

VYR_API int32_t VYRMIMEPartPeekMessage(VYRMIMEPart* part, VYRMIMEMessage** message);
VYR_API int32_t VYRMIMEPartPeekData(VYRMIMEPart* part, char** data, uint32_t* length);
VYR_API int32_t VYRMIMEPartPeekParent(VYRMIMEPart* part, VYRMIMEPart** parent);
VYR_API int32_t VYRMIMEPartPeekPreviousSibling(VYRMIMEPart* part, VYRMIMEPart** previous);

/** 1 when the part is the top part of its message, else 0 (also for NULL). */
VYR_API unsigned char VYRMIMEPartIsTopOfMessage(const VYRMIMEPart* part);

/**
 * The header block (through the CRLF of its last field) and the body (after the blank line).
 * A part that begins with CRLF has an empty header block; one that has no blank line but ends
 * with CRLF is all header. Any other part without a blank line, and a part of fewer than 2 bytes,
 * gives kVYRError_MIMEStructure.
 */
VYR_API int32_t VYRMIMEPartPeekHeaderAndBodyData(VYRMIMEPart* part, char** headerData,
                                                 uint32_t* headerLength, char** bodyData,
                                                 uint32_t* bodyLength);
VYR_API int32_t VYRMIMEPartPeekHeaderData(VYRMIMEPart* part, char** data, uint32_t* length);
VYR_API int32_t VYRMIMEPartPeekBodyData(VYRMIMEPart* part, char** data, uint32_t* length);

/**
 * The first child of a multipart. Always gives 0: when no child can be found (not a multipart,
 * no boundary, no delimiter line) *firstChild is NULL.
 */
VYR_API int32_t VYRMIMEPartPeekSubparts(VYRMIMEPart* part, VYRMIMEPart** firstChild);

/** The child that follows this one in its multipart; 0 and NULL when there is none. */
VYR_API int32_t VYRMIMEPartPeekNextSibling(VYRMIMEPart* part, VYRMIMEPart** next);

/* ---- Header fields and parameters ------------------------------------------------------------ */

/** One header field of a part; its bytes lie in the message buffer. */
struct VYRMIMEHeaderField {
    VYRMIMEPart* part; /**< not owned */
    char* data;        /**< the first byte of the name */
    uint32_t length;   /**< through the CRLF that ends the field, folds included */
    uint32_t nameLength;
    char* valueData;                             /**< after the first ':'; NULL until asked for */
    uint32_t valueLength;                        /**< up to the CRLF that ends the field */
    char* name;                                  /**< owned; as written */
    char* value;                                 /**< owned; unfolded; NULL until asked for */
    VYRMIMEHeaderFieldParameter* firstParameter; /**< owned; Content-Type and -Disposition only */
    VYRMIMEHeaderField* previous;
    VYRMIMEHeaderField* next;
};

/** One parameter of a Content-Type or Content-Disposition field. */
struct VYRMIMEHeaderFieldParameter {
    VYRMIMEHeaderField* field; /**< not owned */
    char* data;                /**< its ';', or its name when it has none */
    uint32_t length;           /**< through the white space and comments after the value */
    char* nameData;
    uint32_t nameLength;
    char* valueData;
    uint32_t valueLength;              /**< through the white space and comments after the value */
    char* name;                        /**< owned */
    char* value;                       /**< owned; "" for an empty value */
    VYRMIMEHeaderFieldParameter* next; /**< the list is owned by the field */
};

/**
 * Makes the field that starts at `start` in the part's header block and keeps it in the part's
 * list, or gives the one kept there already. A start outside the header block gives
 * kVYRError_BadParams, one at its end kVYRError_MatchNotFound; a field without its CRLF
 * kVYRError_MIMEStructure; an empty name kVYRError_MIMEEmptyToken.
 */
VYR_API int32_t VYRMIMENewHeaderFieldInPart(VYRMIMEPart* part, char* start,
                                            VYRMIMEHeaderField** field);

/** The first field of the header block; kVYRError_MatchNotFound for an empty block. */
VYR_API int32_t VYRMIMEPartPeekHeaderFields(VYRMIMEPart* part, VYRMIMEHeaderField** first);

/** The field after this one; 0 and NULL at the end of the header block. */
VYR_API int32_t VYRMIMEHeaderFieldPeekNextHeaderField(VYRMIMEHeaderField* field,
                                                      VYRMIMEHeaderField** next);

/** The field before this one; 0 and NULL for the first field. */
VYR_API int32_t VYRMIMEHeaderFieldPeekPreviousHeaderField(VYRMIMEHeaderField* field,
                                                          VYRMIMEHeaderField** previous);

/** The first field in text order whose name is `name`, ignoring case; kVYRError_MatchNotFound. */
VYR_API int32_t VYRMIMEPartPeekHeaderField(VYRMIMEPart* part, const char* name,
                                           VYRMIMEHeaderField** field);

/** The raw value of the first field of that name. */
VYR_API int32_t VYRMIMEPartPeekHeaderFieldValueData(VYRMIMEPart* part, const char* name,
                                                    char** data, uint32_t* length);

/** The unfolded value of the first field of that name. */
VYR_API int32_t VYRMIMEPartPeekHeaderFieldValue(VYRMIMEPart* part, const char* name,
                                                const char** value);

VYR_API int32_t VYRMIMEHeaderFieldPeekPart(VYRMIMEHeaderField* field, VYRMIMEPart** part);
VYR_API int32_t VYRMIMEHeaderFieldPeekData(VYRMIMEHeaderField* field, char** data,
                                           uint32_t* length);
VYR_API int32_t VYRMIMEHeaderFieldPeekNameData(VYRMIMEHeaderField* field, char** data,
                                               uint32_t* length);
VYR_API int32_t VYRMIMEHeaderFieldPeekName(VYRMIMEHeaderField* field, const char** name);

/** The bytes after the first ':' up to the field's CRLF; kVYRError_MIMEHeaderSyntax without ':'. */
VYR_API int32_t VYRMIMEHeaderFieldPeekValueData(VYRMIMEHeaderField* field, char** data,
                                                uint32_t* length);

/** The value with its folding white space made single spaces; "" when empty. */
VYR_API int32_t VYRMIMEHeaderFieldPeekValue(VYRMIMEHeaderField* field, const char** value);

/** Frees a field with its parameters and takes it out of its part's list. NULL is ignored. */
VYR_API void VYRMIMEFreeHeaderField(VYRMIMEHeaderField* field);

VYR_API int32_t VYRMIMEHeaderFieldParameterPeekHeaderField(VYRMIMEHeaderFieldParameter* parameter,
                                                           VYRMIMEHeaderField** field);
VYR_API int32_t VYRMIMEHeaderFieldParameterPeekData(VYRMIMEHeaderFieldParameter* parameter,
                                                    char** data, uint32_t* length);
VYR_API int32_t VYRMIMEHeaderFieldParameterPeekNameData(VYRMIMEHeaderFieldParameter* parameter,
                                                        char** data, uint32_t* length);
VYR_API int32_t VYRMIMEHeaderFieldParameterPeekValueData(VYRMIMEHeaderFieldParameter* parameter,
                                                         char** data, uint32_t* length);
VYR_API int32_t VYRMIMEHeaderFieldParameterPeekNextHeaderFieldParameter(
    VYRMIMEHeaderFieldParameter* parameter, VYRMIMEHeaderFieldParameter** next);
VYR_API int32_t VYRMIMEHeaderFieldParameterPeekNameAndValue(VYRMIMEHeaderFieldParameter* parameter,
                                                            const char** name, const char** value);
VYR_API int32_t VYRMIMEHeaderFieldParameterPeekName(VYRMIMEHeaderFieldParameter* parameter,
                                                    const char** name);
VYR_API int32_t VYRMIMEHeaderFieldParameterPeekValue(VYRMIMEHeaderFieldParameter* parameter,
                                                     const char** value);

/** The value of the first parameter of the list named `name`, ignoring case, or NULL. */
VYR_API const char* VYRMIMEPeekHeaderFieldParameterValue(const VYRMIMEHeaderFieldParameter* first,
                                                         const char* name);

/** Frees one parameter record, without unlinking it. NULL is ignored. */
VYR_API void VYRMIMEFreeHeaderFieldParameter(VYRMIMEHeaderFieldParameter* parameter);

/**
 * The value of the parameter `name` of the list, with its encoded words and its continuations
 * and charset decoded to UTF-8: a new string, NULL when the parameter is absent. *language
 * (optional) receives the language of a charset-marked value, or NULL. The caller frees both.
 */
VYR_API int32_t VYRMIMEDecodeMIMEHeaderFieldParameter(VYRMIMEHeaderFieldParameter* first,
                                                      const char* name, char** value,
                                                      char** language);

/** The Content-Transfer-Encoding token as written; kVYRError_MatchNotFound without the field. */
VYR_API int32_t VYRMIMEPartPeekContentTransferEncoding(VYRMIMEPart* part, const char** encoding);

/**
 * The Content-Type field with its type and subtype, parsed once. kVYRError_MatchNotFound without
 * the field; kVYRError_MIMEHeaderSyntax or kVYRError_MIMEEmptyToken when it is malformed, which
 * leaves neither type nor parameters.
 */
VYR_API int32_t VYRMIMEPartPeekContentTypeField(VYRMIMEPart* part, VYRMIMEHeaderField** field,
                                                const char** type, const char** subtype);
VYR_API int32_t VYRMIMEPartPeekContentTypeParameters(VYRMIMEPart* part,
                                                     VYRMIMEHeaderFieldParameter** first);

/** The first Content-Type parameter named `name`; kVYRError_MIMEParameterNotFound. */
VYR_API int32_t VYRMIMEPartPeekContentTypeParameterValue(VYRMIMEPart* part, const char* name,
                                                         VYRMIMEHeaderFieldParameter** parameter,
                                                         const char** value);

/** A Content-Type parameter decoded to UTF-8: a new string that the caller frees. */
VYR_API int32_t VYRMIMEPartDecodeContentTypeParameterValue(VYRMIMEPart* part, const char* name,
                                                           char** value);

/** The Content-Disposition field and its disposition, parsed once. */
VYR_API int32_t VYRMIMEPartPeekContentDispositionField(VYRMIMEPart* part,
                                                       VYRMIMEHeaderField** field,
                                                       const char** disposition);
VYR_API int32_t VYRMIMEPartPeekContentDispositionParameters(VYRMIMEPart* part,
                                                            VYRMIMEHeaderFieldParameter** first);

/** A Content-Disposition parameter; given twice, the last one counts. */
VYR_API int32_t VYRMIMEPartPeekContentDispositionParameterValue(
    VYRMIMEPart* part, const char* name, VYRMIMEHeaderFieldParameter** parameter,
    const char** value);
VYR_API int32_t VYRMIMEPartDecodeContentDispositionParameterValue(VYRMIMEPart* part,
                                                                  const char* name, char** value);

/**
 * The effective type, subtype and transfer encoding: "7bit" without the field, "text"/"plain"
 * without a Content-Type ("message"/"rfc822" inside a multipart/digest), and
 * "application"/"octet-stream" for an encoding other than the five standard ones.
 */
VYR_API int32_t VYRMIMEPartPeekTypeAndEncoding(VYRMIMEPart* part, const char** type,
                                               const char** subtype, const char** encoding);

/**
 * The effective disposition ("inline" without the field) and the decoded file name: the
 * "filename" parameter, else the Content-Type "name". The file name is a new string that the
 * caller frees; it is handed out even when the result is an error.
 */
VYR_API int32_t VYRMIMEPartGetDispositionAndFilename(VYRMIMEPart* part, const char** disposition,
                                                     char** filename);

/* ---- The header grammar ---------------------------------------------------------------------- */

/** The text that a production stands for, and the state that phrases give it. */
typedef struct VYRMIMEParserToken {
    char* text;               /**< malloc, NUL-terminated; NULL while empty */
    uint32_t length;          /**< bytes of text */
    int32_t error;            /**< once set, appending does nothing */
    unsigned char phraseMode; /**< atoms and quoted strings leave the white space around them */
    unsigned char commaAtoms; /**< with phraseMode, atoms may hold ',' */
} VYRMIMEParserToken;

/** Every token starts as a copy of this. */
VYR_API extern const VYRMIMEParserToken kVYRMIMEParserTokenInit;

/** Appends bytes to the token's text; an allocation failure empties it and sets the error. */
VYR_API void VYRMIMEParserTokenAppendInt(const char* bytes, uint32_t count,
                                         VYRMIMEParserToken* token);

/** Appends the source's text, or passes its error on and empties the destination. */
VYR_API void VYRMIMEParserTokenAppendTokenInt(const VYRMIMEParserToken* source,
                                              VYRMIMEParserToken* destination);

/** Frees the token's text; its error and flags stay. */
VYR_API void VYRMIMEParserTokenFreeDataInt(VYRMIMEParserToken* token);

/**
 * A production of the header grammar: the number of bytes it matches at the start of
 * (data, length), 0 for no match; its text is appended to `token` (optional) only when it
 * matched. Productions that nest (comments) stop at the recursion depth of the mail options:
 * then they give 0 and set the token's error to kVYRError_OutOfMemory.
 */
typedef uint32_t (*VYRMIMEProduction)(const char* data, uint32_t length, VYRMIMEParserToken* token);

VYR_API uint32_t VYRMIMEParseALPHA(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseDIGIT(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseHEXDIG(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseVCHAR(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseWSP(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseNO_WS_CTL(const char* data, uint32_t length,
                                       VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseFText(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseAText(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseComma_AText(const char* data, uint32_t length,
                                         VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseDText(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseQText(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseCText(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseUText(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseQuoted_Pair(const char* data, uint32_t length,
                                         VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseEscaped(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseURIC(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseDContent(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseQContent(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseCContent(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseWord(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseID_Left(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseID_Right(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseFWS(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseQuotedFWS(const char* data, uint32_t length,
                                       VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseComment(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseCFWS(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseUnstructured(const char* data, uint32_t length,
                                          VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseField_Name(const char* data, uint32_t length,
                                        VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseAtom(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseDot_Atom_Text(const char* data, uint32_t length,
                                           VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseQuoted_String(const char* data, uint32_t length,
                                           VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseNo_Fold_Quote(const char* data, uint32_t length,
                                           VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseNo_Fold_Literal(const char* data, uint32_t length,
                                             VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseDomain_Literal(const char* data, uint32_t length,
                                            VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseDomain(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseLocal_Part(const char* data, uint32_t length,
                                        VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseAddr_Spec(const char* data, uint32_t length,
                                       VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseAngle_Addr(const char* data, uint32_t length,
                                        VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParsePhrase(const char* data, uint32_t length, VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseComma_Phrase(const char* data, uint32_t length,
                                          VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseLanguage_Tag(const char* data, uint32_t length,
                                          VYRMIMEParserToken* token);
VYR_API uint32_t VYRMIMEParseURI(const char* data, uint32_t length, VYRMIMEParserToken* token);

/** The repetition of `production` from `min` to `max` times; a `max` of UINT32_MAX is no bound. */
VYR_API uint32_t VYRMIMEParseRepetition(const char* data, uint32_t length,
                                        VYRMIMEParserToken* token, VYRMIMEProduction production,
                                        uint32_t min, uint32_t max);

/**
 * The token of a MIME field value. In type mode '/' ends it; in value mode it may hold spaces
 * and '=' after its first byte, and its trailing spaces and '=' are read (and counted) but not
 * kept in the token.
 */
VYR_API uint32_t VYRMIMEParseToken(const char* data, uint32_t length, unsigned char typeMode,
                                   unsigned char valueMode, VYRMIMEParserToken* token);

/* ---- Security formats ------------------------------------------------------------------------ */

/** How a part is protected. */
typedef uint8_t VYRMIMESecurityFormat;

enum {
    kVYRMIMESecurityFormat_None = 0,
    kVYRMIMESecurityFormat_Armored = 1,     /**< OpenPGP armor, or a ".vyr" or ".asc" file */
    kVYRMIMESecurityFormat_OpenPGPMIME = 2, /**< multipart/signed or multipart/encrypted */
    kVYRMIMESecurityFormat_SMIME = 3,       /**< a pkcs7 part or signature, or a ".p7?" file */
    kVYRMIMESecurityFormat_Mixed = 0x80,    /**< children of a multipart differ */
    kVYRMIMESecurityFormat_Undetermined = 0xFF
};

/**
 * Tells, without decrypting anything, whether a part is protected and how: its format, whether
 * all of it that is protected is signed, and whether protected content stands next to content that
 * is not (always so for an embedded message). With `htmlBody` set, armor in an HTML text counts
 * only inside its body element. On failure the format is kVYRMIMESecurityFormat_Undetermined and
 * both flags 0; nesting deeper than 100 levels fails with kVYRError_MIMERecursionLimit.
 */
VYR_API int32_t VYRMIMEPartIsEncryptedOrSigned(VYRMIMEPart* part, unsigned char htmlBody,
                                               VYRMIMESecurityFormat* format,
                                               unsigned char* isSigned, unsigned char* partial);

/** The same for the top part of a message; a NULL message leaves the out-parameters alone. */
VYR_API int32_t VYRMIMEMessageIsEncryptedOrSigned(VYRMIMEMessage* message, unsigned char htmlBody,
                                                  VYRMIMESecurityFormat* format,
                                                  unsigned char* isSigned, unsigned char* partial);

/* ---- Addresses and message header values ----------------------------------------------------- */

/** One mailbox of a list; each node and both strings come from malloc. */
struct VYRMIMEMessageMailbox {
    char* displayName; /**< "" when the mailbox has none */
    char* address;     /**< local part, '@' and domain; a bare local part without a domain */
    VYRMIMEMessageMailbox* next;
};

/** One address of a list: a group of mailboxes, or a single mailbox. */
struct VYRMIMEMessageAddress {
    char* groupName;                  /**< NULL for a single mailbox */
    VYRMIMEMessageMailbox* mailboxes; /**< the members, possibly none, or the one mailbox */
    VYRMIMEMessageAddress* next;
};

/**
 * Reads one mailbox at the start of (data, length): a display name and an angle address, or an
 * address alone. With `allowCommas`, an unquoted display name may hold commas. *consumed gets the
 * bytes read. The caller frees the mailbox with VYRMIMEMessageFreeMailboxList. Here and in the
 * lists below, names, addresses and comments may hold well-formed UTF-8 characters; other bytes
 * with the high bit set end what is read.
 */
VYR_API int32_t VYRMIMEMessageParseMailbox(const char* data, uint32_t length, uint32_t* consumed,
                                           unsigned char allowCommas,
                                           VYRMIMEMessageMailbox** mailbox);

/**
 * Reads a list of mailboxes separated by commas (empty items skipped), with commas allowed in
 * display names. Unless `allowTrailingText` is set, text after the list gives
 * kVYRError_MIMEHeaderSyntax. The caller frees the list with VYRMIMEMessageFreeMailboxList.
 */
VYR_API int32_t VYRMIMEMessageParseMailbox_List(const char* data, uint32_t length,
                                                uint32_t* consumed, unsigned char allowTrailingText,
                                                VYRMIMEMessageMailbox** list);

/** As VYRMIMEMessageParseMailbox_List, with commas not allowed in display names. */
VYR_API int32_t VYRMIMEMessageParseMailboxNoComma_List(const char* data, uint32_t length,
                                                       uint32_t* consumed,
                                                       unsigned char allowTrailingText,
                                                       VYRMIMEMessageMailbox** list);

/** Reads one address, a group ("name: members;") or a mailbox. Freed with ...FreeAddressList. */
VYR_API int32_t VYRMIMEMessageParseAddress(const char* data, uint32_t length, uint32_t* consumed,
                                           VYRMIMEMessageAddress** address);

/** Reads a list of addresses separated by commas; all of (data, length) must be read. */
VYR_API int32_t VYRMIMEMessageParseAddress_List(const char* data, uint32_t length,
                                                uint32_t* consumed, VYRMIMEMessageAddress** list);

/** Frees a list of mailboxes. NULL is ignored. */
VYR_API void VYRMIMEMessageFreeMailboxList(VYRMIMEMessageMailbox* list);

/** Frees a list of addresses with their mailboxes. NULL is ignored. */
VYR_API void VYRMIMEMessageFreeAddressList(VYRMIMEMessageAddress* list);

/** The mailboxes of the From field, read once; kVYRError_MatchNotFound without the field. */
VYR_API int32_t VYRMIMEMessagePeekFromField(VYRMIMEMessage* message, VYRMIMEMessageMailbox** list);

/** The mailbox of the Sender field, read once. */
VYR_API int32_t VYRMIMEMessagePeekSenderField(VYRMIMEMessage* message,
                                              VYRMIMEMessageMailbox** mailbox);

/** The Sender's mailbox, or without a Sender field the first From mailbox. */
VYR_API int32_t VYRMIMEMessagePeekSender(VYRMIMEMessage* message, const char** displayName,
                                         const char** address);

/** The Message-ID as "<" id-left "@" id-right ">", read once. */
VYR_API int32_t VYRMIMEMessagePeekMessage_IDField(VYRMIMEMessage* message, const char** messageID);

/** The MIME-Version as a number, read once. On any failure *version is 1.0 beside the code. */
VYR_API int32_t VYRMIMEMessagePeekMIME_VersionField(VYRMIMEMessage* message, double* version);

/** 1 when the text passes the plain syntax check of an e-mail address, else 0 (also for NULL). */
VYR_API unsigned char VYRMIMEIsEmailAddressValid(const char* address);

VYR_END_DECLS

#endif
