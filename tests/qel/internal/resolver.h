// Names that resolve to the IPv4 addresses that a test gives, while it holds them, in place of the
// system's answer; every other name resolves as the system has it.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VYR::test {

/// While it lives, `name` resolves to `addresses` (network byte order), in that order.
class ResolvedName {
public:
    ResolvedName(std::string name, std::vector<uint32_t> addresses);
    ResolvedName(const ResolvedName&) = delete;
    ResolvedName& operator=(const ResolvedName&) = delete;
    ~ResolvedName();

private:
    std::string name_;
};

} // namespace VYR::test
