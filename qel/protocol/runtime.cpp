// What the copy of the SOAP runtime inside libVYRqel needs of the library around it.

#include <new>

/// The runtime's archive is built to sit in a program, and refers to the standard library's
/// nothrow tag where a shared library cannot reach it. libVYRqel links the runtime's reference to
/// this tag of its own instead, which serves the same: the tag is only ever passed, never read.
extern "C" const std::nothrow_t vyr_soap_runtime_nothrow{};
