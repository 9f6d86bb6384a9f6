// The library exports what the SOAP runtime's shared library imports from it.

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace VYR::test {
namespace {

TEST(Exports, HoldWhatTheRuntimeImports)
{
    const char* imports[] = {
        "namespaces",
        "soap_getelement",
        "soap_putelement",
        "soap_markelement",
        "soap_dupelement",
        "soap_delelement",
        "_Z13soap_getfaultP4soap",
        "_Z13soap_putfaultP4soap",
        "_Z14soap_faultcodeP4soap",
        "_Z17soap_faultsubcodeP4soap",
        "_Z16soap_faultstringP4soap",
        "_Z16soap_faultdetailP4soap",
        "_Z18soap_fault_subcodeP4soap",
        "_Z17soap_fault_stringP4soap",
        "_Z17soap_fault_detailP4soap",
        "_Z19soap_serializefaultP4soap",
        "_Z20soap_serializeheaderP4soap",
        "_Z14soap_getheaderP4soap",
        "_Z14soap_putheaderP4soap",
    };
    void* library = dlopen(VYR_QEL_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : imports)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    dlclose(library);
}

} // namespace
} // namespace VYR::test
