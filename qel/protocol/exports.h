// The mark on the symbols that the SOAP runtime's shared library imports from us: they must stay
// visible however the library that holds them is linked.

#pragma once

#define VYR_QEL_RUNTIME_IMPORT __attribute__((visibility("default")))
