// The start and end calls of the interface, which have nothing to do.

#include "qel/internal/Library.h"
#include "qel/api/Translate.h"

namespace VYR::qel {

void Library::init()
{
    api::translated([] { internal::Library::init(); });
}

void Library::cleanup()
{
    api::translated([] { internal::Library::cleanup(); });
}

} // namespace VYR::qel
