// What the layouts of the protecting code share: the armor lines, the steps run before a part is
// signed or wrapped, and the handler that learns the hash of a signature being made.

#pragma once

#include "common/owned.h"

#include <vyr/mail/encrypt.h>
#include <vyr/sdk/memory.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace VYRMail::encrypt {

inline constexpr std::string_view kBeginMessage = "-----BEGIN PGP MESSAGE-----";
inline constexpr std::string_view kEndMessage = "-----END PGP MESSAGE-----";
inline constexpr std::string_view kBeginSigned = "-----BEGIN PGP SIGNED MESSAGE-----";
inline constexpr std::string_view kEndSignature = "-----END PGP SIGNATURE-----";
inline constexpr std::string_view kBeginAny = "-----BEGIN PGP ";

inline constexpr std::string_view kPGPEncryptedType = "application/pgp-encrypted";
inline constexpr std::string_view kPGPSignatureType = "application/pgp-signature";
inline constexpr std::string_view kSMIMESignatureType = "application/pkcs7-signature";
inline constexpr std::string_view kSMIMEOldSignatureType = "application/x-pkcs7-signature";

/// The usage that a recipient's encryption subkey is chosen for: communications and storage.
inline constexpr uint32_t kRecipientKeyUsage = 0x804;
/// The largest output an encode may write.
inline constexpr size_t kMaxEncodeOutput = UINT32_MAX;
/// How deep the base64 trimming before a detached signature goes.
inline constexpr int32_t kSimplifyDepth = 30;

/// A part that no tree holds yet.
using LoosePart = VYR::Owned<VYRMailPart, VYRMailFreePart>;

/// The output of an encode, freed unless a part takes it over.
struct EncodeOutput {
    void* data = nullptr;
    size_t size = 0;

    EncodeOutput() = default;
    EncodeOutput(const EncodeOutput&) = delete;
    EncodeOutput& operator=(const EncodeOutput&) = delete;
    ~EncodeOutput()
    {
        if (data)
            VYRFreeData(data);
    }
};

/// A new part from a constant header text.
LoosePart newPartFromText(VYRContext* context, std::string_view text);

/// Makes the output the body of a leaf, which then frees it.
void giveBody(VYRContext* context, VYRMailPart* part, EncodeOutput& output);

/// Sets a parameter of the part's Content-Type, quoted, in place of one of that name.
void setContentTypeParameter(VYRContext* context, VYRMailPart* part, const char* name,
                             std::string_view value);

/// Puts the part as its text reads with every line end CR LF where it stands, and points `*part`
/// at it, when a line end of its text (in a header, a preamble or a delimiter line) is a lone CR
/// or LF: transport turns those into CR LF, and readers check a signature over that form.
void withCRLFLineEnds(VYRContext* context, VYRMailPart** part);

/// Puts `replacement` where `part` stands; the tree then holds it.
void replacePart(VYRMailPart* part, VYRMailPart* replacement);

/// Puts a multipart/signed of that protocol and micalg where `*part` stands, holding the part and
/// then the signature, and points `*part` at it. On a failure before the swap the tree is as it
/// was.
void wrapInSigned(VYRContext* context, VYRMailPart** part, std::string_view protocol,
                  std::string_view micalg, LoosePart signature);

/// What the encode handler learns: the hash the crypto layer signs with, 0 until it says.
struct EncryptData {
    uint32_t hashAlgorithm = 0;
};

/// The encode handler: records the hash of a signature being made and never stops the job.
int32_t encryptAndSignEventHandler(VYRContext* context, VYREvent* event, void* data);

/// Copies the message's "X-MS-TNEF-Correlator" header onto its unprotected top part.
void copyTNEFCorrelatorToPart(VYRContext* context, VYRMailPart* part);

/// Removes trailing white space from every base64 body below the part, outside multipart/signed.
void simplifyBase64(VYRContext* context, VYRMailPart* part, int32_t depth);

/// Answers as VYRMailIsPartSecured with `signedCounts` 1 and `anyChild` 0 does, for part after
/// part of the same trees, reading each tree's attachment names once; forget() what was read
/// once parts were deleted or moved.
class SignedSecuredTest {
public:
    SignedSecuredTest();
    SignedSecuredTest(const SignedSecuredTest&) = delete;
    SignedSecuredTest& operator=(const SignedSecuredTest&) = delete;
    ~SignedSecuredTest();

    bool secured(VYRMailPart* part);
    void forget();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// Whether a part is protected as VYRMailIsPartSecured answers with `anyChild` 0, pruning the
/// unprotected alternatives of a multipart/alternative that holds a protected one. Without
/// `signedCounts` (when encrypting) a leaf counts only when the crypto layer finds all its content
/// encrypted, a shape of protection only for such content, and nothing readable may stand beside
/// it: no other part, preamble, epilogue or embedded message.
bool encryptPreProcessPart(VYRContext* context, VYRMailPart* part, bool signedCounts);

/// A multipart's preamble: its text after the empty line that ends its headers, up to the line
/// end before its first delimiter; all of its text when no delimiter divides it.
std::string preambleOf(const VYRMailPart* multipart);

/// A text body as the security tests read it: in UTF-8, or as its bytes when its charset cannot
/// be converted, which the crypto layer does not care about.
std::string_view readableText(VYRMailPart* part);

/// Whether a text body is one armored block (or, `lenient`, holds one after other text).
bool textPartIsEncoded(VYRMailPart* part, bool signedCounts, bool lenient, bool byName = true);

} // namespace VYRMail::encrypt
