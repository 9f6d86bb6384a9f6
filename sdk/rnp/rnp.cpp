// Owners and small helpers for RNP.

#include "sdk/rnp/rnp.h"

#include "sdk/base/failure.h"

#include <new>

namespace VYR::sdk::rnp {

// Wraps RNP's C interface so that handles are freed by their owners and failures become
// exceptions. Calls that create or read something go through check(), while importKeys() hands
// back RNP's result and locateByFingerprint() an empty handle, leaving the decision to the caller.
// Inputs and memory outputs lend their bytes instead of copying them, so the lifetime of the
// underlying buffer matters to callers. The hex helpers translate between bytes and the text form
// that RNP uses for fingerprints and key numbers.
void check(rnp_result_t result, int32_t code)
{
    // Lack of memory keeps its own code, whatever `code` the caller chose for other failures.
    if (result == RNP_ERROR_OUT_OF_MEMORY)
        fail(kVYRError_OutOfMemory);
    if (result != RNP_SUCCESS)
        fail(code);
}

Ffi newFfi()
{
    rnp_ffi_t ffi = nullptr;
    check(rnp_ffi_create(&ffi, "GPG", "GPG"), kVYRError_UnknownError);
    Ffi owner(ffi);
    return owner;
}

// The bytes are not copied, because the last argument of rnp_input_from_memory is false: they must
// stay in place and unchanged until the Input is destroyed.
Input inputOf(std::span<const uint8_t> bytes)
{
    rnp_input_t input = nullptr;
    if (bytes.empty()) {
        // Memory inputs must hold a byte; empty data is a stream that ends at once.
        constexpr auto endAtOnce = [](void*, void*, size_t, size_t* read) {
            *read = 0;
            // True with zero bytes read means end of stream; false would be reported as a read
            // error.
            return true;
        };
        check(rnp_input_from_callback(&input, endAtOnce, nullptr, nullptr), kVYRError_OutOfMemory);
    } else {
        check(rnp_input_from_memory(&input, bytes.data(), bytes.size(), false),
              kVYRError_OutOfMemory);
    }
    return Input(input);
}

Output memoryOutput()
{
    rnp_output_t output = nullptr;
    // A limit of 0 lets the buffer grow without a maximum.
    check(rnp_output_to_memory(&output, 0), kVYRError_OutOfMemory);
    return Output(output);
}

Output outputInto(std::vector<uint8_t>& sink)
{
    // RNP calls this from C code, which an exception must not cross, so a failed allocation is
    // turned into false, a write error for RNP. The lambda captures nothing, as it has to convert
    // to a plain function pointer; the vector arrives through `context`.
    constexpr auto append = [](void* context, const void* data, size_t length) {
        auto& bytes = *static_cast<std::vector<uint8_t>*>(context);
        const auto* first = static_cast<const uint8_t*>(data);
        try {
            bytes.insert(bytes.end(), first, first + length);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    };
    rnp_output_t output = nullptr;
    check(rnp_output_to_callback(&output, append, nullptr, &sink), kVYRError_OutOfMemory);
    return Output(output);
}

std::span<const uint8_t> contentsOf(rnp_output_t output)
{
    uint8_t* buffer = nullptr;
    size_t length = 0;
    // With false, RNP lends its own buffer: the span is valid only while the output exists and is
    // not written to again.
    check(rnp_output_memory_get_buf(output, &buffer, &length, false), kVYRError_UnknownError);
    return {buffer, length};
}

rnp_result_t importKeys(rnp_ffi_t ffi, std::span<const uint8_t> packets)
{
    const Input input = inputOf(packets);
    return rnp_import_keys(ffi, input.get(), RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS,
                           nullptr);
}

KeyHandle locateByFingerprint(rnp_ffi_t ffi, const std::string& fingerprint)
{
    // Starts as null so that a search that finds nothing gives an empty KeyHandle, which callers
    // test for.
    rnp_key_handle_t key = nullptr;
    rnp_locate_key(ffi, "fingerprint", fingerprint.c_str(), &key);
    return KeyHandle(key);
}

std::vector<uint8_t> exportPublicKey(rnp_key_handle_t key)
{
    const Output output = memoryOutput();
    check(rnp_key_export(key, output.get(), RNP_KEY_EXPORT_PUBLIC | RNP_KEY_EXPORT_SUBKEYS),
          kVYRError_UnknownError);
    const auto bytes = contentsOf(output.get());
    // Copied out before `output` is destroyed on return, since `bytes` points into its buffer.
    return {bytes.begin(), bytes.end()};
}

std::string hexOf(std::span<const uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

namespace {

// Shared by the plain and the wiped variant, which differ only in the container. Digits may be in
// either case, an odd length or any other character throws kVYRError_BadParams, and empty text
// gives no bytes. "4a" becomes 4 << 4 | 10, which is 0x4A.
template <typename Bytes>
Bytes sBytesOfHex(std::string_view hex)
{
    auto value = [](char digit) -> int {
        if (digit >= '0' && digit <= '9')
            return digit - '0';
        if (digit >= 'a' && digit <= 'f')
            return digit - 'a' + 10;
        if (digit >= 'A' && digit <= 'F')
            return digit - 'A' + 10;
        fail(kVYRError_BadParams);
    };
    if (hex.size() % 2)
        fail(kVYRError_BadParams);
    Bytes bytes;
    bytes.reserve(hex.size() / 2); // one block, which a caller of secret numbers can wipe
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(value(hex[i]) << 4 | value(hex[i + 1])));
    return bytes;
}

} // namespace

std::vector<uint8_t> bytesOfHex(std::string_view hex)
{
    return sBytesOfHex<std::vector<uint8_t>>(hex);
}

Secret secretOfHex(std::string_view hex)
{
    return sBytesOfHex<Secret>(hex);
}

} // namespace VYR::sdk::rnp
