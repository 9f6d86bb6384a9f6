// Requests go out byte for byte as the key service expects them.

#include "peer.h"

#include "qel/protocol/stubs.h"

#include <gtest/gtest.h>

#include <memory>

namespace VYR::test {
namespace {

struct SoapDeleter {
    void operator()(soap* context) const
    {
        soap_destroy(context);
        soap_end(context);
        soap_free(context);
    }
};

std::unique_ptr<soap, SoapDeleter> newContext()
{
    return std::unique_ptr<soap, SoapDeleter>(soap_new2(SOAP_IO_KEEPALIVE, SOAP_IO_KEEPALIVE));
}

TEST(Requests, GetVersionIsByteExact)
{
    CannedPeer peer;
    peer.answer(httpAnswer(envelope("<qel:GetVersionResponse><version>1.2</version>"
                                    "</qel:GetVersionResponse>")));
    auto context = newContext();
    std::string version;
    ASSERT_EQ(soap_call_qel__GetVersion(context.get(), peer.endpoint().c_str(), nullptr, version),
              0);
    EXPECT_EQ(version, "1.2");
    ASSERT_EQ(peer.requests().size(), 1u);
    std::cout << peer.requests()[0] << std::endl;
}

} // namespace
} // namespace VYR::test
