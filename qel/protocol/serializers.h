// The per-type functions of the SOAP runtime's generated-code interface, for every type of the
// one list: defaults, marking, writers, readers, creation, deletion and copying.
//
// Writers return 0 or the runtime's error code; readers return the value or null with the error
// left in the context, and make a new value in the context's memory when given none. What
// `soap_new_` and `soap_instantiate_` make belongs to the context until `soap_delete_` or
// `soap_destroy`.

#pragma once

#include "qel/protocol/envelope.h"
#include "qel/protocol/serializer.h"

#define VYR_QEL_VALUE_FUNCTIONS(T)                                                                 \
    void soap_default_##T(soap* soap, T* value);                                                   \
    void soap_serialize_##T(soap* soap, const T* value);                                           \
    int soap_out_##T(soap* soap, const char* tag, int id, const T* value, const char* type);       \
    T* soap_in_##T(soap* soap, const char* tag, T* value, const char* type);

#define VYR_QEL_TOP_LEVEL_FUNCTIONS(T)                                                             \
    int soap_put_##T(soap* soap, const T* value, const char* tag, const char* type);               \
    T* soap_get_##T(soap* soap, T* value, const char* tag, const char* type);

#define VYR_QEL_OBJECT_FUNCTIONS(T)                                                                \
    T* soap_instantiate_##T(soap* soap, int n, const char* type, const char* arrayType,            \
                            size_t* size);                                                         \
    T* soap_new_##T(soap* soap, int n = -1);                                                       \
    void soap_delete_##T(soap* soap, T* value);                                                    \
    void soap_copy_##T(soap* soap, int sourceType, int targetType, void* destination,              \
                       size_t index, const void* source, void** inserted);

#define VYR_QEL_RECORD_FUNCTIONS(id, T)                                                            \
    VYR_QEL_VALUE_FUNCTIONS(T) VYR_QEL_TOP_LEVEL_FUNCTIONS(T) VYR_QEL_OBJECT_FUNCTIONS(T)
#define VYR_QEL_ENUMERATION_FUNCTIONS(id, E)                                                       \
    VYR_QEL_VALUE_FUNCTIONS(E)                                                                     \
    VYR_QEL_TOP_LEVEL_FUNCTIONS(E) const char* soap_##E##2s(soap * soap, E code);                  \
    int soap_s2##E(soap* soap, const char* text, E* code);
#define VYR_QEL_LIST_FUNCTIONS(id, L, item) VYR_QEL_VALUE_FUNCTIONS(L) VYR_QEL_OBJECT_FUNCTIONS(L)

VYR_QEL_RECORDS(VYR_QEL_RECORD_FUNCTIONS)
VYR_QEL_ENUMERATIONS(VYR_QEL_ENUMERATION_FUNCTIONS)
VYR_QEL_LISTS(VYR_QEL_LIST_FUNCTIONS)
VYR_QEL_OBJECT_FUNCTIONS(xsd__base64Binary)
VYR_QEL_VALUE_FUNCTIONS(std__string)
VYR_QEL_TOP_LEVEL_FUNCTIONS(std__string)
VYR_QEL_OBJECT_FUNCTIONS(std__string)
VYR_QEL_ENVELOPE_TYPES(VYR_QEL_OBJECT_FUNCTIONS)

// The two choices of a permission rule.
void soap_serialize_qel__PermissionSource(soap* soap, int choice,
                                          const qel__PermissionSource* value);
void soap_serialize_qel__PermissionTarget(soap* soap, int choice,
                                          const qel__PermissionTarget* value);
int soap_out_qel__PermissionSource(soap* soap, int choice, const qel__PermissionSource* value);
int soap_out_qel__PermissionTarget(soap* soap, int choice, const qel__PermissionTarget* value);
qel__PermissionSource* soap_in_qel__PermissionSource(soap* soap, int* choice,
                                                     qel__PermissionSource* value);
qel__PermissionTarget* soap_in_qel__PermissionTarget(soap* soap, int* choice,
                                                     qel__PermissionTarget* value);

// The dispatchers by type identifier, which the runtime calls.
int soap_fdelete(soap* soap, soap_clist* entry);
extern "C" {
void* soap_getelement(soap* soap, const char* tag, int* type);
int soap_putelement(soap* soap, const void* value, const char* tag, int id, int type);
void soap_markelement(soap* soap, const void* value, int type);
}

#undef VYR_QEL_VALUE_FUNCTIONS
#undef VYR_QEL_TOP_LEVEL_FUNCTIONS
#undef VYR_QEL_OBJECT_FUNCTIONS
#undef VYR_QEL_RECORD_FUNCTIONS
#undef VYR_QEL_ENUMERATION_FUNCTIONS
#undef VYR_QEL_LIST_FUNCTIONS
