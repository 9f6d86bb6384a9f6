// Key IDs and their text forms.

#include "common/ascii.h"
#include "sdk/base/failure.h"
#include "sdk/keys/key_db.h"

#include <cstring>
#include <string_view>

using namespace VYR;
using namespace VYR::sdk;

namespace {

constexpr size_t kFullDigits = 16;
constexpr size_t kShortDigits = 8;
constexpr uint32_t kToTerminator = 0xFFFFFFFF;

} // namespace

int32_t VYRGetKeyID(VYRKeyDBObj* object, VYRKeyID* id)
{
    return guarded([&] {
        require(object && id);
        *id = keyIDOfObject(*object);
    });
}

int32_t VYRGetKeyIDString(const VYRKeyID* id, uint32_t form, char* buffer)
{
    return guarded([&] {
        require(id && buffer && (form == kVYRKeyIDForm_Short || form == kVYRKeyIDForm_Full));
        const std::string hex = keyIDHex(*id);
        const std::string text =
            "0x" + (form == kVYRKeyIDForm_Full ? hex : hex.substr(kFullDigits - kShortDigits));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    });
}

int32_t VYRNewKeyIDFromString(const char* text, size_t length, VYRKeyID* id)
{
    return guarded([&] {
        require(text && id);
        std::string_view digits = length == static_cast<size_t>(-1) || length == kToTerminator
                                      ? std::string_view(text)
                                      : std::string_view(text, length);
        digits = ascii::trimmed(digits);
        if (digits.starts_with("0x") || digits.starts_with("0X"))
            digits.remove_prefix(2);
        if (digits.size() != kFullDigits && digits.size() != kShortDigits)
            fail(kVYRError_BadParams);
        VYRKeyID parsed{};
        const size_t offset = (kFullDigits - digits.size()) / 2;
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int high = ascii::hexValue(digits[i]), low = ascii::hexValue(digits[i + 1]);
            if (high < 0 || low < 0)
                fail(kVYRError_BadParams);
            parsed.bytes[offset + i / 2] = static_cast<uint8_t>(high << 4 | low);
        }
        *id = parsed;
    });
}

int32_t VYRCompareKeyIDs(const VYRKeyID* a, const VYRKeyID* b)
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    return std::memcmp(a->bytes, b->bytes, sizeof a->bytes);
}
