/* What a program that uses the SOAP runtime itself defines for its own services: a namespace table
   and the hooks that the runtime calls back. The library's calls must see none of them. */

#include "tests/qel/capi/neighbour.h"

#include <stddef.h>

struct soap;

/* Such a program exports what the runtime's shared library imports; the tests build with hidden
   names otherwise. */
#define NEIGHBOUR __attribute__((visibility("default")))

/* As the runtime's header has it. */
struct Namespace {
    const char* id;
    const char* ns;
    const char* in;
    const char* out;
};

NEIGHBOUR struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", NULL, NULL},
    {"app", "urn:another-service", NULL, NULL},
    {NULL, NULL, NULL, NULL},
};

int gNeighbourHookCalls = 0;

NEIGHBOUR void* soap_getelement(struct soap* soap, const char* tag, int* type)
{
    (void)soap;
    (void)tag;
    (void)type;
    ++gNeighbourHookCalls;
    return NULL;
}

NEIGHBOUR int soap_putelement(struct soap* soap, const void* value, const char* tag, int id,
                              int type)
{
    (void)soap;
    (void)value;
    (void)tag;
    (void)id;
    (void)type;
    ++gNeighbourHookCalls;
    return 1;
}

NEIGHBOUR void soap_markelement(struct soap* soap, const void* value, int type)
{
    (void)soap;
    (void)value;
    (void)type;
    ++gNeighbourHookCalls;
}

const char* neighbourNamespace(void)
{
    return namespaces[1].ns;
}
