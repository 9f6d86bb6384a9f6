// The library beside a program that uses the SOAP runtime for services of its own: each keeps its
// own namespace table and hooks.

#include "tests/qel/capi/neighbour.h"
#include "tests/qel/capi/served.h"

#include <cstring>

using namespace VYR::test;

struct soap;

// The C++ hooks that such a program defines as well; the runtime would read faults through them.
__attribute__((visibility("default"))) const char** soap_faultcode(soap*)
{
    static const char* code = "app:Fault";
    ++gNeighbourHookCalls;
    return &code;
}

__attribute__((visibility("default"))) const char** soap_faultdetail(soap*)
{
    static const char* detail = "0";
    ++gNeighbourHookCalls;
    return &detail;
}

TEST(Neighbours, AProgramWithASoapRuntimeOfItsOwnLeavesTheLibraryItsOwn)
{
    const Served served;
    const Connection connection = served.connection();
    Block<char> version;
    EXPECT_EQ(VYRqelGetVersion_UTF8(connection.get(), &version), 0);
    EXPECT_STREQ(version.units, "1.0.0");
    // A fault is read with the library's own hooks, down to its detail.
    EXPECT_EQ(VYRqelAuthenticatePassphrase_UTF8(connection.get(), "ann", "wrong"),
              kKeyServerFault_LoginRefused);
    EXPECT_EQ(VYRqelAuthenticatePassphrase_UTF8(connection.get(), "ann", "ann's secret"), 0);
    EXPECT_EQ(gNeighbourHookCalls, 0);
    EXPECT_STREQ(neighbourNamespace(), "urn:another-service");
}
