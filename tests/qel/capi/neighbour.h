/* A program's own SOAP runtime settings, beside the library's. */

#ifndef VYR_TESTS_NEIGHBOUR_H
#define VYR_TESTS_NEIGHBOUR_H

#ifdef __cplusplus
extern "C" {
#endif

/** How often the runtime called the program's hooks. */
extern int gNeighbourHookCalls;

/** The program's own service namespace, as its table holds it. */
const char* neighbourNamespace(void);

#ifdef __cplusplus
}
#endif

#endif
