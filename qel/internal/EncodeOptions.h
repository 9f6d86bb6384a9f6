// What an encode with managed keys is told to do: the keys that encrypt and sign, and the form of
// the output.

#pragma once

#include <vyr/qel/values.h>
#include <vyr/sdk.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace VYR::qel::internal {

class MAK;
class MEK;

/// One MAK taking part in an encode, and which of its keys it lends. The MAK is not owned: the
/// caller keeps it alive until the encode is done.
struct EncodeMAK {
    explicit EncodeMAK(MAK& mak) : mak(&mak), selector(kVYRqelEncodeMAKSelector_WholeKey) {}
    EncodeMAK(MAK& mak, const VYRKeyID& keyID)
        : mak(&mak), selector(kVYRqelEncodeMAKSelector_SubKey), keyID(keyID)
    {}
    EncodeMAK(MAK& mak, unsigned int usage)
        : mak(&mak), selector(kVYRqelEncodeMAKSelector_Usage), usage(usage)
    {}
    EncodeMAK(MAK& mak, std::string customUsage)
        : mak(&mak), selector(kVYRqelEncodeMAKSelector_CustomUsage),
          customUsage(std::move(customUsage))
    {}

    MAK* mak;
    uint32_t selector;
    VYRKeyID keyID{};
    uint32_t usage = 0;
    std::string customUsage;
};

/// Filled by its setters, which check nothing; the encoders read the fields and refuse the
/// combinations that make no sense. Refers to MAKs and a MEK that must outlive every encode given
/// these options.
class EncodeOptions {
public:
    void setEncryptionMEK(MEK& mek) { encryptionMEK = &mek; }
    void setEncodeOutputFormat(int format) { outputFormat = format; }
    void setDetachedSignature(bool detached) { detachedSignature = detached; }
    void setCipherAlgorithm(VYRCipherAlgorithm_ cipher) { cipherAlgorithm = cipher; }
    void setHashAlgorithm(VYRHashAlgorithm_ hash) { hashAlgorithm = hash; }

    /// Each replaces the signer.
    void setSignatureCreationMAK(MAK& mak) { signer = std::make_shared<EncodeMAK>(mak); }
    void setSignatureCreationMAKSubKey(MAK& mak, const VYRKeyID& keyID)
    {
        signer = std::make_shared<EncodeMAK>(mak, keyID);
    }
    void setSignatureCreationMAKUsage(MAK& mak, unsigned int usage)
    {
        signer = std::make_shared<EncodeMAK>(mak, usage);
    }
    void setSignatureCreationMAKCustomUsage(MAK& mak, const std::string& usage)
    {
        signer = std::make_shared<EncodeMAK>(mak, usage);
    }

    /// Each appends a recipient; one MAK may be added any number of times.
    void addEncryptionMAK(MAK& mak) { encryptionMAKs.push_back(std::make_shared<EncodeMAK>(mak)); }
    void addEncryptionMAKSubKey(MAK& mak, const VYRKeyID& keyID)
    {
        encryptionMAKs.push_back(std::make_shared<EncodeMAK>(mak, keyID));
    }
    void addEncryptionMAKUsage(MAK& mak, unsigned int usage)
    {
        encryptionMAKs.push_back(std::make_shared<EncodeMAK>(mak, usage));
    }
    void addEncryptionMAKCustomUsage(MAK& mak, const std::string& usage)
    {
        encryptionMAKs.push_back(std::make_shared<EncodeMAK>(mak, usage));
    }

    std::list<std::shared_ptr<EncodeMAK>> encryptionMAKs;
    MEK* encryptionMEK = nullptr;
    std::shared_ptr<EncodeMAK> signer;
    int32_t outputFormat = kVYRqelEncodeOutputFormat_Binary;
    bool detachedSignature = false;
    VYRCipherAlgorithm_ cipherAlgorithm = 0;
    VYRHashAlgorithm_ hashAlgorithm = 0;
};

} // namespace VYR::qel::internal
