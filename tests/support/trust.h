// A TLS context of the crypto layer that trusts one certificate, for tests that connect to a peer.

#pragma once

#include "common/owned.h"
#include "tests/support/context.h"

#include <vyr/sdk.h>

#include <gtest/gtest.h>

#include <string>

namespace VYR::test {

using TlsContext = Owned<VYRtlsContext, VYRFreeTLSContext>;

/// A new TLS context whose only trust anchor is the certificate `pem`; a failure fails the test.
inline TlsContext trusting(const std::string& pem)
{
    TlsContext tls;
    EXPECT_EQ(VYRNewTLSContext(sharedContext(), out(tls)), 0);
    EXPECT_EQ(VYRtlsAddTrustedCertificates(tls.get(), pem.data(), pem.size()), 0);
    return tls;
}

} // namespace VYR::test
