// Fuzz target: any bytes as a winmail.dat container, and as a compressed rich-text value.

#include "encrypt/vyrMailEncryptTNEF.h"
#include "support/vyrMailException.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (auto read : {+[](std::string_view input) { VYRMail::encrypt::readTNEF(input); },
                      +[](std::string_view input) { VYRMail::encrypt::decompressRTF(input); }}) {
        try {
            read(bytes);
        } catch (const VYRMail::VYRException&) {
            // Malformed input is refused; anything else escaping is a fault.
        }
    }
    return 0;
}
