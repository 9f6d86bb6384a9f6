// Running jobs: events, options added by handlers, and algorithm names.

#include "sdk/jobs/job.h"

#include "common/ascii.h"
#include "sdk/base/failure.h"

#include <vyr/sdk/options.h>

#include <openssl/evp.h>

#include <algorithm>

namespace VYR::sdk {

namespace {

// Fixed tables tie algorithm numbers to names, and lookups in both directions scan them. The rest
// serves a running job: sendEvent hands an event to the handler found in the job's options, and
// VYRAddJobOptions puts further options into that job.
struct Named {
    uint32_t number;
    const char* name;
};

constexpr Named kCiphers[] = {
    {1, "IDEA"},         {2, "TRIPLEDES"},    {3, "CAST5"},        {4, "BLOWFISH"},
    {7, "AES128"},       {8, "AES192"},       {9, "AES256"},       {10, "TWOFISH"},
    {11, "CAMELLIA128"}, {12, "CAMELLIA192"}, {13, "CAMELLIA256"},
};

constexpr Named kHashes[] = {
    {1, "MD5"},    {2, "SHA1"},    {3, "RIPEMD160"}, {8, "SHA256"},
    {9, "SHA384"}, {10, "SHA512"}, {11, "SHA224"},
};

constexpr Named kCompressions[] = {{0, "Uncompressed"}, {1, "ZIP"}, {2, "ZLIB"}, {3, "BZip2"}};

// The numbers have gaps, so they are searched for and not used as an index: cipher 9 gives
// "AES256", while 5 gives null.
template <size_t N>
const char* sName(const Named (&table)[N], uint32_t number)
{
    const auto* found = std::ranges::find(table, number, &Named::number);
    return found == std::end(table) ? nullptr : found->name;
}

// Case does not matter, so "aes256" gives 9. An unknown name gives 0, a number that neither the
// cipher nor the hash table uses.
template <size_t N>
uint32_t sNumber(const Named (&table)[N], std::string_view name)
{
    const auto* found = std::ranges::find_if(
        table, [&](const Named& named) { return ascii::iequals(named.name, name); });
    return found == std::end(table) ? 0 : found->number;
}

} // namespace

const char* cipherName(uint32_t cipher)
{
    return sName(kCiphers, cipher);
}

const char* hashName(uint32_t hash)
{
    return sName(kHashes, hash);
}

const char* compressionName(uint32_t compression)
{
    return sName(kCompressions, compression);
}

uint32_t cipherNumber(std::string_view name)
{
    return sNumber(kCiphers, name);
}

uint32_t hashNumber(std::string_view name)
{
    return sNumber(kHashes, name);
}

const EVP_MD* digestOf(uint32_t hash)
{
    switch (hash) {
    case kVYRHashAlgorithm_MD5:
        return EVP_md5();
    case kVYRHashAlgorithm_SHA1:
        return EVP_sha1();
    case kVYRHashAlgorithm_RIPEMD160:
        return EVP_ripemd160();
    case kVYRHashAlgorithm_SHA256:
        return EVP_sha256();
    case kVYRHashAlgorithm_SHA384:
        return EVP_sha384();
    case kVYRHashAlgorithm_SHA512:
        return EVP_sha512();
    case kVYRHashAlgorithm_SHA224:
        return EVP_sha224();
    }
    return nullptr;
}

std::string_view lineEndOf(uint32_t type)
{
    switch (type) {
    case kVYRLineEnd_CRLF:
        return "\r\n";
    case kVYRLineEnd_CR:
        return "\r";
    // Any other value, known or not, ends lines with a bare line feed.
    default:
        return "\n";
    }
}

const Option* handlerOf(const OptionArguments& options)
{
    const Option* handler = options.find(OptionKind::EventHandler);
    // An option whose function is null counts as no handler, so callers may call what they get
    // without a further check.
    return handler && handler->handler ? handler : nullptr;
}

int32_t sendEvent(VYRJob& job, VYREvent& event)
{
    // The event carries its job, which a handler can pass on to VYRAddJobOptions. Without a
    // handler the event counts as accepted.
    event.job = &job;
    const Option* handler = handlerOf(job.options);
    return handler ? handler->handler(job.context, &event, handler->userValue) : kVYRError_NoErr;
}

} // namespace VYR::sdk

int32_t VYRAddJobOptions(VYRJob* job, VYROptionList* first, ...)
{
    va_list rest;
    va_start(rest, first);
    VYR::sdk::OptionArguments options = VYR::sdk::takeOptions(first, rest);
    va_end(rest);
    return VYR::sdk::guarded([&] {
        options.requireComplete();
        VYR::sdk::require(job);
        // A job with an add function takes the options through it; otherwise they join the job's
        // own list. Either way they are released from the local list.
        if (job->add)
            job->add(options.release());
        else
            job->options.append(options.release());
    });
}
