// What a decode with managed keys may use, and how it reads its input.

#pragma once

#include "qel/internal/Data.h"

#include <vyr/mail/notices.h>
#include <vyr/qel/values.h>

#include <list>
#include <memory>

namespace VYR::qel::internal {

class MAK;
class MEK;

/// Filled by its setters; the decoders read the fields. Refers to MAKs and a MEK that must
/// outlive every decode given these options; copies share the detached signature's bytes.
class DecodeOptions {
public:
    /// Key pairs that may decrypt, tried in the order added.
    void addDecryptionMAK(MAK& mak) { decryptionMAKs.push_back(&mak); }
    /// Public keys that may verify signatures.
    void addSignatureVerificationMAK(MAK& mak) { verificationMAKs.push_back(&mak); }
    void setDecryptionMEK(MEK& mek) { decryptionMEK = &mek; }
    /// Keeps a copy of the bytes in place of any earlier signature.
    void setDetachedSignatureData(const unsigned char* bytes, unsigned long size)
    {
        detachedSignature = std::make_shared<Data>(bytes, size);
    }
    void setDecodeInputFormat(int format) { inputFormat = format; }
    void setAnnotationType(int type) { annotationType = type; }
    /// Kept for the interfaces; no decode reads it.
    void setPassthroughIfUnrecognized(bool pass) { passthroughIfUnrecognized = pass; }
    /// Session-key input only: ask the server at once.
    void setDecryptOnServer(bool onServer) { decryptOnServer = onServer; }

    std::list<MAK*> decryptionMAKs;
    std::list<MAK*> verificationMAKs;
    MEK* decryptionMEK = nullptr;
    std::shared_ptr<Data> detachedSignature;
    int inputFormat = kVYRqelDecodeInputFormat_Data;
    int annotationType = kVYRqelAnnotationType_Full;
    bool passthroughIfUnrecognized = false;
    bool decryptOnServer = false;
};

} // namespace VYR::qel::internal
