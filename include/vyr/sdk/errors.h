/* The error codes of all layers, and their texts. */

#ifndef VYR_SDK_ERRORS_H
#define VYR_SDK_ERRORS_H

#include <vyr/export.h>

#include <stddef.h>
#include <stdint.h>

VYR_BEGIN_DECLS

/** Codes travel as int32_t. The list is open: the key server may answer with others. */
enum {
    kVYRError_NoErr = 0,

    /* Any layer */
    kVYRError_BadParams = -12000,
    kVYRError_OutOfMemory = -11999,
    kVYRError_BufferTooSmall = -11998,
    kVYRError_ReadFailed = -11990,
    kVYRError_WriteFailed = -11989,
    kVYRError_UserAbort = -11987,
    kVYRError_ItemNotFound = -11984,
    kVYRError_ItemAlreadyExists = -11983,
    kVYRError_DepthLimitExceeded = -11982,
    kVYRError_UnknownError = -11980,
    kVYRError_EndOfIteration = -11978,
    kVYRError_CorruptData = -11976,
    kVYRError_FeatureNotAvailable = -11975,
    kVYRError_MatchNotFound = -11974,
    kVYRError_KeyUnavailable = -11972,
    kVYRError_NotConnected = -11969,
    kVYRError_BadUTF8 = -11952,
    kVYRError_CharsetConversionFailed = -11937,

    /* MIME */
    kVYRError_MIMEEmptyToken = -12596,
    kVYRError_MIMEStructure = -12569,
    kVYRError_MIMEHeaderSyntax = -12567,
    kVYRError_MIMEParameterNotFound = -12566,
    kVYRError_MIMENotMultipart = -12565,
    kVYRError_MIMERecursionLimit = -12563,

    /* Keys, encoding and decoding */
    kVYRError_BadPassphrase = -11500,
    kVYRError_EventLoopLimit = -11498,
    kVYRError_KeyExpired = -11496,
    kVYRError_SubkeyNotFound = -11493,
    kVYRError_DecryptionStopped = -11489,
    kVYRError_DecodeDiscardPart = -11478,
    kVYRError_NoDecryptionKey = -11477,
    kVYRError_SkipSection = -11475,
    kVYRError_UnexpectedEvent = -11444,
    kVYRError_KeyLocked = -11412,
    kVYRError_SymmetricKeyRejected = -11411,
    kVYRError_DecodeTolerated = -11408,
    kVYRError_NotKeyPair = -11402,
    kVYRError_UnsupportedAlgorithm = -11347,
    kVYRError_PropertyNotFound = -11318,

    /* Certificates */
    kVYRError_IssuerCertificateNotFound = -11240,
    kVYRError_NoCertificate = -10994,
    kVYRError_SMIMESignerUnknown = -10988,

    /* The key service */
    kVYRError_ObjectNotFound = -11313,
    kVYRError_ServerRequestFailed = -11297,

    /* Sockets and TLS */
    kVYRError_SocketsNotConnected = -11097,
    kVYRError_SocketsTimedOut = -11086,
    kVYRError_SocketsClosed = -11085,
    kVYRError_HostNotFound = -11090,
    kVYRError_TLSHandshakeFailed = -11060,
    kVYRError_TLSPeerRejected = -11059,
    kVYRError_TLSFailed = -11058,
};

/**
 * Writes an English text for any code into `buffer`, always terminated. Gives
 * kVYRError_BufferTooSmall when the text had to be cut.
 */
VYR_API int32_t VYRGetErrorString(int32_t code, size_t bufferSize, char* buffer);

VYR_END_DECLS

#endif
