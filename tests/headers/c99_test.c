/* The public C headers compile as C99, alone and together. */

#include <vyr/mail.h>
#include <vyr/qel.h>
#include <vyr/sdk.h>

int vyrHeadersCompileAsC99(void)
{
    return kVYRError_NoErr;
}
