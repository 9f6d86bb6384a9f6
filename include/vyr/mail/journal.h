/*
 * Dumpers: each writes one engine record, with everything it holds, into the debug journal.
 *
 * Every dumper takes the parent node and the record, makes its node under the parent and returns
 * it; 0 when the parent is 0, the record is NULL or the debug library is not loaded. The journal
 * then holds message text, decrypted text too: load the library only to debug.
 */

#ifndef VYR_MAIL_JOURNAL_H
#define VYR_MAIL_JOURNAL_H

#include <vyr/export.h>
#include <vyr/mail/annotations.h>
#include <vyr/mail/debug.h>
#include <vyr/mail/message.h>
#include <vyr/mail/mime.h>
#include <vyr/mail/notices.h>
#include <vyr/sdk/jobs.h>
#include <vyr/sdk/keys.h>

#include <stdint.h>

VYR_BEGIN_DECLS

/** The message's headers and part tree; with `data`, also those bytes. */
VYR_API VYRDBG_Node VYRDBG_VYRMailMIMEMessage(VYRDBG_Node parent, VYRMailMessage* message,
                                              const void* data, uint32_t length);
VYR_API VYRDBG_Node VYRDBG_VYRMailMIMEPart(VYRDBG_Node parent, VYRMailPart* part);
/** One node per header, under the parent; the last one's node. */
VYR_API VYRDBG_Node VYRDBG_VYRMailMIMEHeaders(VYRDBG_Node parent, const VYRMailHeaders* headers);
VYR_API VYRDBG_Node VYRDBG_VYRMailMIMEHeader(VYRDBG_Node parent, const VYRMailHeader* header);
VYR_API VYRDBG_Node VYRDBG_VYRMailMIMEHeaderParameters(VYRDBG_Node parent,
                                                       const VYRMailHeaderParameters* parameters);
VYR_API VYRDBG_Node VYRDBG_VYRMailAnnoList(VYRDBG_Node parent, const VYRMailAnnoList* list);
VYR_API VYRDBG_Node VYRDBG_VYRMailAnnotationData(VYRDBG_Node parent,
                                                 const VYRMailAnnotation* annotation);
VYR_API VYRDBG_Node VYRDBG_VYRKeyID(VYRDBG_Node parent, const VYRKeyID* keyID);
VYR_API VYRDBG_Node VYRDBG_VYREvent(VYRDBG_Node parent, const VYREvent* event);
/** The summary's counts, flags, groups and visible sets. */
VYR_API VYRDBG_Node VYRDBG_VYRMailAnnotationSummary(VYRDBG_Node parent,
                                                    const VYRMailAnnoSummary* summary);
/** Writes nothing: 0. */
VYR_API VYRDBG_Node VYRDBG_VYRMIMEMessage(VYRDBG_Node parent, const VYRMIMEMessage* tree);

VYR_END_DECLS

#endif
