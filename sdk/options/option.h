// What an option holds, and the options that one exported call receives.

#pragma once

#include "sdk/base/secret.h"

#include <vyr/sdk/jobs.h>

#include <cstdarg>
#include <optional>
#include <string>
#include <vector>

namespace VYR::sdk {

enum class OptionKind {
    InputBuffer,
    AllocatedOutput,
    InputFormat,
    OutputFormat,
    ArmorOutput,
    LineEnd,
    DataIsText,
    Charset,
    FileName,
    ArmorHeader,
    EventHandler,
    KeyDB,
    SignerKeyDB,
    Passphrase,
    SessionKey,
    EncryptToSet,
    EncryptToObject,
    KeyFlags,
    SignWithKey,
    SMIMESigner,
    ConventionalEncrypt,
    ClearSign,
    DetachedSignature,
    Cipher,
    Hash,
    Compression,
    PassThrough,
    SendEventIfKeyFound,
    AllowBareESKs,
    SMIMEMatchCriterion,
    MaxOutputSize,
    ExportObject,
    ExportSet,
    ExportPrivate,
    KeyGenType,
    UserID,
    MasterKey,
    X509Template,
    CreationDate,
    Expiration,
    SigTrust,
    KeyWorkBudget,
};

/// One option. Handles and input bytes are borrowed; texts and secrets are copies.
struct Option {
    OptionKind kind;
    uint64_t number = 0;
    uint64_t number2 = 0;
    const void* data = nullptr;
    size_t size = 0;
    void** outBuffer = nullptr;
    size_t* outSize = nullptr;
    std::string text;
    Secret secret;
    VYREventHandler handler = nullptr;
    void* userValue = nullptr;
    VYRKeyDB* db = nullptr;
    VYRKeyDBObj* object = nullptr;
    VYRKeySet* set = nullptr;
    VYRX509Template* x509Template = nullptr;
    std::vector<Option> sub;
};

/// The options that one call received, in their order, nested lists flattened.
class OptionArguments {
public:
    OptionArguments() = default;
    OptionArguments(std::vector<Option> options, bool complete)
        : options_(std::move(options)), complete_(complete)
    {}

    /// Fails with kVYRError_OutOfMemory when an option could not be made or taken.
    void requireComplete() const;

    const std::vector<Option>& all() const { return options_; }
    std::vector<Option> release() { return std::move(options_); }
    void append(std::vector<Option> more);

    /// The last option of a kind, or null.
    const Option* find(OptionKind kind) const;
    bool has(OptionKind kind) const { return find(kind) != nullptr; }
    uint64_t number(OptionKind kind, uint64_t fallback) const;
    bool flag(OptionKind kind, bool fallback) const { return number(kind, fallback) != 0; }

    /// Every passphrase (VYROPassphrase and VYROPassphraseBuffer), in order.
    std::vector<Secret> passphrases() const;

private:
    std::vector<Option> options_;
    bool complete_ = true;
};

/// Takes the options of a variadic call up to VYROLastOption, consuming the made ones, before the
/// call looks at its other arguments; never throws. A NULL among them makes the result incomplete.
OptionArguments takeOptions(VYROptionList* first, va_list rest) noexcept;

} // namespace VYR::sdk
