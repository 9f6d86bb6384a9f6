// The library keeps the SOAP runtime it carries inside, with the names that the runtime calls
// back: a program that uses the runtime itself finds none of them there.

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace VYR::test {
namespace {

TEST(Exports, KeepTheRuntimeAndWhatItCallsBackInside)
{
    const char* inside[] = {
        // What the runtime calls back.
        "namespaces",
        "soap_getelement",
        "soap_putelement",
        "soap_markelement",
        "_Z13soap_getfaultP4soap",
        "_Z14soap_faultcodeP4soap",
        "_Z16soap_faultdetailP4soap",
        "_Z14soap_getheaderP4soap",
        // The runtime itself.
        "soap_begin",
        "soap_connect",
    };
    void* library = dlopen(VYR_QEL_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : inside)
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    // Its own interface stays reachable.
    EXPECT_NE(dlsym(library, "VYRqelGetVersion_UTF8"), nullptr);
    dlclose(library);
}

} // namespace
} // namespace VYR::test
