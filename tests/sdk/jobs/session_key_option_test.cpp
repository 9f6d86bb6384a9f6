// A session key given to a decode names its cipher in its first octet and has that cipher's key
// length; one that does not is a parameter error, given with the job or added by its handler.

#include "tests/sdk/support/sdk_helpers.h"
#include "tests/support/context.h"

#include <gtest/gtest.h>

using namespace VYR::test;

namespace {

/// A message that gpg encrypts with a passphrase, and its session key as the octets that name
/// the cipher and hold the key.
struct Encrypted {
    std::string message;
    // One cipher octet and 32 key octets, 33 in all; the cases of the test are cut from this
    // layout.
    std::string sessionKey;
};

// Encrypts with a passphrase, then decrypts the result with --show-session-key and reads the key
// from what gpg writes to its error stream.
Encrypted encryptedByGpg(const Gpg& gpg)
{
    Encrypted encrypted;
    const Outcome made = gpg.run({"--passphrase", "p", "--cipher-algo", "AES256", "--symmetric"},
                                 "A text under a session key.\n");
    EXPECT_EQ(made.status, 0) << made.errors;
    encrypted.message = made.output;
    const Outcome shown =
        gpg.run({"--passphrase", "p", "--show-session-key", "--decrypt"}, encrypted.message);
    // The 9 is the OpenPGP number of AES-256, so a message under another cipher would not match
    // and the check below would report it.
    const std::string marker = "session key: '9:";
    const size_t at = shown.errors.find(marker);
    EXPECT_NE(at, std::string::npos) << shown.errors;
    // 64 hex digits are the 32 octets of the key; the loop below turns each pair into one octet,
    // so "A3" becomes 0xA3.
    const std::string hex = shown.errors.substr(at + marker.size(), 64);
    encrypted.sessionKey = "\x09";
    for (size_t i = 0; i < hex.size(); i += 2)
        encrypted.sessionKey += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return encrypted;
}

// Octets are taken as unsigned, since a negative char would index outside the digits: 0xB4 gives
// 11 and 4, hence "B4".
std::string hexOf(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char byte : bytes)
        hex += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    return hex;
}

// Hands the session key to a running job at its first passphrase event and keeps the result of
// doing so.
struct AddOnEvent {
    std::string sessionKey;
    // Stays at no error if the key is never added, so expecting an error here also proves that the
    // handler got that far.
    int32_t added = kVYRError_NoErr;

    static int32_t handle(VYRContext* context, VYREvent* event, void* self)
    {
        auto& add = *static_cast<AddOnEvent*>(self);
        if (event->type != kVYREventType_Passphrase || add.sessionKey.empty())
            return kVYRError_NoErr;
        // Emptying the member makes a later passphrase event add nothing, while the local copy
        // holds the octets for the call.
        const std::string key = std::exchange(add.sessionKey, {});
        add.added = VYRAddJobOptions(event->job, VYROSessionKey(context, key.data(), key.size()),
                                     VYROLastOption(context));
        // Returning the error from the handler passes it on to the decode.
        return add.added;
    }
};

} // namespace

TEST(SessionKeyOption, AKeyWhoseCipherOctetDoesNotFitItsLengthIsAParameterError)
{
    const Gpg gpg;
    const Encrypted encrypted = encryptedByGpg(gpg);
    const std::string& right = encrypted.sessionKey;
    // Each key breaks the match of cipher and length. The first names AES-256 but has 16 key
    // octets, and the second names AES-128, which takes 16, over 32. Without its cipher octet the
    // key's own first octet is read as the cipher, leaving 31, a length that no OpenPGP cipher
    // has. The last has 33 after the cipher octet.
    const struct {
        const char* what;
        std::string key;
    } cases[] = {
        {"the key cut to 16 octets", right.substr(0, 17)},
        {"AES-128 named over 32 octets", "\x07" + right.substr(1)},
        {"a cipher that does not exist", "\x63" + right.substr(1)},
        {"no cipher octet", right.substr(1)},
        {"an octet added", right + "x"},
    };
    VYRContext* context = sharedContext();
    const std::string& message = encrypted.message;
    // The right key opens the message, given with the job or by the handler.
    SdkBlock opened;
    // No passphrase is given, so the session key alone has to open the message.
    EXPECT_EQ(VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                        VYROSessionKey(context, right.data(), right.size()),
                        VYROAllocatedOutputBuffer(context, &opened.data, SIZE_MAX, &opened.size),
                        VYROLastOption(context)),
              kVYRError_NoErr);
    EXPECT_EQ(opened.str(), "A text under a session key.\n");
    for (const auto& [what, key] : cases) {
        // gpg opens nothing with a key cut short.
        if (key.size() < right.size()) {
            // Only the keys of 17 and 32 octets get here. gpg takes the cipher as a decimal
            // number, a colon and the key in hex, so the first case becomes "9:" and 32 digits.
            EXPECT_NE(gpg.run({"--override-session-key",
                               std::to_string(key[0]) + ":" + hexOf(key.substr(1)), "--decrypt"},
                              message)
                          .status,
                      0)
                << what;
        }
        SdkBlock output;
        EXPECT_EQ(
            VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                      VYROSessionKey(context, key.data(), key.size()),
                      VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                      VYROLastOption(context)),
            kVYRError_BadParams)
            << what;
        // The key is refused before any output is allocated; the block is then used again for the
        // second decode.
        EXPECT_EQ(output.data, nullptr) << what;

        // This time the job starts without a session key, and the handler supplies the bad one.
        AddOnEvent add{.sessionKey = key};
        EXPECT_EQ(
            VYRDecode(context, VYROInputBuffer(context, message.data(), message.size()),
                      VYROEventHandler(context, AddOnEvent::handle, &add),
                      VYROAllocatedOutputBuffer(context, &output.data, SIZE_MAX, &output.size),
                      VYROLastOption(context)),
            kVYRError_BadParams)
            << what;
        // The call that adds the key must itself refuse it, not just the decode that ends
        // afterwards.
        EXPECT_EQ(add.added, kVYRError_BadParams) << what;
        EXPECT_EQ(output.data, nullptr) << what;
    }
}
