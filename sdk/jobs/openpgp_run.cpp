// One run of RNP over an OpenPGP message or a detached signature.

#include "sdk/jobs/openpgp_run.h"

#include "sdk/base/failure.h"
#include "sdk/jobs/job.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace VYR::sdk {

namespace {

constexpr size_t kDefaultDecompressionLimit = size_t{1} << 30;

std::atomic<size_t> gDecompressionLimit{kDefaultDecompressionLimit};

/// Collects output up to the limit, in a block that can become the caller's; RNP stops when a
/// write fails. The block never grows past the limit either.
struct Collector {
    OutputBytes bytes;
    size_t limit;
    bool tooLarge = false;
    bool outOfMemory = false;

    static bool write(void* context, const void* data, size_t length)
    {
        auto& collector = *static_cast<Collector*>(context);
        OutputBytes& held = collector.bytes;
        if (length > collector.limit - std::min(collector.limit, held.size())) {
            collector.tooLarge = true;
            return false;
        }
        // No failure may pass through RNP.
        try {
            if (held.size() + length > held.capacity())
                held.reserve(
                    std::min(collector.limit, std::max(held.size() + length, 2 * held.capacity())));
            held.append(std::span(static_cast<const uint8_t*>(data), length));
        } catch (const Failure&) {
            collector.outOfMemory = true;
            return false;
        }
        return true;
    }
};

/// Reads the pieces of a message one after the other.
struct PieceReader {
    MessagePieces pieces;
    size_t at = 0; ///< of the whole

    static bool read(void* context, void* buffer, size_t length, size_t* read)
    {
        auto& reader = *static_cast<PieceReader*>(context);
        auto* out = static_cast<uint8_t*>(buffer);
        *read = 0;
        size_t start = 0;
        for (const std::span<const uint8_t> piece : {reader.pieces.head, reader.pieces.rest}) {
            if (reader.at < start + piece.size() && *read < length) {
                const size_t offset = reader.at - start;
                const size_t count = std::min(length - *read, piece.size() - offset);
                std::memcpy(out + *read, piece.data() + offset, count);
                *read += count;
                reader.at += count;
            }
            start += piece.size();
        }
        return true;
    }
};

struct Passwords {
    const std::vector<Secret>& texts;
    const KeyPassphrase& forKey;
    size_t next = 0;
    std::optional<int32_t> failed; ///< what the passphrase of a key threw

    static bool provide(rnp_ffi_t, void* context, rnp_key_handle_t key, const char*, char buffer[],
                        size_t size)
    {
        auto& passwords = *static_cast<Passwords*>(context);
        if (key)
            return passwords.provideForKey(key, buffer, size);
        if (passwords.next >= passwords.texts.size())
            return false;
        return sCopy(passwords.texts[passwords.next++], buffer, size);
    }

    bool provideForKey(rnp_key_handle_t key, char buffer[], size_t size)
    {
        if (!forKey || failed)
            return false;
        // No failure may pass through RNP.
        try {
            const std::optional<Secret> text = forKey(key);
            return text && sCopy(*text, buffer, size);
        } catch (const Failure& failure) {
            failed = failure.code;
        } catch (...) {
            failed = kVYRError_UnknownError;
        }
        return false;
    }

    static bool sCopy(const Secret& text, char buffer[], size_t size)
    {
        if (text.size() + 1 > size || (!text.empty() && std::memchr(text.data(), 0, text.size())))
            return false;
        if (!text.empty())
            std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return true;
    }
};

VYRKeyID sKeyIDOfHex(const char* hex)
{
    return keyIDOf(rnp::bytesOfHex(hex ? hex : ""));
}

std::string sTextOf(rnp_result_t (*query)(rnp_key_handle_t, char**), rnp_key_handle_t key)
{
    rnp::Text text;
    return query(key, text.out()) == RNP_SUCCESS ? text.str() : std::string();
}

/// Whether a signature is one over data, the only kind that RNP looks a key up for in a message.
bool sIsOverData(rnp_signature_handle_t handle)
{
    rnp::Text type;
    if (rnp_signature_get_type(handle, type.out()) != RNP_SUCCESS)
        return false;
    return type.view() == "binary" || type.view() == "text";
}

/// The key that a signature is checked with, as RNP looks for it: by the hashed issuer
/// fingerprint, or else by an issuer key ID, as the first key of the store with that ID.
/// `checkedBy` is set only when such a key is in the store and RNP looked for it: a signature of
/// another kind is refused before, whatever keys the store holds.
void sFindSigner(rnp_ffi_t ffi, rnp_signature_handle_t handle, SignatureOutcome& signature)
{
    const bool lookedUp = sIsOverData(handle);
    rnp::Text fingerprint;
    if (rnp_signature_get_key_fprint(handle, fingerprint.out()) == RNP_SUCCESS &&
        !fingerprint.str().empty()) {
        const std::vector<uint8_t> bytes = rnp::bytesOfHex(fingerprint.str());
        constexpr size_t kKeyIDSize = 8;
        signature.signer = keyIDOf(std::span(bytes).last(std::min(kKeyIDSize, bytes.size())));
        if (lookedUp && rnp::locateByFingerprint(ffi, fingerprint.str()))
            signature.checkedBy = bytes;
        return;
    }
    rnp::Text keyID;
    if (rnp_signature_get_keyid(handle, keyID.out()) != RNP_SUCCESS || keyID.str().empty())
        return;
    signature.signer = sKeyIDOfHex(keyID.str().c_str());
    rnp_key_handle_t key = nullptr;
    if (lookedUp && rnp_locate_key(ffi, "keyid", keyID.str().c_str(), &key) == RNP_SUCCESS && key) {
        const rnp::KeyHandle owner(key);
        signature.checkedBy = rnp::bytesOfHex(sTextOf(rnp_key_get_fprint, key));
    }
}

void sReadSignatures(rnp_ffi_t ffi, rnp_op_verify_t op, RunOutcome& outcome)
{
    size_t count = 0;
    rnp_op_verify_get_signature_count(op, &count);
    for (size_t i = 0; i < count; ++i) {
        rnp_op_verify_signature_t signature = nullptr;
        if (rnp_op_verify_get_signature_at(op, i, &signature) != RNP_SUCCESS)
            continue;
        SignatureOutcome found;
        found.status = rnp_op_verify_signature_get_status(signature);
        rnp_op_verify_signature_get_times(signature, &found.created, &found.expires);
        rnp::Text hash;
        if (rnp_op_verify_signature_get_hash(signature, hash.out()) == RNP_SUCCESS)
            found.hash = hashNumber(hash.str());
        rnp_signature_handle_t handle = nullptr;
        if (rnp_op_verify_signature_get_handle(signature, &handle) == RNP_SUCCESS) {
            const rnp::SignatureHandle owner(handle);
            sFindSigner(ffi, handle, found);
        }
        // A signature that no key checked is put down to no key, whatever it names.
        if (!wasChecked(found.status))
            found.checkedBy.clear();
        outcome.signatures.push_back(found);
    }
}

void sReadProtection(rnp_op_verify_t op, bool detached, RunOutcome& outcome)
{
    rnp::Text mode, cipher;
    bool valid = false;
    if (rnp_op_verify_get_protection_info(op, mode.out(), cipher.out(), &valid) != RNP_SUCCESS)
        return;
    const std::string protection = mode.str();
    outcome.cipher = cipherNumber(cipher.str());
    // Data without integrity protection, or with a failed check, opens nothing.
    outcome.opened = detached || protection == "none" || valid;
    rnp_recipient_handle_t recipient = nullptr;
    if (rnp_op_verify_get_used_recipient(op, &recipient) == RNP_SUCCESS && recipient) {
        rnp::Text keyID;
        if (rnp_recipient_get_keyid(recipient, keyID.out()) == RNP_SUCCESS)
            outcome.usedKey = sKeyIDOfHex(keyID.str().c_str());
    }
    rnp::Text fileName;
    uint32_t mtime = 0;
    if (rnp_op_verify_get_file_info(op, fileName.out(), &mtime) == RNP_SUCCESS)
        outcome.fileName = fileName.str();
}

/// An input over the pieces of a message, which the reader must outlive.
rnp::Input sInputOf(PieceReader& reader)
{
    rnp_input_t input = nullptr;
    rnp::check(rnp_input_from_callback(&input, PieceReader::read, nullptr, &reader),
               kVYRError_OutOfMemory);
    return rnp::Input(input);
}

} // namespace

bool wasChecked(rnp_result_t status)
{
    return status == RNP_SUCCESS || status == RNP_ERROR_SIGNATURE_INVALID ||
           status == RNP_ERROR_SIGNATURE_EXPIRED;
}

size_t decompressionLimit()
{
    return gDecompressionLimit.load();
}

RunOutcome runOpenPGP(const KeyStore& store, MessagePieces message,
                      const std::vector<Secret>& passwords,
                      std::optional<std::span<const uint8_t>> signedData, size_t outputLimit,
                      const KeyPassphrase& keyPassphrase)
{
    Passwords provider{passwords, keyPassphrase};
    rnp_ffi_set_pass_provider(store.ffi(), Passwords::provide, &provider);

    // Output no larger than the message cannot have been decompressed: the caller's limit alone
    // holds it.
    const size_t processLimit = std::max(decompressionLimit(), message.size());
    Collector collector{.limit = std::min(processLimit, outputLimit)};
    // Data that is not compressed comes out at about the size of its message: room for that
    // saves growing (and wiping) the output again and again.
    if (!signedData)
        collector.bytes.reserve(std::min(message.size(), collector.limit));
    rnp_output_t rawOutput = nullptr;
    rnp::check(rnp_output_to_callback(&rawOutput, Collector::write, nullptr, &collector),
               kVYRError_OutOfMemory);
    const rnp::Output output(rawOutput);
    PieceReader reader{message};
    const rnp::Input input = message.head.empty() ? rnp::inputOf(message.rest) : sInputOf(reader);
    std::optional<rnp::Input> data;
    rnp_op_verify_t handle = nullptr;
    if (signedData) {
        data.emplace(rnp::inputOf(*signedData));
        rnp::check(rnp_op_verify_detached_create(&handle, store.ffi(), data->get(), input.get()),
                   kVYRError_CorruptData);
    } else {
        rnp::check(rnp_op_verify_create(&handle, store.ffi(), input.get(), output.get()),
                   kVYRError_CorruptData);
    }
    const rnp::OpVerify op(handle);
    rnp_op_verify_set_flags(op.get(), RNP_VERIFY_IGNORE_SIGS_ON_DECRYPT);

    RunOutcome outcome;
    outcome.result = rnp_op_verify_execute(op.get());
    rnp_ffi_set_pass_provider(store.ffi(), nullptr, nullptr);
    if (provider.failed)
        fail(*provider.failed);
    if (collector.outOfMemory)
        fail(kVYRError_OutOfMemory);
    // What the caller allows was passed: the run stopped there, and nothing of it is kept.
    if (collector.tooLarge && outputLimit <= processLimit)
        fail(kVYRError_BufferTooSmall);
    sReadSignatures(store.ffi(), op.get(), outcome);
    // A key that checked a signature was met, as a new store would have loaded it for this.
    for (const SignatureOutcome& signature : outcome.signatures)
        store.noteMet(signature.checkedBy);
    sReadProtection(op.get(), signedData.has_value(), outcome);
    outcome.tooLarge = collector.tooLarge;

    const bool signaturesOnly = outcome.result == RNP_ERROR_SIGNATURE_INVALID ||
                                outcome.result == RNP_ERROR_KEY_NOT_FOUND ||
                                outcome.result == RNP_ERROR_SIGNATURE_EXPIRED;
    if ((outcome.result != RNP_SUCCESS && !(signaturesOnly && !outcome.signatures.empty())) ||
        outcome.tooLarge)
        outcome.opened = false;
    if (outcome.opened)
        outcome.output = std::move(collector.bytes);
    return outcome;
}

} // namespace VYR::sdk

int32_t VYRSetDecompressionMaxSize(size_t size)
{
    // No cap at all would open nothing, so 0 stands for the default, as in the mail options.
    VYR::sdk::gDecompressionLimit = size ? size : VYR::sdk::kDefaultDecompressionLimit;
    return kVYRError_NoErr;
}
