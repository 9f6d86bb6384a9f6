// The mark on the symbols that the SOAP runtime's shared library imports from us: a program that
// links the layers with that library must export them. libVYRqel, which carries a runtime of its
// own, keeps them inside (cmake/hidden-soap.map).

#pragma once

#define VYR_QEL_RUNTIME_IMPORT __attribute__((visibility("default")))
