/*
 * Notices: the verdict on what protected a decoded message, and the lines a reader sees of it.
 *
 * After decryption and verification every section of a message carries annotations. A summary
 * condenses them into groups of sections that share one protection, and into a notifier (the one
 * verdict to show) and a log (every signature and what it leaves out), which a host can store
 * and read back. Annotating a message writes notices ("* VYR Signed ...") into its visible text.
 *
 * Notices travel inside the message: a sender can write text that looks like them, and anybody
 * who forwards the message can change them. What a host should trust and show as the verdict is
 * the notifier and the log of a summary, which the engine computes itself.
 */

#ifndef VYR_MAIL_NOTICES_H
#define VYR_MAIL_NOTICES_H

#include <vyr/export.h>
#include <vyr/mail/annotations.h>
#include <vyr/mail/message.h>
#include <vyr/sdk/context.h>

#include <stddef.h>
#include <stdint.h>

VYR_BEGIN_DECLS

/** The annotation type, the low three bits of VYRMailAnnoOptions.mode. */
enum {
    kVYRqelAnnotationType_None = 0,
    kVYRqelAnnotationType_Full = 1,
    kVYRqelAnnotationType_Compact = 2,     /**< short notices that also name the hidden parts */
    kVYRqelAnnotationType_ProblemsOnly = 3 /**< notices only where something is wrong */
};

/** The kinds of text the engine asks a host for. */
enum {
    kVYRMailAnnoTextRequest_Time = 4,            /**< the local form of a signature time */
    kVYRMailAnnoTextRequest_SkippedSignature = 5 /**< the line for a signature not checked */
};

typedef struct VYRMailAnnoTimeRequest {
    uint32_t kind; /**< kVYRMailAnnoTextRequest_Time */
    VYRContext* context;
    uint32_t time; /**< the signature's creation time, in the crypto layer's time */
    char* text;    /**< the answer, NULL when asked */
} VYRMailAnnoTimeRequest;

typedef struct VYRMailAnnoSkippedSignatureRequest {
    uint32_t kind; /**< kVYRMailAnnoTextRequest_SkippedSignature */
    VYRContext* context;
    char* text; /**< the answer, NULL when asked */
} VYRMailAnnoSkippedSignatureRequest;

/**
 * A request handed to the host's text callback, which answers through VYRMailSetTimestampString
 * or VYRMailSetSkipSigString. The answer is a malloc'd UTF-8 text that the engine frees.
 */
typedef union VYRMailAnnoTextRequest {
    uint32_t kind;
    VYRMailAnnoTimeRequest time;
    VYRMailAnnoSkippedSignatureRequest skippedSignature;
} VYRMailAnnoTextRequest;

/**
 * The host's text callback; a result other than 0 fails the annotation with it. An exception that
 * it lets out is its failure: kVYRError_OutOfMemory for exhausted memory, kVYRError_UnknownError
 * for any other, as for every callback that the engine calls.
 */
typedef int32_t (*VYRMailAnnoTextCallback)(VYRMailAnnoTextRequest* request, void* userData);

/** How to annotate a message. The host owns the record and what it points to. */
typedef struct VYRMailAnnoOptions {
    uint32_t mode; /**< the type in bits 0 to 2; bits 4 to 6 equal to 1 ask for one gathered
                        footer per visible set */
    unsigned char mainBodyOnly; /**< only the main body's text sections are shown */
    VYRMailPart** exemptParts;  /**< parts the host accounts for itself; may be NULL */
    uint32_t exemptPartCount;
    VYRMailAnnoTextCallback textCallback; /**< optional */
    void* textCallbackData;
#ifdef __cplusplus
    VYRMailAnnoOptions() = default;
    VYRMailAnnoOptions(const VYRMailAnnoOptions&) = default;
    /** Copies the mode and the callback; the flag and the exempt parts of the target stay. */
    VYRMailAnnoOptions& operator=(const VYRMailAnnoOptions& other)
    {
        if (this != &other) {
            mode = other.mode;
            textCallback = other.textCallback;
            textCallbackData = other.textCallbackData;
        }
        return *this;
    }
#endif
} VYRMailAnnoOptions;

/** Sets every field to zero; NULL is ignored. */
VYR_API void VYRMailInitAnnoOptions(VYRMailAnnoOptions* options);
/** The same: the exempt parts and the callback data belong to the host and are not freed. */
VYR_API void VYRMailCleanupAnnoOptions(VYRMailAnnoOptions* options);

/**
 * The answer to a skipped-signature request: a malloc'd copy of `text` (NULL: no answer) replaces
 * any earlier one. kVYRError_BadParams for NULL or a request of the other kind,
 * kVYRError_OutOfMemory (the answer is then NULL).
 */
VYR_API int32_t VYRMailSetSkipSigString(VYRMailAnnoTextRequest* request, const char* text);
/** The answer to a time request, as VYRMailSetSkipSigString. */
VYR_API int32_t VYRMailSetTimestampString(VYRMailAnnoTextRequest* request, const char* text);

/** The condensed protection of a message, or a notifier and log read back from storage. */
typedef struct VYRMailAnnoSummary VYRMailAnnoSummary;

/**
 * Summarizes an annotated message: *out is a new summary that the caller frees with
 * VYRMailFreeAnnotationSummary. It refers to the message's parts and to options.exemptParts,
 * which must outlive it. kVYRError_BadParams for a NULL argument. When the notifier cannot be
 * computed the error is returned and *out still holds the summary, which the caller frees.
 */
VYR_API int32_t VYRMailSummarizeAnnotations(VYRContext* context, VYRMailMessage* message,
                                            const VYRMailAnnoOptions* options,
                                            VYRMailAnnoSummary** out);
/** NULL is ignored. */
VYR_API void VYRMailFreeAnnotationSummary(VYRMailAnnoSummary* summary);

/* Reading a summary: 0 or NULL for a NULL summary or an index out of range. What is returned
   belongs to the summary. */

/** Whether some signature of the message is bad or carries a warning. */
VYR_API unsigned char VYRMailIsAnnoSummarySigImperfect(const VYRMailAnnoSummary* summary);
VYR_API uint32_t VYRMailGetAnnoSummaryGroupCount(const VYRMailAnnoSummary* summary);
VYR_API const VYRMailAnnoList*
VYRMailPeekAnnoSummaryGroupAnnoList(const VYRMailAnnoSummary* summary, uint32_t index);

/** The verdict to show: one signature and encryption state. */
VYR_API const VYRMailAnnotation*
VYRMailPeekAnnoSummaryNotifierAnnotation(const VYRMailAnnoSummary* summary);
/** The notifier's signature covers everything but a trailer added after signing. */
VYR_API unsigned char VYRMailIsAnnoSummaryNotifierFooter(const VYRMailAnnoSummary* summary);
/**
 * The notifier covers only part of the message: no signature covers all of it, or the notifier
 * reports an encryption while readable content beside it, text or a part, was not encrypted.
 */
VYR_API unsigned char VYRMailIsAnnoSummaryNotifierPartial(const VYRMailAnnoSummary* summary);
/** The message's encryption (its encryption half only). */
VYR_API const VYRMailAnnotation* VYRMailPeekAnnoSummaryLogEnc(const VYRMailAnnoSummary* summary);
/** Every signature leaves out a part that the host did not exempt. */
VYR_API unsigned char VYRMailIsAnnoSummaryLogPartiallySigned(const VYRMailAnnoSummary* summary);
/** The distinct signatures, in order of first appearance. */
VYR_API uint32_t VYRMailGetAnnoSummaryLogSigCount(const VYRMailAnnoSummary* summary);
VYR_API const VYRMailAnnotation*
VYRMailPeekAnnoSummaryLogSigAnnotation(const VYRMailAnnoSummary* summary, uint32_t index);
/** The signature covers everything except a trailer. */
VYR_API unsigned char VYRMailIsAnnoSummaryLogSigDisclaimer(const VYRMailAnnoSummary* summary,
                                                           uint32_t index);
/** The parts that signature `index` leaves out. */
VYR_API uint32_t VYRMailGetAnnoSummaryLogSigUnsignedCount(const VYRMailAnnoSummary* summary,
                                                          uint32_t index);
/** 0 body text, 1 attachment, 2 embedded message. */
VYR_API uint32_t VYRMailGetAnnoSummaryLogSigUnsignedType(const VYRMailAnnoSummary* summary,
                                                         uint32_t index, uint32_t part);
/** The name of a left-out part: the file name, the quoted subject, or "" for body text. */
VYR_API const char* VYRMailPeekAnnoSummaryLogSigUnsignedName(const VYRMailAnnoSummary* summary,
                                                             uint32_t index, uint32_t part);

/**
 * Writes the notifier and log in their stored form: *data is a malloc'd block that the caller
 * frees with VYRMailFree. kVYRError_BadParams for a NULL argument, kVYRError_OutOfMemory.
 *
 * The stored form carries no check of its own and names no message: a summary read back is as
 * trustworthy as the storage the host kept it in, and it is bound to its message only by the
 * host, which keeps it beside that message and out of reach of those who send mail.
 */
VYR_API int32_t VYRMailSerializeAnnoSummaryNotifierLogData(const VYRMailAnnoSummary* summary,
                                                           unsigned char** data,
                                                           unsigned long* length);
/**
 * Reads a stored notifier and log into a new summary that answers the same accessors (it has no
 * message and no groups); the caller frees it. kVYRError_BufferTooSmall for bytes that are cut
 * off or hold a count or length that the bytes left cannot hold; *out is then NULL.
 */
VYR_API int32_t VYRMailDeserializeAnnoSummaryNotifierLogData(const unsigned char* data,
                                                             unsigned long length,
                                                             VYRMailAnnoSummary** out);

/**
 * Writes notices into the visible text of a message that decryption has annotated, then empties
 * every annotation list of the message. Mode 0 or a uuencoded message: nothing changes. On
 * failure the message may hold some notices and still its annotations. kVYRError_BadParams for
 * NULL options or message.
 */
VYR_API int32_t VYRMailAnnotateMessage(VYRContext* context, VYRMailMessage* message,
                                       const VYRMailAnnoOptions* options);

/**
 * Rewrites an RTF document with a notice: header and footer are NUL-terminated UTF-8 texts; on
 * success *newData is a malloc'd document of *newLength bytes, which the engine frees. An
 * exception that it lets out is its failure, as for the text callback.
 */
typedef int32_t (*VYRMailRTFAnnotationProc)(const char* header, const char* footer, const char* rtf,
                                            size_t rtfLength, char** newData, size_t* newLength,
                                            void* userData);

/**
 * Installs the process-wide RTF writer (NULL: RTF parts get no notices); 0. Not thread-aware:
 * set it before any annotation runs.
 */
VYR_API int32_t VYRMailAnnotateSetRTFAnnotationProc(VYRMailRTFAnnotationProc proc, void* userData);

/**
 * Appends a trailer to every inline text part of a message that is not an attachment: `text`
 * (UTF-8) to plain and enriched text, `html` (optional, UTF-8) or else the escaped text to HTML,
 * before the end of its body. kVYRError_BadParams for a NULL message or text, or a message
 * without top part.
 */
VYR_API int32_t VYRMailAddTrailerToMessage(VYRContext* context, VYRMailMessage* message,
                                           const char* text, uint32_t textLength, const char* html,
                                           uint32_t htmlLength);

VYR_END_DECLS

#endif
