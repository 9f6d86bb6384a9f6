/* A C program that builds against an installed VYRqel alone: the library started, a context, and a
   mail read back. */

#include <vyr/mail.h>
#include <vyr/qel.h>

#include <stdio.h>
#include <string.h>

static const char kMessage[] = "From: alice@example.org\r\n"
                               "Subject: Hello\r\n"
                               "Content-Type: text/plain; charset=us-ascii\r\n"
                               "\r\n"
                               "Hello, Bob.\r\n";

/* The top part of a plain text mail is a text/plain leaf. */
static int sReadsMail(VYRContext* context)
{
    VYRMailMessage* message = NULL;
    if (VYRMailNewMessageFromData(context, kMessage, (uint32_t)strlen(kMessage), NULL, 1,
                                  &message) != kVYRError_NoErr)
        return 0;
    const VYRMailPart* top = VYRMailPeekMessageTopPart(message);
    const int plain = top != NULL && strcmp(VYRMailPeekPartType(top), "text") == 0 &&
                      strcmp(VYRMailPeekPartSubtype(top), "plain") == 0 && VYRMailIsPartLeaf(top);
    VYRMailDeleteMessage(message);
    return plain;
}

/* Base64 of "Bob" is "Qm9i". */
static int sEncodesBase64(void)
{
    char* encoded = NULL;
    uint32_t length = 0;
    if (VYRMailBase64Encode("Bob", 3, 0, &encoded, &length) != kVYRError_NoErr)
        return 0;
    const int right = length == 4 && memcmp(encoded, "Qm9i", 4) == 0;
    VYRMailFree(encoded);
    return right;
}

int main(void)
{
    VYRContext* context = NULL;
    if (VYRqelInit() != kVYRError_NoErr || VYRNewContext(&context) != kVYRError_NoErr) {
        fputs("installed C program: no context\n", stderr);
        return 1;
    }
    unsigned char random[16] = {0};
    const int ok = VYRContextGetRandomBytes(context, random, sizeof random) == kVYRError_NoErr &&
                   sReadsMail(context) && sEncodesBase64();
    VYRFreeContext(context);
    VYRqelCleanup();
    if (!ok) {
        fputs("installed C program: a call failed\n", stderr);
        return 1;
    }
    return 0;
}
