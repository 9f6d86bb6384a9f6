// Making options and lists of them, and taking them apart in the calls that receive them.

#include "sdk/options/option_list.h"

#include "sdk/base/failure.h"

#include <algorithm>
#include <new>

using namespace VYR::sdk;

namespace VYR::sdk {

namespace {

VYROptionList gLast{VYROptionList::Kind::Last, {}};
VYROptionList gNull{VYROptionList::Kind::Null, {}};

/// Collects the options up to the last one, consuming the made ones also when memory runs out;
/// gives false when a NULL was among them or not all could be taken.
bool sCollect(VYROptionList* first, va_list rest, std::vector<Option>& into) noexcept
{
    bool complete = true;
    for (VYROptionList* list = first; list != &gLast; list = va_arg(rest, VYROptionList*)) {
        if (!list) {
            complete = false;
            continue;
        }
        switch (list->kind) {
        case VYROptionList::Kind::Made:
            try {
                std::ranges::move(list->options, std::back_inserter(into));
            } catch (...) {
                complete = false;
            }
            delete list;
            break;
        case VYROptionList::Kind::Reusable:
            try {
                into.insert(into.end(), list->options.begin(), list->options.end());
            } catch (...) {
                complete = false;
            }
            break;
        case VYROptionList::Kind::Null:
        case VYROptionList::Kind::Last:
            break;
        }
    }
    return complete;
}

/// A made option, or NULL when it cannot be made; the nested options are consumed either way.
VYROptionList* sMade(Option option) noexcept
{
    try {
        return new VYROptionList{VYROptionList::Kind::Made, {std::move(option)}};
    } catch (...) {
        return nullptr;
    }
}

/// An option whose text or secret is copied, made inside the guard, so that a copy that cannot be
/// made gives NULL.
VYROptionList* sMadeFrom(auto make) noexcept
{
    try {
        return sMade(make());
    } catch (...) {
        return nullptr;
    }
}

/// A copy of a caller's secret; a size that cannot be held fails before any byte is read.
Secret sSecretOf(const void* bytes, size_t size)
{
    Secret secret;
    secret.reserve(size);
    const auto* first = static_cast<const uint8_t*>(bytes);
    secret.assign(first, first + size);
    return secret;
}

VYROptionList* sMadeWithNested(Option option, VYROptionList* first, va_list rest) noexcept
{
    if (!sCollect(first, rest, option.sub))
        return nullptr;
    return sMade(std::move(option));
}

Option sOption(OptionKind kind, uint64_t number = 0)
{
    return Option{.kind = kind, .number = number};
}

} // namespace

OptionArguments takeOptions(VYROptionList* first, va_list rest) noexcept
{
    std::vector<Option> options;
    const bool complete = sCollect(first, rest, options);
    return OptionArguments(std::move(options), complete);
}

void OptionArguments::requireComplete() const
{
    if (!complete_)
        fail(kVYRError_OutOfMemory);
}

void OptionArguments::append(std::vector<Option> more)
{
    std::ranges::move(more, std::back_inserter(options_));
}

const Option* OptionArguments::find(OptionKind kind) const
{
    const auto found = std::ranges::find(options_.rbegin(), options_.rend(), kind, &Option::kind);
    return found == options_.rend() ? nullptr : &*found;
}

uint64_t OptionArguments::number(OptionKind kind, uint64_t fallback) const
{
    const Option* option = find(kind);
    return option ? option->number : fallback;
}

std::vector<Secret> OptionArguments::passphrases() const
{
    std::vector<Secret> found;
    for (const Option& option : options_)
        if (option.kind == OptionKind::Passphrase)
            found.push_back(option.secret);
    return found;
}

} // namespace VYR::sdk

/* Lists */

int32_t VYRNewOptionList(VYRContext* context, VYROptionList** list)
{
    return guarded([&] {
        require(context && list);
        *list = new VYROptionList{VYROptionList::Kind::Reusable, {}};
    });
}

int32_t VYRBuildOptionList(VYRContext* context, VYROptionList** list, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        require(context && list);
        options.requireComplete();
        *list = new VYROptionList{VYROptionList::Kind::Reusable, options.release()};
    });
}

int32_t VYRAppendOptionList(VYROptionList* list, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    OptionArguments options = takeOptions(first, rest);
    va_end(rest);
    return guarded([&] {
        require(list && list->kind == VYROptionList::Kind::Reusable);
        options.requireComplete();
        std::ranges::move(options.release(), std::back_inserter(list->options));
    });
}

int32_t VYRCopyOptionList(VYROptionList* list, VYROptionList** copy)
{
    return guarded([&] {
        require(list && copy && list->kind == VYROptionList::Kind::Reusable);
        *copy = new VYROptionList{VYROptionList::Kind::Reusable, list->options};
    });
}

int32_t VYRFreeOptionList(VYROptionList* list)
{
    if (list &&
        (list->kind == VYROptionList::Kind::Reusable || list->kind == VYROptionList::Kind::Made))
        delete list;
    return kVYRError_NoErr;
}

VYROptionList* VYROLastOption(VYRContext*)
{
    return &gLast;
}

VYROptionList* VYRONullOption(VYRContext*)
{
    return &gNull;
}

/* Input and output */

VYROptionList* VYROInputBuffer(VYRContext*, const void* data, size_t size)
{
    return sMade({.kind = OptionKind::InputBuffer, .data = data, .size = size});
}

VYROptionList* VYROAllocatedOutputBuffer(VYRContext*, void** buffer, size_t maxSize, size_t* size)
{
    return sMade({.kind = OptionKind::AllocatedOutput,
                  .number = maxSize,
                  .outBuffer = buffer,
                  .outSize = size});
}

VYROptionList* VYROInputFormat(VYRContext*, uint32_t format)
{
    return sMade(sOption(OptionKind::InputFormat, format));
}

VYROptionList* VYROOutputFormat(VYRContext*, uint32_t format)
{
    return sMade(sOption(OptionKind::OutputFormat, format));
}

VYROptionList* VYROArmorOutput(VYRContext*, unsigned char armor)
{
    return sMade(sOption(OptionKind::ArmorOutput, armor != 0));
}

VYROptionList* VYROOutputLineEndType(VYRContext*, uint32_t type)
{
    return sMade(sOption(OptionKind::LineEnd, type));
}

VYROptionList* VYRODataIsASCII(VYRContext*, unsigned char isText)
{
    return sMade(sOption(OptionKind::DataIsText, isText != 0));
}

VYROptionList* VYROCharsetString(VYRContext*, const char* charset)
{
    return charset ? sMadeFrom([&] { return Option{.kind = OptionKind::Charset, .text = charset}; })
                   : nullptr;
}

VYROptionList* VYROFileNameString(VYRContext*, const char* name)
{
    return name ? sMadeFrom([&] { return Option{.kind = OptionKind::FileName, .text = name}; })
                : nullptr;
}

VYROptionList* VYROArmorHeaderString(VYRContext*, uint32_t kind, const char* value)
{
    return value ? sMadeFrom([&] {
        return Option{.kind = OptionKind::ArmorHeader, .number = kind, .text = value};
    })
                 : nullptr;
}

VYROptionList* VYROEventHandler(VYRContext*, VYREventHandler handler, void* userValue)
{
    return sMade({.kind = OptionKind::EventHandler, .handler = handler, .userValue = userValue});
}

/* Keys and secrets */

VYROptionList* VYROKeyDBRef(VYRContext*, VYRKeyDB* db)
{
    return sMade({.kind = OptionKind::KeyDB, .db = db});
}

VYROptionList* VYROSignerKeyDBRef(VYRContext*, VYRKeyDB* db)
{
    return sMade({.kind = OptionKind::SignerKeyDB, .db = db});
}

VYROptionList* VYROPassphrase(VYRContext*, const char* passphrase)
{
    return passphrase ? sMadeFrom([&] {
        return Option{.kind = OptionKind::Passphrase, .secret = secretOf(passphrase)};
    })
                      : nullptr;
}

VYROptionList* VYROPassphraseBuffer(VYRContext*, const void* bytes, size_t size)
{
    if (!bytes && size)
        return nullptr;
    return sMadeFrom(
        [&] { return Option{.kind = OptionKind::Passphrase, .secret = sSecretOf(bytes, size)}; });
}

VYROptionList* VYROSessionKey(VYRContext*, const void* bytes, size_t size)
{
    if (!bytes && size)
        return nullptr;
    return sMadeFrom(
        [&] { return Option{.kind = OptionKind::SessionKey, .secret = sSecretOf(bytes, size)}; });
}

/* Encoding */

VYROptionList* VYROEncryptToKeySet(VYRContext*, VYRKeySet* set)
{
    return sMade({.kind = OptionKind::EncryptToSet, .set = set});
}

VYROptionList* VYROEncryptToKeyDBObj(VYRContext*, VYRKeyDBObj* object)
{
    return sMade({.kind = OptionKind::EncryptToObject, .object = object});
}

VYROptionList* VYROKeyFlags(VYRContext*, uint32_t usage)
{
    return sMade(sOption(OptionKind::KeyFlags, usage));
}

VYROptionList* VYROSignWithKey(VYRContext*, VYRKeyDBObj* key, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    VYROptionList* made =
        sMadeWithNested({.kind = OptionKind::SignWithKey, .object = key}, first, rest);
    va_end(rest);
    return made;
}

VYROptionList* VYROSMIMESigner(VYRContext*, VYRKeyDBObj* certificate)
{
    return sMade({.kind = OptionKind::SMIMESigner, .object = certificate});
}

VYROptionList* VYROConventionalEncrypt(VYRContext*, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    VYROptionList* made = sMadeWithNested(sOption(OptionKind::ConventionalEncrypt), first, rest);
    va_end(rest);
    return made;
}

VYROptionList* VYROClearSign(VYRContext*, unsigned char clearSign)
{
    return sMade(sOption(OptionKind::ClearSign, clearSign != 0));
}

VYROptionList* VYRODetachedSig(VYRContext*, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    VYROptionList* made = sMadeWithNested(sOption(OptionKind::DetachedSignature), first, rest);
    va_end(rest);
    return made;
}

VYROptionList* VYROCipherAlgorithm(VYRContext*, VYRCipherAlgorithm_ cipher)
{
    return sMade(sOption(OptionKind::Cipher, static_cast<uint32_t>(cipher)));
}

VYROptionList* VYROHashAlgorithm(VYRContext*, VYRHashAlgorithm_ hash)
{
    return sMade(sOption(OptionKind::Hash, static_cast<uint32_t>(hash)));
}

VYROptionList* VYROCompression(VYRContext*, uint32_t algorithm)
{
    return sMade(sOption(OptionKind::Compression, algorithm));
}

/* Decoding */

VYROptionList* VYROPassThroughIfUnrecognized(VYRContext*, unsigned char pass)
{
    return sMade(sOption(OptionKind::PassThrough, pass != 0));
}

VYROptionList* VYROSendEventIfKeyFound(VYRContext*, unsigned char send)
{
    return sMade(sOption(OptionKind::SendEventIfKeyFound, send != 0));
}

VYROptionList* VYROAllowBareESKs(VYRContext*, unsigned char allow)
{
    return sMade(sOption(OptionKind::AllowBareESKs, allow != 0));
}

VYROptionList* VYROMaxOutputSize(VYRContext*, size_t size)
{
    return sMade(sOption(OptionKind::MaxOutputSize, size));
}

VYROptionList* VYROKeyWorkBudget(VYRContext*, uint64_t* spent, uint64_t most)
{
    if (!spent)
        return nullptr;
    return sMade({.kind = OptionKind::KeyWorkBudget, .number = most, .userValue = spent});
}

VYROptionList* VYROSMIMEMatchCriterion(VYRContext*, uint32_t criterion)
{
    return sMade(sOption(OptionKind::SMIMEMatchCriterion, criterion));
}

/* Export */

VYROptionList* VYROExportKeyDBObj(VYRContext*, VYRKeyDBObj* object)
{
    return sMade({.kind = OptionKind::ExportObject, .object = object});
}

VYROptionList* VYROExportKeySet(VYRContext*, VYRKeySet* set)
{
    return sMade({.kind = OptionKind::ExportSet, .set = set});
}

VYROptionList* VYROExportPrivateKeys(VYRContext*, unsigned char exportPrivate)
{
    return sMade(sOption(OptionKind::ExportPrivate, exportPrivate != 0));
}

/* Keys and certificates */

VYROptionList* VYROKeyGenType(VYRContext*, uint32_t kind, uint32_t bits)
{
    return sMade({.kind = OptionKind::KeyGenType, .number = kind, .number2 = bits});
}

VYROptionList* VYROUserID(VYRContext*, const char* userID)
{
    return userID ? sMadeFrom([&] { return Option{.kind = OptionKind::UserID, .text = userID}; })
                  : nullptr;
}

VYROptionList* VYROKeyGenMasterKey(VYRContext*, VYRKeyDBObj* key)
{
    return sMade({.kind = OptionKind::MasterKey, .object = key});
}

VYROptionList* VYROX509Template(VYRContext*, VYRX509Template* x509Template)
{
    return sMade({.kind = OptionKind::X509Template, .x509Template = x509Template});
}

VYROptionList* VYROCreationDate(VYRContext*, VYRTime time)
{
    return sMade(sOption(OptionKind::CreationDate, time));
}

VYROptionList* VYROExpiration(VYRContext*, uint32_t days)
{
    return sMade(sOption(OptionKind::Expiration, days));
}

VYROptionList* VYROSigTrust(VYRContext*, uint32_t level, uint32_t amount)
{
    return sMade({.kind = OptionKind::SigTrust, .number = level, .number2 = amount});
}
