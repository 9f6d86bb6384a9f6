/* A client written in C that creates a MAK, changes it, saves it, finds it again and
 * encodes with it. */

#ifndef VYR_TESTS_QEL_CAPI_MAKS_H
#define VYR_TESTS_QEL_CAPI_MAKS_H

#include <vyr/qel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a MAK named in UTF-16, gives it a new name and an attribute, saves it and checks that
 * nothing is left unsaved; the UUID goes to the caller in a block freed with VYRFreeData. Gives
 * the first code that is not 0, and kVYRError_CorruptData when a name read back differs. */
int32_t makeMAKFromC(VYRqelConnectionRef connection, const unsigned short* name,
                     const unsigned short* renamed, char** uuid);

/* Finds the MAK of a UUID by a search and checks that it bears the name given in UTF-16; gives
 * kVYRError_ObjectNotFound when the search finds nothing. */
int32_t findMAKFromC(VYRqelConnectionRef connection, const char* uuid, const unsigned short* name);

/* Encrypts and signs bytes with a MAK, decodes them again with it and compares; gives
 * kVYRError_CorruptData when what comes out differs or was neither encrypted nor signed. */
int32_t roundTripFromC(VYRqelConnectionRef connection, VYRqelMAKRef mak, const unsigned char* bytes,
                       unsigned long size);

#ifdef __cplusplus
}
#endif

#endif
