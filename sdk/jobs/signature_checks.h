// The signature checks of a decode job: inline-signed messages, clear-signed text and detached
// signatures, and the signature events that report them.

#pragma once

#include "sdk/jobs/decode_session.h"
#include "sdk/jobs/openpgp_run.h"
#include "sdk/jobs/sections.h"

#include <functional>

namespace VYR::sdk {

/// Checks the signatures of a job's sections and reports each to the handler.
class SignatureChecks {
public:
    explicit SignatureChecks(DecodeSession& session) : session_(session) {}

    /// Opens an inline-signed message, outputs its data and reports its signatures.
    void openSigned(const Section& section);
    /// Verifies a detached signature over the job's signed data, asking the handler for the
    /// data when the job has none.
    void checkDetached(const Section& section);
    /// Verifies signatures over data that the job has: clear-signed text, or detached data.
    void verify(const Section& section, std::span<const uint8_t> data);
    /// Sends one signature event per signature; a missing signer comes again once the handler
    /// added a database, with the outcome of `rerun`.
    void report(const Section& section, const RunOutcome& outcome,
                const std::function<RunOutcome()>& rerun);

private:
    VYRKeyDBObj* signerOf(const SignatureOutcome& signature) const;
    RunOutcome checkSignatures(std::span<const uint8_t> packets, std::span<const uint8_t> data);
    void signatureEvent(const Section& section, const SignatureOutcome& signature,
                        VYRKeyDBObj* signer);

    DecodeSession& session_;
};

} // namespace VYR::sdk
