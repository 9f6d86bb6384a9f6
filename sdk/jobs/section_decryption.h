// The decryption of a decode job's encrypted sections: the session keys that the job's keys,
// passphrases and given session keys open, the handler's passphrase events, and the events of
// what opened.

#pragma once

#include "sdk/jobs/decode_session.h"
#include "sdk/jobs/packets.h"
#include "sdk/jobs/sections.h"
#include "sdk/jobs/signature_checks.h"

#include <vector>

namespace VYR::sdk {

/// Opens encrypted sections, and reports their signatures through the checks.
class SectionDecryption {
public:
    SectionDecryption(DecodeSession& session, SignatureChecks& signatures)
        : session_(session), signatures_(signatures)
    {}

    /// Decrypts a section of packets, asking the handler for secrets while none opens it. A
    /// section that stays closed says why in the session.
    void decrypt(const Section& section);
    /// Opens the session key of input that is nothing but session-key packets, and reports it
    /// without decrypting anything; gives the job's result.
    int32_t openBareSessionKeys();

private:
    DecodeSession& session_;
    SignatureChecks& signatures_;
};

} // namespace VYR::sdk
