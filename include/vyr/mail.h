/*
 * The mail engine: MIME messages, and their protection with OpenPGP and S/MIME.
 *
 * A function that can fail returns 0 or one of the codes in <vyr/sdk/errors.h>, and writes its
 * out-parameters only on success unless it says otherwise. A missing argument gives
 * kVYRError_BadParams and a failed allocation kVYRError_OutOfMemory. What a Peek function returns
 * belongs to its owner and is valid until that changes; any other buffer belongs to the caller,
 * who releases it with VYRMailFree.
 */

#ifndef VYR_MAIL_H
#define VYR_MAIL_H

#include <vyr/sdk.h>

#include <vyr/mail/annotations.h>
#include <vyr/mail/charset.h>
#include <vyr/mail/debug.h>
#include <vyr/mail/decrypt.h>
#include <vyr/mail/encodings.h>
#include <vyr/mail/encrypt.h>
#include <vyr/mail/html.h>
#include <vyr/mail/iovec.h>
#include <vyr/mail/journal.h>
#include <vyr/mail/message.h>
#include <vyr/mail/mime.h>
#include <vyr/mail/notices.h>
#include <vyr/mail/options.h>
#include <vyr/mail/strings.h>
#include <vyr/mail/unicode.h>

#endif
