// Owners and small helpers for RNP, which does the OpenPGP work of the crypto layer.

#pragma once

#include "sdk/base/secret.h"

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VYR::sdk::rnp {

template <auto release>
struct Releaser {
    void operator()(auto* handle) const { release(handle); }
};

using Ffi = std::unique_ptr<rnp_ffi_st, Releaser<rnp_ffi_destroy>>;
using Input = std::unique_ptr<rnp_input_st, Releaser<rnp_input_destroy>>;
using Output = std::unique_ptr<rnp_output_st, Releaser<rnp_output_destroy>>;
using KeyHandle = std::unique_ptr<rnp_key_handle_st, Releaser<rnp_key_handle_destroy>>;
using UidHandle = std::unique_ptr<rnp_uid_handle_st, Releaser<rnp_uid_handle_destroy>>;
using SignatureHandle =
    std::unique_ptr<rnp_signature_handle_st, Releaser<rnp_signature_handle_destroy>>;
using OpVerify = std::unique_ptr<rnp_op_verify_st, Releaser<rnp_op_verify_destroy>>;
using OpEncrypt = std::unique_ptr<rnp_op_encrypt_st, Releaser<rnp_op_encrypt_destroy>>;
using OpSign = std::unique_ptr<rnp_op_sign_st, Releaser<rnp_op_sign_destroy>>;
using OpGenerate = std::unique_ptr<rnp_op_generate_st, Releaser<rnp_op_generate_destroy>>;

/// A text that RNP allocated.
class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    /// Some texts describe secret numbers: none is freed unwiped.
    ~Text()
    {
        if (text_)
            rnp_buffer_clear(text_, std::strlen(text_));
        rnp_buffer_destroy(text_);
    }

    char** out() { return &text_; }
    std::string str() const { return text_ ? std::string(text_) : std::string(); }
    std::string_view view() const { return text_ ? std::string_view(text_) : std::string_view(); }

private:
    char* text_ = nullptr;
};

/// Throws Failure with `code` unless RNP succeeded.
void check(rnp_result_t result, int32_t code);

/// A new, silent key store with no keys.
Ffi newFfi();

/// Input over borrowed bytes.
Input inputOf(std::span<const uint8_t> bytes);

/// Output into memory.
Output memoryOutput();

/// Output appended to `sink`, which must outlive it; what RNP holds back reaches the sink with
/// `rnp_output_finish`.
Output outputInto(std::vector<uint8_t>& sink);

/// What a memory output holds.
std::span<const uint8_t> contentsOf(rnp_output_t output);

/// Loads keys (public and secret) into a store; returns RNP's result.
rnp_result_t importKeys(rnp_ffi_t ffi, std::span<const uint8_t> packets);

/// The key with a fingerprint in hex, or null.
KeyHandle locateByFingerprint(rnp_ffi_t ffi, const std::string& fingerprint);

/// The public packets of a key with its subkeys, binary. Secret packets are never exported
/// through here: they are built from the key material, so that no unwiped copy is left.
std::vector<uint8_t> exportPublicKey(rnp_key_handle_t key);

/// Upper-case hex of bytes, and bytes of hex.
std::string hexOf(std::span<const uint8_t> bytes);
std::vector<uint8_t> bytesOfHex(std::string_view hex);
/// Bytes of hex that holds a secret, in memory that is wiped when it is freed.
Secret secretOfHex(std::string_view hex);

} // namespace VYR::sdk::rnp
