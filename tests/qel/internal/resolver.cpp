// Names that resolve to the IPv4 addresses that a test gives. The program's own getaddrinfo
// stands before the system's, which it calls for every other name.

#include "tests/qel/internal/resolver.h"

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace VYR::test {

namespace {

std::mutex lock;
std::map<std::string, std::vector<uint32_t>>& sNames()
{
    static std::map<std::string, std::vector<uint32_t>> names;
    return names;
}

/// One entry as the system's freeaddrinfo frees it: the entry and its address in one block.
addrinfo* sEntry(uint32_t address, addrinfo* next)
{
    auto* entry = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo) + sizeof(sockaddr_in)));
    if (!entry)
        return nullptr;
    auto* socketAddress = reinterpret_cast<sockaddr_in*>(entry + 1);
    socketAddress->sin_family = AF_INET;
    socketAddress->sin_addr.s_addr = address;
    entry->ai_family = AF_INET;
    entry->ai_socktype = SOCK_STREAM;
    entry->ai_protocol = IPPROTO_TCP;
    entry->ai_addrlen = sizeof(sockaddr_in);
    entry->ai_addr = reinterpret_cast<sockaddr*>(socketAddress);
    entry->ai_next = next;
    return entry;
}

} // namespace

ResolvedName::ResolvedName(std::string name, std::vector<uint32_t> addresses)
    : name_(std::move(name))
{
    const std::lock_guard held(lock);
    sNames()[name_] = std::move(addresses);
}

ResolvedName::~ResolvedName()
{
    const std::lock_guard held(lock);
    sNames().erase(name_);
}

} // namespace VYR::test

// The program is built with hidden symbols; this one must stand before the system's.
extern "C" __attribute__((visibility("default"))) int
getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using namespace VYR::test;
    {
        const std::lock_guard held(lock);
        const auto found = node ? sNames().find(node) : sNames().end();
        if (found != sNames().end()) {
            addrinfo* list = nullptr;
            for (auto at = found->second.rbegin(); at != found->second.rend(); ++at)
                if (addrinfo* entry = sEntry(*at, list))
                    list = entry;
            *result = list;
            return list ? 0 : EAI_MEMORY;
        }
    }
    using System = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto system = reinterpret_cast<System>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, result);
}
