/* The marks that every public header puts on its declarations. */

#ifndef VYR_EXPORT_H
#define VYR_EXPORT_H

#define VYR_API __attribute__((visibility("default")))

/* clang-format off */
#ifdef __cplusplus
#define VYR_BEGIN_DECLS extern "C" {
#define VYR_END_DECLS }
#else
#define VYR_BEGIN_DECLS
#define VYR_END_DECLS
#endif
/* clang-format on */

#endif
