// What the tests of protection share: keys that gpg and openssl hold too, messages, and a cutter
// that takes written messages apart with python3's email package.

#pragma once

#include "tests/sdk/support/sdk_helpers.h"

#include <vyr/mail.h>

#include <string>
#include <string_view>
#include <vector>

namespace VYR::test {

using Message = Owned<VYRMailMessage, VYRMailDeleteMessage>;
using OptionList = Owned<VYROptionList, VYRFreeOptionList>;

/// An OpenPGP key of the library that a scratch gpg holds with its secret.
struct PGPPeer {
    Gpg gpg;
    KeySet recipients;
    OptionList keyOptions; // the key's passphrase
    VYRKeyDBObj* key = nullptr;
};
const PGPPeer& pgpPeer();

/// A certificate and key made by openssl, which the library holds too.
struct CMSPeer {
    ScratchFolder folder;
    std::string keyFile;
    std::string certificateFile;
    KeyDB db;
    KeySet recipients;
    VYRKeyDBObj* holder = nullptr;
};
const CMSPeer& cmsPeer();

/// A message read from text; the test fails when it cannot be read.
Message parse(std::string_view text);

/// The text of a message as the library writes it.
std::string written(VYRMailMessage* message);

/// What python3's email package finds in a written message.
struct Cut {
    /// "type/subtype filename" of every part, in walk order.
    std::vector<std::string> parts;
    /// The transfer-decoded body of every leaf, in walk order (empty for multiparts).
    std::vector<std::string> bodies;
    /// The exact bytes of the first body part of a top multipart, as a signature covers them.
    std::string firstEntity;
};
Cut cut(std::string_view message);

/// The body of the first part whose "type/subtype filename" line starts with `prefix`.
std::string bodyOf(const Cut& pieces, std::string_view prefix);

/// The text that a test plants in content, and its UTF-16LE form.
inline constexpr std::string_view kMarker = "Zq7Marker";
inline const std::string kWideMarker("Z\0q\0"
                                     "7\0M\0a\0r\0k\0e\0r\0",
                                     18);

/// What one call of VYRMailEncryptAndSignMessage made of a message.
struct Protected {
    int32_t code;
    VYRMailEncryptAndSignResult result;
    std::string text;
};
Protected protect(std::string_view input, VYRMailEncryptAndSignOptions options);

/// Options of a layout for the peers' keys: encrypting to them, signing with them, or both.
VYRMailEncryptAndSignOptions optionsFor(VYRMailSecurityFormat format, bool encrypt, bool sign);

/// The marker neither in the written text nor in any body that its transfer encoding hides.
void expectNoMarker(const std::string& text, const std::string& label);

/// What gpg, holding the peer's secret key, decrypts from armored text.
std::string gpgDecrypted(std::string_view armored, bool expectSigned);

} // namespace VYR::test
