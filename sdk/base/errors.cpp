// The texts of the error codes.

#include <vyr/sdk/errors.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Turns an error code into a short English text in the caller's buffer. Codes and texts stand in
// one constant table, which the lookup searches from front to back, so the rows need no order and
// the first of two rows with the same code would win. A code without a row is written as its
// number, so a code that has no text here still gives a usable result.
struct ErrorText {
    int32_t code;
    const char* text;
};

// A new row needs only a distinct code and a literal text. The text is copied out to the caller,
// who gets no pointer into the table.
constexpr ErrorText kErrorTexts[] = {
    {kVYRError_NoErr, "No error"},
    {kVYRError_BadParams, "An argument is missing or invalid"},
    {kVYRError_OutOfMemory, "Out of memory"},
    {kVYRError_BufferTooSmall, "The buffer is too small"},
    {kVYRError_ReadFailed, "Reading failed"},
    {kVYRError_WriteFailed, "Writing failed"},
    {kVYRError_UserAbort, "The operation was cancelled"},
    {kVYRError_ItemNotFound, "The item was not found"},
    {kVYRError_ItemAlreadyExists, "The item already exists"},
    {kVYRError_DepthLimitExceeded, "The nesting is too deep"},
    {kVYRError_UnknownError, "Unknown error"},
    {kVYRError_EndOfIteration, "There are no more items"},
    {kVYRError_CorruptData, "The data is corrupt"},
    {kVYRError_FeatureNotAvailable, "The feature is not available"},
    {kVYRError_MatchNotFound, "No match was found"},
    {kVYRError_KeyUnavailable, "The key is not available"},
    {kVYRError_NotConnected, "Not connected"},
    {kVYRError_BadUTF8, "The text is not valid UTF-8"},
    {kVYRError_CharsetConversionFailed, "The text cannot be converted to that character set"},
    {kVYRError_MIMEEmptyToken, "A token of a header field is empty"},
    {kVYRError_MIMEStructure, "The MIME structure is broken"},
    {kVYRError_MIMEHeaderSyntax, "A header field does not parse"},
    {kVYRError_MIMEParameterNotFound, "The header parameter was not found"},
    {kVYRError_MIMENotMultipart, "The part is not a multipart"},
    {kVYRError_MIMERecursionLimit, "The message is nested too deeply"},
    {kVYRError_BadPassphrase, "The passphrase is wrong"},
    {kVYRError_EventLoopLimit, "A decode job sent too many events"},
    {kVYRError_KeyExpired, "The key has expired"},
    {kVYRError_SubkeyNotFound, "The subkey was not found"},
    {kVYRError_DecryptionStopped, "Decryption was stopped"},
    {kVYRError_DecodeDiscardPart, "The decoded part is to be discarded"},
    {kVYRError_NoDecryptionKey, "No key can decrypt the data"},
    {kVYRError_SkipSection, "The section is to be skipped"},
    {kVYRError_UnexpectedEvent, "A decode event came out of order"},
    {kVYRError_KeyLocked, "The key is locked"},
    {kVYRError_SymmetricKeyRejected, "The symmetric key does not open the data"},
    {kVYRError_DecodeTolerated, "The data was decoded in spite of a defect"},
    {kVYRError_NotKeyPair, "The key has no secret part"},
    {kVYRError_UnsupportedAlgorithm, "The algorithm is not supported"},
    {kVYRError_PropertyNotFound, "The object does not have that property"},
    {kVYRError_IssuerCertificateNotFound, "The issuer's certificate was not found"},
    {kVYRError_NoCertificate, "The key has no certificate"},
    {kVYRError_SMIMESignerUnknown, "The signer of the S/MIME message is unknown"},
    {kVYRError_ObjectNotFound, "The server has no such object"},
    {kVYRError_ServerRequestFailed, "The request to the server failed"},
    {kVYRError_SocketsNotConnected, "The socket is not connected"},
    {kVYRError_SocketsTimedOut, "The socket timed out"},
    {kVYRError_SocketsClosed, "The peer closed the connection"},
    {kVYRError_HostNotFound, "The host name has no address"},
    {kVYRError_TLSHandshakeFailed, "The TLS handshake failed"},
    {kVYRError_TLSPeerRejected, "The TLS peer's certificate is not trusted for its name"},
    {kVYRError_TLSFailed, "The TLS session failed"},
};

} // namespace

int32_t VYRGetErrorString(int32_t code, size_t bufferSize, char* buffer)
{
    // Without room for even the terminator nothing can be written, so this is refused as a bad
    // argument rather than as a buffer that is too small.
    if (!buffer || bufferSize == 0)
        return kVYRError_BadParams;

    const auto* known = std::ranges::find(kErrorTexts, code, &ErrorText::code);
    // snprintf returns the length that the whole text needs, without the terminator, even when it
    // cuts the text short; the buffer then holds a terminated piece of it.
    const int length = known != std::end(kErrorTexts)
                           ? std::snprintf(buffer, bufferSize, "%s", known->text)
                           : std::snprintf(buffer, bufferSize, "Error %d", code);
    // The terminator needs a byte too: "No error" has 8 characters, so 9 bytes succeed, while 8
    // bytes leave "No erro" and the code for a small buffer. A negative length from snprintf turns
    // into a huge size_t and counts as too small as well.
    return static_cast<size_t>(length) < bufferSize ? kVYRError_NoErr : kVYRError_BufferTooSmall;
}
