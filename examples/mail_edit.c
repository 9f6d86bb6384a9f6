/* Reads a message, gives it a new subject and writes it back: the mail engine on its own. */

#include <vyr/mail.h>

#include <stdio.h>
#include <string.h>

static const char kMessage[] = "From: Ann <ann@example.org>\r\n"
                               "To: Bob <bob@example.org>\r\n"
                               "Subject: Minutes\r\n"
                               "Content-Type: text/plain; charset=UTF-8\r\n"
                               "\r\n"
                               "The minutes of Monday's meeting.\r\n";

int main(void)
{
    VYRContext* context = NULL;
    VYRMailMessage* message = NULL;
    const char* text = NULL;
    uint32_t length = 0;
    int32_t error = VYRNewContext(&context);

    /* Copy 1: the message keeps its own copy of the text. */
    if (error == 0)
        error = VYRMailNewMessageFromData(context, kMessage, (uint32_t)strlen(kMessage), NULL, 1,
                                          &message);
    /* The new value is UTF-8; it is written as encoded words, the rest stays byte for byte. */
    if (error == 0)
        error = VYRMailSetHeaderValueUTF8(context, message, VYRMailPeekMessageHeaders(message),
                                          "Subject", "Minutes \xE2\x80\x93 approved", 0, NULL);
    if (error == 0)
        error = VYRMailPeekMessageData(message, &text, &length);
    if (error == 0) {
        fwrite(text, 1, length, stdout);
    } else {
        char reason[128] = "";
        VYRGetErrorString(error, sizeof reason, reason);
        fprintf(stderr, "mail_edit: %s (error %d)\n", reason, (int)error);
    }

    VYRMailDeleteMessage(message);
    VYRFreeContext(context);
    return error == 0 ? 0 : 1;
}
