// A text held in UTF-8, UTF-16 or both, converted to the other form when it is first asked for.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VYR::qel::internal {

class String {
public:
    /// From zero-terminated UTF-8; a null text throws the standard library's logic error.
    explicit String(const char* utf8);
    /// From zero-terminated UTF-16 in host byte order; a null text throws std::logic_error.
    explicit String(const uint16_t* utf16);

    /// The text as zero-terminated UTF-8, valid while the String lives. Throws VYRException with
    /// the converter's code (kVYRError_BadUTF8 ...) and is then unchanged.
    const char* getUTF8();
    /// The text as zero-terminated UTF-16, valid while the String lives. Throws as getUTF8().
    const uint16_t* getUTF16();

private:
    bool hasUTF8_ = false;
    std::string utf8_;
    bool hasUTF16_ = false;
    std::vector<uint16_t> utf16_; // with its terminator when held
};

} // namespace VYR::qel::internal
